// What writing a recovery copy costs the window.
#include "rows_recovery.h"

#include "floor_pane.h"
#include "ours_open.h"

#include "core/recovery_copy.h"
#include "gui/editor_window.h"
#include "gui/pane_recovery.h"
#include "gui/source_pane.h"
#include "gui/window_instance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace bench {

namespace {

namespace recovery = document::recovery;

QString ms(double s)
{
    return QString::number(s * 1e3, 'f', 2) + QStringLiteral("ms");
}

struct Copies {
    double median = -1;
    double max = -1;
    int written = 0;
};

Copies timeCopies(const QString& path, int rounds)
{
    Form1& form = shell::windows::showWindow<Form1>();
    openInForm1(path);
    paintNow(&form);
    document::PaneRecovery& r = *document::recoveryOf(form);
    // Until the copy under way has ended.
    const auto ended = [&r] {
        QElapsedTimer waited;
        waited.start();
        while (r.file().writing() && waited.elapsed() < 300000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        return !r.file().writing();
    };
    std::vector<double> times;
    Copies c;
    for (int i = 0; i <= rounds; ++i) {
        // A key typed in the middle of the text, where the editor's gap then lies.
        const long middle = form.Text1->SendScintilla(QsciScintillaBase::SCI_GETLENGTH) / 2;
        form.Text1->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, middle);
        keystroke(form.Text1, Qt::Key_A, QStringLiteral("a"));
        bool started = false;
        double t = timed([&] { started = r.copyNow(); });
        // The first copy of a text larger than the last waits for the thread to make room.
        if (!started && r.file().writing() && ended())
            t = timed([&] { started = r.copyNow(); });
        if (!started || !ended())
            break;
        if (r.file().lastWriteSucceeded())
            ++c.written;
        if (i > 0) // the first makes the folder and the lock
            times.push_back(t);
    }
    closeNow(&form);
    if (!times.empty()) {
        c.median = median(times);
        c.max = *std::max_element(times.begin(), times.end());
    }
    return c;
}

// In a process of its own that holds only the editor and the file, as the editor does.
Copies copiesInChild(const QString& path, int rounds)
{
    QProcess child;
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--recovery-child"), path, QString::number(rounds)});
    Copies c;
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        return c;
    const QList<QByteArray> values = child.readAllStandardOutput().trimmed().split(' ');
    if (values.size() == 3) {
        c.median = values[0].toDouble();
        c.max = values[1].toDouble();
        c.written = values[2].toInt();
    }
    return c;
}

} // namespace

int recoveryChild(const QString& path, int rounds)
{
    // Only the copies asked for here: the pause timer would start others.
    recovery::testing::setDelays(std::chrono::hours(1), std::chrono::hours(1));
    const Copies c = timeCopies(path, rounds);
    std::printf("%.6f %.6f %d\n", c.median, c.max, c.written);
    return c.median >= 0 ? 0 : 1;
}

Row recoveryCopyRow(const QString& name, const Program& program, double limitSeconds, int rounds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("program.pas"));
    const QByteArray bytes = sectionedText(program).toUtf8();
    writeBytes(path, bytes);
    const Copies c = copiesInChild(path, rounds);
    const double mib = double(bytes.size()) / (1024 * 1024);
    const bool measured = c.median >= 0 && c.written == rounds + 1;
    return {name, measured ? c.median / limitSeconds : std::numeric_limits<double>::infinity(), 1.0,
            QStringLiteral("median=%1 max=%2 (limit %3, %4 MiB, %5 copies written)")
                .arg(ms(c.median), ms(c.max), ms(limitSeconds))
                .arg(mib, 0, 'f', 2)
                .arg(c.written)};
}

} // namespace bench
