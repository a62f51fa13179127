// Rows that run in the benchmark's own process: opening a file into the panes, and typing
// into one long line.
#include "floor_pane.h"
#include "ours_open.h"
#include "rows.h"

#include "gui/editor_window.h"
#include "gui/source_pane.h"
#include "gui/window_instance.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>

namespace bench {

namespace {

// Three decimals, so the keystroke figures below show whole milliseconds: 0.0123 becomes "0.012s".
QString seconds(double s)
{
    return QString::number(s, 'f', 3) + QLatin1Char('s');
}

} // namespace

// The floor's text is read and decoded before any timing, so its time holds only `setText` and the
// paint, whereas ours starts from the path.
Row openRow(const Input& input, const Options& options)
{
    Form1& form = shell::windows::showWindow<Form1>();
    FloorPane floor;
    floor.show();
    const QString text = readText(input.path, input.encoding);

    const Pair t = timePair(
        options.rounds, [&] { return timeOpenInForm1(input.path); },
        [&] {
            // Emptied and painted outside the timed part: each round then fills an empty pane, and
            // dropping the previous round's text isn't counted.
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

// The opening comes first because the keys are then typed into the text it left in the panes. Both
// sides get the same number of keys at the same relative place, ours first and then the floor.
std::vector<Row> longLineRows(const Input& input, const Options& options)
{
    Form1& form = shell::windows::showWindow<Form1>();
    FloorPane floor;
    floor.show();
    const QString text = readText(input.path, input.encoding);

    // One round of each: a round takes seconds.
    const double oursOpen = timeOpenInForm1(input.path);
    floor.setText(QString());
    paintNow(&floor);
    const double floorOpen = timed([&] {
        floor.setText(text);
        paintNow(&floor);
    });

    // Digits typed in the middle of the line, which every keystroke lays out again.
    auto type = [&](QsciScintilla* pane, QWidget* window) {
        // Length and position both count bytes of the component's text, not characters.
        const long length = pane->SendScintilla(QsciScintilla::SCI_GETLENGTH);
        pane->SendScintilla(QsciScintilla::SCI_GOTOPOS, length / 2);
        window->activateWindow();
        pane->setFocus();
        // Paints the jump to the middle and the change of focus now, so that the first key timed
        // doesn't pay for them.
        paintNow(window);
        std::vector<double> t;
        // `longLineKeys` has to be at least 1, since the largest time is read from this list
        // below.
        for (int i = 0; i < options.longLineKeys; ++i)
            t.push_back(keystroke(pane, Qt::Key_1, QStringLiteral("1")));
        return t;
    };
    const std::vector<double> oursKeys = type(form.Text1, &form);
    const std::vector<double> floorKeys = type(&floor, &floor);
    closeNow(&form);

    const double oursKey = median(oursKeys);
    const double floorKey = median(floorKeys);
    // The fixed limits show only as a word in the text; the row's own figure is the ratio to the
    // floor. A key of 40 ms over a floor of 30 ms reads "ok", yet its ratio of 1.33 is above the
    // target of 1.2.
    const auto verdict = [](bool ok) { return ok ? QStringLiteral("ok") : QStringLiteral("MISS"); };
    const QString size = QString::number(input.megabytes, 'f', 1);
    return {
        {QStringLiteral("longline.open"), oursOpen / floorOpen, 1.5,
         QStringLiteral("ours=%1 (limit 2s %2) floor=%3 (one line of %4 MiB)")
             .arg(seconds(oursOpen), verdict(oursOpen <= 2.0), seconds(floorOpen), size)},
        {QStringLiteral("longline.keystroke"), oursKey / floorKey, 1.2,
         QStringLiteral("median=%1 (limit 50ms %2) max=%3 floor_median=%4 (%5 keys each, "
                        "caret in the middle of one line of %6 MiB)")
             .arg(seconds(oursKey), verdict(oursKey <= 0.05),
                  seconds(*std::max_element(oursKeys.begin(), oursKeys.end())), seconds(floorKey))
             .arg(oursKeys.size())
             .arg(size)}};
}

} // namespace bench
