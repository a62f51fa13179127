/*
 * Holds weak pointers to windows in one shared list, dropping destroyed ones before each use, for
 * bulk disposal.
 */
#include "gui/window_instance.h"

#include <QList>

namespace shell::windows {
namespace {
QList<QPointer<QWidget>>& tracked()
{
    static QList<QPointer<QWidget>> list;
    return list;
}
void prune()
{
    tracked().removeIf([](const QPointer<QWidget>& p) { return p.isNull(); });
}
} // namespace

void track(QWidget* w)
{
    prune();
    tracked().append(w);
}

void disposeHidden(const QWidget* except)
{
    prune();
    const auto list = tracked();
    for (const QPointer<QWidget>& w : list) {
        if (w && w != except && !w->isVisible())
            w->deleteLater();
    }
}

void disposeAll()
{
    prune();
    const auto list = tracked();
    // Emptied first; the walk uses the copy, where a window destroyed along with an earlier one
    // reads as null.
    tracked().clear();
    for (const QPointer<QWidget>& w : list)
        delete w.data();
}

} // namespace shell::windows
