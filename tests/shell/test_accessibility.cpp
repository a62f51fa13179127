// What a screen reader hears for the controls that show no text of their own: the picture
// buttons, the two panes, the IDE path field and its "..." button, read through the accessibility
// interfaces as an assistive technology reads them (QScintilla brings its own interface for the
// panes).
#include "gui/editor_window.h"
#include "gui/ide_location_window.h"
#include "gui/window_instance.h"

#include <QAccessible>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class Accessibility : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;

private Q_SLOTS:
    void initTestCase()
    {
        // The IDE location window reads the stored IDE path when it is created.
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    }
    void cleanup() { shell::windows::disposeAll(); }

    void controlsAreNamedAndDescribed_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("role");
        auto row = [](const char* tag, const char* window, const char* objectName, const char* name,
                      QAccessible::Role role) {
            QTest::newRow(tag) << QString::fromUtf8(window) << QString::fromUtf8(objectName)
                               << QString::fromUtf8(name) << int(role);
        };
        row("new", "Form1", "C1[0]", "新建", QAccessible::Button);
        row("open", "Form1", "C1[1]", "打开", QAccessible::Button);
        row("save", "Form1", "C1[2]", "保存", QAccessible::Button);
        row("run", "Form1", "C1[3]", "运行", QAccessible::Button);
        row("declarations", "Form1", "Text1", "说明部分", QAccessible::EditableText);
        row("main program", "Form1", "Text2", "主程序部分", QAccessible::EditableText);
        row("IDE path", "Form4", "Text1", "PASCAL IDE所在位置", QAccessible::EditableText);
        row("browse", "Form4", "Command1", "浏览", QAccessible::Button);
    }

    void controlsAreNamedAndDescribed()
    {
        QFETCH(QString, window);
        QFETCH(QString, objectName);
        QFETCH(QString, name);
        QFETCH(int, role);
        QWidget* form = window == QLatin1String("Form1")
                            ? static_cast<QWidget*>(&shell::windows::showWindow<Form1>())
                            : static_cast<QWidget*>(&shell::windows::showWindow<Form4>());
        QVERIFY(QTest::qWaitForWindowExposed(form));
        auto* w = form->findChild<QWidget*>(objectName);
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
