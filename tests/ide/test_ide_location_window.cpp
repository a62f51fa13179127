#include "core/ide_setting.h"
#include "gui/app.h"
#include "gui/common_dialog.h"
#include "gui/geometry.h"
#include "gui/ide_location_window.h"
#include "gui/run_command.h"
#include "gui/window_instance.h"
#include "support/message_catcher.h"
#include "support/qsettings_reading.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using shell::windows::existing;

namespace {
// Paths as the window shows and stores them: with backslashes on Windows.
QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// A folder put on PATH. Windows takes the variable in the ANSI code page, which may lack
// Chinese.
#ifdef Q_OS_WIN
const QString kBinFolder = QStringLiteral("path bin");
#else
const QString kBinFolder = QStringLiteral("路径 bin");
#endif

// Where browsing starts when nothing better is known.
QString systemPrograms()
{
#ifdef Q_OS_WIN
    return qEnvironmentVariable("ProgramFiles", QStringLiteral("C:\\Program Files"));
#else
    return QStringLiteral("/usr/bin");
#endif
}
} // namespace

class IdeLocationWindow : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_config;
    QString m_pick; // a program the browse dialog picks, in a folder with spaces and Chinese
    MessageCatcher m_messages;
    QList<shell::CommonDialog::Mode> m_dialogModes;
    QStringList m_dialogFolders;
    std::optional<QString> m_answer;

    QString storedInFile() const
    {
#ifdef Q_OS_WIN
        // The test's own key (see the test launcher).
        return QSettings(qEnvironmentVariable("KORVANE_SETTINGS_KEY"), QSettings::NativeFormat)
            .value(QStringLiteral("pascal/by"))
            .toString();
#else
        QFile file(m_config + QStringLiteral("/qmr.ini"));
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return testing::qsettingsReading(file.readAll())
            .value(QStringLiteral("pascal/by"))
            .toString();
#endif
    }

private Q_SLOTS:
    void initTestCase()
    {
        shell::identifyApplication();
        QVERIFY(m_dir.isValid());
        m_config = m_dir.filePath(QStringLiteral("config"));
        QVERIFY(QDir().mkpath(m_config));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config));

        const QString ideDir = m_dir.filePath(QStringLiteral("我的 Pascal IDE"));
        QVERIFY(QDir().mkpath(ideDir));
        m_pick = ideDir + QStringLiteral("/假的 ide");
        QFile pick(m_pick);
        QVERIFY(pick.open(QIODevice::WriteOnly));

        shell::testing::setDialogAnswerer(
            [this](shell::CommonDialog::Mode mode, const shell::CommonDialog& d) {
                m_dialogModes.append(mode);
                m_dialogFolders.append(d.initialDirectory());
                return m_answer;
            });
    }

    void init()
    {
        QFile::remove(m_config + QStringLiteral("/qmr.ini"));
        m_messages.clear();
        m_dialogModes.clear();
        m_dialogFolders.clear();
        m_answer.reset();
    }

    void cleanup()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        QTRY_VERIFY(!existing<Form4>());
    }

    void looksAsDesigned()
    {
        Form4& w = shell::windows::showWindow<Form4>();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("编译"));
        QVERIFY(!w.windowIcon().isNull());
        QVERIFY(!w.parentWidget());
        QCOMPARE(w.windowType(), Qt::Window); // a task-bar button of its own
        QVERIFY(!(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
        QCOMPARE(w.geometry(), shell::twipsRect(3375, 2895, 5775, 1140));
        QCOMPARE(w.minimumSize(), w.maximumSize());

        QCOMPARE(w.Command1->text(), QStringLiteral("..."));
        QCOMPARE(w.Command2->text(), QStringLiteral("确定"));
        QCOMPARE(w.Label1->text(), QStringLiteral("请选择PASCAL IDE所在位置"));
        QCOMPARE(w.Label1->frameShape(), QFrame::Box);
        QCOMPARE(w.Label1->lineWidth(), 1);
        QCOMPARE(w.Command1->geometry(), shell::twipsRect(5160, 480, 495, 300));
        QCOMPARE(w.Text1->geometry(), shell::twipsRect(840, 480, 4215, 270));
        QCOMPARE(w.Command2->geometry(), shell::twipsRect(2280, 840, 1095, 255));
        QCOMPARE(w.Label1->geometry(), shell::twipsRect(0, 120, 3855, 255));
        QCOMPARE(w.findChild<QPushButton*>(QStringLiteral("Command1")), w.Command1);
        QCOMPARE(w.findChild<QLineEdit*>(QStringLiteral("Text1")), w.Text1);
        QCOMPARE(w.findChild<shell::CommonDialog*>(QStringLiteral("CommonDialog1")),
                 w.CommonDialog1);
        QVERIFY(w.CommonDialog1->filter().isEmpty());
        QVERIFY(w.CommonDialog1->fileName().isEmpty());

        // No length limit of the field's own.
        const QString longPath = QStringLiteral("/x").repeated(30000);
        w.Text1->setText(longPath);
        QCOMPARE(w.Text1->text(), longPath);
        w.Text1->clear();

        // Focus starts on the browse button; Tab goes to the field, then to "确定".
        QCOMPARE(QApplication::focusWidget(), w.Command1);
        QTest::keyClick(&w, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.Text1);
        QTest::keyClick(&w, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.Command2);

        // Neither button answers Enter or Esc typed in the field.
        for (QPushButton* b : {w.Command1, w.Command2})
            QVERIFY(!b->isDefault() && !b->autoDefault());
        w.Text1->setFocus();
        QTest::keyClick(w.Text1, Qt::Key_Return);
        QTest::keyClick(w.Text1, Qt::Key_Escape);
        QVERIFY(m_dialogModes.isEmpty());
        QVERIFY(existing<Form4>() && w.isVisible());
    }

    void browsePickIsStoredAndSurvivesRestart()
    {
        Form4& w = shell::windows::showWindow<Form4>();
        QCOMPARE(w.Text1->text(), QString()); // first use
        m_answer = m_pick;
        QTest::mouseClick(w.Command1, Qt::LeftButton);
        QCOMPARE(m_dialogModes, QList<shell::CommonDialog::Mode>{shell::CommonDialog::Mode::Open});
        QCOMPARE(m_dialogFolders, QStringList{systemPrograms()});
        QCOMPARE(w.IdePath, native(m_pick));
        QCOMPARE(w.Text1->text(), native(m_pick));
        QCOMPARE(w.CommonDialog1->fileName(), QString());
        QCOMPARE(storedInFile(), native(m_pick));
        QVERIFY(m_messages.texts().isEmpty());

        // The next browse starts beside the chosen program.
        m_answer.reset();
        QTest::mouseClick(w.Command1, Qt::LeftButton);
        QCOMPARE(m_dialogFolders.last(), QFileInfo(m_pick).absolutePath());

        QTest::mouseClick(w.Command2, Qt::LeftButton);
        QTRY_VERIFY(!existing<Form4>());
        QCOMPARE(shell::windows::showWindow<Form4>().Text1->text(), native(m_pick));
    }

    // Where "..." starts for what the field holds; a bare program name is found on PATH, as
    // the run command finds it.
    void browseStartFolder_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("folder");
        const QString bin = m_dir.filePath(kBinFolder);
        QTest::newRow("empty") << QString() << systemPrograms();
        QTest::newRow("bare name on PATH") << "korvane-test-ide" << bin;
        QTest::newRow("bare name nowhere") << "no-such-ide-anywhere" << systemPrograms();
        QTest::newRow("full path") << m_pick << QFileInfo(m_pick).absolutePath();
        QTest::newRow("folder gone") << "/no/such/folder/fp" << systemPrograms();
    }
    void browseStartFolder()
    {
        QFETCH(QString, field);
        QFETCH(QString, folder);
        const QString bin = m_dir.filePath(kBinFolder);
        QVERIFY(QDir().mkpath(bin));
        // Every row makes it again: left writable, so that an ordinary user, whom the kernel
        // holds to the mode, can open it for writing too.
#ifdef Q_OS_WIN
        QFile ide(bin + QStringLiteral("/korvane-test-ide.exe")); // found through PATHEXT
#else
        QFile ide(bin + QStringLiteral("/korvane-test-ide"));
#endif
        QVERIFY(ide.open(QIODevice::WriteOnly));
        ide.close();
        QVERIFY(ide.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                   QFileDevice::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(native(bin)) + QDir::listSeparator().toLatin1() + path);

        Form4& w = shell::windows::showWindow<Form4>();
        w.Text1->setText(field);
        QTest::mouseClick(w.Command1, Qt::LeftButton);
        qputenv("PATH", path);
        QCOMPARE(m_dialogFolders, QStringList{folder});
    }

    void cancelAndTypedTextChangeNothingStored()
    {
        QVERIFY(!ide::storeIdePath(QStringLiteral("/usr/bin/fp")).failed());
        Form4& w = shell::windows::showWindow<Form4>();
        QCOMPARE(w.Text1->text(), native(QStringLiteral("/usr/bin/fp")));
        QTest::mouseClick(w.Command1, Qt::LeftButton); // cancelled
        QCOMPARE(w.Text1->text(), native(QStringLiteral("/usr/bin/fp")));
        QCOMPARE(w.IdePath, QString());

        w.Text1->clear();
        QTest::keyClicks(w.Text1, QStringLiteral("/opt/typed"));
        QTest::mouseClick(w.Command2, Qt::LeftButton);
        QTRY_VERIFY(!existing<Form4>());
        QCOMPARE(storedInFile(), native(QStringLiteral("/usr/bin/fp")));
        QCOMPARE(shell::windows::showWindow<Form4>().Text1->text(),
                 native(QStringLiteral("/usr/bin/fp")));
    }

#ifndef Q_OS_WIN // a registry key of the user's own cannot be made to refuse a value
    void storeFailureIsShown()
    {
        const QString ini = m_config + QStringLiteral("/qmr.ini");
        QVERIFY(QDir().mkdir(ini)); // a folder where the file should be
        Form4& w = shell::windows::showWindow<Form4>();
        m_answer = m_pick;
        QTest::mouseClick(w.Command1, Qt::LeftButton);
        QVERIFY(QDir(ini).removeRecursively());
        QCOMPARE(w.Text1->text(), m_pick); // the pick is still used while the window lives
        QCOMPARE(m_messages.texts().size(), 1);
        QVERIFY2(m_messages.texts()[0].contains(ini), qPrintable(m_messages.texts()[0]));
    }
#endif

    // The menu entry shows an existing window as it is, typed text included.
    void showKeepsExistingText()
    {
        Form4& hidden = shell::windows::the<Form4>();
        QVERIFY(!hidden.isVisible());
        hidden.Text1->setText(QStringLiteral("/opt/typed"));
        commands::showIdeLocation();
        QCOMPARE(existing<Form4>(), &hidden);
        QVERIFY(hidden.isVisible());
        QCOMPARE(hidden.Text1->text(), QStringLiteral("/opt/typed"));
        commands::showIdeLocation();
        QCOMPARE(hidden.Text1->text(), QStringLiteral("/opt/typed"));
    }
};

QTEST_MAIN(IdeLocationWindow)
#include "test_ide_location_window.moc"
