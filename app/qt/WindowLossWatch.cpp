#include "app/qt/WindowLossWatch.h"

#include <QCoreApplication>
#include <QWidget>

#include <xcb/xproto.h>

#include <utility>

WindowLossWatch::WindowLossWatch(const QWidget& window, std::function<void()> lost)
    : m_window(window), m_lost(std::move(lost))
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

WindowLossWatch::~WindowLossWatch()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool WindowLossWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit tells an event sent by another client (SendEvent), which
    // destroys nothing; Qt asks for the structure events of its top-level
    // windows, so the X server tells it of their destruction. The window's
    // id is compared with the one it has now: one Qt replaced of its own
    // accord is not this window.
    if (event->response_type != XCB_DESTROY_NOTIFY || !m_window.internalWinId())
        return false;
    const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
    if (destroyed->window == xcb_window_t(m_window.internalWinId()))
        QMetaObject::invokeMethod(QCoreApplication::instance(), m_lost, Qt::QueuedConnection);
    return false;
}
