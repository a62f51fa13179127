#pragma once

#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

#include <chrono>

// A second X client beside the program under test: it reads what the window manager and a
// task bar read (properties of top-level windows) and sees windows being mapped.
namespace testing {

class X11Probe {
public:
    explicit X11Probe(const QString& display);
    ~X11Probe();
    X11Probe(const X11Probe&) = delete;
    X11Probe& operator=(const X11Probe&) = delete;

    bool isConnected() const;
    xcb_connection_t* connection() const { return m_c; }
    xcb_window_t root() const { return m_root; }

    xcb_atom_t atom(const char* name) const;
    QString atomName(xcb_atom_t atom) const;
    // An ATOM-list property (such as _NET_WM_STATE) by atom names.
    QStringList atoms(xcb_window_t window, const char* property) const;
    // A text property (_NET_WM_NAME, WM_NAME) as UTF-8.
    QString text(xcb_window_t window, const char* property) const;

    // Reports top-level windows as they are mapped; call before the program starts.
    void watchMaps();
    struct Mapped {
        xcb_window_t window = 0;
        std::chrono::steady_clock::time_point at;
    };
    // The next map of a top-level window, stamped when it arrived; window 0 on timeout.
    Mapped nextMap(int timeoutMs);

private:
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
};

} // namespace testing
