// Rows measured in processes of their own: peak memory and start-up.
#include "floor_pane.h"
#include "ours_open.h"
#include "rows.h"

#include "gui/editor_window.h"
#include "gui/window_instance.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <cstdio>

namespace bench {

namespace {

// The process's peak resident set so far, in KiB, as the kernel counts it.
long long peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

QString sibling(const QString& name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

// Runs a program and returns the first line it prints as a number, or -1.
long long runForNumber(const QString& program, const QStringList& arguments, long long* startedAt)
{
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    if (startedAt)
        *startedAt = steadyNanos();
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return -1;
    bool ok = false;
    const long long value = process.readAllStandardOutput().trimmed().toLongLong(&ok);
    return ok ? value : -1;
}

} // namespace

int memoryChild(const QString& side, const QString& path, const char* encoding)
{
    if (side == QLatin1String("ours")) {
        Form1& form = shell::windows::showWindow<Form1>();
        openInForm1(path);
        paintNow(&form);
    } else {
        // The least any editor on this component holds: the file's text in UTF-8 handed to
        // it, every other copy released first (a UTF-8 file's bytes are that text as read;
        // another encoding is decoded, converted and its UTF-16 text released).
        auto* floor = new FloorPane;
        floor->show();
        QByteArray utf8 = readUtf8(path, encoding);
        // uintptr_t: the overload for a text, whatever the width of long (32 bits on Windows).
        floor->SendScintilla(QsciScintilla::SCI_APPENDTEXT, static_cast<uintptr_t>(utf8.size()),
                             utf8.constData());
        utf8 = QByteArray();
        paintNow(floor);
    }
    std::printf("%lld\n", peakResidentKiB());
    std::fflush(stdout);
    return 0;
}

Row memoryRow(const Input& input, int programMiB, double peerMegabytes)
{
    const QString self = QCoreApplication::applicationFilePath();
    auto peak = [&](const char* side) {
        return runForNumber(self,
                            {QStringLiteral("--memory-child"), QLatin1String(side), input.path,
                             QLatin1String(input.encoding)},
                            nullptr);
    };
    const double ours = double(peak("ours"));
    const double floor = double(peak("floor"));
    const double oursMegabytes = ours * 1024 / 1e6;
    // Below the peer is part of the target: a child that failed (-1) keeps neither.
    const bool below =
        ours > 0 && floor > 0 && (peerMegabytes <= 0 || oursMegabytes < peerMegabytes);
    const QString peer =
        peerMegabytes > 0 ? QStringLiteral(" ours=%1MB, Geany %2MB: %3")
                                .arg(oursMegabytes, 0, 'f', 0)
                                .arg(peerMegabytes, 0, 'f', 0)
                                .arg(below ? QStringLiteral("below") : QStringLiteral("NOT BELOW"))
                          : QString();
    return {QStringLiteral("memory.%1.%2mib").arg(input.tag).arg(programMiB), ours / floor, 1.3,
            QStringLiteral("ours=%1MiB floor=%2MiB (peak RSS holding %3 MiB)%4")
                .arg(ours / 1024, 0, 'f', 1)
                .arg(floor / 1024, 0, 'f', 1)
                .arg(input.megabytes, 0, 'f', 1)
                .arg(peer),
            below};
}

Row startupRow(const Options& options)
{
    auto start = [](const char* program, const QStringList& arguments = {}) {
        long long startedAt = 0;
        const long long painted =
            runForNumber(sibling(QLatin1String(program)), arguments, &startedAt);
        return painted < 0 ? -1.0 : double(painted - startedAt) / 1e9;
    };
    // The floor draws what the splash draws, the picture and its two lines of text: the first
    // text a Qt program draws costs it finding and loading fonts, which no splash with text
    // can skip.
    const Pair t = timePair(
        options.startups, [&] { return start("bench_startup_ours"); },
        [&] { return start("bench_startup_floor", {QStringLiteral("--with-labels")}); });
    // Not the floor: the picture alone, to show what the text costs.
    const Pair bare = timePair(
        options.startups, [&] { return start("bench_startup_ours"); },
        [&] { return start("bench_startup_floor"); });
    return {
        QStringLiteral("startup"), t.ours / t.floor, 1.3,
        QStringLiteral("ours=%1ms floor_with_text=%2ms floor_picture_only=%3ms "
                       "ours/floor_picture_only=%4 (process start to first paint, median of %5)")
            .arg(t.ours * 1e3, 0, 'f', 1)
            .arg(t.floor * 1e3, 0, 'f', 1)
            .arg(bare.floor * 1e3, 0, 'f', 1)
            .arg(bare.ours / bare.floor, 0, 'f', 3)
            .arg(options.startups)};
}

} // namespace bench
