#include "document/code_page.h"
#include "ide/ide_setting.h"
#include "ide/launch_plan.h"
#include "ide/temp_source.h"
#include "ide/terminal_rule.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using ide::LaunchPlan;

// A scalable font and, for source files written in UTF-8, UTF-8 whatever the locale says; then
// the command.
static const QStringList xtermBefore{"-fa",  "Monospace",      "-fs", "11", "-u8",
                                     "-xrm", "*locale: false", "-e"};
static const QStringList xtermBeforeLocale{"-fa", "Monospace", "-fs", "11", "-e"};

namespace {
void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions perms = {})
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    if (perms)
        QVERIFY(f.setPermissions(perms));
}
} // namespace

class IdeCore : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;
    QTemporaryDir m_runtime;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_config.isValid() && m_runtime.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_config.path());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        document::codepage::testing::setSystemCodePageOverride("UTF-8");
    }
    void cleanup() { document::codepage::testing::setSystemCodePageOverride("UTF-8"); }

    void settingLivesInQmrIniUnderPascalBy()
    {
        QCOMPARE(ide::readIdePath(), QString());
        const QString path = QStringLiteral("/opt/我的 IDE/fp ");
        const document::Failure stored = ide::storeIdePath(path);
        QVERIFY2(!stored.failed(), qPrintable(document::reasonText(stored)));
        QSettings raw(m_config.filePath(QStringLiteral("qmr.ini")), QSettings::IniFormat);
        QCOMPARE(raw.childGroups(), QStringList{QStringLiteral("pascal")});
        QCOMPARE(raw.value(QStringLiteral("pascal/by")).toString(), path);
        QCOMPARE(ide::readIdePath(), path); // spaces kept, not trimmed
    }

    // A settings file that cannot be read reads as empty; one that cannot be stored says why.
    void brokenSettingFile()
    {
        const QString ini = m_config.filePath(QStringLiteral("qmr.ini"));
        QFile::remove(ini);
        QVERIFY(QDir().mkdir(ini));
        QCOMPARE(ide::readIdePath(), QString());
        const document::Failure stored = ide::storeIdePath(QStringLiteral("/usr/bin/fp"));
        QCOMPARE(stored.kind, document::FailureKind::System);
        QCOMPARE(stored.path, ini);
        QVERIFY(QDir(ini).removeRecursively());
    }

    void tempFolderIsCreatedPrivate()
    {
        const QString folder = m_runtime.filePath(QStringLiteral("korvane"));
        QDir(folder).removeRecursively();
        QCOMPARE(ide::tempSourceFolder(), folder);
        const ide::TempSourceResult r = ide::tempSourceFile();
        QVERIFY2(r.ok(), qPrintable(document::reasonText(r.failure)));
        QCOMPARE(r.path, folder + QStringLiteral("/defu.pas"));
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);
        QVERIFY(ide::tempSourceFile().ok()); // an existing private folder is used again
    }

    void tempFolderWithoutRuntimeDir()
    {
        // A runtime folder that is unset or relative is not used; the cache folder is.
        const QString cache =
            QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        for (const char* value : {"", "relative/run"}) {
            qputenv("XDG_RUNTIME_DIR", value);
            QCOMPARE(ide::tempSourceFolder(), cache + QStringLiteral("/korvane"));
        }
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }

    void tempFolderRefused_data()
    {
        QTest::addColumn<QString>("plant");
        QTest::addColumn<document::FailureKind>("kind");
        QTest::newRow("symbolic link") << "link" << document::FailureKind::FolderIsLink;
        QTest::newRow("another user's") << "foreign" << document::FailureKind::FolderOfOtherUser;
        QTest::newRow("open to others") << "open" << document::FailureKind::FolderOpenToOthers;
        QTest::newRow("a file") << "file" << document::FailureKind::NotAFolder;
    }
    void tempFolderRefused()
    {
        QFETCH(QString, plant);
        QFETCH(document::FailureKind, kind);
        const QString folder = m_runtime.filePath(QStringLiteral("korvane"));
        QDir(folder).removeRecursively();
        QFile::remove(folder);
        const QString elsewhere = m_runtime.filePath(QStringLiteral("elsewhere"));
        QDir().mkpath(elsewhere);
        ::chmod(QFile::encodeName(elsewhere).constData(), 0700);
        const QByteArray native = QFile::encodeName(folder);
        if (plant == QLatin1String("link")) {
            QVERIFY(QFile::link(elsewhere, folder));
        } else if (plant == QLatin1String("file")) {
            writeFile(folder, "x");
        } else {
            QVERIFY(QDir().mkdir(folder));
            if (plant == QLatin1String("foreign")) {
                if (::geteuid() != 0)
                    QSKIP("giving a folder to another user needs root");
                QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
                QCOMPARE(::chmod(native.constData(), 0700), 0);
            } else {
                QCOMPARE(::chmod(native.constData(), 0755), 0);
            }
        }
        const ide::TempSourceResult r = ide::tempSourceFile();
        QCOMPARE(r.failure.kind, kind);
        QCOMPARE(r.failure.path, folder);
        QFile::remove(folder);
        QDir(folder).removeRecursively();
    }

    void tempFolderThatCannotBeCreated()
    {
        const QString blocker = m_runtime.filePath(QStringLiteral("blocker"));
        writeFile(blocker, "x");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(blocker));
        const ide::TempSourceResult r = ide::tempSourceFile();
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        QCOMPARE(r.failure.kind, document::FailureKind::System);
        QCOMPARE(r.failure.error, ENOTDIR);
        QCOMPARE(r.failure.path, blocker + QStringLiteral("/korvane"));
    }

    void terminalRule_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("terminal");
        const QString script = m_runtime.filePath(QStringLiteral("ide.sh"));
        writeFile(script, "#!/bin/sh\nexec true\n",
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString text = m_runtime.filePath(QStringLiteral("notes.txt"));
        writeFile(text, "just some text, long enough to be more than an ELF header would need\n");

        QTest::newRow("static ELF") << STATIC_PROBE << true;
        QTest::newRow("Qt GUI ELF") << FAKE_IDE << false;
        QTest::newRow("script") << script << true;
        QTest::newRow("dynamic console ELF") << "/bin/ls" << true;
        QTest::newRow("neither ELF nor script") << text << false;
        if (QFile::exists(QStringLiteral("/usr/bin/fp")))
            QTest::newRow("Free Pascal text IDE") << "/usr/bin/fp" << true;
    }
    void terminalRule()
    {
        QFETCH(QString, program);
        QFETCH(bool, terminal);
        QCOMPARE(ide::needsTerminal(program), terminal);
    }

    void neededLibrariesOfRealFiles()
    {
        const ide::NeededLibraries gui = ide::neededLibraries(FAKE_IDE);
        QVERIFY(gui.isElf);
        QVERIFY2(gui.names.contains(QStringLiteral("libQt6Gui.so.6")),
                 qPrintable(gui.names.join(u' ')));
        QVERIFY(gui.names.contains(QStringLiteral("libc.so.6")));
        const ide::NeededLibraries stat = ide::neededLibraries(STATIC_PROBE);
        QVERIFY(stat.isElf);
        QVERIFY(stat.names.isEmpty());
    }

    void guiLibraryNames_data()
    {
        QTest::addColumn<QString>("soname");
        QTest::addColumn<bool>("gui");
        QTest::newRow("X11") << "libX11.so.6" << true;
        QTest::newRow("X11-xcb") << "libX11-xcb.so.1" << true;
        QTest::newRow("xcb") << "libxcb.so.1" << true;
        QTest::newRow("xcb-shm") << "libxcb-shm.so.0" << true;
        QTest::newRow("wayland") << "libwayland-client.so.0" << true;
        QTest::newRow("gtk2") << "libgtk-x11-2.0.so.0" << true;
        QTest::newRow("gtk3") << "libgtk-3.so.0" << true;
        QTest::newRow("Qt5Gui") << "libQt5Gui.so.5" << true;
        QTest::newRow("Qt6Gui") << "libQt6Gui.so.6" << true;
        QTest::newRow("Qt6Core") << "libQt6Core.so.6" << false;
        QTest::newRow("wayland-server") << "libwayland-server.so.0" << false;
        QTest::newRow("ncurses") << "libncursesw.so.6" << false;
        QTest::newRow("X11 lookalike") << "libX11ish.so" << false;
    }
    void guiLibraryNames()
    {
        QFETCH(QString, soname);
        QFETCH(bool, gui);
        QCOMPARE(ide::isGuiLibrary(soname), gui);
    }

    void launchPlanProblems()
    {
        const QString file = QStringLiteral("/run/user/0/korvane/defu.pas");
        const QString plain = m_runtime.filePath(QStringLiteral("plain.txt"));
        writeFile(plain, "x", QFile::ReadOwner | QFile::WriteOwner);
        const auto none = [](const QString&) { return QString(); };
        using Kind = document::FailureKind;
        struct Case {
            QString ide;
            Kind kind;
        };
        const QList<Case> cases{
            {QString(), Kind::NoIdeChosen},
            {m_runtime.filePath(QStringLiteral("no such ide")), Kind::ProgramMissing},
            {QStringLiteral("no-such-ide-anywhere"), Kind::ProgramMissing},
            // Not trimmed: the program is the field's text as it is.
            {QStringLiteral(FAKE_IDE) + QLatin1Char(' '), Kind::ProgramMissing},
            {QStringLiteral(" ") + QStringLiteral(FAKE_IDE), Kind::ProgramMissing},
            {plain, Kind::NotAProgram},
            {m_runtime.path(), Kind::ProgramIsFolder},
            {QStringLiteral(STATIC_PROBE), Kind::NoTerminal},
        };
        for (const Case& c : cases) {
            const LaunchPlan plan = ide::planLaunch(c.ide, file, none);
            QVERIFY2(plan.failure.kind == c.kind, qPrintable(c.ide));
            QCOMPARE(plan.failure.path, c.ide);
            QVERIFY(plan.program.isEmpty());
        }
        const LaunchPlan noTerminal = ide::planLaunch(STATIC_PROBE, file, none);
        QVERIFY(document::reasonText(noTerminal.failure).contains(QLatin1String("xterm")));
    }

    void guiIdeStartsDirectly()
    {
        // A path with spaces and Chinese characters goes through whole, as one program.
        const QString dir = m_runtime.filePath(QStringLiteral("我的 IDE"));
        QVERIFY(QDir().mkpath(dir));
        const QString ide = dir + QStringLiteral("/pascal ide");
        QFile::remove(ide);
        QVERIFY(QFile::copy(FAKE_IDE, ide));
        const QString file = QStringLiteral("/tmp/some dir/defu.pas");
        const LaunchPlan plan = ide::planLaunch(
            ide, file, [](const QString&) { return QStringLiteral("/usr/bin/xterm"); });
        QVERIFY(plan.ok());
        QCOMPARE(plan.program, ide);
        QCOMPARE(plan.arguments, QStringList{file});
    }

    void terminalIdeGoesIntoFirstTerminalFound_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("before");
        const QStringList all{"xterm",          "xfce4-terminal",    "konsole",
                              "gnome-terminal", "xdg-terminal-exec", "x-terminal-emulator"};
        QTest::newRow("all") << all << "x-terminal-emulator" << QStringList{"-e"};
        QTest::newRow("xdg") << all.mid(0, 5) << "xdg-terminal-exec" << QStringList{};
        QTest::newRow("gnome") << all.mid(0, 4) << "gnome-terminal" << QStringList{"--"};
        QTest::newRow("konsole") << all.mid(0, 3) << "konsole" << QStringList{"-e"};
        QTest::newRow("xfce") << all.mid(0, 2) << "xfce4-terminal" << QStringList{"-x"};
        QTest::newRow("xterm") << all.mid(0, 1) << "xterm" << xtermBefore;
    }
    void terminalIdeGoesIntoFirstTerminalFound()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, program);
        QFETCH(QStringList, before);
        const QString file = QStringLiteral("/tmp/a b/defu.pas");
        const LaunchPlan plan = ide::planLaunch(STATIC_PROBE, file, [&](const QString& name) {
            return installed.contains(name) ? QStringLiteral("/opt/bin/") + name : QString();
        });
        QVERIFY(plan.ok());
        QCOMPARE(plan.program, QStringLiteral("/opt/bin/") + program);
        QCOMPARE(plan.arguments, before + QStringList({STATIC_PROBE, file}));
    }

    // Debian's x-terminal-emulator reaches the terminal through the alternatives links; when
    // that is xterm or a wrapper of it, xterm itself starts with a font that has Chinese.
    void xtermBehindAlternativesGetsChineseFont_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("xtermOnPath");
        QTest::addColumn<QByteArray>("codePage");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("before");
        const QByteArray utf8("UTF-8");
        for (const char* wrapper : {"lxterm", "uxterm", "koi8rxterm"})
            QTest::newRow(wrapper) << wrapper << true << utf8 << "xterm" << xtermBefore;
        QTest::newRow("xterm") << "xterm" << true << utf8 << "xterm" << xtermBefore;
        QTest::newRow("GB18030 source: xterm follows the locale")
            << "lxterm" << true << QByteArray("GB18030") << "xterm" << xtermBeforeLocale;
        QTest::newRow("other terminal")
            << "gnome-terminal" << true << utf8 << "x-terminal-emulator" << QStringList{"-e"};
        QTest::newRow("wrapper, no xterm")
            << "lxterm" << false << utf8 << "x-terminal-emulator" << QStringList{"-e"};
    }
    void xtermBehindAlternativesGetsChineseFont()
    {
        QFETCH(QString, target);
        QFETCH(bool, xtermOnPath);
        QFETCH(QByteArray, codePage);
        QFETCH(QString, program);
        QFETCH(QStringList, before);
        QTemporaryDir root;
        const QString bin = root.filePath(QStringLiteral("bin"));
        const QString alternatives = root.filePath(QStringLiteral("alternatives"));
        QVERIFY(QDir().mkpath(bin) && QDir().mkpath(alternatives));
        for (const char* name : {"xterm", "lxterm", "uxterm", "koi8rxterm", "gnome-terminal"})
            writeFile(bin + u'/' + QLatin1String(name), "#!/bin/sh\n");
        const QString alternative = alternatives + QStringLiteral("/x-terminal-emulator");
        QVERIFY(QFile::link(bin + u'/' + target, alternative));
        QVERIFY(QFile::link(alternative, bin + QStringLiteral("/x-terminal-emulator")));
        document::codepage::testing::setSystemCodePageOverride(codePage);

        const QString file = QStringLiteral("/tmp/a b/defu.pas");
        const LaunchPlan plan = ide::planLaunch(STATIC_PROBE, file, [&](const QString& name) {
            const QFileInfo found(bin + u'/' + name);
            return found.exists() && (xtermOnPath || name != QLatin1String("xterm"))
                       ? found.filePath()
                       : QString();
        });
        QVERIFY(plan.ok());
        QCOMPARE(plan.program, bin + u'/' + program);
        QCOMPARE(plan.arguments, before + QStringList({STATIC_PROBE, file}));
    }

    void commandAsShown()
    {
        QCOMPARE(ide::displayCommand(QStringLiteral("D:\\IDE\\PASCAL.EXE"),
                                     QStringLiteral("c:\\temp\\defu.pas")),
                 QStringLiteral("D:\\IDE\\PASCAL.EXE c:\\temp\\defu.pas"));
        QCOMPARE(ide::displayCommand(QString(), QStringLiteral("/x/defu.pas")),
                 QStringLiteral(" /x/defu.pas"));
    }
};

QTEST_GUILESS_MAIN(IdeCore)
#include "test_ide_core.moc"
