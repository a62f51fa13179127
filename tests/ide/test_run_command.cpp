#include "core/code_page.h"
#include "core/converter.h"
#include "core/ide_setting.h"
#include "core/launch_plan.h"
#include "core/sectioned_source.h"
#include "core/temp_source.h"
#include "gui/common_dialog.h"
#include "gui/editor_window.h"
#include "gui/ide_location_window.h"
#include "gui/source_pane.h"
#include "gui/window_instance.h"
#include "support/message_catcher.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include "support/run_until_quit.h"

using shell::windows::existing;

namespace {
struct Start {
    QStringList arguments;
    QByteArray content; // the file of the first argument, as the IDE found it
};

// Executable, but no program the system can start. Windows knows programs by their name.
#ifdef Q_OS_WIN
const QString kGarbage = QStringLiteral("garbage ide.exe");
#else
const QString kGarbage = QStringLiteral("garbage ide");
#endif

QStringList fileNames(const QString& dir, const QString& pattern)
{
    return QDir(dir).entryList({pattern}, QDir::Files, QDir::Name);
}
} // namespace

class RunCommand : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_config, m_runtime, m_log;
    QString m_fakeIde; // the recording IDE, in a folder with spaces and Chinese characters
    MessageCatcher m_messages;

    QList<Start> starts() const
    {
        QList<Start> list;
        for (const QString& name : fileNames(m_log, QStringLiteral("*.args"))) {
            QFile args(m_log + QLatin1Char('/') + name);
            QFile pas(m_log + QLatin1Char('/') + QString(name).replace(u".args"_qs, u".pas"_qs));
            if (!args.open(QIODevice::ReadOnly) || !pas.open(QIODevice::ReadOnly))
                continue;
            QStringList lines = QString::fromUtf8(args.readAll()).split(u'\n');
            lines.removeLast();
            const int count = lines.takeFirst().toInt();
            Q_ASSERT(count == lines.size());
            list.append({lines, pas.readAll()});
        }
        return list;
    }

    // Whether a process of the recording IDE still runs, whoever started it.
    bool recordingIdeRuns() const
    {
        const QString ide = QFileInfo(m_fakeIde).canonicalFilePath();
        const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        return std::any_of(pids.begin(), pids.end(), [&](const QString& pid) {
            return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == ide;
        });
    }

    Form1& mainWindow()
    {
        Form1& f = shell::windows::showWindow<Form1>();
        f.Text1->setText(QStringLiteral("var\r\n  greeting: string;"));
        f.Text2->setText(QStringLiteral("begin\r\n  greeting := 'Hallo, 你好';\r\n  "
                                        "writeln(greeting);\r\nend."));
        return f;
    }

    // What Save writes for the panes of f.
    QByteArray savedBytes(Form1& f)
    {
        const QString path = m_dir.filePath(QStringLiteral("saved.pas"));
        const document::Failure r =
            document::writeSectionedSource(path, f.Text1->text(), f.Text2->text());
        Q_ASSERT(!r.failed());
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_config = m_dir.filePath(QStringLiteral("config"));
        m_runtime = m_dir.filePath(QStringLiteral("runtime"));
        m_log = m_dir.filePath(QStringLiteral("log"));
        for (const QString& d : {m_config, m_runtime, m_log})
            QVERIFY(QDir().mkpath(d));
        QVERIFY(QFile::setPermissions(m_runtime,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime));
#ifdef Q_OS_WIN
        qputenv("LOCALAPPDATA", QFile::encodeName(m_runtime)); // the run folder's home there
#endif
        qputenv("FAKE_IDE_LOG_DIR", QFile::encodeName(m_log));

        const QString ideDir = m_dir.filePath(QStringLiteral("我的 Pascal IDE"));
        QVERIFY(QDir().mkpath(ideDir));
#ifdef Q_OS_WIN
        m_fakeIde = QDir::toNativeSeparators(ideDir + QStringLiteral("/假的 ide.exe"));
#else
        m_fakeIde = ideDir + QStringLiteral("/假的 ide");
#endif
        QVERIFY(QFile::copy(FAKE_IDE, m_fakeIde));
    }

    void init()
    {
#ifdef Q_OS_WIN
        // The panes hold Chinese, which code page 1252 cannot: the run as on a UTF-8 Linux.
        document::codepage::testing::setSystemCodePageOverride("UTF-8");
#endif
        QFile::remove(m_config + QStringLiteral("/qmr.ini"));
        QDir(m_log).removeRecursively();
        QDir().mkpath(m_log);
        m_messages.clear();
    }

    void cleanup()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        QTRY_VERIFY(!existing<Form1>() && !existing<Form4>());
    }

    void runStartsIdeOnWhatSaveWrites()
    {
        QVERIFY(!ide::storeIdePath(m_fakeIde).failed());
        Form1& f = mainWindow();
        for (bool enabled : {true, false}) {
            f.savemun->setEnabled(enabled);
            f.C1[3]->click();
            QCOMPARE(f.savemun->isEnabled(), enabled);
        }
        QVERIFY2(m_messages.texts().isEmpty(), qPrintable(m_messages.texts().join(u'\n')));

        // Two runs, two IDEs, each with exactly one argument: the temporary file.
        QTRY_COMPARE(starts().size(), 2);
        const QString temp =
            QDir::toNativeSeparators(ide::tempSourceFolder() + QStringLiteral("/defu.pas"));
        const QByteArray saved = savedBytes(f);
        for (const Start& s : starts()) {
            QCOMPARE(s.arguments, QStringList{temp});
            QCOMPARE(s.content, saved);
        }

        // The location window was created hidden with the stored path, and goes with Form1.
        QPointer<Form4> hidden = existing<Form4>();
        QVERIFY(hidden && !hidden->isVisible());
        QCOMPARE(hidden->Text1->text(), m_fakeIde);
        // The program ends when the main window closes: the hidden window does not hold it.
        QTimer::singleShot(0, &f, &QWidget::close);
        QCOMPARE(testing::runUntilQuit(3000), testing::Outcome::Ended);
        QTRY_VERIFY(!hidden);
    }

    void runUsesTypedPath()
    {
        QVERIFY(!ide::storeIdePath(QStringLiteral("/nowhere/stored-ide")).failed());
        Form1& f = mainWindow();
        Form4& w = shell::windows::showWindow<Form4>();
        w.Text1->clear();
        w.Text1->insert(m_fakeIde); // as typed: key clicks carry Latin-1 text only
        f.C1[3]->click();
        QTRY_COMPARE(starts().size(), 1);
        QVERIFY(m_messages.texts().isEmpty());
        // A shown location window stays when the main window closes.
        f.close();
        QTRY_VERIFY(!existing<Form1>());
        QVERIFY(existing<Form4>() && w.isVisible());
    }

    // A bare name, such as "fp", is looked for on PATH, as a shell would find it.
    void runFindsBareNameOnPath()
    {
        const QString bin = m_dir.filePath(QStringLiteral("path bin"));
        QVERIFY(QDir().mkpath(bin));
#ifdef Q_OS_WIN
        const QString program = bin + QStringLiteral("/korvane-fake-ide.exe"); // found by PATHEXT
#else
        const QString program = bin + QStringLiteral("/korvane-fake-ide");
#endif
        QFile::remove(program);
        QVERIFY(QFile::copy(m_fakeIde, program));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(QDir::toNativeSeparators(bin)) +
                            QDir::listSeparator().toLatin1() + path);
        QVERIFY(!ide::storeIdePath(QStringLiteral("korvane-fake-ide")).failed());
        mainWindow().C1[3]->click();
        qputenv("PATH", path);
        QVERIFY2(m_messages.texts().isEmpty(), qPrintable(m_messages.all()));
        QTRY_COMPARE(starts().size(), 1);
        QCOMPARE(starts()[0].arguments,
                 QStringList{QDir::toNativeSeparators(ide::tempSourceFolder() +
                                                      QStringLiteral("/defu.pas"))});
    }

    void runProblemsStartNothing_data()
    {
        QTest::addColumn<QString>("ide");
        QTest::addColumn<QString>("blockTemp"); // "", "folder" or "file"
        QTest::addColumn<QStringList>("messageParts");
        const QString temp = QDir::toNativeSeparators(m_runtime + QStringLiteral("/korvane"));
        QTest::newRow("empty path")
            << QString() << QString() << QStringList{"“设置”", "“PASCAL IDE所在位置”"};
        const QString missing = m_dir.filePath(QStringLiteral("没有 ide"));
        QTest::newRow("missing program")
            << missing << QString() << QStringList{missing, "文件不存在"};
        QTest::newRow("not executable")
            << m_dir.filePath(QStringLiteral("saved.pas")) << QString()
            << QStringList{m_dir.filePath(QStringLiteral("saved.pas")), "不是可执行程序"};
        QTest::newRow("fails to start") << m_dir.filePath(kGarbage) << QString()
                                        << QStringList{m_dir.filePath(kGarbage),
#ifdef Q_OS_WIN // the system's own words, in its language, within ours
                                                       "原因：系统无法启动这个程序（"};
#else
                                                       "原因：这个文件不是系统能运行的程序格式。"};
#endif
#ifndef Q_OS_WIN // a folder's permissions, which Windows does not have
        QTest::newRow("temporary folder refused")
            << m_fakeIde << "folder" << QStringList{temp, "其他用户可以访问"};
#endif
        QTest::newRow("temporary file unwritable")
            << m_fakeIde << "file"
            << QStringList{QDir::toNativeSeparators(temp + "/defu.pas"), "没有启动"};
    }
    void runProblemsStartNothing()
    {
        QFETCH(QString, ide);
        QFETCH(QString, blockTemp);
        QFETCH(QStringList, messageParts);
        const QString temp = QDir::toNativeSeparators(m_runtime + QStringLiteral("/korvane"));
        QFile(m_dir.filePath(QStringLiteral("saved.pas"))).open(QIODevice::WriteOnly);
        // Executable, but neither ELF nor a script: the system refuses to start it.
        QFile garbage(m_dir.filePath(kGarbage));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(64, '\x01'));
        garbage.close();
        QVERIFY(garbage.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        if (blockTemp == QLatin1String("folder"))
            QVERIFY(QFile::setPermissions(temp, QFile::ReadOwner | QFile::WriteOwner |
                                                    QFile::ExeOwner | QFile::ReadOther |
                                                    QFile::ExeOther));
        if (blockTemp == QLatin1String("file"))
            QFile::remove(temp + QStringLiteral("/defu.pas"));
        if (blockTemp == QLatin1String("file"))
            QVERIFY(QDir().mkpath(temp + QStringLiteral("/defu.pas")));

        QVERIFY(!ide::storeIdePath(ide).failed());
        Form1& f = mainWindow();
        f.C1[3]->click();
        QFile::setPermissions(temp, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(temp + QStringLiteral("/defu.pas")).removeRecursively();

        QCOMPARE(m_messages.texts().size(), 1);
        for (const QString& part : messageParts)
            QVERIFY2(m_messages.texts()[0].contains(QDir::toNativeSeparators(part)),
                     qPrintable(m_messages.texts()[0]));

        // A run that can start the IDE logs its start, on the program it wrote. Had the refused
        // run started one too, that earlier start would be logged as well.
        m_messages.clear();
        shell::windows::the<Form4>().Text1->setText(m_fakeIde);
        f.C1[3]->click();
        QVERIFY2(m_messages.texts().isEmpty(), qPrintable(m_messages.all()));
        const QByteArray saved = savedBytes(f);
        const auto goodStartLogged = [&] {
            const QList<Start> all = starts();
            return std::any_of(all.begin(), all.end(), [&](const Start& s) {
                return s.arguments == QStringList{QDir::toNativeSeparators(
                                          temp + QStringLiteral("/defu.pas"))} &&
                       s.content == saved;
            });
        };
        QTRY_VERIFY(goodStartLogged());
        // Each start is logged when its IDE ends; once none runs, every start has been logged.
        QTRY_VERIFY(!recordingIdeRuns());
        QCOMPARE(starts().size(), 1);
    }

    // Run writes through the same encoder as Save: a character the code page lacks is refused,
    // the previous temporary file keeps its bytes and no IDE starts.
    void runRefusesWhatTheCodePageCannotHold()
    {
        QVERIFY(!ide::storeIdePath(m_fakeIde).failed());
        Form1& f = mainWindow();
        f.C1[3]->click();
        QTRY_COMPARE(starts().size(), 1);
        const QString temp =
            QDir::toNativeSeparators(ide::tempSourceFolder() + QStringLiteral("/defu.pas"));
        QFile before(temp);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray previous = before.readAll();
        before.close();

#ifdef Q_OS_WIN
        document::codepage::testing::setSystemCodePageOverride("windows-1252");
#else
        document::codepage::testing::setSystemCodePageOverride("ISO-8859-1");
#endif
        f.C1[3]->click();
#ifdef Q_OS_WIN
        document::codepage::testing::setSystemCodePageOverride("UTF-8");
#else
        document::codepage::testing::setSystemCodePageOverride({});
#endif
        QCOMPARE(m_messages.caught.size(), size_t(1));
        QCOMPARE(m_messages.caught[0].action, shell::messages::Action::RunFile);
        QCOMPARE(m_messages.caught[0].failure.kind, document::FailureKind::Unrepresentable);
        QCOMPARE(m_messages.caught[0].failure.path, temp);
        QFile after(temp);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), previous);
        after.close(); // Windows replaces no file that is open
        f.C1[3]->click();
        QVERIFY2(m_messages.caught.size() == 1,
                 qPrintable(document::describe(m_messages.caught.back().failure)));
        QTRY_COMPARE(starts().size(), 2);
    }

    // A document read in another encoding than the system's runs in that encoding, byte for
    // byte what Save writes: a UTF-8 program that says {$codepage utf8} must reach the compiler
    // in UTF-8 under a GB18030 locale too.
    void runWritesTheDocumentsEncoding()
    {
        const QByteArray locale = "GB18030";
        if (!document::encoding::Encoder(locale.constData()).isValid())
            QSKIP("no GB18030 converter here (Wine has none)");
        QVERIFY(!ide::storeIdePath(m_fakeIde).failed());
        const QByteArray program =
            document::composeSectionedText(
                QStringLiteral("{$codepage utf8}\r\nprogram p;\r\nvar s: string;"),
                QStringLiteral("begin\r\n  s := '你好';\r\n  writeln(s);\r\nend."))
                .toUtf8();
        const QString file = m_dir.filePath(QStringLiteral("utf8.pas"));
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QCOMPARE(out.write(program), qint64(program.size()));
        }
        document::codepage::testing::setSystemCodePageOverride(locale);
        Form1& f = shell::windows::showWindow<Form1>();
        shell::testing::setDialogAnswerer(
            [&](shell::CommonDialog::Mode, const shell::CommonDialog&) {
                return std::optional<QString>(file);
            });
        f.C1[1]->click();
        shell::testing::setDialogAnswerer({});
        QVERIFY(f.Text2->text().contains(QStringLiteral("你好")));
        f.C1[3]->click();
        QTRY_COMPARE(starts().size(), 1);
        document::codepage::testing::setSystemCodePageOverride({});
        QVERIFY2(m_messages.texts().isEmpty(), qPrintable(m_messages.texts().join(u'\n')));
        QCOMPARE(starts()[0].content, program);
    }

    // The real peer: Free Pascal compiles the file a run writes, and the program it makes
    // prints what the program says. fpc is a console program, so a run would put it in a
    // terminal window; the test starts it directly with the arguments the run prepared.
    void freePascalCompilesTheRunFile()
    {
        const QString fpc = QStringLiteral("/usr/bin/fpc");
        if (!QFileInfo(fpc).isExecutable())
            QSKIP("Free Pascal (fpc) is not installed");
        QVERIFY(!ide::storeIdePath(m_fakeIde).failed());
        Form1& f = mainWindow();
        f.C1[3]->click();
        QTRY_COMPARE(starts().size(), 1);
        const QString temp = starts().first().arguments.first();

        const ide::LaunchPlan plan = ide::planLaunch(fpc, temp);
        QVERIFY(plan.ok());
        QCOMPARE(plan.arguments.mid(plan.arguments.size() - 2), (QStringList{fpc, temp}));

        const QString out = m_dir.filePath(QStringLiteral("fpc-out"));
        QVERIFY(QDir().mkpath(out));
        QProcess compile;
        compile.start(fpc, {QStringLiteral("-FE") + out, temp});
        QVERIFY(compile.waitForFinished(60000));
        QVERIFY2(compile.exitCode() == 0, compile.readAll().constData());

        QProcess program;
        program.start(out + QStringLiteral("/defu"));
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()).trimmed(),
                 QStringLiteral("Hallo, 你好"));
    }
};

QTEST_MAIN(RunCommand)
#include "test_run_command.moc"
