// The first jump to the end of a big file: Ctrl+End right after Open, until painted.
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

// Ctrl+End pressed and released in `pane`, then everything they cause processed, the repaint
// included.
double jumpToEnd(QWidget* pane)
{
    return timed([&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QApplication::sendEvent(pane, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_End, Qt::ControlModifier);
        QApplication::sendEvent(pane, &release);
        QCoreApplication::processEvents();
    });
}

shell::SourcePane* longerPane(Form1& form)
{
    auto lines = [](shell::SourcePane* p) {
        return p->SendScintilla(QsciScintilla::SCI_GETLINECOUNT);
    };
    return lines(form.Text1) >= lines(form.Text2) ? form.Text1 : form.Text2;
}

} // namespace

Row jumpEndRow(const QString& name, const Input& input, const Options& options)
{
    Form1& form = shell::windows::showWindow<Form1>();
    form.activateWindow();
    shell::SourcePane* pane = nullptr;
    long lines = 0;
    double megabytes = 0;

    const Pair t = timePair(
        options.rounds,
        [&] {
            // Open again, painted once as after any Open, then the jump at once.
            openInForm1(input.path);
            paintNow(&form);
            pane = longerPane(form);
            pane->setFocus();
            lines = pane->SendScintilla(QsciScintilla::SCI_GETLINECOUNT);
            megabytes = double(pane->SendScintilla(QsciScintilla::SCI_GETLENGTH)) / (1024 * 1024);
            return jumpToEnd(pane);
        },
        [&] {
            // The floor: the same jump again in the same pane, from the top, once the lines at
            // the end have their styles: what the jump costs with nothing to style (the scroll,
            // the layout of the lines now shown and their paint).
            pane->SendScintilla(QsciScintilla::SCI_DOCUMENTSTART);
            paintNow(&form);
            return jumpToEnd(pane);
        });
    closeNow(&form);

    // The target is 50 ms, given against the floor of the same run.
    const double limit = 0.050;
    return {name, t.ours / t.floor, limit / t.floor,
            QStringLiteral("ours=%1ms floor=%2ms (target: ours <= 50ms; Ctrl+End right after "
                           "Open, until painted; %3 lines, %4 MiB in the pane)")
                .arg(t.ours * 1000, 0, 'f', 1)
                .arg(t.floor * 1000, 0, 'f', 1)
                .arg(lines)
                .arg(megabytes, 0, 'f', 1)};
}

} // namespace bench
