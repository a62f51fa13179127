// Save of a big file, as the user clicks it: its time and its memory.
#include "rows_save.h"

#include "floor_pane.h"
#include "ours_open.h"

#include "core/sectioned_source.h"
#include "gui/common_dialog.h"
#include "gui/editor_window.h"
#include "gui/source_pane.h"
#include "gui/window_instance.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSaveFile>

#include <cstdio>
#include <vector>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace bench {

namespace {

QString ms(double s)
{
    return QString::number(s * 1e3, 'f', 1) + QStringLiteral("ms");
}

QByteArray readAllOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The Save button clicked, the save dialog answered with `path` as the user would confirm the
// name it offers.
double clickSave(Form1& form, const QString& path)
{
    shell::testing::setDialogAnswerer(
        [path](shell::CommonDialog::Mode, const shell::CommonDialog&) {
            return std::optional<QString>(path);
        });
    const double seconds = timed([&] { form.C1[2]->click(); });
    shell::testing::setDialogAnswerer({});
    return seconds;
}

// A field of /proc/self/status in KiB, or -1.
long long statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    return -1;
}

// "save.64mib" for the UTF-8 program, "save.64mib.gb18030" for the same program in GB18030.
// The program is named by its size in UTF-8, whatever its file's size in another encoding.
QString rowName(const Input& input, int programMiB, const char* suffix)
{
    const bool utf8 = input.tag == QLatin1String("utf8");
    return QStringLiteral("save.%1mib%2%3")
        .arg(programMiB)
        .arg(utf8 ? QString() : QLatin1Char('.') + input.tag)
        .arg(QLatin1String(suffix));
}

} // namespace

Row saveRow(const Input& input, int programMiB, const Options& options)
{
    Form1& form = shell::windows::the<Form1>();
    openInForm1(input.path);
    paintNow(&form);
    const QString ours = input.path + QStringLiteral(".saved");
    const QString floor = input.path + QStringLiteral(".floor");
    // The floor writes what ours wrote, read back once.
    clickSave(form, ours);
    const QByteArray bytes = readAllOf(ours);
    QFile::copy(ours, floor);

    // What any save that cannot lose the old file costs: a new file, the bytes flushed and on
    // the disk, renamed over the old one.
    const auto atomic = [&] {
        return timed([&] {
            QSaveFile file(floor);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
                !file.flush())
                return;
#ifdef Q_OS_UNIX
            (void)::fsync(file.handle());
#endif
            file.commit();
        });
    };
    // A round takes a fraction of a second, and a sync's time varies much with what else the
    // disk does: each round's two saves are taken one right after the other, in turns of
    // order, and the row's ratio is the median of the rounds' ratios.
    const int rounds = options.rounds * 3;
    clickSave(form, ours);
    atomic();
    std::vector<double> oursTimes, floorTimes, ratios;
    for (int i = 0; i < rounds; ++i) {
        double o = 0, f = 0;
        if (i % 2 == 0) {
            o = clickSave(form, ours);
            f = atomic();
        } else {
            f = atomic();
            o = clickSave(form, ours);
        }
        oursTimes.push_back(o);
        floorTimes.push_back(f);
        ratios.push_back(o / f);
    }
    const Pair t{median(oursTimes), median(floorTimes)};
    // Not a floor: the panes' text taken as UTF-16 and encoded again, as Save did before.
    const Pair viaText = timePair(
        options.rounds, [&] { return clickSave(form, ours); },
        [&] {
            return timed([&] {
                document::writeSectionedSource(ours, form.Text1->text(), form.Text2->text(),
                                               {form.codePage, form.byteOrderMark});
            });
        });
    const bool same = readAllOf(ours) == bytes && readAllOf(floor) == bytes;
    QFile::remove(ours);
    QFile::remove(floor);
    return {rowName(input, programMiB, ""), median(ratios), 1.10,
            QStringLiteral("ours=%1 floor_atomic=%2 via_utf16=%3 (the panes' text as UTF-16, "
                           "encoded again) (%4 MiB %5%6)")
                .arg(ms(t.ours), ms(t.floor), ms(viaText.floor))
                .arg(input.megabytes, 0, 'f', 1)
                .arg(QLatin1String(input.encoding))
                .arg(same ? QString() : QStringLiteral(", FILES DIFFER"))};
}

int saveMemoryChild(const QString& path)
{
    Form1& form = shell::windows::showWindow<Form1>();
    openInForm1(path);
    paintNow(&form);
    const long long open = statusKiB("VmHWM:");
    // From here the peak counts from what the process holds now, so that it is the Save's
    // own, whether or not Open went higher on its way. Writing 5 there is how Linux resets it.
    bool reset = false;
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    }
    clickSave(form, path + QStringLiteral(".saved"));
    const long long save = statusKiB("VmHWM:");
    QFile::remove(path + QStringLiteral(".saved"));
    std::printf("%lld %lld %d\n", open, save, reset ? 1 : 0);
    std::fflush(stdout);
    return 0;
}

Row saveMemoryRow(const Input& input, int programMiB)
{
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--save-memory-child"), input.path});
    const bool ended = process.waitForFinished(120000) &&
                       process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    const QList<QByteArray> values = process.readAllStandardOutput().trimmed().split(' ');
    const double open = ended && values.size() == 3 ? values[0].toDouble() : -1;
    const double save = ended && values.size() == 3 ? values[1].toDouble() : -1;
    const bool reset = values.value(2) == "1";
    return {rowName(input, programMiB, ".memory"), save / open, 1.10,
            QStringLiteral("save_peak=%1MiB open_peak=%2MiB (peak RSS during Save%3 / after "
                           "Open and paint, %4 MiB %5)")
                .arg(save / 1024, 0, 'f', 1)
                .arg(open / 1024, 0, 'f', 1)
                .arg(reset ? QStringLiteral(", counted from just before it")
                           : QStringLiteral(", NOT RESET: the whole process's"))
                .arg(input.megabytes, 0, 'f', 1)
                .arg(QLatin1String(input.encoding))};
}

} // namespace bench
