#include "app/win32/CorvinelUnit.h"
#include "app/win32/TaskbarButton.h"
#include "settings/FolderValue.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

TForm1* Form1 = nullptr;

namespace {

using corvinel::ControlId;
using corvinel::ControlKind;

const corvinel::WindowDesign& kWindow = corvinel::kWindowDesign;
const char* const kWindowClass = "TForm1";
// Control identifiers start above the dialog's own IDOK and IDCANCEL, so
// that no key of the system presses a button.
constexpr int kFirstControlId = 100;
// One step of a scroll bar arrow, in pixels at 96 pixels per inch.
constexpr int kScrollLine = 8;
// Posted when calls wait for the window's message loop (postToWindow).
constexpr UINT kPostedCallsMessage = WM_APP + 1;
// The timer that shows a run's progress.
constexpr UINT_PTR kProgressTimer = 1;
// The window's beat (see ButtonInput).
constexpr UINT_PTR kBeatTimer = 2;

std::string toString(std::string_view text)
{
    return std::string(text);
}

// The time of the message being handled, where it has one of its own: a
// message taken from the queue (input, or a message another program posted,
// as BM_CLICK) carries the time it was made or posted. One sent from another
// thread has none (0): GetMessageTime() then tells an earlier message's.
std::uint64_t messageStamp()
{
    return InSendMessageEx(nullptr) == ISMEX_NOSEND ? static_cast<DWORD>(GetMessageTime()) : 0;
}

void showSystemErrorBox(HWND window, const std::string& title, const std::string& text)
{
    MessageBoxA(window, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR);
}

// The pixels per inch the design is drawn at.
constexpr int kDesignDpi = 96;

// `value`, a length or coordinate of the design, at `dpi`, rounded as the
// form designer's own scaling rounds.
int scaled(int value, int dpi)
{
    return MulDiv(value, dpi, kDesignDpi);
}

// A call of user32.dll that only newer systems have, or null: the program
// still starts on the systems before them.
template <class Call>
Call newerUser32Call(const char* name)
{
    return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), name)));
}

// The pixels per inch of the monitor `window` is on (Windows 10 1607 and
// later), or of the whole screen before.
int dpiOf(HWND window)
{
    static const auto getDpiForWindow = newerUser32Call<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
    if (getDpiForWindow)
        if (const UINT dpi = getDpiForWindow(window))
            return static_cast<int>(dpi);
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : kDesignDpi;
}

// The outer size of `window` for a client area of `width` x `height`, with
// its frame and title bar at `dpi` (Windows 10 1607 and later) or at the
// screen's pixels per inch before.
SIZE outerSize(HWND window, int width, int height, int dpi)
{
    static const auto adjustForDpi =
        newerUser32Call<BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
    RECT rect {0, 0, width, height};
    const auto style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
    const auto extendedStyle = static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE));
    if (!adjustForDpi || !adjustForDpi(&rect, style, FALSE, extendedStyle, static_cast<UINT>(dpi)))
        AdjustWindowRectEx(&rect, style, FALSE, extendedStyle);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

// The design's font at `dpi`, where the system has it; the system's font
// mapper takes the nearest sans-serif where it does not. A negative height
// asks for the character height rather than the cell height.
HFONT createWindowFont(int dpi)
{
    return CreateFontA(-scaled(kWindow.fontPixelHeight, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       VARIABLE_PITCH | FF_SWISS, toString(kWindow.fontFamily).c_str());
}

void registerWindowClass(HINSTANCE instance, WNDPROC windowProcedure)
{
    WNDCLASSEXA windowClass {};
    if (GetClassInfoExA(instance, kWindowClass, &windowClass))
        return;
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(1));
    windowClass.hIconSm = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(1), IMAGE_ICON,
                                                        GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExA(&windowClass);
}

}  // namespace

TForm1::TForm1(corvinel::Settings& settings, std::string programPath, ErrorPresenter presentError,
               corvinel::FileSystem& fileSystem, HWND owner,
               std::function<corvinel::FormLogic::Clock::time_point()> now)
    : m_presentError(presentError ? std::move(presentError) : ErrorPresenter(showSystemErrorBox)),
      m_presentTaskbar([button = std::make_shared<TaskbarButton>()](
                           HWND window, corvinel::TaskbarProgress state, unsigned thousandths) {
          button->showProgress(window, state, thousandths);
      }),
      m_logic(*this, settings, std::move(programPath), fileSystem, std::move(now))
{
    Form1 = this;
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    registerWindowClass(instance, &TForm1::windowProcedure);
    // The window procedure finds this object from the first message on
    // (WM_NCCREATE), which sets m_window.
    CreateWindowExA(WS_EX_CONTROLPARENT, kWindowClass, toString(kWindow.caption).c_str(),
                    WS_OVERLAPPEDWINDOW | WS_HSCROLL | WS_VSCROLL | WS_CLIPCHILDREN, kWindow.left, kWindow.top,
                    kWindow.outerWidth, kWindow.outerHeight, owner, nullptr, instance, this);
    createControls();
    // Laid out at the pixels per inch of the monitor it opens on; its place
    // on the screen stays the design's.
    layOut(dpiOf(m_window));
    const SIZE outer =
        outerSize(m_window, scaled(kWindow.clientWidth, m_dpi), scaled(kWindow.clientHeight, m_dpi), m_dpi);
    SetWindowPos(m_window, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetFocus(control(corvinel::tabOrder().front()));
    m_lastFocus = control(corvinel::tabOrder().front());

    m_logic.FormCreate();
    // A close that came while the start-up's error box was up has closed it.
    if (!m_window)
        return;
    ShowWindow(m_window, SW_SHOWNORMAL);
    SetFocus(m_lastFocus);
}

TForm1::~TForm1()
{
    if (m_window) {
        quitWhenClosed = false;
        DestroyWindow(m_window);
    }
    DeleteObject(m_font);
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::createControls()
{
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    // Created in the order of a dialog, each at the end of the z-order: the
    // keyboard and screen readers go through them in this order.
    for (const ControlId id : corvinel::dialogOrder()) {
        const corvinel::ControlDesign& design = corvinel::controlDesign(id);
        const char* windowClass = "STATIC";
        // Each control is a group of its own, so that the arrow keys move
        // no focus.
        DWORD style = WS_CHILD | WS_VISIBLE | WS_GROUP;
        DWORD extendedStyle = 0;
        switch (design.kind) {
        case ControlKind::Label:
            style |= SS_LEFTNOWORDWRAP | SS_NOPREFIX;
            break;
        case ControlKind::Button:
            // BS_NOTIFY tells when the button takes the focus, which is when
            // an edit box counts as left. With it the second click of a
            // double-click sends BN_DOUBLECLICKED and presses nothing.
            windowClass = "BUTTON";
            style |= WS_TABSTOP | BS_PUSHBUTTON | BS_NOTIFY;
            break;
        case ControlKind::EditBox:
            windowClass = "EDIT";
            style |= WS_TABSTOP | ES_AUTOHSCROLL;
            extendedStyle = WS_EX_CLIENTEDGE;
            break;
        }
        // Placed by layOut.
        const auto index = static_cast<std::size_t>(id);
        const HWND control = CreateWindowExA(
            extendedStyle, windowClass, toString(design.caption).c_str(), style, 0, 0, 0, 0, m_window,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + index)), instance, nullptr);
        m_controls[index] = control;
        if (design.kind == ControlKind::EditBox)
            SendMessageA(control, EM_LIMITTEXT, corvinel::kFolderValueMaxLength, 0);
    }
}

void TForm1::layOut(int dpi)
{
    m_dpi = dpi;
    // The controls go back to their places unscrolled; onSize scrolls anew.
    scrollTo(SB_HORZ, 0);
    scrollTo(SB_VERT, 0);
    const HFONT oldFont = m_font;
    m_font = createWindowFont(dpi);
    for (const corvinel::ControlDesign& design : corvinel::kControlDesigns) {
        const HWND control = this->control(design.id);
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), TRUE);
        SetWindowPos(control, nullptr, scaled(design.geometry.left, dpi), scaled(design.geometry.top, dpi),
                     scaled(design.geometry.width, dpi), scaled(design.geometry.height, dpi),
                     SWP_NOZORDER | SWP_NOACTIVATE);
        if (design.kind == ControlKind::Label)
            fitLabel(control, scaled(design.geometry.width, dpi));
    }
    if (oldFont)
        DeleteObject(oldFont);
    onSize();
}

void TForm1::fitLabel(HWND label, int width)
{
    char text[300] {};
    const int length = GetWindowTextA(label, text, sizeof text);
    const HDC context = GetDC(label);
    const HGDIOBJ oldFont = SelectObject(context, m_font);
    SIZE extent {};
    GetTextExtentPoint32A(context, text, length, &extent);
    SelectObject(context, oldFont);
    ReleaseDC(label, context);
    RECT place {};
    GetWindowRect(label, &place);
    SetWindowPos(label, nullptr, 0, 0, std::max<int>(width, extent.cx), place.bottom - place.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK TForm1::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* created = static_cast<TForm1*>(reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams);
        created->m_window = window;
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    }
    auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // The messages before WM_NCCREATE (WM_GETMINMAXINFO) and after
    // WM_NCDESTROY have no object.
    if (!form)
        return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
    case WM_COMMAND:
        form->onCommand(wParam, lParam);
        return 0;
    case WM_ACTIVATE:
        form->onActivate(wParam);
        return 0;
    case WM_SIZE:
        form->onSize();
        return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
        form->onScroll(message == WM_HSCROLL ? SB_HORZ : SB_VERT, wParam);
        return 0;
    case WM_SETCURSOR:
        if (form->m_busy) {
            SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
            return TRUE;
        }
        break;
    case WM_SYSCOMMAND:
        // Minimised, the window goes with its owner, which has the taskbar
        // entry.
        if ((wParam & 0xFFF0) == SC_MINIMIZE && GetWindow(window, GW_OWNER)) {
            ShowWindow(GetWindow(window, GW_OWNER), SW_MINIMIZE);
            return 0;
        }
        break;
    case WM_CTLCOLORSTATIC:
        // Labels on the button face, as the window.
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_DPICHANGED:
        // Moved to a monitor of another scale: laid out at its pixels per
        // inch, in the rectangle the system suggests for it.
        form->onDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_TIMER:
        if (wParam == kBeatTimer) {
            form->onBeat();
            return 0;
        }
        if (wParam == kProgressTimer && form->m_tick) {
            // A copy: the tick may stop the timer, which lets go of it.
            const std::function<void()> tick = form->m_tick;
            tick();
            return 0;
        }
        break;
    case kPostedCallsMessage:
        form->makePostedCalls();
        return 0;
    case WM_CLOSE:
        // The close box, Alt+F4, the system menu, the taskbar and other
        // programs: during a run, or while an error box is up, the window
        // closes once they are over (see FormLogic::closeRequested).
        if (!form->m_logic.closeRequested())
            return 0;
        break;
    case WM_QUERYENDSESSION:
        // The session may end: nothing changes yet, for it may still be
        // cancelled (WM_ENDSESSION with FALSE), and the run goes on.
        return TRUE;
    case WM_ENDSESSION:
        // The session ends, and the program may be ended as soon as this
        // returns: a run going on is stopped and waited for.
        if (wParam)
            form->m_logic.sessionEnding();
        return 0;
    case WM_DESTROY:
        // Nothing of the window is there for the run's end any more; the run
        // must not write on while the program ends.
        form->m_logic.stopRunAndWait();
        form->m_window = nullptr;
        if (form->quitWhenClosed)
            PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY:
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void TForm1::onCommand(WPARAM wParam, LPARAM lParam)
{
    // A control's identifier is its place in the design, above kFirstControlId.
    const int index = LOWORD(wParam) - kFirstControlId;
    if (index < 0 || index >= static_cast<int>(m_controls.size()))
        return;
    const auto target = static_cast<ControlId>(index);
    if (!corvinel::controlDesign(target).tabOrder)
        return;
    switch (HIWORD(wParam)) {
    case EN_SETFOCUS:
    case BN_SETFOCUS:
        m_logic.focusMovedTo(target);
        break;
    case EN_CHANGE:
        // Every change, which the logic tells from its own: typing, a paste,
        // an undo, or one that comes without the focus (another program or a
        // screen reader setting the text).
        m_logic.editTextChanged(target);
        break;
    case BN_KILLFOCUS:
        // The dialog manager draws a button the Tab key moves to as the
        // default; leaving it, the button is an ordinary one again, as in a
        // dialog without a default button.
        SendMessageA(reinterpret_cast<HWND>(lParam), BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        break;
    case BN_CLICKED:
        pressButton(target);
        break;
    case BN_DOUBLECLICKED:
        // Sent while the second click's button goes down, its message
        // (WM_LBUTTONDBLCLK) the last one taken from the queue.
        m_logic.buttonDoubleClicked(target, m_buttonInput.madeAt(messageStamp(), handledNow()));
        keepBeat();
        break;
    }
}

void TForm1::onActivate(WPARAM wParam)
{
    // The focus stays with the control that had it while the window was
    // inactive, as in a dialog: the system would give it to the window.
    if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (focus && GetParent(focus) == m_window)
            m_lastFocus = focus;
    } else if (m_controlsGreyed) {
        // The greyed-out controls take no keys; the window keeps them.
        SetFocus(m_window);
    } else if (m_lastFocus && !IsIconic(m_window)) {
        SetFocus(m_lastFocus);
    }
}

void TForm1::onSize()
{
    // Scroll bars show when the client area is smaller than the contents;
    // the controls keep their places and sizes.
    const corvinel::DesignRect contents = corvinel::contentsExtent();
    for (int bar : {SB_HORZ, SB_VERT}) {
        RECT client {};
        GetClientRect(m_window, &client);
        SCROLLINFO info {};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_PAGE;
        info.nMin = 0;
        info.nMax = scaled(bar == SB_HORZ ? contents.width : contents.height, m_dpi) - 1;
        info.nPage = static_cast<UINT>(bar == SB_HORZ ? client.right : client.bottom);
        SetScrollInfo(m_window, bar, &info, TRUE);
        // Where the client area grew, what was scrolled out comes back.
        scrollTo(bar, bar == SB_HORZ ? m_scroll.x : m_scroll.y);
    }
}

void TForm1::onScroll(int bar, WPARAM wParam)
{
    SCROLLINFO info {};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    GetScrollInfo(m_window, bar, &info);
    int position = info.nPos;
    switch (LOWORD(wParam)) {
    case SB_LINEUP: position -= scaled(kScrollLine, m_dpi); break;
    case SB_LINEDOWN: position += scaled(kScrollLine, m_dpi); break;
    case SB_PAGEUP: position -= static_cast<int>(info.nPage); break;
    case SB_PAGEDOWN: position += static_cast<int>(info.nPage); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: position = info.nTrackPos; break;
    case SB_TOP: position = info.nMin; break;
    case SB_BOTTOM: position = info.nMax; break;
    default: return;
    }
    scrollTo(bar, position);
}

void TForm1::scrollTo(int bar, int position)
{
    SCROLLINFO info {};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    info.nPos = position;
    SetScrollInfo(m_window, bar, &info, TRUE);
    // The scroll bar keeps the position within its range.
    GetScrollInfo(m_window, bar, &info);
    LONG& scrolled = bar == SB_HORZ ? m_scroll.x : m_scroll.y;
    const int delta = scrolled - info.nPos;
    if (delta == 0)
        return;
    scrolled = info.nPos;
    ScrollWindowEx(m_window, bar == SB_HORZ ? delta : 0, bar == SB_VERT ? delta : 0, nullptr, nullptr, nullptr,
                   nullptr, SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
}

void TForm1::onDpiChanged(int dpi, const RECT& suggested)
{
    layOut(dpi);
    SetWindowPos(m_window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

std::optional<ControlId> TForm1::controlOf(HWND window) const
{
    return corvinel::controlWithHandle(m_controls, window);
}

void TForm1::pressButton(ControlId button)
{
    // A click has given the button the focus already, and Return on it keeps
    // it there; the logic drops a press that reaches the window during a run
    // (the error box's own message loop may hand one over). A press another
    // program makes without a mouse button or key going down on the button
    // (BM_CLICK, WM_COMMAND) counts from when it was posted, or, sent, from
    // the last moment the window was seen ready.
    m_logic.buttonPressed(button, m_buttonInput.pressReported(button, messageStamp(), handledNow()));
    keepBeat();
}

corvinel::FormLogic::Clock::time_point TForm1::handledNow()
{
    const corvinel::FormLogic::Clock::time_point now = m_logic.now();
    m_buttonInput.inputClockRead(GetTickCount(), now);
    return now;
}

void TForm1::keepBeat()
{
    if (m_beating || !m_window)
        return;
    m_beating = true;
    m_buttonInput.beatStarted(m_logic.now());
    SetTimer(m_window, kBeatTimer, static_cast<UINT>(corvinel::WindowBeat::kInterval.count()), nullptr);
}

void TForm1::onBeat()
{
    const corvinel::FormLogic::Clock::time_point now = m_logic.now();
    m_buttonInput.beat(now);
    if (!m_logic.holdsPressAt(m_buttonInput.readyAt(now))) {
        KillTimer(m_window, kBeatTimer);
        m_beating = false;
    }
}

bool TForm1::filterBeforeDispatch(const MSG& message)
{
    if (!m_window || (message.hwnd != m_window && !IsChild(m_window, message.hwnd)))
        return false;
    const std::optional<ControlId> target = controlOf(message.hwnd);
    const bool onButton = target && corvinel::controlDesign(*target).kind == ControlKind::Button;
    // The first down of a click: a button presses itself when the mouse
    // button comes up, and the press counts from here. The second click of a
    // double-click comes as WM_LBUTTONDBLCLK (see BN_DOUBLECLICKED).
    if (message.message == WM_LBUTTONDOWN)
        m_buttonInput.mouseWentDown(onButton ? target : std::nullopt, message.time, handledNow());
    const bool keyDown = message.message == WM_KEYDOWN;
    if ((keyDown || message.message == WM_KEYUP) && (message.wParam == VK_SPACE || message.wParam == VK_RETURN)) {
        // Space, and Return or Enter, on a focused button or anywhere else
        // (see ButtonKeys). Bit 30 of a key-down marks a repeat; a key-up
        // always has it set, and no key-up is marked as a repeat.
        using Action = corvinel::ButtonKeys::Action;
        const Action action = m_buttonInput.keyEvent(
            message.wParam == VK_RETURN ? corvinel::ButtonKeys::Key::Return : corvinel::ButtonKeys::Key::Space,
            keyDown, message.time, keyDown && (message.lParam & (1L << 30)) != 0,
            onButton ? target : std::nullopt, handledNow());
        // The dialog manager would press only a button drawn as the default,
        // which it makes of a button the Tab key moved to but not of one
        // clicked or given the focus back on activation, and the window has
        // no default button.
        if (action == Action::Press)
            pressButton(*target);
        if (action != Action::Deliver)
            return true;
    }
    // Tab and Shift+Tab through the controls with WS_TABSTOP in their
    // z-order, the whole text of an edit box selected on the way in; Space on
    // a button (the button presses itself when the key comes up); Escape
    // reaches the window as IDCANCEL, which no control has.
    return IsDialogMessageA(m_window, const_cast<MSG*>(&message)) != FALSE;
}

void TForm1::setCaption(const std::string& caption)
{
    SetWindowTextA(m_window, caption.c_str());
}

std::string TForm1::editText(ControlId editBox) const
{
    const HWND edit = control(editBox);
    std::vector<char> text(static_cast<std::size_t>(GetWindowTextLengthA(edit)) + 1);
    const int length = GetWindowTextA(edit, text.data(), static_cast<int>(text.size()));
    return std::string(text.data(), static_cast<std::size_t>(std::max(length, 0)));
}

void TForm1::setEditText(ControlId editBox, const std::string& folder)
{
    SetWindowTextA(control(editBox), folder.c_str());
}

void TForm1::setMessageCountCaption(const std::string& caption)
{
    const HWND label = control(ControlId::lblMessageCount);
    SetWindowTextA(label, caption.c_str());
    fitLabel(label, scaled(corvinel::controlDesign(ControlId::lblMessageCount).geometry.width, m_dpi));
}

void TForm1::showErrorBox(const std::string& title, const std::string& text)
{
    m_presentError(m_window, title, text);
}

void TForm1::closeWindow()
{
    DestroyWindow(m_window);
}

void TForm1::setBusyCursor(bool busy)
{
    m_busy = busy;
    SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(busy ? IDC_WAIT : IDC_ARROW)));
}

void TForm1::setControlsEnabled(bool enabled)
{
    if (!enabled) {
        // The focus goes to the window first: a greyed-out control keeps no
        // keys, and the dialog manager finds no control to move it to.
        const HWND focus = GetFocus();
        m_focusBeforeRun = controlOf(focus) ? focus : m_lastFocus;
        m_controlsGreyed = true;
        if (focus && (focus == m_window || IsChild(m_window, focus)))
            SetFocus(m_window);
    }
    for (const ControlId id : corvinel::tabOrder())
        EnableWindow(control(id), enabled ? TRUE : FALSE);
    if (enabled) {
        m_controlsGreyed = false;
        if (m_focusBeforeRun) {
            m_lastFocus = m_focusBeforeRun;
            if (GetActiveWindow() == m_window)
                SetFocus(m_focusBeforeRun);
        }
    }
}

void TForm1::postToWindow(std::function<void()> call)
{
    {
        const std::lock_guard<std::mutex> lock(m_postedMutex);
        m_posted.push_back(std::move(call));
    }
    // The window is there while a run can post: it waits for the run before
    // it goes (WM_DESTROY).
    PostMessageA(m_window, kPostedCallsMessage, 0, 0);
}

void TForm1::makePostedCalls()
{
    std::deque<std::function<void()>> calls;
    {
        const std::lock_guard<std::mutex> lock(m_postedMutex);
        calls.swap(m_posted);
    }
    for (const std::function<void()>& call : calls)
        call();
}

void TForm1::startTicks(std::chrono::milliseconds interval, std::function<void()> tick)
{
    m_tick = std::move(tick);
    SetTimer(m_window, kProgressTimer, static_cast<UINT>(interval.count()), nullptr);
}

void TForm1::stopTicks()
{
    KillTimer(m_window, kProgressTimer);
    m_tick = nullptr;
}

void TForm1::showTaskbarProgress(corvinel::TaskbarProgress state, unsigned thousandths)
{
    // The button is the owner's, the application window, where there is one.
    const HWND owner = GetWindow(m_window, GW_OWNER);
    if (m_presentTaskbar)
        m_presentTaskbar(owner ? owner : m_window, state, thousandths);
}

std::chrono::milliseconds TForm1::doubleClickInterval() const
{
    return std::chrono::milliseconds(GetDoubleClickTime());
}
