#pragma once

#include "app/shared/ButtonInput.h"
#include "app/shared/FormDesign.h"
#include "app/shared/FormLogic.h"
#include "textfile/FileSystem.h"

#include <windows.h>

#include <array>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace corvinel {
class Settings;
}  // namespace corvinel

// The program's one window on Windows: two edit boxes for the mailbox and
// report folders, the buttons "Extract e-mail messages" and "Exit", and
// labels, built from the shared design (FormDesign.h) out of the system's own
// controls. The window procedure turns messages into calls of the shared
// handler logic (FormLogic.h); the window shows what that logic asks for.
class TForm1 : private corvinel::FormView {
public:
    // Shows the error box: an error icon, an OK button, `title` and `text`,
    // owned by `window`, and returns when it is closed.
    using ErrorPresenter = std::function<void(HWND window, const std::string& title, const std::string& text)>;
    // Shows the progress of a run on the taskbar button of `window`.
    using TaskbarPresenter =
        std::function<void(HWND window, corvinel::TaskbarProgress state, unsigned thousandths)>;

    // Builds the window and its controls, runs FormCreate and shows the
    // window. `settings` holds the stored folders for the whole run;
    // `programPath` is the program's own file, which gives the version in the
    // title and the error box's title; `presentError` shows the error box (by
    // default the system's message box); the Extract action works on the
    // files of `fileSystem`; `owner` (the application window) has the taskbar
    // entry when given; `now` tells the time for the double-click test (by
    // default the steady clock).
    TForm1(corvinel::Settings& settings, std::string programPath, ErrorPresenter presentError = {},
           corvinel::FileSystem& fileSystem = corvinel::systemFileSystem(), HWND owner = nullptr,
           std::function<corvinel::FormLogic::Clock::time_point()> now = corvinel::FormLogic::Clock::now);
    // Destroys the window if it is still open; a run going on is asked to
    // stop and waited for first (WM_DESTROY).
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // The window, or null once it is closed.
    HWND handle() const { return m_window; }
    // The window of the control `id` of the design. An edit box stands for
    // the bytes of its text, in the ANSI code page as file names are.
    HWND control(corvinel::ControlId id) const { return m_controls[static_cast<std::size_t>(id)]; }

    // The window's filter of every message, for the message loop to call
    // with each one before it translates and dispatches it. The system's
    // dialog manager (IsDialogMessage) moves the focus with Tab and
    // Shift+Tab in the design's tab order and lets Space press a focused
    // button; Return presses a focused button and nothing in an edit box; a
    // key held down on a button (Space or Return) presses it once, however
    // its repeats come (see ButtonInput). It also notes when the left mouse
    // button or a key goes down on a button, the moment its press counts
    // from (see ButtonInput): the time the input system stamped the message
    // with, however late the window gets round to it. True when the message
    // was handled here and must not be dispatched.
    bool filterBeforeDispatch(const MSG& message);

    // When set, closing the window ends the message loop (the main window).
    bool quitWhenClosed = false;

    // Whether a run is on (see FormLogic::running).
    bool running() const { return m_logic.running(); }
    // The taskbar button's progress goes to `presentTaskbar` in place of the
    // system's taskbar.
    void setTaskbarPresenter(TaskbarPresenter presentTaskbar) { m_presentTaskbar = std::move(presentTaskbar); }
    // The pause after a run that emptied the mailbox is kept in `records` for
    // every copy of the program on the same report folder (see
    // FormLogic::sharePauseRecords).
    void sharePauseRecords(corvinel::PauseRecords& records) { m_logic.sharePauseRecords(records); }

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void createControls();
    void onCommand(WPARAM wParam, LPARAM lParam);
    void onActivate(WPARAM wParam);
    // Places the controls and sets their font at `dpi` pixels per inch: the
    // design's coordinates, sizes and font height times dpi/96.
    void layOut(int dpi);
    void onSize();
    void onScroll(int bar, WPARAM wParam);
    // Scrolls the client area so that `position` (kept within the scroll
    // bar's range) of the contents is at its left or top edge.
    void scrollTo(int bar, int position);
    void onDpiChanged(int dpi, const RECT& suggested);
    // The control of the design that `window` is, if any.
    std::optional<corvinel::ControlId> controlOf(HWND window) const;
    // `button` reports a press by the message being handled: the logic is
    // told when it went down (see ButtonInput), and the beat goes on.
    void pressButton(corvinel::ControlId button);
    // The logic's now(), with GetTickCount() read after it: message times
    // (MSG::time, GetMessageTime()) are GetTickCount's milliseconds, so the
    // reading ties them to the logic's clock.
    corvinel::FormLogic::Clock::time_point handledNow();
    // Keeps the window's beat going from now on, while presses can be held
    // back (see ButtonInput).
    void keepBeat();
    void onBeat();
    // Makes the calls posted to the window (postToWindow), in order.
    void makePostedCalls();
    // Widens a label to its caption when the window's font makes it wider
    // than `width`, the design's width at the window's pixels per inch.
    void fitLabel(HWND label, int width);

    // FormView
    void setCaption(const std::string& caption) override;
    std::string editText(corvinel::ControlId editBox) const override;
    void setEditText(corvinel::ControlId editBox, const std::string& folder) override;
    void setMessageCountCaption(const std::string& caption) override;
    void showErrorBox(const std::string& title, const std::string& text) override;
    void closeWindow() override;
    void setBusyCursor(bool busy) override;
    void setControlsEnabled(bool enabled) override;
    void postToWindow(std::function<void()> call) override;
    void startTicks(std::chrono::milliseconds interval, std::function<void()> tick) override;
    void stopTicks() override;
    void showTaskbarProgress(corvinel::TaskbarProgress state, unsigned thousandths) override;
    std::chrono::milliseconds doubleClickInterval() const override;

    HWND m_window = nullptr;
    // What Space and Return do where the focus is, when the press a button
    // reports went down, and the earliest moment each input can have been
    // made.
    corvinel::ButtonInput m_buttonInput;
    // Whether the window's beat goes on.
    bool m_beating = false;
    // Every control of the design, in the order of the design's ids.
    std::array<HWND, corvinel::kControlDesigns.size()> m_controls {};
    HFONT m_font = nullptr;
    // The pixels per inch the window is laid out at.
    int m_dpi = 96;
    // The control that had the focus when the window was last deactivated.
    HWND m_lastFocus = nullptr;
    // How far the client area is scrolled.
    POINT m_scroll {0, 0};
    bool m_busy = false;
    // While a run goes on its controls are greyed out and the focus is on
    // the window itself; it goes back to this control afterwards.
    bool m_controlsGreyed = false;
    HWND m_focusBeforeRun = nullptr;
    // The calls posted to the window from any thread, waiting for its
    // message loop; they go with the window, never made once it is gone.
    std::mutex m_postedMutex;
    std::deque<std::function<void()>> m_posted;
    // What the window's timer calls while it ticks.
    std::function<void()> m_tick;
    ErrorPresenter m_presentError;
    TaskbarPresenter m_presentTaskbar;
    corvinel::FormLogic m_logic;
};

// The program's one window while it exists.
extern TForm1* Form1;
