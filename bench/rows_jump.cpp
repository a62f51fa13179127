// The first jump to the end of a big file: Ctrl+End after Open, until painted.
#include "floor_pane.h"
#include "ours_open.h"
#include "rows.h"

#include "gui/background_styling.h"
#include "gui/editor_window.h"
#include "gui/source_pane.h"
#include "gui/window_instance.h"

#include <QApplication>
#include <QDeadlineTimer>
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

// The window left to itself after Open until both panes' styling passes are through, as a
// user looks at the file before the jump (and as the outside script waits for idle).
void settle(Form1& form)
{
    const QDeadlineTimer deadline(30000);
    auto settled = [&] {
        for (shell::SourcePane* pane : {form.Text1, form.Text2})
            if (!pane->findChild<shell::BackgroundStyling*>()->settled())
                return false;
        return true;
    };
    while (!settled() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
}

// The floor: the same jump again in the same pane, from the top, once the lines at the end
// have their styles, with the component's layouts of lines dropped so that the lines shown
// there are laid out afresh: what the jump costs with nothing to style (the scroll, the layout
// of the lines now shown and their paint).
double floorJump(Form1& form, shell::SourcePane* pane)
{
    using Sci = QsciScintillaBase;
    pane->SendScintilla(Sci::SCI_DOCUMENTSTART);
    paintNow(&form);
    const long positions = pane->SendScintilla(Sci::SCI_GETPOSITIONCACHE);
    const long layouts = pane->SendScintilla(Sci::SCI_GETLAYOUTCACHE);
    pane->SendScintilla(Sci::SCI_SETPOSITIONCACHE, 0UL);
    pane->SendScintilla(Sci::SCI_SETPOSITIONCACHE, static_cast<unsigned long>(positions));
    pane->SendScintilla(Sci::SCI_SETLAYOUTCACHE, static_cast<unsigned long>(Sci::SC_CACHE_NONE));
    pane->SendScintilla(Sci::SCI_SETLAYOUTCACHE, static_cast<unsigned long>(layouts));
    return jumpToEnd(pane);
}

} // namespace

std::vector<Row> jumpEndRows(const QString& name, const Input& input, const Options& options)
{
    Form1& form = shell::windows::showWindow<Form1>();
    form.activateWindow();
    shell::SourcePane* pane = nullptr;
    long lines = 0;
    double megabytes = 0;

    // Open again, painted once as after any Open, the pane holding most of the text focused.
    auto open = [&] {
        openInForm1(input.path);
        paintNow(&form);
        pane = longerPane(form);
        pane->setFocus();
        QCoreApplication::processEvents();
        lines = pane->SendScintilla(QsciScintilla::SCI_GETLINECOUNT);
        megabytes = double(pane->SendScintilla(QsciScintilla::SCI_GETLENGTH)) / (1024 * 1024);
    };
    const Pair settled = timePair(
        options.rounds,
        [&] {
            open();
            settle(form);
            // Painted again, as the caret's blinking repaints the window while the user looks:
            // the pass through 64 MiB has just left the processor's caches cold for painting.
            paintNow(&form);
            return jumpToEnd(pane);
        },
        [&] { return floorJump(form, pane); });
    const Pair atOnce = timePair(
        options.rounds,
        [&] {
            open();
            return jumpToEnd(pane);
        },
        [&] {
            settle(form);
            return floorJump(form, pane);
        });
    closeNow(&form);

    const QString what =
        QStringLiteral("%1 lines, %2 MiB in the pane").arg(lines).arg(megabytes, 0, 'f', 1);
    // Once Open is done, the jump costs what it costs with nothing left to style.
    const double target = 1.5;
    // Right after Open the lines in front of the end are still being read through; the target
    // is 50 ms, given against the floor of the same run.
    const double limit = 0.050;
    return {{name, settled.ours / settled.floor, target,
             QStringLiteral("ours=%1ms floor=%2ms (Ctrl+End once Open has settled, until "
                            "painted; %3)")
                 .arg(settled.ours * 1000, 0, 'f', 2)
                 .arg(settled.floor * 1000, 0, 'f', 2)
                 .arg(what)},
            {name + QStringLiteral(".at_once"), atOnce.ours / atOnce.floor, limit / atOnce.floor,
             QStringLiteral("ours=%1ms floor=%2ms (target: ours <= 50ms; Ctrl+End right after "
                            "Open, until painted; %3)")
                 .arg(atOnce.ours * 1000, 0, 'f', 1)
                 .arg(atOnce.floor * 1000, 0, 'f', 2)
                 .arg(what)}};
}

} // namespace bench
