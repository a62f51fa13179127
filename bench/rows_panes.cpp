// Rows that run in the benchmark's own process: opening a file into the panes and typing.
#include "floor_pane.h"
#include "ours_open.h"
#include "rows.h"

#include "shell/editor_window.h"
#include "shell/source_pane.h"
#include "shell/window_instance.h"

#include <QApplication>
#include <QKeyEvent>

namespace bench {

namespace {

QString seconds(double s)
{
    return QString::number(s, 'f', 3) + QLatin1Char('s');
}

// What one keystroke is: press and release delivered to the pane, then everything they cause
// (restyling, the repaint and its flush) processed.
double keystroke(QWidget* pane, int key, const QString& text)
{
    const auto start = Clock::now();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(pane, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(pane, &release);
    QCoreApplication::processEvents();
    return secondsBetween(start, Clock::now());
}

// A line typed into the middle of the file: letters and spaces, a backspace now and then
// (a typo fixed), and Enter at the end of the line.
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

// Puts the caret at the start of the line that holds the given fraction of the text.
void placeCaret(QsciScintilla* pane, double fraction)
{
    const long length = pane->SendScintilla(QsciScintilla::SCI_GETLENGTH);
    const long line =
        pane->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, long(double(length) * fraction));
    pane->SendScintilla(QsciScintilla::SCI_GOTOLINE, line);
    pane->setFocus();
}

struct Keystrokes {
    std::vector<double> ours, floor;
};

// Types the script into both panes with the caret at `fraction` of their text.
Keystrokes typeInto(Form1& form, FloorPane& floor, const std::vector<Key>& script, double fraction)
{
    Keystrokes t;
    placeCaret(form.Text1, fraction);
    placeCaret(&floor, fraction);
    paintNow(&form);
    paintNow(&floor);
    // In blocks, so each pane types a stretch of its own as a user would, alternating so that
    // both sides see the same phases of the machine.
    const size_t block = 50;
    for (size_t from = 0; from < script.size(); from += block) {
        const size_t to = std::min(script.size(), from + block);
        form.activateWindow();
        form.Text1->setFocus();
        for (size_t i = from; i < to; ++i)
            t.ours.push_back(keystroke(form.Text1, script[i].key, script[i].text));
        floor.activateWindow();
        floor.setFocus();
        for (size_t i = from; i < to; ++i)
            t.floor.push_back(keystroke(&floor, script[i].key, script[i].text));
    }
    return t;
}

} // namespace

Row openRow(const Input& input, const Options& options)
{
    Form1& form = shell::windows::showWindow<Form1>();
    FloorPane floor;
    floor.show();
    const QString text = readText(input.path, input.encoding);

    const Pair t = timePair(
        options.rounds, [&] { return timeOpenInForm1(input.path); },
        [&] {
            floor.setText(QString());
            paintNow(&floor);
            return timed([&] {
                floor.setText(text);
                paintNow(&floor);
            });
        });
    closeNow(&form);
    return {QStringLiteral("open.") + input.tag, t.ours / t.floor, 1.5,
            QStringLiteral("ours=%1 floor=%2 (%3 MiB)")
                .arg(seconds(t.ours), seconds(t.floor), QString::number(input.megabytes, 'f', 1))};
}

Row typingRow(const Input& input, const Options& options)
{
    const QString text = readText(input.path, input.encoding);
    Form1& form = shell::windows::showWindow<Form1>();
    form.Text1->setText(text);
    FloorPane floor;
    floor.setText(text);
    floor.show();

    const std::vector<Key> script = typingScript(options.keystrokes);
    // In the middle of the file, where a long program is edited; then near its top, which
    // shows how much of a keystroke's time grows with the caret's distance from the start.
    const Keystrokes middle = typeInto(form, floor, script, 0.5);
    const Keystrokes top = typeInto(form, floor, script, 0.0001);
    closeNow(&form);

    const double p99 = percentile(middle.ours, 0.99);
    const double floorP99 = percentile(middle.floor, 0.99);
    auto msText = [](double s) { return QString::number(s * 1e3, 'f', 2) + QStringLiteral("ms"); };
    return {QStringLiteral("typing"), p99 / floorP99, 1.2,
            QStringLiteral("p99=%1 (limit 16ms %2) floor_p99=%3 median=%4 floor_median=%5; "
                           "near the top: p99=%6 floor_p99=%7 (%8 keys each, %9 MiB in the pane)")
                .arg(msText(p99))
                .arg(p99 <= 0.016 ? QStringLiteral("ok") : QStringLiteral("MISS"))
                .arg(msText(floorP99), msText(median(middle.ours)), msText(median(middle.floor)),
                     msText(percentile(top.ours, 0.99)), msText(percentile(top.floor, 0.99)))
                .arg(middle.ours.size())
                .arg(input.megabytes, 0, 'f', 1)};
}

} // namespace bench
