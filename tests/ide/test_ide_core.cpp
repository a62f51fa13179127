/*
 * Checks how a chosen IDE is stored, examined and turned into a command line, using real files in
 * place of mocks. Two temporary folders stand in for the user's configuration and runtime folders
 * through XDG_CONFIG_HOME and XDG_RUNTIME_DIR, and the tests share them along with the
 * process-wide code page override. cleanup() resets just the code page and the settings file, so a
 * test that changes an environment variable, the umask or the current folder has to put it back
 * itself. Programs to examine are scripts, ELF images built byte by byte, and the executables
 * named by STATIC_PROBE and FAKE_IDE. The launch tests pass planLaunch() their own lookup
 * function, so the terminals installed on the machine do not affect the result.
 */
#include "core/code_page.h"
#include "core/ide_setting.h"
#include "core/launch_plan.h"
#include "core/temp_source.h"
#include "core/terminal_rule.h"

#include "support/fifo.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using ide::LaunchPlan;

// A scalable font and, for source files written in UTF-8, UTF-8 whatever the locale says; then
// the command.
static const QStringList xtermBefore{"-fa",  "Monospace",      "-fs", "11", "-u8",
                                     "-xrm", "*locale: false", "-e"};
// For a source file in another encoding: without -u8 and the resource, xterm takes its encoding
// from the locale.
static const QStringList xtermBeforeLocale{"-fa", "Monospace", "-fs", "11", "-e"};

namespace {
// A little-endian ELF64 file: the header, program headers at 64 (a loadable segment over the
// whole file, then the dynamic section at 256) and a string table at 512 naming one library.
struct ElfFixture {
    // The size of an ELF64 program header. With 0, each index into the table lands on the first
    // header again.
    quint16 phentsize = 56;
    // Written to the header as it is; elfFile() lays out two headers whatever this says.
    quint16 phnum = 2;
    // Three entries of 16 bytes. DT_NULL is not written by elfFile(): the zero fill supplies it at
    // 288.
    quint64 dynamicSize = 48; // DT_NEEDED, DT_STRTAB, DT_NULL
    // Must leave room for the string table at 512 with the library name and its terminating zero.
    qsizetype size = 1024;
    // Past the string table: DT_NEEDED entries up to the end of the file, none of them DT_NULL.
    bool neededToTheEnd = false;
    // The first program header is a dynamic section over those entries.
    bool firstIsDynamicToTheEnd = false;
    // The one library named; at most 14 bytes where the entries above follow it.
    QByteArray library = "libX11.so.6";
};

// Builds the image in a zero-filled buffer, so a field that is not set here reads as 0. That
// supplies the closing DT_NULL entry and the empty string at the start of the string table. The
// order of the writes matters at the end: the last block overwrites the loadable segment's header
// written earlier.
QByteArray elfFile(const ElfFixture& e)
{
    QByteArray b(e.size, '\0');
    // Stores the low bytes of the value, least significant first: put(280, 512, 8) writes 00 02
    // and then six zeros, as 512 is 0x200.
    const auto put = [&b](qsizetype at, quint64 value, int size) {
        for (int i = 0; i < size; ++i)
            b[at + i] = char((value >> (8 * i)) & 0xff);
    };
    // The literal is in two pieces because \x takes in all hex digits that follow: in one piece,
    // the E would be read as part of the number.
    b.replace(0, 4,
              "\x7f"
              "ELF");
    b[4] = 2; // ELF64
    b[5] = 1; // little-endian
    b[6] = 1;
    put(32, 64, 8); // e_phoff
    put(54, e.phentsize, 2);
    put(56, e.phnum, 2);
    // PT_LOAD: offset 0, vaddr 0, filesz the whole file.
    put(64, 1, 4);
    // p_filesz is at offset 32 of a program header. As offset and address both stay 0, an address
    // in this file equals its file offset.
    put(64 + 32, quint64(e.size), 8);
    // PT_DYNAMIC at 256.
    put(120, 2, 4);
    // The second header starts at 64 + 56 = 120. Its p_offset, p_vaddr and p_filesz follow at 8,
    // 16 and 32 from there.
    put(120 + 8, 256, 8);
    put(120 + 16, 256, 8);
    put(120 + 32, e.dynamicSize, 8);
    put(256, 1, 8); // DT_NEEDED, name at 1 in the string table
    put(264, 1, 8);
    // DT_STRTAB holds an address, not a file offset; the loadable segment maps 512 to 512.
    put(272, 5, 8); // DT_STRTAB at address 512
    put(280, 512, 8);
    // Replaces as many bytes as it puts in, terminating zero included, so the file keeps its size.
    // A name of 14 bytes fills 513 to 526 with its zero at 527, just before the entries that may
    // start at 528.
    b.replace(513, e.library.size() + 1, e.library.constData(), e.library.size() + 1);
    if (e.neededToTheEnd) {
        // The condition keeps the last entry whole. Each one names the string at offset 1, the
        // same library again. A file of 1 << 20 bytes takes (1048576 - 528) / 16 = 65503 entries,
        // with no DT_NULL to stop a reader.
        for (qsizetype at = 528; at + 16 <= e.size; at += 16) {
            put(at, 1, 8);
            put(at + 8, 1, 8);
        }
    }
    // This turns the loadable segment into a dynamic section, so no segment is left that maps the
    // string table's address.
    if (e.firstIsDynamicToTheEnd) {
        put(64, 2, 4);
        put(64 + 8, 528, 8);
        put(64 + 16, 528, 8);
        put(64 + 32, quint64(e.size - 528), 8);
    }
    return b;
}

// Creates the file or empties an existing one. Without perms the mode is left as the system gives
// it, normally with no execute bit. A failed QVERIFY returns from this helper only: the test is
// marked as failed, but its caller goes on.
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

// A slot with a _data partner runs once per row, with cleanup() after each. Both folders live for
// the whole run, so what one test leaves in m_runtime is still there for the next; that is why
// several tests first remove the path they are about to create.
class IdeCore : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;
    QTemporaryDir m_runtime;

private Q_SLOTS:
    void initTestCase()
    {
        // When a check fails here, Qt Test runs none of the test functions, so they cannot fall
        // back on the user's real folders.
        QVERIFY(m_config.isValid() && m_runtime.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        // Fixes the code page, so that the xterm arguments do not depend on the locale the tests
        // run in.
        document::codepage::testing::setSystemCodePageOverride("UTF-8");
    }
    // Clears whatever stands at qmr.ini, also after a test that failed halfway. QFile::remove()
    // unlinks a file, a link or a pipe, leaving a link's target alone, and fails on a folder,
    // which removeRecursively() then takes.
    void cleanup()
    {
        document::codepage::testing::setSystemCodePageOverride("UTF-8");
        const QString ini = m_config.filePath(QStringLiteral("qmr.ini"));
        QFile::remove(ini);
        QDir(ini).removeRecursively();
    }

    // With no file yet, reading gives an empty string. After the store, a separate QSettings reads
    // the file, so group and key are checked without relying on readIdePath(). The path has
    // Chinese characters, a space inside and one at the end, which must come through the ini
    // format's quoting.
    void settingLivesInQmrIniUnderPascalBy()
    {
        QCOMPARE(ide::readIdePath(), QString());
        const QString path = QStringLiteral("/opt/我的 IDE/fp ");
        const document::Failure stored = ide::storeIdePath(path);
        QVERIFY2(!stored.failed(), qPrintable(document::describe(stored)));
        QSettings raw(m_config.filePath(QStringLiteral("qmr.ini")), QSettings::IniFormat);
        QCOMPARE(raw.childGroups(), QStringList{QStringLiteral("pascal")});
        QCOMPARE(raw.value(QStringLiteral("pascal/by")).toString(), path);
        QCOMPARE(ide::readIdePath(), path); // spaces kept, not trimmed
    }

    // A store makes a new file, which keeps the old one's mode, whatever the umask says.
    void storeKeepsTheFilesMode()
    {
        const QString ini = m_config.filePath(QStringLiteral("qmr.ini"));
        writeFile(ini, "; mine\n[x]\ny=1\n[pascal]\nby=/old\n");
        const QByteArray native = QFile::encodeName(ini);
        struct stat before {};
        QCOMPARE(::stat(native.constData(), &before), 0);
        QCOMPARE(::chmod(native.constData(), 0664), 0);
        // Under this umask a file created with 0666 ends up as 0644, so the group's write bit can
        // survive only if the mode is carried over. The umask belongs to the whole process and is
        // put back before a check can return.
        const mode_t mask = ::umask(022);
        const document::Failure stored = ide::storeIdePath(QStringLiteral("/new ide"));
        ::umask(mask);
        QVERIFY2(!stored.failed(), qPrintable(document::describe(stored)));
        struct stat after {};
        QCOMPARE(::stat(native.constData(), &after), 0);
        // A changed inode number shows that a new file took the old one's place. Had the old file
        // been rewritten, its mode would have stayed by itself and the next check would prove
        // nothing.
        QVERIFY(after.st_ino != before.st_ino);
        QCOMPARE(after.st_mode & 0777, 0664u);
        QCOMPARE(ide::readIdePath(), QStringLiteral("/new ide"));
        QFile::remove(ini);
    }

    // A settings file kept elsewhere through a link stays linked: the file it names changes.
    void linkedSettingFile()
    {
        const QString ini = m_config.filePath(QStringLiteral("qmr.ini"));
        const QString kept = m_runtime.filePath(QStringLiteral("dotfiles/qmr.ini"));
        QVERIFY(QDir().mkpath(QFileInfo(kept).absolutePath()));
        writeFile(kept, "[pascal]\nby=/opt/old\n");
        QVERIFY(QFile::link(kept, ini));
        QCOMPARE(ide::readIdePath(), QStringLiteral("/opt/old"));
        QVERIFY(!ide::storeIdePath(QStringLiteral("/opt/new")).failed());
        // Replacing the file at the link's own path would leave a regular file here, and
        // symLinkTarget() would be empty.
        QCOMPARE(QFileInfo(ini).symLinkTarget(), kept);
        QFile file(kept);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("[pascal]\nby=/opt/new\n"));
    }

    // A folder or a pipe in the file's place: reading it gives no IDE, at once; storing is
    // refused with what stands there, which stays as it was.
    void settingFileThatIsNoFile_data()
    {
        QTest::addColumn<bool>("pipe");
        QTest::newRow("folder") << false;
        QTest::newRow("pipe") << true;
    }
    void settingFileThatIsNoFile()
    {
        QFETCH(bool, pipe);
        const QString ini = m_config.filePath(QStringLiteral("qmr.ini"));
        const QByteArray native = QFile::encodeName(ini);
        QFile::remove(ini);
        if (pipe)
            QVERIFY(testing::makeFifo(ini));
        else
            QVERIFY(QDir().mkdir(ini));
        // Starts as something other than the expected result, so the empty string checked below
        // must come from the call.
        QString read = QStringLiteral("?");
        // Opening a pipe for reading normally blocks until something opens it for writing. The
        // test supplies no writer, so a plain open would hang here.
        QVERIFY2(testing::returnsWithoutWriter(ini, [&] { read = ide::readIdePath(); }),
                 "reading waited on the pipe");
        QCOMPARE(read, QString());
        document::Failure stored;
        QVERIFY2(testing::returnsWithoutWriter(
                     ini, [&] { stored = ide::storeIdePath(QStringLiteral("/usr/bin/fp")); }),
                 "storing waited on the pipe");
        QCOMPARE(stored.kind,
                 pipe ? document::FailureKind::NotRegularFile : document::FailureKind::IsFolder);
        QCOMPARE(stored.path, ini);
        struct stat st {};
        // lstat() looks at the entry itself, so a link put in its place would not pass for the
        // pipe or the folder.
        QCOMPARE(::lstat(native.constData(), &st), 0);
        QVERIFY(pipe ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode));
        QFile::remove(ini);
        QDir(ini).removeRecursively();
    }

    // A refused pick is gone: neither a later read, nor a later store of another pick, nor a
    // new window brings it into the file.
    void refusedPickNeverReachesTheFile()
    {
        // QSettings objects on the same file share their pending changes within a process, so a
        // value that could not be written might still come out at a later sync. The folder makes
        // the first store fail; once it is gone, the file must hold exactly what was put there,
        // and then exactly the second pick.
        const QString ini = m_config.filePath(QStringLiteral("qmr.ini"));
        QFile::remove(ini);
        QVERIFY(QDir().mkdir(ini));
        QVERIFY(ide::storeIdePath(QStringLiteral("/refused")).failed());
        QVERIFY(QDir(ini).removeRecursively());
        const QByteArray old = "[pascal]\nby=/opt/old\n";
        writeFile(ini, old);
        QCOMPARE(ide::readIdePath(), QStringLiteral("/opt/old"));
        QFile file(ini);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), old);
        // Closed, then opened again by name: a store puts a new file in place, and the first
        // handle would go on reading the old one.
        file.close();
        QVERIFY(!ide::storeIdePath(QStringLiteral("/opt/new")).failed());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("[pascal]\nby=/opt/new\n"));
        QFile::remove(ini);
    }

    // The folder is removed first, so the mode checked is the one it gets when created: 0700, for
    // the owner alone.
    void tempFolderIsCreatedPrivate()
    {
        const QString folder = m_runtime.filePath(QStringLiteral("korvane"));
        QDir(folder).removeRecursively();
        QCOMPARE(ide::tempSourceFolder(), folder);
        const ide::TempSourceResult r = ide::tempSourceFile();
        QVERIFY2(r.ok(), qPrintable(document::describe(r.failure)));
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
        // The tests that follow expect the folder under m_runtime, so the variable has to name it
        // again.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }

    // A relative XDG_CONFIG_HOME is invalid: the setting goes to ~/.config, never under the
    // folder the editor was started in.
    void relativeConfigHomeIsIgnored()
    {
        // A relative value would be resolved against the current folder, so the test moves into an
        // empty one, which must still be empty afterwards. HOME moves as well, to keep the write
        // out of the real ~/.config.
        QTemporaryDir home, work;
        QVERIFY(home.isValid() && work.isValid());
        const QByteArray oldHome = qgetenv("HOME");
        const QString oldWork = QDir::currentPath();
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", "relative/config");
        QVERIFY(QDir::setCurrent(work.path()));
        const document::Failure stored = ide::storeIdePath(QStringLiteral("/usr/bin/fp"));
        const QString readBack = ide::readIdePath();
        // The folder and both variables are put back before the results are checked, because a
        // failing check returns at once and would leave them changed for the later tests.
        QDir::setCurrent(oldWork);
        qputenv("HOME", oldHome);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        QVERIFY2(!stored.failed(), qPrintable(document::describe(stored)));
        QCOMPARE(readBack, QStringLiteral("/usr/bin/fp"));
        QVERIFY(QFile::exists(home.filePath(QStringLiteral(".config/qmr.ini"))));
        // Hidden entries are listed too, so a dot folder made here would also be noticed.
        QCOMPARE(
            QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
    }

    // What is planted at the folder's path before tempSourceFile() is called, and the failure that
    // must name it.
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
        // The link leads to a folder that is private itself, so the link alone is the reason for
        // refusing it.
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
                // Skipping leaves the new folder behind; the removal at the start of the next row
                // clears it.
                if (::geteuid() != 0)
                    QSKIP("giving a folder to another user needs root");
                QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
                // With a private mode, the owner is the one thing that differs, so this row cannot
                // succeed through the check on the mode.
                QCOMPARE(::chmod(native.constData(), 0700), 0);
            } else {
                // The owner is right here; 0755 lets others read and enter the folder.
                QCOMPARE(::chmod(native.constData(), 0755), 0);
            }
        }
        const ide::TempSourceResult r = ide::tempSourceFile();
        QCOMPARE(r.failure.kind, kind);
        QCOMPARE(r.failure.path, folder);
        // The link has to go first: remove() takes the link itself, while a recursive removal
        // through it would empty the folder it leads to.
        QFile::remove(folder);
        QDir(folder).removeRecursively();
    }

    // The runtime folder is a regular file here, so creating a folder below it fails with ENOTDIR.
    // That holds for root as well, whom a folder without write permission would not stop.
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

    // Rows for what needs a terminal: scripts, and ELF programs that link no GUI library. The text
    // file is written without an execute bit, unlike the script.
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
        // Only Terminal is told apart here: false stands for Direct (the GUI program) and for
        // NotAProgram alike.
        QCOMPARE(ide::programFile(program) == ide::ProgramFile::Terminal, terminal);
    }

    // A header whose numbers make no sense is no GUI program, and is read without going
    // through the file again and again.
    void malformedElf_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("gui"); // the library it names, libX11, is read
        QTest::newRow("sound") << elfFile({}) << true;
        ElfFixture e;
        // The table would end at 64 + 100 * 56 = 5664, in a file of 1024 bytes.
        e.phnum = 100;
        QTest::newRow("table past the end of the file") << elfFile(e) << false;
        e = {};
        // The section would end at 256 + 4096 = 4352, also past the 1024 bytes.
        e.dynamicSize = 4096;
        QTest::newRow("dynamic section past the end of the file") << elfFile(e) << false;
        // The case that took minutes: every entry is the dynamic section, over the whole file.
        e = {};
        // An entry size of 0 makes all 65535 entries the header at 64, whose section holds 65503
        // library entries. Going through it once per header would mean over four billion steps.
        e.phentsize = 0;
        e.phnum = 65535;
        e.size = 1 << 20;
        e.neededToTheEnd = true;
        e.firstIsDynamicToTheEnd = true;
        QByteArray overlapping = elfFile(e);
        QTest::newRow("one dynamic section over the whole file, 65535 times")
            << overlapping << false;
    }
    void malformedElf()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, gui);
        const QString path = m_runtime.filePath(QStringLiteral("odd-ide"));
        QFile::remove(path);
        writeFile(path, bytes, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QElapsedTimer clock;
        clock.start();
        // An executable ELF file whose tables cannot be used is still taken as a program: the
        // answer is Terminal, not NotAProgram.
        QCOMPARE(ide::programFile(path),
                 gui ? ide::ProgramFile::Direct : ide::ProgramFile::Terminal);
        // Not a speed target: a guard against reading the file once per header entry, which
        // takes minutes here.
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    }

    // A pipe named as the IDE would hold the window while it is opened: it is no program, and
    // is found so without waiting on it, also when it takes the place of the program after the
    // path was checked.
    void pipeIsNoProgram()
    {
        // The lookup given to planLaunch() finds a terminal for any name, so a missing terminal
        // cannot be what fails the plan. The later call goes straight to programFile(), without
        // the checks planLaunch() makes first, as when the pipe appears after them.
        const QString fifo = m_runtime.filePath(QStringLiteral("fifo-ide"));
        QFile::remove(fifo);
        QVERIFY(testing::makeFifo(fifo));
        LaunchPlan plan;
        QVERIFY(testing::returnsWithoutWriter(fifo, [&] {
            plan = ide::planLaunch(fifo, QStringLiteral("/x/defu.pas"),
                                   [](const QString&) { return QStringLiteral("/usr/bin/xterm"); });
        }));
        QCOMPARE(plan.failure.kind, document::FailureKind::NotAProgram);
        QCOMPARE(plan.failure.path, fifo);
        // Starts as a wrong answer, so the result below must come from the call.
        ide::ProgramFile kind = ide::ProgramFile::Direct;
        QVERIFY(testing::returnsWithoutWriter(fifo, [&] { kind = ide::programFile(fifo); }));
        QCOMPARE(kind, ide::ProgramFile::NotAProgram);
        // A folder is NotAProgram at this level; planLaunch() reports the same path as
        // ProgramIsFolder.
        QCOMPARE(ide::programFile(m_runtime.path()), ide::ProgramFile::NotAProgram);
    }

    // The rows mark where a name stops matching: libX11 counts when a dot or a hyphen follows, but
    // not as the start of libX11ish. Of the Wayland and Qt 6 libraries, the client and Gui ones
    // count, the server and Core ones do not.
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
    // An ELF executable that names the library as needed, and nothing else.
    void guiLibraryNames()
    {
        QFETCH(QString, soname);
        QFETCH(bool, gui);
        ElfFixture e;
        // Names may be longer than 14 bytes here, as libwayland-client.so.0 with 22 is, because no
        // entries follow the string table in this fixture.
        e.library = soname.toLatin1();
        const QString path = m_runtime.filePath(QStringLiteral("links-") + soname);
        writeFile(path, elfFile(e), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(ide::programFile(path),
                 gui ? ide::ProgramFile::Direct : ide::ProgramFile::Terminal);
    }

    // Each case must give its own kind of failure, with the path exactly as it was passed in, and
    // leave the program empty, so a failed plan holds nothing that could be started.
    void launchPlanProblems()
    {
        const QString file = QStringLiteral("/run/user/0/korvane/defu.pas");
        const QString plain = m_runtime.filePath(QStringLiteral("plain.txt"));
        writeFile(plain, "x", QFile::ReadOwner | QFile::WriteOwner);
        // Finds no terminal, which is what takes the STATIC_PROBE case to NoTerminal: that program
        // itself is fine but needs one.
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
    }

    void guiIdeStartsDirectly()
    {
        // A path with spaces and Chinese characters goes through whole, as one program.
        const QString dir = m_runtime.filePath(QStringLiteral("我的 IDE"));
        QVERIFY(QDir().mkpath(dir));
        const QString ide = dir + QStringLiteral("/pascal ide");
        // QFile::copy() does not overwrite, so an earlier copy has to go first. It carries the
        // permissions over, which keeps the copy executable.
        QFile::remove(ide);
        QVERIFY(QFile::copy(FAKE_IDE, ide));
        const QString file = QStringLiteral("/tmp/some dir/defu.pas");
        // A terminal is on offer for any name, so its absence from the plan shows that the GUI
        // rule decided.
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
        // Listed from the least to the most preferred, so cutting the list from the end takes away
        // the best one left. For example, mid(0, 5) drops x-terminal-emulator, and
        // xdg-terminal-exec, now the last, is expected.
        const QStringList all{"xterm",          "xfce4-terminal",    "konsole",
                              "gnome-terminal", "xdg-terminal-exec", "x-terminal-emulator"};
        // The last column is what stands between the terminal and the command; it differs because
        // each terminal has its own way of taking one.
        QTest::newRow("all") << all << "x-terminal-emulator" << QStringList{"-e"};
        QTest::newRow("xdg") << all.mid(0, 5) << "xdg-terminal-exec" << QStringList{};
        QTest::newRow("gnome") << all.mid(0, 4) << "gnome-terminal" << QStringList{"--"};
        QTest::newRow("konsole") << all.mid(0, 3) << "konsole" << QStringList{"-e"};
        // With -x the rest of the line is the command, argument by argument; this terminal's -e
        // would take it as a single string.
        QTest::newRow("xfce") << all.mid(0, 2) << "xfce4-terminal" << QStringList{"-x"};
        QTest::newRow("xterm") << all.mid(0, 1) << "xterm" << xtermBefore;
    }
    void terminalIdeGoesIntoFirstTerminalFound()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, program);
        QFETCH(QStringList, before);
        const QString file = QStringLiteral("/tmp/a b/defu.pas");
        // Stands in for the PATH search: the names in the row are found under a made-up folder,
        // the others come back empty.
        const LaunchPlan plan = ide::planLaunch(STATIC_PROBE, file, [&](const QString& name) {
            return installed.contains(name) ? QStringLiteral("/opt/bin/") + name : QString();
        });
        QVERIFY(plan.ok());
        QCOMPARE(plan.program, QStringLiteral("/opt/bin/") + program);
        // The program and the file stay separate arguments, so the space in the file's path needs
        // no quoting.
        QCOMPARE(plan.arguments, before + QStringList({STATIC_PROBE, file}));
    }

    // Debian's x-terminal-emulator reaches the terminal through the alternatives links; when
    // that is xterm or a wrapper of it, xterm itself starts with a font that has Chinese.
    void xtermBehindAlternativesGetsChineseFont_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("xtermOnPath");
        QTest::addColumn<QByteArray>("codePage");
        QTest::addColumn<QByteArray>("fileCodePage");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("before");
        // The file's own code page decides, and an empty one means the system's. With a GB18030
        // system and a UTF-8 document, xterm is therefore told UTF-8; with an empty file code page
        // on the same system, it follows the locale.
        const QByteArray utf8("UTF-8");
        const QByteArray system; // the file in the system's code page
        const QByteArray gb18030("GB18030");
        for (const char* wrapper : {"lxterm", "uxterm", "koi8rxterm"})
            QTest::newRow(wrapper) << wrapper << true << utf8 << system << "xterm" << xtermBefore;
        QTest::newRow("xterm") << "xterm" << true << utf8 << system << "xterm" << xtermBefore;
        QTest::newRow("GB18030 source: xterm follows the locale")
            << "lxterm" << true << gb18030 << system << "xterm" << xtermBeforeLocale;
        QTest::newRow("UTF-8 document in a GB18030 locale: xterm told UTF-8")
            << "xterm" << true << gb18030 << utf8 << "xterm" << xtermBefore;
        QTest::newRow("GB18030 document in a UTF-8 locale: xterm follows the locale")
            << "xterm" << true << utf8 << gb18030 << "xterm" << xtermBeforeLocale;
        QTest::newRow("other terminal") << "gnome-terminal" << true << utf8 << system
                                        << "x-terminal-emulator" << QStringList{"-e"};
        // With a wrapper behind the link but no xterm to be found, the plan stays with
        // x-terminal-emulator and its plain -e.
        QTest::newRow("wrapper, no xterm")
            << "lxterm" << false << utf8 << system << "x-terminal-emulator" << QStringList{"-e"};
    }
    void xtermBehindAlternativesGetsChineseFont()
    {
        QFETCH(QString, target);
        QFETCH(bool, xtermOnPath);
        QFETCH(QByteArray, codePage);
        QFETCH(QByteArray, fileCodePage);
        QFETCH(QString, program);
        QFETCH(QStringList, before);
        QTemporaryDir root;
        const QString bin = root.filePath(QStringLiteral("bin"));
        const QString alternatives = root.filePath(QStringLiteral("alternatives"));
        QVERIFY(QDir().mkpath(bin) && QDir().mkpath(alternatives));
        // Stubs without an execute bit will do, since the lookup below only asks whether they
        // exist.
        for (const char* name : {"xterm", "lxterm", "uxterm", "koi8rxterm", "gnome-terminal"})
            writeFile(bin + u'/' + QLatin1String(name), "#!/bin/sh\n");
        const QString alternative = alternatives + QStringLiteral("/x-terminal-emulator");
        QVERIFY(QFile::link(bin + u'/' + target, alternative));
        // Two links in a row, from bin to alternatives and back to the target in bin. Following a
        // single step would end at alternatives/x-terminal-emulator, whose name does not tell
        // which terminal it is.
        QVERIFY(QFile::link(alternative, bin + QStringLiteral("/x-terminal-emulator")));
        // cleanup() sets this back to UTF-8, even when a check below fails.
        document::codepage::testing::setSystemCodePageOverride(codePage);

        const QString file = QStringLiteral("/tmp/a b/defu.pas");
        const LaunchPlan plan = ide::planLaunch(
            STATIC_PROBE, file,
            [&](const QString& name) {
                // xterm can be hidden from the lookup while its file stays in bin. exists()
                // follows links, so x-terminal-emulator is found only if its whole chain leads to
                // a file.
                const QFileInfo found(bin + u'/' + name);
                return found.exists() && (xtermOnPath || name != QLatin1String("xterm"))
                           ? found.filePath()
                           : QString();
            },
            fileCodePage);
        QVERIFY(plan.ok());
        QCOMPARE(plan.program, bin + u'/' + program);
        QCOMPARE(plan.arguments, before + QStringList({STATIC_PROBE, file}));
    }

    // The two paths are joined by one space without quoting, as the text is for showing: a plan
    // keeps program and arguments apart. With no IDE chosen, the space still stands in front of
    // the file.
    void commandAsShown()
    {
        QCOMPARE(ide::displayCommand(QStringLiteral("D:\\IDE\\PASCAL.EXE"),
                                     QStringLiteral("c:\\temp\\defu.pas")),
                 QStringLiteral("D:\\IDE\\PASCAL.EXE c:\\temp\\defu.pas"));
        QCOMPARE(ide::displayCommand(QString(), QStringLiteral("/x/defu.pas")),
                 QStringLiteral(" /x/defu.pas"));
    }
};

// Runs on a QCoreApplication, so no display is needed. The .moc include is there because the
// Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(IdeCore)
#include "test_ide_core.moc"
