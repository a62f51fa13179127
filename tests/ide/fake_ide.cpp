// A stand-in IDE for the run tests: it records how it was started. Each start writes
// "<pid>-<random>.args" (the number of arguments, then each on a line of its own) and
// "<pid>-<random>.pas" (the bytes of the file named by its first argument, read at once, before a
// later run overwrites it) into the folder named by FAKE_IDE_LOG_DIR, then exits. It links Qt Gui,
// and uses it, so the terminal rule counts it as a GUI program.
#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

int main(int argc, char* argv[])
{
    const QString dir = qEnvironmentVariable("FAKE_IDE_LOG_DIR");
    if (dir.isEmpty() || !QColor(QStringLiteral("#123456")).isValid())
        return 2;
    // The arguments as the system gives them: on Windows from the wide command line, so that
    // the characters of no code page are read as they were given.
    const QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // The process id, and a random number: Wine gives a new process the id of one that ended.
    const QString base = dir + QLatin1Char('/') +
                         QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-') +
                         QString::number(QRandomGenerator::global()->generate());

    QByteArray content;
    if (arguments.size() > 1) {
        QFile source(arguments[1]);
        if (source.open(QIODevice::ReadOnly))
            content = source.readAll();
    }
#ifdef Q_OS_WIN
    // Whether it was given a console window: "<pid>-<random>.console" holds 1 or 0.
    QFile console(base + QStringLiteral(".console"));
    if (!console.open(QIODevice::WriteOnly))
        return 3;
    console.write(GetConsoleWindow() ? "1" : "0");
    console.close();
#endif
    QFile pas(base + QStringLiteral(".pas"));
    if (!pas.open(QIODevice::WriteOnly))
        return 3;
    pas.write(content);
    pas.close();

    QByteArray record = QByteArray::number(arguments.size() - 1) + '\n';
    for (qsizetype i = 1; i < arguments.size(); ++i)
        record += arguments[i].toUtf8() + '\n';
    // Written last and renamed into place, so a reader never sees half a record.
    QFile args(base + QStringLiteral(".tmp"));
    if (!args.open(QIODevice::WriteOnly))
        return 3;
    args.write(record);
    args.close();
    return QFile::rename(base + QStringLiteral(".tmp"), base + QStringLiteral(".args")) ? 0 : 3;
}
