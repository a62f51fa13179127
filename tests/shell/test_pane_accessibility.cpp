// What a screen reader receives from a pane and reads back from it, compared with what the
// editor component's own accessible interface gives for the same text and the same edits.
// The twin is a pane of the same make with the component's interface and its full set of
// change notifications restored, so fonts, sizes and texts are alike on both sides.
#include "gui/pane_accessible.h"
#include "gui/pane_fill.h"
#include "gui/source_pane.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>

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
        // Open fills a pane a piece at a time without notices after the first piece: the
        // text is announced as one insertion all the same, as when it goes in whole.
        row("filled as Open fills it", [](SourcePane* p) {
            const QByteArrayList pieces = {"第一行\r\n", "第二行 😀\r\n", "(* 三 *)\r\n", "end."};
            if (p->objectName() != QLatin1String("ours")) {
                p->loadUtf8Text(pieces.join());
                p->commitLoad();
                return;
            }
            SourcePane::Fill fill(*p, {});
            QVERIFY(fill.begin());
            for (const QByteArray& piece : pieces)
                QVERIFY(fill.append(piece));
            fill.finish();
            p->commitLoad();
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

    // Every request of the text interfaces with offsets and ranges from outside the text,
    // sent over the accessibility bus as a screen reader sends it: each is answered, within
    // the text, and the window keeps answering (Qt's bridge once asked for GetRangeExtents of
    // 2^31 characters one by one).
    void hostileRequestsOverTheBus()
    {
        ours->setText(sample);
        settle(ours);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(ours);
        const int count = iface->textInterface()->characterCount();
        const QString all = iface->textInterface()->text(0, count);
        const QString path = QStringLiteral("/org/a11y/atspi/accessible/") +
                             QString::number(QAccessible::uniqueId(iface));
        const QString service = QDBusConnection(QStringLiteral("a11y")).baseService();
        QVERIFY(!service.isEmpty());
        const QDBusMessage address =
            QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
                QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
        QCOMPARE(address.type(), QDBusMessage::ReplyMessage);

        constexpr int most = std::numeric_limits<int>::max();
        constexpr int least = std::numeric_limits<int>::min();
        const QString text = QStringLiteral("org.a11y.atspi.Text");
        const QString editable = QStringLiteral("org.a11y.atspi.EditableText");
        struct Request {
            QString interface;
            const char* member;
            QVariantList args;
            QVariantList expected; // empty: any answer
        };
        const QVariantList noRange{-1, -1, 0, 0};
        const QList<Request> requests{
            {text, "GetText", {0, most}, {all}},
            {text, "GetText", {least, most}, {all}},
            {text, "GetText", {-5, 3}, {all.left(3)}},
            {text, "GetText", {10, 2}, {QString()}},
            {text, "GetText", {most, -1}, {QString()}},
            {text, "GetRangeExtents", {0, most, 0u}, {}},
            {text, "GetRangeExtents", {least, most, 1u}, {}},
            {text, "GetRangeExtents", {most - 1, most, 2u}, {}},
            {text, "GetRangeExtents", {5, 2, 0u}, noRange},
            {text, "GetRangeExtents", {least, least + 1, 0u}, noRange},
            {text, "GetCharacterExtents", {most, 0u}, {}},
            {text, "GetCharacterExtents", {least, 1u}, {}},
            {text, "GetCharacterAtOffset", {most}, {0}},
            {text, "GetCharacterAtOffset", {least}, {0}},
            {text, "GetAttributes", {most}, {}},
            {text, "GetAttributes", {least}, {}},
            {text, "GetAttributeRun", {most, true}, {}},
            {text, "GetAttributeValue", {least, QStringLiteral("fg-color")}, {}},
            {text, "GetTextAtOffset", {most, 0u}, {QString(), -1, -1}},
            {text, "GetTextBeforeOffset", {least, 1u}, {QString(), -1, -1}},
            {text, "GetTextAfterOffset", {most, 5u}, {QString(), -1, -1}},
            {text, "GetOffsetAtPoint", {most, least, 0u}, {-1}},
            {text, "GetSelection", {most}, {}},
            {text, "GetSelection", {-1}, {}},
            {text, "SetSelection", {0, most, least}, {true}},
            {text, "AddSelection", {least, most}, {}},
            {text, "RemoveSelection", {most}, {true}},
            {text, "RemoveSelection", {least}, {true}},
            {text, "SetCaretOffset", {least}, {true}},
            {text, "SetCaretOffset", {most}, {true}},
            {editable, "CopyText", {least, most}, {}},
            {editable, "DeleteText", {most, least}, {}},
            {editable, "InsertText", {most, QStringLiteral("x"), 1}, {true}},
        };

        // Asked from a thread with a connection of its own while this one serves the bridge.
        QList<QDBusMessage> replies;
        QList<qint64> took;
        std::atomic<bool> done = false;
        QScopedPointer<QThread> reader(QThread::create([&] {
            {
                QDBusConnection probe = QDBusConnection::connectToBus(
                    address.arguments().value(0).toString(), QStringLiteral("probe"));
                for (const Request& r : requests) {
                    QDBusMessage call = QDBusMessage::createMethodCall(service, path, r.interface,
                                                                       QLatin1String(r.member));
                    call.setArguments(r.args);
                    QElapsedTimer clock;
                    clock.start();
                    replies.append(probe.call(call, QDBus::Block, 20000));
                    took.append(clock.elapsed());
                }
            }
            QDBusConnection::disconnectFromBus(QStringLiteral("probe"));
            done = true;
        }));
        reader->start();
        QTRY_VERIFY_WITH_TIMEOUT(done, 90000);
        reader->wait();

        for (qsizetype i = 0; i < requests.size(); ++i) {
            const Request& r = requests[i];
            const QString row = QStringLiteral("%1(%2)").arg(
                QLatin1String(r.member),
                QVariant(r.args).toStringList().join(QStringLiteral(", ")));
            QVERIFY2(replies[i].type() == QDBusMessage::ReplyMessage,
                     qPrintable(row + QStringLiteral(": ") + replies[i].errorMessage()));
            if (!r.expected.isEmpty())
                QVERIFY2(replies[i].arguments() == r.expected,
                         qPrintable(row + QStringLiteral(": ") +
                                    QVariant(replies[i].arguments())
                                        .toStringList()
                                        .join(QStringLiteral(", "))));
            // A generous bound, far above the milliseconds an answer takes: only a hang or a
            // walk over billions of offsets takes this long.
            QVERIFY2(took[i] < 5000, qPrintable(row + QStringLiteral(" took %1 ms").arg(took[i])));
        }
        qInfo("slowest answer: %lld ms", *std::max_element(took.cbegin(), took.cend()));
        // The whole text's extents, however the range was given.
        QCOMPARE(replies[5].arguments(), replies[6].arguments());
        QVERIFY(replies[5].arguments().value(2).toInt() > 0);
        // The caret went to the end, the reversed deletion took nothing, the text was added at
        // the end.
        QCOMPARE(iface->textInterface()->text(0, count + 1), all + QStringLiteral("x"));
    }
};

QTEST_MAIN(PaneAccessibilityTest)
#include "test_pane_accessibility.moc"
