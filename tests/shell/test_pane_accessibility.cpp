// What a screen reader receives from a pane and reads back from it, compared with what the
// editor component's own accessible interface gives for the same text and the same edits.
// The twin is a pane of the same make with the component's interface and its full set of
// change notifications restored, so fonts, sizes and texts are alike on both sides.
#include "gui/pane_accessible.h"
#include "gui/source_pane.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTest>

#include <functional>

namespace {

QStringList* recorded = nullptr;

QString describe(QAccessibleEvent* event)
{
    switch (event->type()) {
    case QAccessible::TextInserted: {
        auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
        return QStringLiteral("insert %1 [%2]").arg(e->changePosition()).arg(e->textInserted());
    }
    case QAccessible::TextRemoved: {
        auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        return QStringLiteral("remove %1 [%2]").arg(e->changePosition()).arg(e->textRemoved());
    }
    case QAccessible::TextCaretMoved:
        return QStringLiteral("caret %1")
            .arg(static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition());
    case QAccessible::TextSelectionChanged: {
        auto* e = static_cast<QAccessibleTextSelectionEvent*>(event);
        return QStringLiteral("selection %1 %2").arg(e->selectionStart()).arg(e->selectionEnd());
    }
    case QAccessible::TextUpdated:
        return QStringLiteral("updated");
    default:
        return QString();
    }
}

// Text events go to the list of the pane they are about, tagged with its object name.
void record(QAccessibleEvent* event)
{
    if (!recorded || !event->object())
        return;
    const QString text = describe(event);
    if (!text.isEmpty())
        recorded->append(event->object()->objectName() + QLatin1Char(' ') + text);
}

// Typed one character at a time, as an input method commits them (QTest::keyClicks knows
// only ASCII).
void type(QWidget* pane, const QString& text)
{
    for (const char32_t c : text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, one);
        QApplication::sendEvent(pane, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, one);
        QApplication::sendEvent(pane, &release);
    }
}

QString cut(const QString& tagged)
{
    return tagged.section(QLatin1Char(' '), 1);
}

const QString sample = QStringLiteral("program 说明;\r\nvar x😀: integer;\r\n\r\n"
                                      "begin\r\n  x := 1; { 注释 }\r\nend.\r\n");

} // namespace

using shell::PaneAccessibility;
using shell::SourcePane;

class PaneAccessibilityTest : public QObject {
    Q_OBJECT

    SourcePane* ours = nullptr;
    SourcePane* stock = nullptr;
    QStringList events;

    static void settle(SourcePane* pane)
    {
        QCoreApplication::processEvents();
        pane->viewport()->repaint();
        QCoreApplication::processEvents();
    }

    // The same step on both panes; returns the events each sent for it.
    std::pair<QStringList, QStringList> both(const std::function<void(SourcePane*)>& step)
    {
        QStringList mine, theirs;
        for (SourcePane* pane : {ours, stock}) {
            events.clear();
            step(pane);
            settle(pane);
            for (const QString& e : std::as_const(events)) {
                if (e.startsWith(pane->objectName() + QLatin1Char(' ')))
                    (pane == ours ? mine : theirs).append(cut(e));
            }
        }
        return {mine, theirs};
    }

    // Everything a reader may ask of the text, answered by both interfaces.
    void compareAnswers()
    {
        QAccessibleTextInterface* a = QAccessible::queryAccessibleInterface(ours)->textInterface();
        QAccessibleTextInterface* b = QAccessible::queryAccessibleInterface(stock)->textInterface();
        QVERIFY(a && b);
        const int count = b->characterCount();
        QCOMPARE(a->characterCount(), count);
        QCOMPARE(a->cursorPosition(), b->cursorPosition());
        QCOMPARE(a->text(0, count), b->text(0, count));
        QCOMPARE(a->selectionCount(), b->selectionCount());
        for (int i = 0; i < a->selectionCount(); ++i) {
            int s1, e1, s2, e2;
            a->selection(i, &s1, &e1);
            b->selection(i, &s2, &e2);
            QCOMPARE(s1, s2);
            QCOMPARE(e1, e2);
        }
        const QPoint originA = ours->viewport()->mapToGlobal(QPoint(0, 0));
        const QPoint originB = stock->viewport()->mapToGlobal(QPoint(0, 0));
        const QString all = b->text(0, count);
        const int lastLine = count - int(all.size() - all.lastIndexOf(QLatin1Char('\n'), -2) - 1);
        for (int offset = 0; offset <= count; ++offset) {
            QCOMPARE(a->text(offset, qMin(offset + 3, count)),
                     b->text(offset, qMin(offset + 3, count)));
            // The component places every character where the text begins (it passes the
            // position where Scintilla ignores it); here each character is where it is drawn,
            // so only the sizes are the same, and the point at a character's centre leads back
            // to it.
            const QRect ra = a->characterRect(offset);
            const QPoint centre = ra.center();
            QCOMPARE(a->offsetAtPoint(centre), b->offsetAtPoint(centre - originA + originB));
            if (offset == count) // which the component reads past the end of its buffer for
                continue;
            QCOMPARE(ra.size(), b->characterRect(offset).size());
            const QString character = a->text(offset, offset + 1);
            if (character != QLatin1String("\r") && character != QLatin1String("\n"))
                QCOMPARE(a->offsetAtPoint(centre), offset);
            // The component reads outside its buffer when asked past the last line break.
            if (offset >= lastLine)
                continue;
            for (auto type : {QAccessible::CharBoundary, QAccessible::WordBoundary,
                              QAccessible::LineBoundary}) {
                using Query = QString (QAccessibleTextInterface::*)(
                    int, QAccessible::TextBoundaryType, int*, int*) const;
                for (Query query : {&QAccessibleTextInterface::textAtOffset,
                                    &QAccessibleTextInterface::textBeforeOffset,
                                    &QAccessibleTextInterface::textAfterOffset}) {
                    int s1, e1, s2, e2;
                    const QString t1 = (a->*query)(offset, type, &s1, &e1);
                    const QString t2 = (b->*query)(offset, type, &s2, &e2);
                    QCOMPARE(t1, t2);
                    QCOMPARE(s1, s2);
                    QCOMPARE(e1, e2);
                }
            }
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        recorded = &events;
        QAccessible::installUpdateHandler(record);
        // The bridge comes up once it has found the accessibility bus.
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);
    }

    void init()
    {
        ours = new SourcePane(QStringLiteral("ours"));
        stock = new SourcePane(QStringLiteral("stock"));
        // Before anything asks for its interface: the component's own one, fed by every
        // change notification as it is without this program's.
        delete PaneAccessibility::of(stock);
        stock->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK,
                             QsciScintillaBase::SC_MODEVENTMASKALL);
        for (SourcePane* pane : {ours, stock}) {
            pane->resize(400, 200);
            pane->show();
            QVERIFY(QTest::qWaitForWindowExposed(pane));
        }
        QVERIFY(QAccessible::queryAccessibleInterface(ours)->textInterface());
    }
    void cleanup()
    {
        delete ours;
        delete stock;
    }

    void answersAsTheComponent()
    {
        both([](SourcePane* p) { p->setText(sample); });
        compareAnswers();
        both([](SourcePane* p) {
            p->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 25);
            p->SendScintilla(QsciScintillaBase::SCI_SETSELECTIONEND, 40);
        });
        compareAnswers();
        both([](SourcePane* p) { p->setText(QString()); });
        compareAnswers();
    }

    // Where the component reads outside its buffer (past the last line break, at the end of
    // the text), the pane answers within the text, and consistently.
    void answersAtTheEnd()
    {
        ours->setText(sample);
        settle(ours);
        QAccessibleTextInterface* a = QAccessible::queryAccessibleInterface(ours)->textInterface();
        const int count = a->characterCount();
        for (int offset = count - 8; offset <= count + 1; ++offset) {
            for (auto type : {QAccessible::CharBoundary, QAccessible::WordBoundary,
                              QAccessible::LineBoundary}) {
                using Query = QString (QAccessibleTextInterface::*)(
                    int, QAccessible::TextBoundaryType, int*, int*) const;
                for (Query query : {&QAccessibleTextInterface::textAtOffset,
                                    &QAccessibleTextInterface::textBeforeOffset,
                                    &QAccessibleTextInterface::textAfterOffset}) {
                    int start, end;
                    const QString text = (a->*query)(offset, type, &start, &end);
                    QVERIFY(start >= -1 && start <= end && end <= count);
                    QCOMPARE(text, start < 0 ? QString() : a->text(start, end));
                }
            }
            if (offset <= count)
                QVERIFY(a->characterRect(offset).height() > 0);
        }
    }

    void editsAreAnnouncedAsByTheComponent_data()
    {
        QTest::addColumn<std::function<void(SourcePane*)>>("edit");
        using Edit = std::function<void(SourcePane*)>;
        auto row = [](const char* tag, Edit edit) { QTest::newRow(tag) << edit; };
        auto go = [](SourcePane* p, long position) {
            p->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, position);
        };
        // Byte 8 is where 说 begins, 26 just after the emoji, 30 past the blank line.
        row("typing", [go](SourcePane* p) {
            go(p, 26);
            type(p, QStringLiteral("ab中"));
        });
        row("typing emoji", [go](SourcePane* p) {
            go(p, 30);
            type(p, QStringLiteral("😀文"));
        });
        row("backspace", [go](SourcePane* p) {
            go(p, 26);
            QTest::keyClick(p, Qt::Key_Backspace);
            QTest::keyClick(p, Qt::Key_Backspace);
        });
        row("delete", [go](SourcePane* p) {
            go(p, 22);
            QTest::keyClick(p, Qt::Key_Delete);
        });
        row("enter", [go](SourcePane* p) {
            go(p, 26);
            QTest::keyClick(p, Qt::Key_Return);
        });
        row("undo and redo", [go](SourcePane* p) {
            go(p, 30);
            type(p, QStringLiteral("说x"));
            p->undo();
            p->redo();
            p->undo();
        });
        row("replace selection", [go](SourcePane* p) {
            go(p, 8);
            p->SendScintilla(QsciScintillaBase::SCI_SETSELECTIONEND, 26);
            type(p, QStringLiteral("名"));
        });
        row("paste", [go](SourcePane* p) {
            QApplication::clipboard()->setText(QStringLiteral("粘贴😀\r\nx"));
            go(p, 30);
            p->paste();
        });
        row("set while hidden", [](SourcePane* p) {
            p->hide();
            p->setText(QStringLiteral("隐藏😀\r\n"));
        });
        row("moves only", [go](SourcePane* p) {
            go(p, 26);
            QTest::keyClick(p, Qt::Key_Down);
            QTest::keyClick(p, Qt::Key_End);
        });
    }

    void editsAreAnnouncedAsByTheComponent()
    {
        QFETCH(std::function<void(SourcePane*)>, edit);
        both([](SourcePane* p) { p->setText(sample); });
        compareAnswers();
        const auto [mine, theirs] = both(edit);
        QVERIFY(!theirs.isEmpty());
        QCOMPARE(mine, theirs);
        compareAnswers();
    }
};

QTEST_MAIN(PaneAccessibilityTest)
#include "test_pane_accessibility.moc"
