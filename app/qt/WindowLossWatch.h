#pragma once

#include <QAbstractNativeEventFilter>

#include <functional>

class QWidget;

// Tells when the X11 window of a top-level widget is destroyed by another
// program (XDestroyWindow, as `xdotool windowclose` does), which no close
// request comes before: Qt leaves the widget as it was, shown and running,
// with nothing on the screen. Installed on the application while `window`
// lives; on platforms other than X11 (Wayland, offscreen) no other program
// can destroy the window, and nothing is told.
class WindowLossWatch : public QAbstractNativeEventFilter {
public:
    // `lost` is called on the window's thread, from the event loop, once the
    // X server has said that `window`'s X11 window is gone.
    WindowLossWatch(const QWidget& window, std::function<void()> lost);
    ~WindowLossWatch() override;
    WindowLossWatch(const WindowLossWatch&) = delete;
    WindowLossWatch& operator=(const WindowLossWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    const QWidget& m_window;
    std::function<void()> m_lost;
};
