// What a key repaints in a pane: its own line, at once, and nothing later; and the horizontal
// range that typing a line wider than the others makes grow.
#include "gui/source_pane.h"

#include <QScrollBar>
#include <QTest>

#include <algorithm>

using shell::SourcePane;

namespace {

// The regions of the pane's view painted while it records, in the view's coordinates.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* view) { view->installEventFilter(this); }
    std::vector<QRect> painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted.push_back(static_cast<QPaintEvent*>(event)->region().boundingRect());
        return false;
    }
};

// A program of the kind the panes hold: blocks that begin and end, comments, numbers.
QString program(int procedures)
{
    QString text = QStringLiteral("program scores;\r\nvar total: integer;\r\n");
    for (int i = 0; i < procedures; ++i)
        text += QStringLiteral("procedure step%1;\r\nbegin\r\n  { 第%1步 }\r\n  total := "
                               "total + %1;\r\n  if total > 100 then\r\n  begin\r\n    "
                               "writeln('总分 ', total);\r\n  end;\r\nend;\r\n\r\n")
                    .arg(i);
    return text + QStringLiteral("begin\r\n  step0;\r\nend.\r\n");
}

// The painted area of the caret's line, across the view.
QRect caretLineRect(SourcePane& pane)
{
    const long caret = pane.SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
    const long line = pane.SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, caret);
    const int top = int(pane.SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, caret));
    const int height = int(pane.SendScintilla(QsciScintilla::SCI_TEXTHEIGHT, line));
    return QRect(0, top, pane.viewport()->width(), height);
}

long lineWidth(SourcePane& pane, long line)
{
    const long start = pane.SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, line);
    const long end = pane.SendScintilla(QsciScintilla::SCI_GETLINEENDPOSITION, line);
    return pane.SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0UL, end) -
           pane.SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0UL, start);
}

void type(SourcePane& pane, QChar c)
{
    QTest::keyClick(&pane, c.toLatin1());
}

// Longer than any delay the editor component puts between a key and a repaint (50 ms).
constexpr int kAfterKey = 120;

} // namespace

class PaneRepaint : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keyRepaintsOnlyItsLine_data()
    {
        QTest::addColumn<int>("procedures");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("keys");
        // Inside a block near the top, where the folder changed the next line's level; in
        // the middle of a long program; a line made empty with Backspace; a block opened;
        // the text's last line (-1), empty before the first key, where the pane's styling
        // once lost track of the line it ends in and repainted the whole view twice a key.
        QTest::newRow("top") << 3 << 5 << QStringLiteral("total");
        QTest::newRow("middle") << 2000 << 10005 << QStringLiteral("x := 1;");
        QTest::newRow("backspace") << 3 << 5 << QStringLiteral("\b\b\b\b\b");
        QTest::newRow("begin") << 3 << 3 << QStringLiteral(" begin");
        // The end of the text in view: once styled to its end, the last line was taken for
        // unstyled and every key painted the whole view a second time.
        QTest::newRow("end in view") << 3 << 35 << QStringLiteral("x := 1;");
        QTest::newRow("last line") << 3 << -1 << QStringLiteral("x := 1;\b\b");
    }
    // Each key repaints the lines it changed and no more: nothing else in the view, and
    // nothing after the key's own paint.
    void keyRepaintsOnlyItsLine()
    {
        QFETCH(int, procedures);
        QFETCH(int, line);
        QFETCH(QString, keys);
        SourcePane pane(QStringLiteral("Text1"));
        pane.resize(385, 153);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        pane.setText(program(procedures));
        if (line < 0)
            line = int(pane.SendScintilla(QsciScintilla::SCI_GETLINECOUNT)) - 1;
        // A line wider than the ones typed into is shown, so that no key widens the range.
        pane.SendScintilla(QsciScintilla::SCI_GOTOLINE, line);
        pane.SendScintilla(QsciScintilla::SCI_LINEEND);
        pane.SendScintilla(QsciScintilla::SCI_SETSCROLLWIDTH, 4000UL);
        QTest::qWait(kAfterKey);

        PaintRecorder recorder(pane.viewport());
        int checked = 0;
        for (const QChar c : keys) {
            const QRect lineRect = caretLineRect(pane);
            const long first = pane.SendScintilla(QsciScintilla::SCI_GETFIRSTVISIBLELINE);
            const long offset = pane.SendScintilla(QsciScintilla::SCI_GETXOFFSET);
            recorder.painted.clear();
            if (c == QLatin1Char('\b'))
                QTest::keyClick(&pane, Qt::Key_Backspace);
            else
                type(pane, c);
            QTest::qWait(kAfterKey);
            QVERIFY(!recorder.painted.empty());
            // A key that scrolled the view (the caret's line brought wholly into view, with
            // other fonts) repaints it: that is not what is looked at here.
            if (first != pane.SendScintilla(QsciScintilla::SCI_GETFIRSTVISIBLELINE) ||
                offset != pane.SendScintilla(QsciScintilla::SCI_GETXOFFSET))
                continue;
            ++checked;
            for (const QRect& r : recorder.painted)
                QVERIFY2(lineRect.contains(r), qPrintable(QStringLiteral("%1 painted %2,%3 %4x%5 "
                                                                         "outside its line")
                                                              .arg(c)
                                                              .arg(r.x())
                                                              .arg(r.y())
                                                              .arg(r.width())
                                                              .arg(r.height())));
        }
        QVERIFY(checked >= keys.size() / 2);
    }

    // Typing near the start of the widest line shown, wider than the view: the range covers
    // it after every key, grows only now and then (by a view's width) and each growth is
    // painted with the key that made it. The component's own following widened the range by
    // each key's few pixels and repainted the whole view 50 ms after the key.
    void typedLineWidensTheRange()
    {
        SourcePane pane(QStringLiteral("Text1"));
        pane.resize(385, 153);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        pane.setText(QStringLiteral("{ 统计每一个班的成绩：最高分、最低分、平均分、总分和不及格"
                                    "的人数 }\r\n") +
                     program(3));
        QVERIFY(lineWidth(pane, 0) > pane.viewport()->width());
        pane.SendScintilla(QsciScintilla::SCI_GOTOPOS, 2L);
        QTest::qWait(kAfterKey);
        const long startWidth = pane.SendScintilla(QsciScintilla::SCI_GETSCROLLWIDTH);

        PaintRecorder recorder(pane.viewport());
        const QString typed = QStringLiteral(" total := total + score * 2 + bonus;");
        // Keys whose paint went beyond their line though the view did not scroll sideways:
        // what a wider range costs.
        int widened = 0;
        for (int i = 0; i < 3; ++i) {
            for (const QChar c : typed) {
                const QRect lineRect = caretLineRect(pane);
                const long offset = pane.SendScintilla(QsciScintilla::SCI_GETXOFFSET);
                recorder.painted.clear();
                type(pane, c);
                QCoreApplication::processEvents();
                // The user can scroll to the end of the line.
                const QScrollBar* bar = pane.horizontalScrollBar();
                QVERIFY(bar->maximum() + bar->pageStep() >= lineWidth(pane, 0));
                const bool beyondLine =
                    std::any_of(recorder.painted.begin(), recorder.painted.end(),
                                [&](const QRect& r) { return !lineRect.contains(r); });
                if (beyondLine && offset == pane.SendScintilla(QsciScintilla::SCI_GETXOFFSET))
                    ++widened;
                // Nothing left for later: the component's own following repainted the whole
                // view 50 ms after a key.
                recorder.painted.clear();
                QTest::qWait(kAfterKey);
                QVERIFY2(recorder.painted.empty(), qPrintable(QString(c)));
            }
        }
        const long range = pane.SendScintilla(QsciScintilla::SCI_GETSCROLLWIDTH);
        QVERIFY(range > startWidth);
        // By a view's width each time: a few, not one a key.
        const long most = (range - startWidth) / pane.viewport()->width() + 1;
        QVERIFY2(widened <= most,
                 qPrintable(QStringLiteral("%1 widened, at most %2").arg(widened).arg(most)));

        // A new text starts the range again from its own lines.
        pane.setText(QStringLiteral("begin\r\nend.\r\n"));
        QTest::qWait(kAfterKey);
        QVERIFY(pane.SendScintilla(QsciScintilla::SCI_GETSCROLLWIDTH) < startWidth);
    }

    // A line too long to lay out again just to measure it keeps the range estimated from its
    // length, however it is typed into; a text of ordinary lines is followed again.
    void longLineKeepsItsEstimate()
    {
        SourcePane pane(QStringLiteral("Text1"));
        pane.resize(385, 153);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        const QString line = QStringLiteral("1, ").repeated(30000);
        pane.setText(line);
        const long estimate = pane.SendScintilla(QsciScintilla::SCI_GETSCROLLWIDTH);
        QCOMPARE(estimate, pane.SendScintilla(QsciScintilla::SCI_TEXTWIDTH,
                                              QsciScintilla::STYLE_DEFAULT, "0") *
                               long(line.size()));
        pane.SendScintilla(QsciScintilla::SCI_GOTOPOS, 45000L);
        type(pane, QLatin1Char('7'));
        QTest::qWait(kAfterKey);
        QCOMPARE(pane.SendScintilla(QsciScintilla::SCI_GETSCROLLWIDTH), estimate);

        pane.setText(program(1));
        QTest::qWait(kAfterKey);
        const long followed = pane.SendScintilla(QsciScintilla::SCI_GETSCROLLWIDTH);
        QVERIFY(followed > 1 && followed < estimate);
    }
};

QTEST_MAIN(PaneRepaint)
#include "test_pane_repaint.moc"
