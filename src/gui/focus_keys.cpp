#include "gui/focus_keys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace shell {
namespace {
class CtrlTabFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (!tab || !(key->modifiers() & Qt::ControlModifier))
            return false;
        const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
        // The window moves the focus on a plain Tab exactly as its tab order says, wrapping
        // at the ends; hand it one.
        QKeyEvent plain(QEvent::KeyPress, back ? Qt::Key_Backtab : Qt::Key_Tab,
                        back ? Qt::ShiftModifier : Qt::NoModifier);
        QCoreApplication::sendEvent(static_cast<QWidget*>(watched), &plain);
        return true;
    }
};
} // namespace

void moveFocusOnCtrlTab(QWidget* window)
{
    // Keys a control leaves unused travel up to its window, where this filter sees them.
    window->installEventFilter(new CtrlTabFilter(window));
}

} // namespace shell
