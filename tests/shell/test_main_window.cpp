/*
 * Shows the main window, Form1, and compares its layout, captions, menus, tab order, editing and
 * resizing with fixed expected values. Qt Test calls init before and cleanup after every test
 * function and every data row, so text typed or sizes set in one run do not reach the next. A
 * function ending in _data fills the rows that the function of the same name then fetches one at a
 * time. Showing, resizing and closing finish in the event loop, so checks that depend on them wait
 * with the QTRY macros or for the window to be exposed.
 */
#include "gui/app.h"
#include "gui/common_dialog.h"
#include "gui/editor_window.h"
#include "gui/source_pane.h"
#include "gui/window_instance.h"

#include <Qsci/qscilexer.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <functional>

using shell::SourcePane;
using shell::windows::existing;
using shell::windows::the;

namespace {
// The pane's only change signal is its own Change(): QsciScintilla's textChanged never comes
// from a pane, so a connection to it through the pane must not compile.
template <class Pane>
concept offersTextChanged = requires
{
    &Pane::textChanged;
};
// Proves that the concept can find the signal at all; without this, a misspelt name in it would
// make the negative check below pass for nothing.
static_assert(offersTextChanged<QsciScintilla>);
static_assert(!offersTextChanged<SourcePane>);
static_assert(requires { &SourcePane::Change; });

// Integer division drops any remainder: tw(0, 600, 1215, 255) gives QRect(0, 40, 81, 17).
QRect tw(int l, int t, int w, int h)
{
    // At 96 DPI, 15 twips a pixel.
    return QRect(l / 15, t / 15, w / 15, h / 15);
}
} // namespace

class MainWindow : public QObject {
    Q_OBJECT
private:
    // Set by init for each run and not deleted here; it dangles once the window is closed, so code
    // running after a close asks existing<Form1>() instead.
    Form1* form = nullptr;

private Q_SLOTS:
    // The application's icon, set once, is every window's.
    void initTestCase() { shell::identifyApplication(); }
    void init()
    {
        // A window left from an earlier run would bring its text and size along, so the run stops
        // here if one still exists.
        QVERIFY(!existing<Form1>());
        form = &shell::windows::showWindow<Form1>();
        QVERIFY(QTest::qWaitForWindowExposed(form));
    }
    void cleanup()
    {
        // A test may have closed the window itself, so it is looked up again rather than reached
        // through form.
        if (existing<Form1>())
            existing<Form1>()->close();
        // The window is gone only some time after close(), and init of the next run requires that
        // none is left.
        QTRY_VERIFY(!existing<Form1>());
    }

    void windowItself()
    {
        QCOMPARE(form->windowTitle(), QStringLiteral("KORVANE PASCAL语言编辑器"));
        QVERIFY(!form->windowIcon().isNull());
        // 357 is also the bottom of the status bar in the rows below: 340 + 17.
        QCOMPARE(form->centralWidget()->size(), QSize(409, 357));
        QVERIFY(form->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(form->windowFlags() & Qt::WindowMaximizeButtonHint);
        QCOMPARE(form->centralWidget()->backgroundRole(), QPalette::Button);
    }

    void controlGeometry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("place");
        // Text1 and Text2 widths (-2: the outer width less 150 twips) and Text1's height follow
        // the resize rule from the first show.
        QTest::newRow("Text2") << "Text2" << QRect(0, 56, -2, 97);
        // The height is what the client area leaves under the pane's top and above the status bar:
        // 357 - 176 - 17 = 164.
        QTest::newRow("Text1") << "Text1" << QRect(0, 176, -2, 164);
        QTest::newRow("C1[0]") << "C1[0]" << tw(0, 0, 495, 495);
        // The buttons lie 480 twips apart but are 495 wide, so in pixels each starts at a multiple
        // of 32, is 33 wide and overlaps its neighbour by one.
        QTest::newRow("C1[1]") << "C1[1]" << tw(480, 0, 495, 495);
        QTest::newRow("C1[2]") << "C1[2]" << tw(960, 0, 495, 495);
        QTest::newRow("C1[3]") << "C1[3]" << tw(1440, 0, 495, 495);
        QTest::newRow("Label2") << "Label2" << tw(0, 600, 1215, 255);
        QTest::newRow("Label1") << "Label1" << tw(0, 2400, 1215, 255);
        QTest::newRow("Line1") << "Line1" << QRect(0, 0, 409, 1);
        QTest::newRow("StatusBar1") << "StatusBar1" << QRect(0, 340, 409, 17);
        // The -1 at x marks a row where only the width, 96, is compared; the other -1 values are
        // not read.
        QTest::newRow("status panel") << "statusPanel" << QRect(-1, -1, 96, -1);
    }
    void controlGeometry()
    {
        QFETCH(QString, name);
        QFETCH(QRect, place);
        auto* w = form->findChild<QWidget*>(name);
        QVERIFY2(w, qPrintable(name));
        // 150 twips are 10 pixels, taken from the width with the window frame, not from the client
        // width. The frame depends on the platform, so the value is worked out at run time.
        if (place.width() == -2)
            place.setWidth(form->frameGeometry().width() - 10);
        if (place.x() < 0) { // width only
            QCOMPARE(w->width(), place.width());
            return;
        }
        QCOMPARE(w->geometry(), place);
    }

    void captionsAndMenus()
    {
        QCOMPARE(form->findChild<QLabel*>("Label1")->text(), QStringLiteral("说明部分："));
        QCOMPARE(form->findChild<QLabel*>("Label2")->text(), QStringLiteral("主程序部分："));
        QCOMPARE(form->findChild<QLabel*>("Label1")->frameShape(), QFrame::Box);

        struct Entry {
            const char* menu;
            QStringList items;
        };
        const QList<QAction*> menus = form->menuBar()->actions();
        QStringList menuNames, menuTexts;
        for (QAction* m : menus) {
            menuNames << m->objectName();
            menuTexts << m->text();
        }
        QCOMPARE(menuNames, (QStringList{"filemun", "shezhimun", "aboutmun"}));
        QCOMPARE(menuTexts, (QStringList{"文件", "设置", "关于"}));

        // Lists a menu as "object name=caption". An action with a shortcut, an ampersand, a check
        // mark, or one that is disabled, hidden or a separator adds an extra string, so the
        // comparison fails and its message names the action.
        auto entries = [this](const char* menu) -> QStringList {
            QStringList out;
            for (QAction* a : form->findChild<QMenu*>(menu)->actions()) {
                out << a->objectName() + "=" + a->text();
                if (!a->shortcut().isEmpty() || a->text().contains('&') || !a->isEnabled() ||
                    !a->isVisible() || a->isCheckable() || a->isSeparator())
                    out << "unexpected state: " + a->objectName();
            }
            return out;
        };
        QCOMPARE(entries("filemun"), (QStringList{"open=打开", "savemun=保存", "baocun=另存为"}));
        QCOMPARE(entries("shezhimun"), (QStringList{"pascalideside=PASCAL IDE所在位置"}));
        const QStringList about = entries("aboutmun");
        QCOMPARE(about.size(), 3);
        QCOMPARE(about[0], QStringLiteral("guanyumun=关于"));
        // Only the start of these two captions is compared, and for the mail entry an @ somewhere
        // in it; the addresses may change without touching the test.
        QVERIFY(about[1].startsWith(QStringLiteral("hpmun=我的主页：http")));
        QVERIFY(about[2].startsWith(QStringLiteral("emailmun=我的E-mail：")));
        QVERIFY(about[2].contains('@'));

        QCOMPARE(form->Codi1->filter(), QStringLiteral("pas(*.pas)|*.pas|(*.*)|*.*"));
        // The filter alternates description and pattern between bars; of its four parts the names
        // are the first and the third.
        QCOMPARE(form->Codi1->filterNames(), (QStringList{"pas(*.pas)", "(*.*)"}));
    }

    void buttons()
    {
        const QStringList names{"新建", "打开", "保存", "运行"};
        for (int i = 0; i < 4; ++i) {
            auto* b = form->findChild<QPushButton*>(QStringLiteral("C1[%1]").arg(i));
            QVERIFY(b);
            QVERIFY(b->text().isEmpty());
            QVERIFY(b->toolTip().isEmpty());
            QVERIFY(!b->icon().isNull());
            // The buttons have neither text nor tooltip, so the accessible name is what tells them
            // apart for a screen reader. The names follow the index in C1[i].
            QCOMPARE(b->accessibleName(), names[i]);
            QCOMPARE(b->iconSize(), i == 3 ? QSize(32, 32) : QSize(24, 23));
        }
    }

    void panes()
    {
        for (shell::SourcePane* p : {form->Text1, form->Text2}) {
            QCOMPARE(p->eolMode(), QsciScintilla::EolWindows);
            QCOMPARE(p->wrapMode(), QsciScintilla::WrapNone);
            QCOMPARE(p->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
            QCOMPARE(p->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
            QVERIFY(p->lexer());
            QCOMPARE(p->lexer()->font(0).pointSizeF(), 10.5);
            QCOMPARE(p->lexer()->font(0).family(), shell::SourcePane::paneFontFamily());
        }
        // Enter inserts CR LF; NUL and Chinese text survive set and read.
        form->Text1->setFocus();
        QTest::keyClicks(form->Text1, "ab");
        QTest::keyClick(form->Text1, Qt::Key_Return);
        QTest::keyClicks(form->Text1, "c");
        QCOMPARE(form->Text1->text(), QStringLiteral("ab\r\nc"));
        // A read that stopped at the NUL would lose the y and the last line end.
        const QString tricky = QStringLiteral("说明\r\nx") + QChar(0) + QStringLiteral("y\r\n");
        form->Text2->setText(tricky);
        QCOMPARE(form->Text2->text(), tricky);
    }

    void focusAndTabOrder()
    {
        QApplication::setActiveWindow(form);
        // Focus arrives with window activation, which is not immediate, so this waits before any
        // key is sent.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form->Text1));
        // Typed into whichever widget has the focus, not into Text1 directly, so the two checks
        // below show where a user's first key would go.
        QTest::keyClicks(QApplication::focusWidget(), "x");
        QCOMPARE(form->Text1->text(), QStringLiteral("x"));
        QCOMPARE(form->Text2->text(), QString());

        QStringList order;
        QWidget* w = form->Text1;
        // Each turn notes the current widget, then walks the circular focus chain to the next one
        // that has a name and takes Tab; unnamed helper widgets inside the controls are skipped.
        for (int i = 0; i < 6; ++i) {
            order << w->objectName();
            w = w->nextInFocusChain();
            while (w->focusPolicy() == Qt::NoFocus || !(w->focusPolicy() & Qt::TabFocus) ||
                   w->objectName().isEmpty())
                w = w->nextInFocusChain();
        }
        QCOMPARE(order, (QStringList{"Text1", "Text2", "C1[0]", "C1[1]", "C1[2]", "C1[3]"}));
    }

    // Every change of a pane's text enables Save, whichever way it is made; moving the caret
    // or selecting is no change.
    void changeEnablesSave_data()
    {
        QTest::addColumn<std::function<void(SourcePane*, QAction*)>>("action");
        QTest::addColumn<bool>("enables");
        using Action = std::function<void(SourcePane*, QAction*)>;
        // Most rows expect Save to be enabled; the rows for caret and selection pass false.
        auto row = [](const char* tag, Action action, bool enables = true) {
            QTest::newRow(tag) << action << enables;
        };
        row("typing", [](SourcePane* p, QAction*) { QTest::keyClicks(p, "b"); });
        row("backspace", [](SourcePane* p, QAction*) { QTest::keyClick(p, Qt::Key_Backspace); });
        // The caret stands at the end of the text, where Delete has nothing to remove, so it first
        // goes to the start.
        row("delete", [](SourcePane* p, QAction*) {
            p->SendScintilla(QsciScintilla::SCI_GOTOPOS, 0);
            QTest::keyClick(p, Qt::Key_Delete);
        });
        row("enter", [](SourcePane* p, QAction*) { QTest::keyClick(p, Qt::Key_Return); });
        row("undo", [](SourcePane* p, QAction*) { p->undo(); });
        // The undo is itself a change and enables Save; disabling it again leaves redo as the only
        // thing that can enable it.
        row("redo", [](SourcePane* p, QAction* savemun) {
            p->undo();
            savemun->setEnabled(false);
            p->redo();
        });
        row("paste", [](SourcePane* p, QAction*) {
            QApplication::clipboard()->setText(QStringLiteral("粘贴"));
            p->paste();
        });
        row("cut", [](SourcePane* p, QAction*) {
            p->selectAll();
            p->cut();
        });
        row("set by a command",
            [](SourcePane* p, QAction*) { p->setText(QStringLiteral("新的")); });
        row("set while hidden", [](SourcePane* p, QAction*) {
            p->hide();
            p->setText(QStringLiteral("隐藏"));
        });
        row(
            "caret moved", [](SourcePane* p, QAction*) { QTest::keyClick(p, Qt::Key_Home); },
            false);
        row(
            "text selected", [](SourcePane* p, QAction*) { p->selectAll(); }, false);
    }
    void changeEnablesSave()
    {
        // The comma in the type lies inside the parentheses of the signature, so the macro still
        // sees two arguments.
        QFETCH(std::function<void(SourcePane*, QAction*)>, action);
        QFETCH(bool, enables);
        for (SourcePane* pane : {form->Text1, form->Text2}) {
            pane->setText(QStringLiteral("ab\r\n说明"));
            pane->SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
            // Gives undo and redo a typed step to work on, and backspace a character to remove.
            QTest::keyClicks(pane, "x");
            // Setting the text and typing have just enabled Save. It must be off before the
            // action, or the check below could not tell what the action did.
            form->savemun->setEnabled(false);
            action(pane, form->savemun);
            QCOMPARE(form->savemun->isEnabled(), enables);
        }
    }

    // An input method is shown the caret's line and the caret's place in it as the index into
    // that string, whatever the text around the line holds.
    void inputMethodSeesTheCaretLine_data()
    {
        QTest::addColumn<int>("position"); // bytes
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("cursor");
        // The position counts UTF-8 bytes, the cursor UTF-16 units. The second line starts at byte
        // 14; "var " takes 4, the two Chinese characters 6, "x " 2 and the emoji 4, which makes
        // 30. In units that is 4 + 2 + 2 + 2 = 10, the emoji being a surrogate pair.
        QTest::newRow("after Chinese and emoji") << 30 << QStringLiteral("var 说明x 😀yz") << 10;
        QTest::newRow("line start") << 14 << QStringLiteral("var 说明x 😀yz") << 0;
        // Nine ASCII bytes and one character of three bytes make 12; as an index that is 9 + 1 =
        // 10. The line is expected without its CR LF.
        QTest::newRow("first line end") << 12 << QStringLiteral("line one 说") << 10;
        // The text is 41 bytes long. Scintilla keeps the caret within the text, so a larger
        // position lands at its end, on the empty line after the last CR LF.
        QTest::newRow("empty last line") << 48 << QString() << 0;
    }
    void inputMethodSeesTheCaretLine()
    {
        QFETCH(int, position);
        QFETCH(QString, line);
        QFETCH(int, cursor);
        SourcePane* pane = form->Text1;
        pane->setText(QStringLiteral("line one 说\r\nvar 说明x 😀yz\r\nthird\r\n"));
        pane->SendScintilla(QsciScintilla::SCI_GOTOPOS, position);
        QCOMPARE(pane->inputMethodQuery(Qt::ImSurroundingText).toString(), line);
        QCOMPARE(pane->inputMethodQuery(Qt::ImCursorPosition).toInt(), cursor);
    }

    // A character outside the Basic Multilingual Plane typed as one key press goes in, as it
    // does in any Qt text field: in place of the selection, one undo step, and the text after
    // it stays where it was.
    void typedCharacterOutsideTheBmp()
    {
        SourcePane* pane = form->Text2;
        pane->setText(QStringLiteral("writeln('x');"));
        // The seven letters of writeln take bytes 0 to 6, the bracket 7 and the quote 8, so 9 to
        // 10 is the x.
        pane->SendScintilla(QsciScintilla::SCI_SETSEL, 9, 10); // the x
        // Each string is one character but two QChars, sent in a single key event. The first
        // replaces the selected x, the second goes in after it.
        for (const QString& typed : {QStringLiteral("😀"), QStringLiteral("𠀀")})
            QTest::sendKeyEvent(QTest::Click, pane, Qt::Key_unknown, typed, Qt::NoModifier);
        QCOMPARE(pane->text(), QStringLiteral("writeln('😀𠀀');"));
        // With Ctrl held the key is a command, not text, so the pane must stay unchanged.
        QTest::sendKeyEvent(QTest::Click, pane, Qt::Key_unknown, QStringLiteral("😀"),
                            Qt::ControlModifier);
        QCOMPARE(pane->text(), QStringLiteral("writeln('😀𠀀');"));
    }

    // A text set into a pane leaves room for typing: the first keystrokes after a big file is
    // opened do not make the editor copy the whole text into a larger buffer.
    void typingAfterSetKeepsTheBuffer()
    {
        SourcePane* pane = form->Text1;
        // Each line is 20 bytes in UTF-8, so the text comes to 1,000,000 bytes.
        pane->setText(QString(QStringLiteral("x := 1; { 说明 }\r\n")).repeated(50000));
        // Returns the address of the first byte of the text. If the editor moved the text into a
        // larger buffer, this address would be expected to change.
        auto base = [pane] {
            return pane->SendScintilla(QsciScintilla::SCI_GETRANGEPOINTER, 0, 1);
        };
        const long before = base();
        // Typing happens in the middle of the text, away from the byte whose address is watched.
        pane->SendScintilla(QsciScintilla::SCI_GOTOLINE, 25000);
        for (int i = 0; i < 200; ++i)
            QTest::keyClicks(pane, "a");
        QCOMPARE(base(), before);
    }

    void resizeRule()
    {
        // The pane widths follow the outer width while resize() sets the inner one; this is the
        // difference between them.
        const int frameExtra = form->frameGeometry().width() - form->width();
        // Height taken by what lies outside the central widget, such as the menu bar. Adding it to
        // a resize gives the central widget exactly the height wanted.
        const int chrome = form->height() - form->centralWidget()->height();
        const int text2Height = form->Text2->height();

        form->resize(600, 400 + chrome);
        QTRY_COMPARE(form->centralWidget()->height(), 400);
        QCOMPARE(form->Text1->width(), 600 + frameExtra - 10);
        QCOMPARE(form->Text2->width(), 600 + frameExtra - 10);
        // 400 - 17 for the status bar - 176 for the pane's top = 207.
        QCOMPARE(form->Text1->height(), 400 - 17 - 176);
        QCOMPARE(form->StatusBar1->geometry(), QRect(0, 383, 600, 17));
        QCOMPARE(form->Text2->height(), text2Height);
        QCOMPARE(form->Text1->pos(), QPoint(0, 176));

        // Below 2895 twips of client height the pane keeps its last accepted height. Straight
        // from 400, so keeping it and clamping it to 0 tell apart.
        form->resize(600, 150 + chrome);
        QTRY_COMPARE(form->centralWidget()->height(), 150);
        // 2895 twips are 193 pixels, which is 17 + 176. At 150 the rule would give -43, so the
        // pane stays at 207, while the status bar still moves to 150 - 17 = 133.
        QCOMPARE(form->Text1->height(), 400 - 17 - 176);
        QCOMPARE(form->StatusBar1->y(), 133);
        form->resize(600, 300 + chrome);
        QTRY_COMPARE(form->Text1->height(), 300 - 17 - 176);

        form->showMaximized();
        QTRY_VERIFY(form->width() > 600);
        QTRY_COMPARE(form->Text1->height(), form->centralWidget()->height() - 17 - 176);
        QCOMPARE(form->Text1->width(), form->frameGeometry().width() - 10);
        QCOMPARE(form->Text2->height(), text2Height);
    }

    void closeDestroysDocument()
    {
        form->Text1->setText(QStringLiteral("gone"));
        form->close();
        // Waits for the old window to be gone; otherwise the call below could return that one,
        // with its text still in it.
        QTRY_VERIFY(!existing<Form1>());
        // The next use creates it afresh, empty, with Save enabled.
        Form1& again = the<Form1>();
        // the<Form1>() creates the window without showing it.
        QVERIFY(!again.isVisible());
        QCOMPARE(again.Text1->text(), QString());
        QVERIFY(again.savemun->isEnabled());
        // The pointer set by init refers to the window destroyed above, so it is renewed here.
        form = &shell::windows::showWindow<Form1>();
    }
};

// Supplies main() with a QApplication and runs the private slots. The class with Q_OBJECT is
// defined in a .cpp file, so the moc output has to be included after it.
QTEST_MAIN(MainWindow)
#include "test_main_window.moc"
