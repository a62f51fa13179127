// What one key costs the window beyond its own paint: how long it stays busy near the top of a
// big file against the middle, the CPU a key takes against a bare QsciScintilla, and a key in a
// line of a megabyte.
#include "rows_keys.h"

#include "floor_pane.h"
#include "measure.h"
#include "ours_open.h"

#include "core/recovery_copy.h"
#include "gui/editor_window.h"
#include "gui/pane_accessible.h"
#include "gui/source_pane.h"
#include "gui/window_instance.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <ctime>

#ifdef _WIN32
#include <windows.h>
#endif

namespace bench {

namespace {

double threadCpuSeconds()
{
#ifdef _WIN32
    FILETIME created, ended, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
    auto seconds = [](const FILETIME& f) {
        return double((quint64(f.dwHighDateTime) << 32) | f.dwLowDateTime) * 1e-7;
    };
    return seconds(kernel) + seconds(user);
#else
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
#endif
}

// One key and everything it leads to within `window`: timers it starts included.
struct KeyCost {
    double idle; // from the press until the window last went idle
    double cpu;  // the window thread's CPU time over the whole window
};

KeyCost keyUntilIdle(QWidget* pane, int key, const QString& text, double window)
{
    const auto start = Clock::now();
    const double cpuStart = threadCpuSeconds();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(pane, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(pane, &release);
    QCoreApplication::processEvents();
    auto idleSince = Clock::now();
    // The event loop says when it is about to wait: the last time it did so before the window
    // ends is when the key's work (the paint, a timer it started and what that did) was done.
    QEventLoop loop;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    bool ending = false;
    const auto blocking =
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] {
            if (!ending)
                idleSince = Clock::now();
        });
    QTimer::singleShot(int(window * 1000), &loop, [&] {
        ending = true;
        loop.quit();
    });
    loop.exec();
    QObject::disconnect(blocking);
    return {secondsBetween(start, idleSince), threadCpuSeconds() - cpuStart};
}

QString ms(double s)
{
    return QString::number(s * 1e3, 'f', 2) + QStringLiteral("ms");
}

// Characters typed into a line of the program, a typo fixed now and then (the rows move the
// caret to another line every 40 keys).
struct Key {
    int key;
    QString text;
};
std::vector<Key> appendScript(int count)
{
    const QString typed = QStringLiteral(" { total := total + score * 2 }");
    std::vector<Key> keys;
    for (int i = 0; keys.size() < size_t(count); ++i) {
        const QChar c = typed[i % typed.size()];
        if (i % 13 == 12) {
            keys.push_back({Qt::Key_X, QStringLiteral("x")});
            keys.push_back({Qt::Key_Backspace, QString()});
        }
        keys.push_back({c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : int(c.unicode()),
                        QString(c)});
    }
    keys.resize(count);
    return keys;
}

// Where a jump to a line puts the caret: at its start.
void caretToLine(QsciScintilla* pane, long line)
{
    pane->SendScintilla(QsciScintilla::SCI_GOTOLINE, line);
}

// At the end of the text in a new last line, as a program is written at its end: appended to
// one line, the keys of every block would soon scroll the view sideways.
void caretToNewLastLine(QsciScintilla* pane)
{
    pane->SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
    pane->SendScintilla(QsciScintilla::SCI_NEWLINE);
}

long lineAt(QsciScintilla* pane, double fraction)
{
    const long length = pane->SendScintilla(QsciScintilla::SCI_GETLENGTH);
    return pane->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION,
                               long(double(length) * fraction));
}

} // namespace

std::vector<Row> keysRows(const Input& input, const Options& options)
{
    // Longer than any timer a key starts (the component's 50 ms for a wider scroll range).
    constexpr double kWindow = 0.060;
    constexpr int kPerLine = 40;
    const int keys = std::max(200, options.keystrokes / 5);
    const std::vector<Key> script = appendScript(keys);

    // Recovery copies have rows of their own; here their timer would wake the window now and
    // then whatever the caret's place.
    namespace recovery = document::recovery;
    recovery::testing::setDelays(std::chrono::hours(1), std::chrono::hours(1));
    Form1& form = shell::windows::showWindow<Form1>();
    shell::SourcePane* pane = form.Text1;
    pane->setText(readText(input.path, input.encoding));
    form.activateWindow();
    pane->setFocus();
    paintNow(&form);
    const long middle = lineAt(pane, 0.5);
    // The floor: QScintilla as it comes with the pane's font and lexer, typed into in the same
    // lines. It holds the text from those lines on: QScintilla's own accessibility counts the
    // characters from the start of the text up to the caret twice a key (120 ms a key in the
    // middle of 20 MiB), which would hide what a key costs to lay out and paint.
    FloorPane floor;
    {
        const long from = pane->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, middle - 2);
        const long to = pane->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, middle + 4000);
        floor.setText(shell::textRange(pane, from, to));
    }
    floor.show();
    floor.activateWindow();
    paintNow(&floor);

    // Near the top: the lines of the first screen, typed into at their start, which pushes
    // the widest of them further. In the middle: the same keys in the same number of lines
    // there, where a wider procedure heading is always in view. At the end: the same keys
    // in the text's last line, a new one each time. Then the same keys in the middle
    // of the floor. Alternating blocks, so that each sees the same phases of the machine.
    enum Side { Top, Middle, End, Floor };
    std::vector<double> idle[4], cpu[4];
    const long top = 0;
    long typedLines = 0;
    for (size_t from = 0; from < script.size(); from += kPerLine, ++typedLines) {
        for (const Side side : {Top, Middle, End, Floor}) {
            QsciScintilla* target = side == Floor ? static_cast<QsciScintilla*>(&floor) : pane;
            QWidget* window = side == Floor ? static_cast<QWidget*>(&floor) : &form;
            window->activateWindow();
            target->setFocus();
            if (side == End)
                caretToNewLastLine(target);
            else
                // The floor holds the text from the middle lines on: its top is theirs.
                caretToLine(target, (side == Middle ? middle : top) + typedLines % 6);
            paintNow(window);
            for (size_t i = from; i < std::min(script.size(), from + kPerLine); ++i) {
                const KeyCost k = keyUntilIdle(target, script[i].key, script[i].text, kWindow);
                if (i == from)
                    continue; // the gap moved to the caret: the cost of the jump
                idle[side].push_back(k.idle);
                cpu[side].push_back(k.cpu);
            }
        }
    }
    const std::vector<double>&topIdle = idle[Top], &middleIdle = idle[Middle], &endIdle = idle[End],
          &floorIdle = idle[Floor];
    const std::vector<double>&topCpu = cpu[Top], &middleCpu = cpu[Middle], &floorCpu = cpu[Floor];
    floor.close();
    closeNow(&form);
    recovery::testing::setDelays(recovery::Millis{0}, recovery::Millis{0});

    auto slowest = [](const std::vector<double>& v) {
        return *std::max_element(v.begin(), v.end());
    };
    const double topP99 = percentile(topIdle, 0.99), middleP99 = percentile(middleIdle, 0.99),
                 endP99 = percentile(endIdle, 0.99);
    const QString figures =
        QStringLiteral("key to idle near the top: p99=%1 median=%2 max=%3; in the middle: "
                       "p99=%4 median=%5 max=%6 (%7 keys each, %8 MiB in the pane)")
            .arg(ms(topP99), ms(median(topIdle)), ms(slowest(topIdle)), ms(middleP99),
                 ms(median(middleIdle)), ms(slowest(middleIdle)))
            .arg(topIdle.size())
            .arg(input.megabytes, 0, 'f', 1);
    const double oursCpu = median(middleCpu), floorCpuMedian = median(floorCpu);
    return {{QStringLiteral("typing.top.idle"), topP99 / std::max(middleP99, 1e-4), 1.2, figures},
            // Medians: what every key there costs more shows in them, and they hold still
            // under load where the p99 of a few hundred keys does not.
            {QStringLiteral("typing.end.idle"),
             median(endIdle) / std::max(median(middleIdle), 1e-4), 1.2,
             QStringLiteral("key to idle at the end (in a new last line): median=%1 p99=%2 "
                            "max=%3; in the middle: median=%4 p99=%5 (%6 keys each)")
                 .arg(ms(median(endIdle)), ms(endP99), ms(slowest(endIdle)), ms(median(middleIdle)),
                      ms(middleP99))
                 .arg(endIdle.size())},
            {QStringLiteral("typing.top.idle.limit"), std::max({topP99, middleP99, endP99}) / 0.016,
             1.0, QStringLiteral("slowest p99 (top, middle, end) / 16ms")},
            {QStringLiteral("typing.cpu.middle"), oursCpu / floorCpuMedian, 1.0,
             QStringLiteral("CPU per key in the middle: ours median=%1 p90=%2, near the top "
                            "median=%3; floor median=%4 p90=%5, key to idle p99=%6 (%7 keys each)")
                 .arg(ms(oursCpu), ms(percentile(middleCpu, 0.9)), ms(median(topCpu)),
                      ms(floorCpuMedian), ms(percentile(floorCpu, 0.9)),
                      ms(percentile(floorIdle, 0.99)))
                 .arg(middleCpu.size())}};
}

std::vector<Row> longLineKeyRows(const Input& input, const Options& options)
{
    Form1& form = shell::windows::showWindow<Form1>();
    const QString text = readText(input.path, input.encoding);
    form.Text1->setText(text);
    FloorPane floor;
    floor.setText(text);
    floor.show();

    // Digits typed in the middle of the line, each until the window is idle again; the floor
    // and ours in turn.
    auto prepare = [](QsciScintilla* pane, QWidget* window) {
        window->activateWindow();
        pane->setFocus();
        pane->SendScintilla(QsciScintilla::SCI_GOTOPOS,
                            pane->SendScintilla(QsciScintilla::SCI_GETLENGTH) / 2);
        paintNow(window);
    };
    prepare(form.Text1, &form);
    prepare(&floor, &floor);
    std::vector<double> ours, floorKeys;
    const int rounds = std::max(3, options.longLineKeys * 2);
    for (int i = 0; i < rounds; ++i) {
        form.activateWindow();
        form.Text1->setFocus();
        ours.push_back(keyUntilIdle(form.Text1, Qt::Key_1, QStringLiteral("1"), 0.060).idle);
        floor.activateWindow();
        floor.setFocus();
        floorKeys.push_back(keyUntilIdle(&floor, Qt::Key_1, QStringLiteral("1"), 0.060).idle);
    }
    floor.close();
    closeNow(&form);
    const double oursMedian = median(ours), floorMedian = median(floorKeys);
    return {{QStringLiteral("longline.1mb.keystroke"), oursMedian / floorMedian, 1.2,
             QStringLiteral("median=%1 (limit 50ms %2) max=%3 floor_median=%4 (%5 keys each, "
                            "caret in the middle of one line of %6 MiB)")
                 .arg(ms(oursMedian),
                      oursMedian <= 0.050 ? QStringLiteral("ok") : QStringLiteral("MISS"),
                      ms(*std::max_element(ours.begin(), ours.end())), ms(floorMedian))
                 .arg(rounds)
                 .arg(input.megabytes, 0, 'f', 1)}};
}

} // namespace bench
