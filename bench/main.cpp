// Big files, typing, memory and start-up, each measured against its floor in the same run.
//   korvane_bench [--quick] [row ...]     rows: open typing memory startup (default: all)
#include "input.h"
#include "rows.h"

#include "shell/window_instance.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

using namespace bench;

namespace {

Input writeInput(const QDir& dir, const QString& text, const char* encoding, const QString& tag,
                 int megabytes)
{
    const QString path = dir.filePath(QStringLiteral("program-%1mb.%2.pas").arg(megabytes).arg(tag));
    const QByteArray bytes = encodeAs(text, encoding);
    if (!writeBytes(path, bytes))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return {path, encoding, tag, bytes.size() / (1024.0 * 1024.0)};
}

} // namespace

int main(int argc, char* argv[])
{
    // The rows are measured offscreen unless the caller chose a display on purpose.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);

    if (args.value(0) == QLatin1String("--memory-child") && args.size() == 4)
        return memoryChild(args[1], args[2], args[3].toLatin1().constData());

    Options options;
    if (args.removeAll(QStringLiteral("--quick"))) {
        options.rounds = 2;
        options.keystrokes = 100;
        options.startups = 5;
    }
    auto wanted = [&](const char* row) { return args.isEmpty() || args.contains(QLatin1String(row)); };

    QTemporaryDir dir;
    const QString text = sectionedText(makeProgram(20 * 1024 * 1024));
    const Input inputs[] = {writeInput(QDir(dir.path()), text, "UTF-8", QStringLiteral("utf8"), 20),
                            writeInput(QDir(dir.path()), text, "GB18030", QStringLiteral("gb18030"), 20)};

    std::printf("# korvane_bench: %d cores, Qt %s, platform %s\n", QThread::idealThreadCount(),
                qVersion(), qPrintable(QGuiApplication::platformName()));
    std::fflush(stdout);

    for (const Input& input : inputs)
        if (wanted("open"))
            printRow(openRow(input, options));
    if (wanted("typing"))
        printRow(typingRow(inputs[0], options));
    for (const Input& input : inputs)
        if (wanted("memory"))
            printRow(memoryRow(input));
    if (wanted("startup"))
        printRow(startupRow(options));

    windows::disposeAll();
    return 0;
}
