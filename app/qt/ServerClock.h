#pragma once

#include "app/shared/FormLogic.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>
#include <optional>

struct xcb_connection_t;

// Reads the X server's time, the clock of the stamps of X11 input events, by
// a round trip: a zero-length change of a property of a small window of its
// own, whose PropertyNotify event the server stamps with its time. The answer
// comes through Qt's event loop, in order with the input events, so a press
// made after the reading is handled after it. On platforms other than X11
// (Wayland, offscreen) there is no clock to read: nothing is asked, nothing
// is told.
class ServerClock : public QAbstractNativeEventFilter {
public:
    using Clock = corvinel::FormLogic::Clock;
    // Told, on the window's thread, that the server's time was `serverTime`
    // at `askedAt` or later.
    using Told = std::function<void(std::uint32_t serverTime, Clock::time_point askedAt)>;

    // How often a reading is taken anew at most (see read()).
    static constexpr std::chrono::seconds kReadEvery {1};

    explicit ServerClock(Told told);
    ~ServerClock() override;
    ServerClock(const ServerClock&) = delete;
    ServerClock& operator=(const ServerClock&) = delete;

    // Asks for the server's time at `now`, unless an answer is still on its
    // way or the last one was asked for less than kReadEvery before.
    void read(Clock::time_point now);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_window = 0;
    std::uint32_t m_property = 0;
    Told m_told;
    std::optional<Clock::time_point> m_asked;
    std::optional<Clock::time_point> m_lastAsked;
};
