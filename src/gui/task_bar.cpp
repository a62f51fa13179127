#include "gui/task_bar.h"

#include <QGuiApplication>
#include <QWidget>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

namespace shell {

void keepOffTaskBar(QWidget* window)
{
#if QT_CONFIG(xcb)
    // The offscreen platform answers for X11 too, without a connection of its own.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return;
    auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        return a;
    };
    const xcb_atom_t states[2] = {atom("_NET_WM_STATE_SKIP_TASKBAR"),
                                  atom("_NET_WM_STATE_SKIP_PAGER")};
    // On a window not yet mapped the property is the client's to set; Qt adds its own states
    // to it when it maps the window.
    const auto id = static_cast<xcb_window_t>(window->winId());
    xcb_change_property(c, XCB_PROP_MODE_APPEND, id, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 2,
                        states);
    xcb_flush(c);
#else
    // Elsewhere a frameless tool window has no task-bar button of its own.
    Q_UNUSED(window);
#endif
}

} // namespace shell
