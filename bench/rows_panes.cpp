// Rows that run in the benchmark's own process: opening a file into the panes.
#include "floor_pane.h"
#include "ours_open.h"
#include "rows.h"

#include "shell/editor_window.h"
#include "shell/source_pane.h"
#include "shell/window_instance.h"

#include <QApplication>

namespace bench {

namespace {

QString seconds(double s)
{
    return QString::number(s, 'f', 3) + QLatin1Char('s');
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

} // namespace bench
