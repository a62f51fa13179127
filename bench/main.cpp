// Big files, typing, memory and start-up, each measured against its floor in the same run.
//   korvane_bench [--quick] [row ...]
// Rows: reader writer open save jump typing keys memory longline startup growth kept
// recovery (default: all).
#include "input.h"
#include "rows.h"
#include "rows_kept.h"
#include "rows_keys.h"
#include "rows_recovery.h"
#include "rows_save.h"

#include "gui/window_instance.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <map>

using namespace bench;

namespace {

constexpr qsizetype MiB = 1024 * 1024;

Input writeInput(const QDir& dir, const QString& text, const char* encoding, const QString& tag,
                 int megabytes)
{
    const QString path =
        dir.filePath(QStringLiteral("program-%1mb.%2.pas").arg(megabytes).arg(tag));
    const QByteArray bytes = encodeAs(text, encoding);
    if (!writeBytes(path, bytes))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return {path, encoding, tag, double(bytes.size()) / MiB};
}

} // namespace

int main(int argc, char* argv[])
{
    // The rows are measured offscreen unless the caller chose a display on purpose.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Kept and recovery copies go to a folder of the run's, never the user's (the typing
    // child with a screen reader inherits it).
    QTemporaryDir stateHome;
    if (qEnvironmentVariableIsEmpty("KORVANE_BENCH_STATE")) {
        qputenv("XDG_STATE_HOME", QFile::encodeName(stateHome.path()));
        qputenv("KORVANE_BENCH_STATE", "1");
    }
    QStringList args = QCoreApplication::arguments().mid(1);

    if (args.value(0) == QLatin1String("--memory-child") && args.size() == 4)
        return memoryChild(args[1], args[2], args[3].toLatin1().constData());
    if (args.value(0) == QLatin1String("--recovery-child") && args.size() == 3)
        return recoveryChild(args[1], args[2].toInt());
    if (args.value(0) == QLatin1String("--save-memory-child") && args.size() == 2)
        return saveMemoryChild(args[1]);
    if (args.value(0) == QLatin1String("--typing-child") && args.size() == 4)
        return typingChild(args[1], args[2].toLatin1().constData(), args[3].toInt());

    // The inputs of the rows that are measured from outside (outside_open.sh), kept in a folder.
    if (args.value(0) == QLatin1String("--write-inputs") && args.size() == 2) {
        const QDir dir(args[1]);
        for (int size : {20, 64}) {
            const QString text = sectionedText(makeProgram(size * MiB));
            writeInput(dir, text, "UTF-8", QStringLiteral("utf8"), size);
            writeInput(dir, text, "GB18030", QStringLiteral("gb18030"), size);
            writeInput(dir, plainText(makeProgram(size * MiB)), "UTF-8", QStringLiteral("plain"),
                       size);
        }
        return writeBytes(dir.filePath(QStringLiteral("line-10mb.pas")), oneLineProgram(10 * MiB))
                   ? 0
                   : 1;
    }

    Options options;
    if (args.removeAll(QStringLiteral("--quick"))) {
        options.rounds = 2;
        options.keystrokes = 400;
        options.startups = 5;
        options.longLineKeys = 1;
    }
    auto wanted = [&](const char* row) {
        return args.isEmpty() || args.contains(QLatin1String(row));
    };

    std::printf("# korvane_bench: %d cores, Qt %s, platform %s\n", QThread::idealThreadCount(),
                qVersion(), qPrintable(QGuiApplication::platformName()));
    std::fflush(stdout);

    // The inputs: the same program at each size, in both encodings.
    QTemporaryDir dir;
    const int sizes[] = {1, 4, 16, 20, 64};
    std::map<int, Program> programs;
    std::map<int, Input> utf8, gb18030, plain;
    for (int size : sizes) {
        programs[size] = makeProgram(size * MiB);
        const QString text = sectionedText(programs[size]);
        utf8[size] = writeInput(QDir(dir.path()), text, "UTF-8", QStringLiteral("utf8"), size);
        gb18030[size] =
            writeInput(QDir(dir.path()), text, "GB18030", QStringLiteral("gb18030"), size);
    }
    // An ordinary Pascal file of the same program, without markers: it opens whole into one
    // pane, which then holds twice what either pane holds of the sectioned file.
    for (int size : {20, 64})
        plain[size] = writeInput(QDir(dir.path()), plainText(programs[size]), "UTF-8",
                                 QStringLiteral("plain"), size);
    // Where no converter knows GB18030 (Wine has no code page 54936) its inputs are empty:
    // their rows are left out rather than timed on nothing.
    const bool withGb18030 = gb18030[1].megabytes > 0;
    if (!withGb18030)
        std::printf("# no GB18030 converter on this system: the gb18030 rows are left out\n");
    std::vector<Input> big = {utf8[64]};
    std::vector<Input> file = {utf8[20]};
    if (withGb18030) {
        big.push_back(gb18030[64]);
        file.push_back(gb18030[20]);
    }

    if (wanted("reader"))
        for (const Input& input : big)
            printRow(readerRow(input, options));
    if (wanted("writer"))
        for (const Input& input : big)
            printRow(writerRow(programs[64], input, options));
    if (wanted("open"))
        for (const Input& input : file)
            printRow(openRow(input, options));
    if (wanted("save")) {
        printRow(saveRow(utf8[64], 64, options));
        printRow(saveMemoryRow(utf8[64], 64));
        // Opened through the GB18030 fallback, the document is saved in GB18030 again: every
        // piece converted on its way to the file.
        if (withGb18030) {
            printRow(saveRow(gb18030[64], 64, options));
            printRow(saveMemoryRow(gb18030[64], 64));
        }
    }
    if (wanted("jump")) {
        for (const Row& row : jumpEndRows(QStringLiteral("jump.end.64mib"), utf8[64], options))
            printRow(row);
        // The same program as a plain Pascal file, no markers: all of it in one pane.
        for (const Row& row :
             jumpEndRows(QStringLiteral("jump.end.64mib.plain"), plain[64], options))
            printRow(row);
    }
    if (wanted("typing"))
        for (const Input& input : {utf8[20], utf8[64]})
            for (const Row& row : typingRows(input, options))
                printRow(row);
    if (wanted("keys")) {
        for (const Row& row : keysRows(utf8[20], options))
            printRow(row);
        const QString path = dir.filePath(QStringLiteral("line-1mb.pas"));
        const QByteArray line = oneLineProgram(MiB);
        if (!writeBytes(path, line))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        for (const Row& row : longLineKeyRows(
                 {path, "UTF-8", QStringLiteral("line"), double(line.size()) / MiB}, options))
            printRow(row);
    }
    if (wanted("memory")) {
        // Geany's peak opening the same program at 20 and 64 MiB, measured from outside on
        // this machine (its figures do not change with our code, so they are not measured
        // again on every run).
        const std::map<int, double> geany = {{20, 127}, {64, 295}};
        for (const auto& [size, peer] : geany) {
            printRow(memoryRow(utf8[size], size, peer));
            if (withGb18030)
                printRow(memoryRow(gb18030[size], size, peer));
        }
        for (const auto& [size, peer] : geany)
            printRow(memoryRow(plain[size], size, peer));
    }
    if (wanted("longline")) {
        const QString path = dir.filePath(QStringLiteral("line-10mb.pas"));
        const QByteArray line = oneLineProgram(10 * MiB);
        if (!writeBytes(path, line))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        for (const Row& row : longLineRows(
                 {path, "UTF-8", QStringLiteral("line"), double(line.size()) / MiB}, options))
            printRow(row);
    }
    if (wanted("startup"))
        printRow(startupRow(options));
    if (wanted("growth")) {
        printRow(readerGrowthRow({utf8[1], utf8[4], utf8[16], utf8[64]}, options));
        if (withGb18030)
            printRow(readerGrowthRow({gb18030[1], gb18030[4], gb18030[16], gb18030[64]}, options));
        printRow(openGrowthRow({utf8[1], utf8[4], utf8[16], utf8[64]}, options));
    }

    if (wanted("kept")) {
        printRow(keptNewRow(QStringLiteral("kept.new.100k"), makeProgram(100 * 1024), 0.005,
                            options.rounds * 4));
        printRow(keptNewRow(QStringLiteral("kept.new.20m"), programs[20], 0.100, options.rounds));
    }

    if (wanted("recovery")) {
        printRow(recoveryCopyRow(QStringLiteral("recovery.100k"), makeProgram(100 * 1024), 0.002,
                                 options.rounds * 4));
        printRow(
            recoveryCopyRow(QStringLiteral("recovery.64mib"), programs[64], 0.016, options.rounds));
    }

    shell::windows::disposeAll();
    return 0;
}
