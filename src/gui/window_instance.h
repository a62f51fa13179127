#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

// Each window of the program exists at most once and is reached by its class from anywhere.
// It is created on first use (its constructor is its Load: it runs before the window is first
// shown, and the window stays hidden until someone shows it) and destroyed when it closes
// (every window sets Qt::WA_DeleteOnClose), so the next use creates it afresh.
namespace shell::windows {

// Book-keeping shared by all instances, so the main window can dispose of hidden windows
// that nobody can reach any more, and the program can clean up at exit.
void track(QWidget* w);
void disposeHidden(const QWidget* except);
void disposeAll();

template <class W> class Instance {
public:
    // The window, created hidden when it does not exist.
    static W& get()
    {
        if (!slot()) {
            W* w = new W;
            slot() = w;
            track(w);
        }
        return *slot();
    }
    // The window if it exists; never creates it.
    static W* existing() { return slot().data(); }
    // Create if needed, then show it modeless, in front and active.
    static W& show()
    {
        W& w = get();
        w.show();
        w.raise();
        w.activateWindow();
        return w;
    }

private:
    static QPointer<W>& slot()
    {
        static QPointer<W> p;
        return p;
    }
};

template <class W> W& the()
{
    return Instance<W>::get();
}
template <class W> W* existing()
{
    return Instance<W>::existing();
}
template <class W> W& showWindow()
{
    return Instance<W>::show();
}

} // namespace shell::windows
