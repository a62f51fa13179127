// What a screen reader hears for the controls that show no text of their own: the picture
// buttons and the two panes, read through the accessibility interfaces as an assistive
// technology reads them (QScintilla brings its own interface for the panes).
#include "shell/editor_window.h"
#include "shell/window_instance.h"

#include <QAccessible>
#include <QTest>

class Accessibility : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { windows::disposeAll(); }

    void controlsAreNamedAndDescribed_data()
    {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("role");
        auto row = [](const char* tag, const char* objectName, const char* name,
                      QAccessible::Role role) {
            QTest::newRow(tag) << QString::fromUtf8(objectName) << QString::fromUtf8(name)
                               << int(role);
        };
        row("new", "C1[0]", "新建", QAccessible::Button);
        row("open", "C1[1]", "打开", QAccessible::Button);
        row("save", "C1[2]", "保存", QAccessible::Button);
        row("run", "C1[3]", "运行", QAccessible::Button);
        row("declarations", "Text1", "说明部分", QAccessible::EditableText);
        row("main program", "Text2", "主程序部分", QAccessible::EditableText);
    }

    void controlsAreNamedAndDescribed()
    {
        QFETCH(QString, objectName);
        QFETCH(QString, name);
        QFETCH(int, role);
        Form1& form = windows::showWindow<Form1>();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* w = form.findChild<QWidget*>(objectName);
        QVERIFY(w);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        QVERIFY(iface);
        QCOMPARE(int(iface->role()), role);
        QCOMPARE(iface->text(QAccessible::Name), name);
        const QString description = iface->text(QAccessible::Description);
        QVERIFY(!description.isEmpty());
        QVERIFY(description != name);
    }
};

QTEST_MAIN(Accessibility)
#include "test_accessibility.moc"
