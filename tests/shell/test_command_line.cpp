// The program as a shell user meets it: the two options it answers, the arguments it ignores,
// and a start without a graphical desktop. Each case runs the built program itself.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
struct Outcome {
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

// The program with a clean environment of its own: a home, config and runtime folder in a
// temporary folder, a UTF-8 locale, and the display variables given (none when empty).
Outcome runKorvane(const QStringList& arguments, const QStringList& display, int waitMs)
{
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    for (const QString& setting : display)
        env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    for (const QString& name : {QStringLiteral("ASAN_OPTIONS"), QStringLiteral("LSAN_OPTIONS"),
                                QStringLiteral("UBSAN_OPTIONS")})
        if (qEnvironmentVariableIsSet(name.toLatin1().constData()))
            env.insert(name, qEnvironmentVariable(name.toLatin1().constData()));

    QProcess korvane;
    korvane.setProcessEnvironment(env);
    korvane.start(QStringLiteral(KORVANE_BINARY), arguments);
    Outcome o;
    if (!korvane.waitForStarted())
        return o;
    o.finished = korvane.waitForFinished(waitMs);
    if (!o.finished) {
        korvane.kill();
        korvane.waitForFinished();
    }
    o.exitCode = korvane.exitStatus() == QProcess::NormalExit ? korvane.exitCode() : -1;
    o.out = QString::fromUtf8(korvane.readAllStandardOutput());
    o.err = QString::fromUtf8(korvane.readAllStandardError());
    return o;
}

// An X display number nothing listens on.
QString unusedDisplay()
{
    for (int n = 917;; ++n)
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
            !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return QStringLiteral(":%1").arg(n);
}

// Long enough for a loaded machine; the answers come at once.
constexpr int answerMs = 20'000;
} // namespace

class CommandLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Offscreen, so that a program that took no notice of the option would open its window
    // and stay.
    void optionsAnswerAndExit_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("expected");
        const QStringList help{QStringLiteral("用法：korvane [--help | --version]"),
                               QStringLiteral("Usage: korvane [--help | --version]"),
                               QStringLiteral("--version  显示版本后退出"),
                               QStringLiteral("--version  show the version and exit")};
        const QStringList version{QStringLiteral("KORVANE PASCAL语言编辑器 1.0.0"),
                                  QStringLiteral("MIT 许可证 / MIT License")};
        QTest::newRow("help") << QStringList{QStringLiteral("--help")} << help;
        QTest::newRow("version") << QStringList{QStringLiteral("--version")} << version;
        // The first of the two decides; anything else on the line is ignored.
        QTest::newRow("version among others")
            << QStringList{QStringLiteral("a.pas"), QStringLiteral("--version"),
                           QStringLiteral("--help")}
            << version;
        QTest::newRow("help with Qt's own")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"),
                           QStringLiteral("--help")}
            << help;
    }
    void optionsAnswerAndExit()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, expected);
        const Outcome o =
            runKorvane(arguments, {QStringLiteral("QT_QPA_PLATFORM=offscreen")}, answerMs);
        QVERIFY2(o.finished, "the program did not exit");
        QCOMPARE(o.exitCode, 0);
        for (const QString& line : expected)
            QVERIFY2(o.out.contains(line), qPrintable(o.out));
        QCOMPARE(o.err, QString());
    }

    // Not an option it knows: the program starts as if it had been given nothing.
    void otherArgumentsAreIgnored()
    {
        const Outcome o = runKorvane({QStringLiteral("a.pas"), QStringLiteral("-h")},
                                     {QStringLiteral("QT_QPA_PLATFORM=offscreen")}, 1500);
        QVERIFY2(!o.finished, qPrintable(o.err));
        QCOMPARE(o.out, QString());
    }

    // One line in both languages and status 1, whether no display is named or the one named
    // cannot be reached; never Qt's abort with its advice to reinstall.
    void withoutDisplaySaysSo_data()
    {
        QTest::addColumn<QStringList>("display");
        QTest::addColumn<QString>("reason");
        QTest::newRow("none named") << QStringList{} << QString();
        const QString unused = unusedDisplay();
        QTest::newRow("X display unreachable")
            << QStringList{QStringLiteral("DISPLAY=") + unused}
            << QStringLiteral("could not connect to display ") + unused;
        QTest::newRow("xcb chosen, no display")
            << QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb")}
            << QStringLiteral("could not connect to display");
    }
    void withoutDisplaySaysSo()
    {
        QFETCH(QStringList, display);
        QFETCH(QString, reason);
        const Outcome o = runKorvane({}, display, answerMs);
        QVERIFY2(o.finished, "the program did not exit");
        QCOMPARE(o.exitCode, 1);
        QCOMPARE(o.out, QString());
        QCOMPARE(o.err.count(QLatin1Char('\n')), 1);
        QVERIFY2(o.err.endsWith(QLatin1Char('\n')), qPrintable(o.err));
        QVERIFY2(o.err.startsWith(QStringLiteral("KORVANE PASCAL语言编辑器需要图形桌面")),
                 qPrintable(o.err));
        QVERIFY2(o.err.contains(QStringLiteral("KORVANE needs a graphical desktop")),
                 qPrintable(o.err));
        if (reason.isEmpty()) // said before Qt is asked to connect anywhere
            QVERIFY2(!o.err.contains(QStringLiteral("could not")), qPrintable(o.err));
        else
            QVERIFY2(o.err.contains(reason), qPrintable(o.err));
    }
};

QTEST_GUILESS_MAIN(CommandLine)
#include "test_command_line.moc"
