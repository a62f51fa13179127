// Reaching every control of the main window from the keyboard: Tab stays in a pane (it
// indents), Ctrl+Tab and Ctrl+Shift+Tab leave it along the tab order, Alt opens the menus.
#include "gui/editor_window.h"
#include "gui/source_pane.h"
#include "gui/window_instance.h"

#include <QApplication>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

class KeyboardFocus : public QObject {
    Q_OBJECT
    Form1* form = nullptr;

    static QString focused()
    {
        QWidget* w = QApplication::focusWidget();
        return w ? w->objectName() : QStringLiteral("(none)");
    }
    // One key on whatever has the focus; the name of what has it afterwards.
    static QString press(Qt::Key key, Qt::KeyboardModifiers mods)
    {
        QTest::keyClick(QApplication::focusWidget(), key, mods);
        return focused();
    }

private Q_SLOTS:
    void init()
    {
        form = &shell::windows::showWindow<Form1>();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QCOMPARE(focused(), QStringLiteral("Text1"));
    }
    void cleanup()
    {
        shell::windows::disposeAll();
        QTRY_VERIFY(!shell::windows::existing<Form1>());
    }

    void tabIndentsInsideAPane()
    {
        QCOMPARE(press(Qt::Key_Tab, Qt::NoModifier), QStringLiteral("Text1"));
        QCOMPARE(form->Text1->text(), QStringLiteral("\t"));
        QCOMPARE(press(Qt::Key_Backtab, Qt::ShiftModifier), QStringLiteral("Text1"));
    }

    // Forward round the whole window and back again: Ctrl+Tab in the panes, Tab (or
    // Ctrl+Tab) on the buttons, wrapping at the end; Ctrl+Shift+Tab the other way.
    void everyControlInTabOrder()
    {
        const QStringList order{"Text2", "C1[0]", "C1[1]", "C1[2]", "C1[3]", "Text1"};
        QStringList forward;
        for (int i = 0; i < order.size(); ++i)
            forward << press(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(forward, order);

        QCOMPARE(press(Qt::Key_Tab, Qt::ControlModifier), QStringLiteral("Text2"));
        QCOMPARE(press(Qt::Key_Tab, Qt::NoModifier), QStringLiteral("Text2")); // indents
        QCOMPARE(press(Qt::Key_Tab, Qt::ControlModifier), QStringLiteral("C1[0]"));
        QCOMPARE(press(Qt::Key_Tab, Qt::NoModifier), QStringLiteral("C1[1]"));

        QStringList backward;
        for (int i = 0; i < 3; ++i)
            backward << press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(backward, (QStringList{"C1[0]", "Text2", "Text1"}));
        QCOMPARE(press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier),
                 QStringLiteral("C1[3]"));
        QCOMPARE(form->Text1->text(), QString());
    }

    void altReachesTheMenus()
    {
        QTest::keyClick(form->Text1, Qt::Key_Alt);
        QTRY_VERIFY(form->menuBar()->hasFocus());
        QCOMPARE(form->menuBar()->activeAction()->objectName(), QStringLiteral("filemun"));
    }
};

QTEST_MAIN(KeyboardFocus)
#include "test_keyboard_focus.moc"
