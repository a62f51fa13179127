// Typing into a big file: one keystroke's time with the caret in the middle of the text and
// near its top, without and with an assistive technology listening.
#include "floor_pane.h"
#include "ours_open.h"
#include "rows.h"

#include "core/recovery_copy.h"
#include "gui/editor_window.h"
#include "gui/pane_recovery.h"
#include "gui/source_pane.h"
#include "gui/window_instance.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace bench {

namespace {

// A line typed into the file: letters and spaces, a backspace now and then (a typo fixed), and
// Enter at the end of the line.
struct Key {
    int key;
    QString text;
};
std::vector<Key> typingScript(int count)
{
    const QString line = QStringLiteral("  total := total + score;");
    std::vector<Key> keys;
    for (int i = 0; keys.size() < size_t(count); ++i) {
        const QChar c = line[i % line.size()];
        if (i % line.size() == 0 && i > 0)
            keys.push_back({Qt::Key_Return, QStringLiteral("\r")});
        if (i % 11 == 10) {
            keys.push_back({Qt::Key_X, QStringLiteral("x")});
            keys.push_back({Qt::Key_Backspace, QString()});
        }
        keys.push_back({c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : int(c.unicode()),
                        QString(c)});
    }
    keys.resize(count);
    return keys;
}

struct Typed {
    double middleP99 = -1, middleMedian = -1, topP99 = -1, topMedian = -1;
    double firstAfterMove = -1; // the slowest first keystroke after the caret was moved
    double slowest = -1;        // of all keys but those first ones
    int copies = 0;             // recovery copies written while typing
    int startingKeys = 0;       // keys during which a copy was started: not counted
    double startedCopy = -1;    // the slowest of them
};

// Puts the caret at the start of the line that holds `fraction` of the text.
void placeCaret(shell::SourcePane* pane, double fraction)
{
    const long length = pane->SendScintilla(QsciScintilla::SCI_GETLENGTH);
    pane->SendScintilla(
        QsciScintilla::SCI_GOTOLINE,
        pane->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, long(double(length) * fraction)));
}

// The file in the main window's pane, typed into in the middle (where a long program is
// edited) and near the top (where the distance from the start of the text is small), in
// alternating blocks so that both places see the same phases of the machine. The first
// keystroke after each move of the caret also moves the editor's gap in its text buffer to
// the caret (a copy of up to half the text); it is counted apart.
// With copies, a recovery copy is written all the time: the next starts as soon as the last
// has ended, where the editor writes one after each pause and at most every 10 s.
Typed typeIntoForm1(const Input& input, int keystrokes, bool copies = false)
{
    namespace recovery = document::recovery;
    if (copies)
        recovery::testing::setDelays(std::chrono::hours(1), recovery::Millis{1});
    Form1& form = shell::windows::showWindow<Form1>();
    // Each time the writer's thread has ended: a copy written, or the room made for one.
    int written = 0;
    double startedCopy = 0;
    int startingKeys = 0;
    const recovery::RecoveryFile& file = document::recoveryOf(form)->file();
    QObject::connect(&file, &recovery::RecoveryFile::finished, &form, [&] { ++written; });
    shell::SourcePane* pane = form.Text1;
    pane->setText(readText(input.path, input.encoding));
    form.activateWindow();
    pane->setFocus();
    paintNow(&form);

    const std::vector<Key> script = typingScript(keystrokes);
    std::vector<double> middle, top;
    double firstAfterMove = 0;
    const size_t block = 50;
    for (size_t from = 0; from < script.size(); from += block) {
        for (const double fraction : {0.5, 0.0001}) {
            placeCaret(pane, fraction);
            paintNow(&form);
            std::vector<double>& times = fraction > 0.1 ? middle : top;
            for (size_t i = from; i < std::min(script.size(), from + block); ++i) {
                const bool wasWriting = file.writing();
                const int wasWritten = written;
                const double t = keystroke(pane, script[i].key, script[i].text);
                // With copies, a key during which a copy was handed to its writer (the
                // recovery rows time that) is shown apart, like the first key after a move.
                // Without, the rows count every key as they always did, a copy at the
                // editor's own delays included.
                if (copies && (wasWriting != file.writing() || wasWritten != written)) {
                    startedCopy = std::max(startedCopy, t);
                    ++startingKeys;
                } else if (i == from) {
                    firstAfterMove = std::max(firstAfterMove, t);
                } else {
                    times.push_back(t);
                }
            }
        }
    }
    closeNow(&form);
    recovery::testing::setDelays(recovery::Millis{0}, recovery::Millis{0});
    const double slowest = std::max(*std::max_element(middle.begin(), middle.end()),
                                    *std::max_element(top.begin(), top.end()));
    return {percentile(middle, 0.99),
            median(middle),
            percentile(top, 0.99),
            median(top),
            firstAfterMove,
            slowest,
            written,
            startingKeys,
            startedCopy};
}

// A session of someone who uses a screen reader: an X server of its own, a session bus with
// the accessibility bus on it, and Qt's accessibility bridge on. Offscreen, Qt never reports
// an assistive technology as active.
Typed typeWithScreenReader(const Input& input, int keystrokes)
{
    const QString script = QStringLiteral("/usr/libexec/at-spi-bus-launcher & launcher=$!\n"
                                          "QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "
                                          "xvfb-run -a -s '-screen 0 1280x1024x24' \"$@\"\n"
                                          "status=$?; kill $launcher; exit $status\n");
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QStringLiteral("dbus-run-session"),
                  {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                   QStringLiteral("sh"), QCoreApplication::applicationFilePath(),
                   QStringLiteral("--typing-child"), input.path,
                   QString::fromLatin1(input.encoding), QString::number(keystrokes)});
    Typed t;
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return t;
    // The accessibility services started in that session print to the same output.
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> values = line.trimmed().split(' ');
        if (values.size() == 6 && values[0] == "typed") {
            t.middleP99 = values[1].toDouble();
            t.middleMedian = values[2].toDouble();
            t.topP99 = values[3].toDouble();
            t.topMedian = values[4].toDouble();
            t.firstAfterMove = values[5].toDouble();
        }
    }
    return t;
}

QString ms(double s)
{
    return QString::number(s * 1e3, 'f', 2) + QStringLiteral("ms");
}

// Two rows for one case: how much a keystroke's time grows with the caret's distance from the
// start of the text, and the slowest p99 against the limit of one frame at 60 Hz.
void addRows(std::vector<Row>& rows, const QString& name, const Typed& t, const Input& input,
             int keystrokes)
{
    const QString figures =
        QStringLiteral("middle: p99=%1 median=%2; near the top: p99=%3 median=%4; "
                       "first key after a caret move: max %5 (%6 keys, %7 MiB in the pane)")
            .arg(ms(t.middleP99), ms(t.middleMedian), ms(t.topP99), ms(t.topMedian),
                 ms(t.firstAfterMove))
            .arg(keystrokes)
            .arg(input.megabytes, 0, 'f', 1);
    // A case that could not be measured misses both targets.
    const bool measured = t.middleP99 >= 0 && t.topP99 > 0;
    const double missed = std::numeric_limits<double>::infinity();
    rows.push_back({name, measured ? t.middleP99 / t.topP99 : missed, 1.5,
                    measured ? figures : QStringLiteral("not measured")});
    // The first keys after a move are shown, not counted: the benchmark moves the caret every
    // 50 keys, a user far less often, and a moved gap costs the same in any Scintilla.
    rows.push_back({name + QStringLiteral(".limit"),
                    measured ? std::max(t.middleP99, t.topP99) / 0.016 : missed, 1.0,
                    QStringLiteral("slowest p99 / 16ms")});
}

} // namespace

// Typing while recovery copies are written against the same typing without them, in the same
// run: the slower of the two p99s of each.
static Row copiesRow(const QString& name, const Typed& plain, const Typed& copies)
{
    const double without = std::max(plain.middleP99, plain.topP99);
    const double with = std::max(copies.middleP99, copies.topP99);
    const bool measured = without > 0 && with > 0 && copies.copies > 0;
    return {
        name, measured ? with / without : std::numeric_limits<double>::infinity(), 1.5,
        QStringLiteral("with copies: p99=%1 median=%2 max=%3, %4 copies written, the %5 keys "
                       "that started one apart (max %6); without: p99=%7 median=%8 max=%9")
            .arg(ms(with), ms(copies.middleMedian), ms(copies.slowest))
            .arg(copies.copies)
            .arg(copies.startingKeys)
            .arg(ms(copies.startedCopy), ms(without), ms(plain.middleMedian), ms(plain.slowest))};
}

std::vector<Row> typingRows(const Input& input, const Options& options)
{
    const QString name = QStringLiteral("typing.%1mb").arg(qRound(input.megabytes));
    std::vector<Row> rows;
    const Typed plain = typeIntoForm1(input, options.keystrokes);
    addRows(rows, name, plain, input, options.keystrokes);
    const Typed copies = typeIntoForm1(input, options.keystrokes, true);
    rows.push_back(copiesRow(name + QStringLiteral(".copies"), plain, copies));
    addRows(rows, name + QStringLiteral(".screenreader"),
            typeWithScreenReader(input, options.keystrokes), input, options.keystrokes);
    return rows;
}

int typingChild(const QString& path, const char* encoding, int keystrokes)
{
    // The bridge is active once it has found the accessibility bus.
    QElapsedTimer waited;
    waited.start();
    while (!QAccessible::isActive() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!QAccessible::isActive())
        return 1;
    const Typed t = typeIntoForm1({path, encoding, QString(), 0}, keystrokes);
    if (!QAccessible::isActive())
        return 1;
    std::printf("typed %.6f %.6f %.6f %.6f %.6f\n", t.middleP99, t.middleMedian, t.topP99,
                t.topMedian, t.firstAfterMove);
    return 0;
}

} // namespace bench
