/*
 * Asks an X server about its windows over an xcb connection held from construction to destruction.
 * Property readers first turn the property's name into an atom, then wait for the reply, so each
 * call costs at least two round trips; a missing or unsuitable reply gives an empty result. Map
 * events come over the same connection: watchMaps() has to be called before nextMap() can see any.
 */
#include "support/x11_probe.h"

#include <QDeadlineTimer>

#include <poll.h>

#include <cstdlib>
#include <cstring>

namespace testing {

X11Probe::X11Probe(const QString& display)
{
    m_c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    // xcb_connect() returns an object even when it fails, so the error state is what tells; the
    // root then stays 0.
    if (!xcb_connection_has_error(m_c))
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
}

X11Probe::~X11Probe()
{
    xcb_disconnect(m_c);
}

bool X11Probe::isConnected() const
{
    return m_c && !xcb_connection_has_error(m_c);
}

xcb_atom_t X11Probe::atom(const char* name) const
{
    // The 0 has the server create an atom it doesn't know yet, so XCB_ATOM_NONE means the request
    // failed.
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
}

QString X11Probe::atomName(xcb_atom_t atom) const
{
    xcb_get_atom_name_reply_t* r =
        xcb_get_atom_name_reply(m_c, xcb_get_atom_name(m_c, atom), nullptr);
    if (!r)
        return {};
    const QString name =
        QString::fromLatin1(xcb_get_atom_name_name(r), xcb_get_atom_name_name_length(r));
    free(r);
    return name;
}

QStringList X11Probe::atoms(xcb_window_t window, const char* property) const
{
    // The length limit counts 4-byte units: at most 1024 atoms here, or 4096 bytes in text().
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        m_c, xcb_get_property(m_c, 0, window, atom(property), XCB_ATOM_ATOM, 0, 1024), nullptr);
    QStringList names;
    if (r && r->format == 32) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
        // The length is in bytes: 12 bytes are 3 atoms.
        const int n = xcb_get_property_value_length(r) / 4;
        for (int i = 0; i < n; ++i)
            names << atomName(values[i]);
    }
    free(r);
    return names;
}

QString X11Probe::text(xcb_window_t window, const char* property) const
{
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        m_c, xcb_get_property(m_c, 0, window, atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr);
    QString value;
    if (r && r->format == 8)
        value = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(r)),
                                  xcb_get_property_value_length(r));
    free(r);
    return value;
}

void X11Probe::watchMaps()
{
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
    // No reply is awaited here, so without the flush the request could stay in xcb's buffer.
    xcb_flush(m_c);
}

X11Probe::Mapped X11Probe::nextMap(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (isConnected()) {
        // The queue is emptied before poll(), as waiting for a reply may already have read events
        // off the socket, which would then stay quiet.
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
            const auto now = std::chrono::steady_clock::now();
            // The top bit marks an event sent by another client: 147 & 0x7f is 19, a map like any
            // other.
            const bool map = (e->response_type & 0x7f) == XCB_MAP_NOTIFY;
            const xcb_window_t w = map ? reinterpret_cast<xcb_map_notify_event_t*>(e)->window : 0;
            free(e);
            if (map)
                return {w, now};
        }
        // Checked after the queue, so a timeout of 0 still returns a map already received.
        if (deadline.hasExpired())
            break;
        pollfd p{xcb_get_file_descriptor(m_c), POLLIN, 0};
        poll(&p, 1, int(qMin<qint64>(deadline.remainingTime(), 1000)));
    }
    return {};
}

} // namespace testing
