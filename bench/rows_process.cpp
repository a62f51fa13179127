// Rows measured in processes of their own: peak memory and start-up.
#include "floor_pane.h"
#include "ours_open.h"
#include "rows.h"

#include "shell/editor_window.h"
#include "shell/window_instance.h"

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
        auto* floor = new FloorPane;
        floor->show();
        floor->setText(readText(path, encoding));
        paintNow(floor);
    }
    std::printf("%lld\n", peakResidentKiB());
    std::fflush(stdout);
    return 0;
}

Row memoryRow(const Input& input)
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
    return {QStringLiteral("memory.") + input.tag, ours / floor, 1.3,
            QStringLiteral("ours=%1MiB floor=%2MiB (peak RSS holding %3 MiB)")
                .arg(ours / 1024, 0, 'f', 1)
                .arg(floor / 1024, 0, 'f', 1)
                .arg(input.megabytes, 0, 'f', 1)};
}

Row startupRow(const Options& options)
{
    auto start = [](const char* program, const QStringList& arguments = {}) {
        long long startedAt = 0;
        const long long painted =
            runForNumber(sibling(QLatin1String(program)), arguments, &startedAt);
        return painted < 0 ? -1.0 : double(painted - startedAt) / 1e9;
    };
    const Pair t = timePair(
        options.startups, [&] { return start("bench_startup_ours"); },
        [&] { return start("bench_startup_floor"); });
    // Not the floor, but what the floor costs once it draws the splash's text too.
    const Pair labels = timePair(
        options.startups, [&] { return start("bench_startup_ours"); },
        [&] { return start("bench_startup_floor", {QStringLiteral("--with-labels")}); });
    return {QStringLiteral("startup"), t.ours / t.floor, 1.3,
            QStringLiteral("ours=%1ms floor=%2ms floor_with_text=%3ms ours/floor_with_text=%4 "
                           "(process start to first paint, median of %5)")
                .arg(t.ours * 1e3, 0, 'f', 1)
                .arg(t.floor * 1e3, 0, 'f', 1)
                .arg(labels.floor * 1e3, 0, 'f', 1)
                .arg(labels.ours / labels.floor, 0, 'f', 3)
                .arg(options.startups)};
}

} // namespace bench
