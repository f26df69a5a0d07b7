#include "app/qt/ServerClock.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <utility>

ServerClock::ServerClock(Told told) : m_told(std::move(told))
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    m_connection = x11->connection();
    // An unmapped input-only window no other client looks at, so that the
    // property changes reach no one else.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    if (!screen)
        return;
    m_window = xcb_generate_id(m_connection);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    const char* const name = "_CORVINEL_SERVER_TIME";
    xcb_intern_atom_reply_t* const atom =
        xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name),
                              nullptr);
    if (atom) {
        m_property = atom->atom;
        std::free(atom);
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
}

ServerClock::~ServerClock()
{
    if (!m_property)
        return;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    xcb_destroy_window(m_connection, m_window);
    xcb_flush(m_connection);
}

void ServerClock::read(Clock::time_point now)
{
    if (!m_property || m_asked || (m_lastAsked && now - *m_lastAsked < kReadEvery))
        return;
    // The moment is taken before the request goes out: the server stamps
    // its event no earlier.
    m_asked = now;
    m_lastAsked = now;
    xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, m_property, XCB_ATOM_INTEGER, 32, 0, nullptr);
    xcb_flush(m_connection);
}

bool ServerClock::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    // Only the server's own event: one another client sent (the top bit)
    // carries whatever time it was given.
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if (event->response_type != XCB_PROPERTY_NOTIFY)
        return false;
    const auto* changed = static_cast<const xcb_property_notify_event_t*>(message);
    if (changed->window != m_window || changed->atom != m_property)
        return false;
    if (const std::optional<Clock::time_point> asked = std::exchange(m_asked, std::nullopt))
        m_told(changed->time, *asked);
    return true;
}
