// The window on Windows: its controls and look, the keyboard, the handlers
// and the error box, driven by mouse and key messages posted to the controls
// as the system posts them, and handled by the same message loop as the
// program's. The files are held in memory.
#include "HeldFileSystem.h"
#include "MemoryFileSystem.h"
#include "ProgramPath.h"
#include "app/shared/FormDesign.h"
#include "app/win32/ApplicationWindow.h"
#include "app/win32/CorvinelUnit.h"
#include "programfile/ProgramFile.h"
#include "settings/Settings.h"
#include "textfile/ForwardingFileSystem.h"
#include "textfile/IoError.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using corvinel::ControlId;

const std::string kMailbox = "From ???@??? Mon Mar 04 09:12:44 2024\r\n"
                             "Subject: Cheap watches\r\n"
                             "\r\n"
                             "Buy now.\r\n"
                             "From ???@??? Mon Mar 04 10:01:02 2024\r\n"
                             "Subject: You have won\r\n"
                             "From ???@??? Tue Mar 05 23:59:59 2024\r\n"
                             "Subject: Re: invoice\r\n";
const std::string kReports[] = {
    "Subject: Cheap watches\r\n\r\nBuy now.\r\n",
    "Subject: You have won\r\n",
    "Subject: Re: invoice\r\n",
};

std::string windowText(HWND window)
{
    char text[512] {};
    const int length = GetWindowTextA(window, text, sizeof text);
    return std::string(text, static_cast<std::size_t>(std::max(length, 0)));
}

std::string className(HWND window)
{
    char name[64] {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

// A control's place in its window's client area.
RECT placeInWindow(HWND control)
{
    RECT place {};
    GetWindowRect(control, &place);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&place), 2);
    return place;
}

// Calls `onOpen` with each file name before it is opened, and refuses the
// opens of `refused` as another program holding it would.
class WatchedFiles : public corvinel::ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    std::function<void(const std::string&)> onOpen;
    std::string refused;

    int open(const std::string& path, OpenMode mode, Handle& handle) override
    {
        if (onOpen)
            onOpen(path);
        if (path == refused)
            return corvinel::io_code::kSharingViolation;
        return ForwardingFileSystem::open(path, mode, handle);
    }
};

struct SeenBox {
    std::string title;
    std::string text;
    bool busyCursor = false;
};

class Win32WindowTest : public testing::Test {
protected:
    corvinel::test::MemoryFileSystem memory;
    // Holds the run's thread at a chosen call, as a slow disk would.
    corvinel::test::HeldFileSystem held {memory};
    WatchedFiles files {held};
    corvinel::Settings settings {files};
    std::vector<SeenBox> boxes;
    std::unique_ptr<ApplicationWindow> application;
    std::unique_ptr<TForm1> window;
    // When set, the window's double-click test reads `now` instead of the
    // steady clock.
    bool ownClock = false;
    // When set, the error box is the system's message box, not noted in
    // `boxes`.
    bool systemErrorBox = false;
    corvinel::FormLogic::Clock::time_point now = corvinel::FormLogic::Clock::time_point() + std::chrono::seconds(100);
    // What the taskbar button was asked to show, in order, and on which window.
    std::vector<std::pair<corvinel::TaskbarProgress, unsigned>> taskbar;
    HWND taskbarWindow = nullptr;
    // Set by the run's own thread once it has posted input to the window;
    // the run then waits until the window's thread has handled it.
    std::atomic<bool> inputPosted {false};
    std::promise<void> inputHandled;

    void TearDown() override
    {
        window.reset();
        application.reset();
        pump();
    }

    // The window over the files in memory; `programPath` gives its title
    // and the error box's.
    void open(const std::string& programPath = "C:\\Program Files\\Corvinel\\Corvinel.exe")
    {
        application = std::make_unique<ApplicationWindow>(corvinel::applicationTitle(programPath));
        window = std::make_unique<TForm1>(
            settings, programPath,
            systemErrorBox ? TForm1::ErrorPresenter()
                           : [this](HWND, const std::string& title, const std::string& text) {
                                 boxes.push_back({title, text,
                                                  GetCursor() == LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT))});
                             },
            files, application->handle(),
            ownClock ? std::function<corvinel::FormLogic::Clock::time_point()>([this] { return now; })
                     : corvinel::FormLogic::Clock::now);
        window->setTaskbarPresenter([this](HWND button, corvinel::TaskbarProgress state, unsigned thousandths) {
            taskbarWindow = button;
            taskbar.emplace_back(state, thousandths);
        });
        application->setMainWindow(window->handle());
        SetForegroundWindow(window->handle());
        pump();
    }

    // How many WM_LBUTTONDBLCLK the system has made of the mouse input.
    int doubleClickMessages = 0;

    // Handles what waits in the queue, as the program's message loop does.
    void pump()
    {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_LBUTTONDBLCLK)
                ++doubleClickMessages;
            if (window && window->filterBeforeDispatch(message))
                continue;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }

    // Handles messages as they come, as the program's message loop does,
    // until `done` (at most 20 s).
    bool pumpUntil(const std::function<bool()>& done)
    {
        const DWORD start = GetTickCount();
        for (;;) {
            const bool posted = inputPosted.exchange(false);
            pump();
            if (posted)
                inputHandled.set_value();
            if (done())
                return true;
            if (GetTickCount() - start > 20000)
                return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
    }

    // Whether the window answers a WM_NULL sent from another thread, as the
    // system asks a window before it calls it hung, while the run the caller
    // holds stays held: a window's thread that waited for the run would never
    // answer. The window's messages are handled meanwhile, as the message
    // loop does; a busy machine may take its time.
    bool answersWhileTheRunIsHeld()
    {
        std::future<bool> answered = std::async(std::launch::async, [handle = window->handle()] {
            DWORD_PTR result = 0;
            return SendMessageTimeoutA(handle, WM_NULL, 0, 0, SMTO_NORMAL, 15000, &result) != 0;
        });
        return pumpUntil([&answered] { return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; })
               && answered.get();
    }

    // Waits until the run a press started, if any, has ended and its end has
    // been handled.
    void waitForRun()
    {
        ASSERT_TRUE(pumpUntil([this] { return !window || !window->handle() || !window->running(); }));
    }

    // On the run's own thread: posts a click to `control` and waits until
    // the window's thread has handled it, so that it is made during the run.
    void clickDuringTheRun(HWND control)
    {
        postClick(control);
        inputPosted = true;
        inputHandled.get_future().wait();
    }

    // A click of the left mouse button in the middle of `control`, posted
    // as the system posts it; handled when the queue is next pumped.
    static void postClick(HWND control)
    {
        RECT client {};
        GetClientRect(control, &client);
        const LPARAM middle = MAKELPARAM(client.right / 2, client.bottom / 2);
        PostMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, middle);
        PostMessageA(control, WM_LBUTTONUP, 0, middle);
    }

    void click(HWND control)
    {
        postClick(control);
        pump();
        waitForRun();
    }

    // A click of the left mouse button in the middle of `control` as the
    // person makes it: the pointer moved there, the button pressed and let
    // go through the system's input queue, which makes the second of two
    // clicks within the double-click interval a WM_LBUTTONDBLCLK.
    void realClick(HWND control)
    {
        sendClick(control);
        pump();
        waitForRun();
    }

    // The same click put into the system's input queue, stamped with the
    // time it is made; handled when the queue is next pumped.
    static void sendClick(HWND control)
    {
        RECT place {};
        GetWindowRect(control, &place);
        SetCursorPos((place.left + place.right) / 2, (place.top + place.bottom) / 2);
        INPUT inputs[2] {};
        for (INPUT& input : inputs)
            input.type = INPUT_MOUSE;
        inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        SendInput(2, inputs, sizeof(INPUT));
    }

    // A key pressed and let go in the control that has the focus.
    void key(WPARAM virtualKey, bool shift = false)
    {
        BYTE state[256] {};
        GetKeyboardState(state);
        state[VK_SHIFT] = shift ? 0x80 : 0;
        SetKeyboardState(state);
        const HWND focus = GetFocus();
        const UINT scanCode = MapVirtualKeyA(static_cast<UINT>(virtualKey), 0);
        PostMessageA(focus, WM_KEYDOWN, virtualKey, 1 | (scanCode << 16));
        PostMessageA(focus, WM_KEYUP, virtualKey, 1 | (scanCode << 16) | (1u << 30) | (1u << 31));
        pump();
        waitForRun();
        state[VK_SHIFT] = 0;
        SetKeyboardState(state);
    }

    // Replaces the text of an edit box as typing would, with the focus in it.
    void type(HWND edit, const std::string& text)
    {
        SetFocus(edit);
        pump();
        SetWindowTextA(edit, text.c_str());
    }

    void useFolders(const std::string& mailbox, const std::string& reports)
    {
        memory.files["Corvinel.ini"] = mailbox + "\r\n" + reports + "\r\n";
    }

    std::string reportsIn(const std::string& folder) const
    {
        std::string all;
        for (int number = 1; memory.files.count(folder + "_spamcop_" + std::to_string(number) + ".scx"); ++number)
            all += "[" + memory.files.at(folder + "_spamcop_" + std::to_string(number) + ".scx") + "]";
        return all;
    }

    // Until a click no longer follows the run before within the pause: the
    // double-click interval, and at least a second.
    void waitOutDoubleClickInterval() { Sleep(std::max(GetDoubleClickTime(), 1000u) + 50); }
};

// ---- The controls and the window

struct ControlCase {
    const char* name;
    ControlId id;
    const char* windowClass;
    const char* text;
    RECT place;  // left, top, right, bottom in the client area
    bool tabStop;
};

const ControlCase kControlCases[] = {
    {"lblNoWarranty1", ControlId::lblNoWarranty1, "Static", "", {13, 20, 13 + 269, 20 + 13}, false},
    {"lblNoWarranty2", ControlId::lblNoWarranty2, "Static", "", {13, 35, 13 + 274, 35 + 13}, false},
    {"lblEudoraSpamMailboxLocation", ControlId::lblEudoraSpamMailboxLocation, "Static",
     "Eudora Spam Mailbox Location (note trailing \\)", {13, 65, 13 + 218, 65 + 13}, false},
    {"lblSpamcopReportingFileLocation", ControlId::lblSpamcopReportingFileLocation, "Static",
     "Spamcop Reporting File Location (note trailing \\)", {13, 111, 13 + 228, 111 + 13}, false},
    {"lblAuthor", ControlId::lblAuthor, "Static", "Author: Ostrevan", {13, 215, 13 + 132, 215 + 13}, false},
    {"lblMessageCount", ControlId::lblMessageCount, "Static", "Message count = 0", {195, 158, 195 + 91, 158 + 13},
     false},
    {"btnExtractEmailMessages", ControlId::btnExtractEmailMessages, "Button", "Extract e-mail messages",
     {13, 154, 13 + 157, 154 + 20}, true},
    {"btnExit", ControlId::btnExit, "Button", "Exit", {13, 180, 13 + 61, 180 + 20}, true},
    {"eEudoraSpamMailboxLocation", ControlId::eEudoraSpamMailboxLocation, "Edit", "C:\\Eudora\\",
     {13, 83, 13 + 306, 83 + 24}, true},
    {"eSpamcopReportingFileLocation", ControlId::eSpamcopReportingFileLocation, "Edit", "C:\\Eudora\\",
     {13, 127, 13 + 306, 127 + 24}, true},
};
// The client area the design is drawn for, at 96 pixels per inch.
constexpr SIZE kDesignClientArea {354, 246};

// The pixels per inch these tests run at: 96, or what CORVINEL_TEST_DPI says
// (the run in a Wine prefix of 144 pixels per inch, Windows' 150 %).
int testDpi()
{
    const char* dpi = std::getenv("CORVINEL_TEST_DPI");
    return dpi ? std::atoi(dpi) : 96;
}

// A length of the design at `dpi`, rounded as the form designer rounds.
int atDpi(int value, int dpi)
{
    return MulDiv(value, dpi, 96);
}

// The pixels per inch `window` draws at.
int dpiOf(HWND window)
{
    const HDC context = GetDC(window);
    const int dpi = GetDeviceCaps(context, LOGPIXELSY);
    ReleaseDC(window, context);
    return dpi;
}

// The width of `control`'s text in its own font.
int captionWidth(HWND control)
{
    const std::string text = windowText(control);
    const HDC context = GetDC(control);
    const HGDIOBJ oldFont =
        SelectObject(context, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)));
    SIZE extent {};
    GetTextExtentPoint32A(context, text.data(), static_cast<int>(text.size()), &extent);
    SelectObject(context, oldFont);
    ReleaseDC(control, context);
    return extent.cx;
}

// Every control of `window` stands at the design's place and size times
// dpi/96, in the design's font height times dpi/96, and shows its whole
// caption.
void expectControlsLaidOutAt(const TForm1& window, int dpi)
{
    for (const ControlCase& c : kControlCases) {
        SCOPED_TRACE(c.name);
        const HWND control = window.control(c.id);
        ASSERT_TRUE(IsWindow(control));
        EXPECT_EQ(GetParent(control), window.handle());
        EXPECT_STRCASEEQ(className(control).c_str(), c.windowClass);
        EXPECT_EQ(windowText(control), c.text);
        const RECT place = placeInWindow(control);
        EXPECT_EQ(place.left, atDpi(c.place.left, dpi));
        EXPECT_EQ(place.top, atDpi(c.place.top, dpi));
        EXPECT_EQ(place.bottom - place.top, atDpi(c.place.bottom - c.place.top, dpi));
        // A label grows to its caption where the system's font is wider than
        // the design's; every other control has the design's width.
        const int width = atDpi(c.place.right - c.place.left, dpi);
        if (std::string(c.windowClass) == "Static")
            EXPECT_GE(place.right - place.left, width);
        else
            EXPECT_EQ(place.right - place.left, width);
        EXPECT_LE(captionWidth(control), place.right - place.left);
        LOGFONTA font {};
        GetObjectA(reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)), sizeof font, &font);
        EXPECT_EQ(font.lfHeight, -atDpi(10, dpi));
        EXPECT_EQ((GetWindowLongA(control, GWL_STYLE) & WS_TABSTOP) != 0, c.tabStop);
    }
}

// At 96 pixels per inch and, run in a prefix of its own, at 144.
TEST_F(Win32WindowTest, ControlsAndClientAreaStandAtTheDesignsPlacesTimesTheDisplayScale)
{
    open();
    const int dpi = dpiOf(window->handle());
    ASSERT_EQ(dpi, testDpi());
    RECT client {};
    GetClientRect(window->handle(), &client);
    EXPECT_EQ(client.right, atDpi(kDesignClientArea.cx, dpi));
    EXPECT_EQ(client.bottom, atDpi(kDesignClientArea.cy, dpi));
    expectControlsLaidOutAt(*window, dpi);
    // Neither button is a default button.
    for (HWND button : {window->control(ControlId::btnExtractEmailMessages), window->control(ControlId::btnExit)})
        EXPECT_EQ(GetWindowLongA(button, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
}

// The system sends WM_DPICHANGED when the window moves to a monitor of
// another scale, with the rectangle it suggests there: here each of the
// scales of Windows' settings from 125 to 200 %, one after the other.
TEST_F(Win32WindowTest, AMoveToAMonitorOfAnotherScaleLaysTheWindowOutAgainInTheSuggestedRectangle)
{
    open();
    for (const int dpi : {120, 144, 168, 192}) {
        SCOPED_TRACE(dpi);
        RECT suggested {300, 200, 300 + atDpi(400, dpi), 200 + atDpi(300, dpi)};
        SendMessageA(window->handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        RECT outer {};
        GetWindowRect(window->handle(), &outer);
        EXPECT_EQ(outer.left, suggested.left);
        EXPECT_EQ(outer.top, suggested.top);
        EXPECT_EQ(outer.right, suggested.right);
        EXPECT_EQ(outer.bottom, suggested.bottom);
        expectControlsLaidOutAt(*window, dpi);
        // Nothing stands outside the design's client area at this scale.
        for (const ControlCase& c : kControlCases) {
            const RECT place = placeInWindow(window->control(c.id));
            EXPECT_LE(place.right, atDpi(kDesignClientArea.cx, dpi)) << c.name;
            EXPECT_LE(place.bottom, atDpi(kDesignClientArea.cy, dpi)) << c.name;
        }
    }
}

// The system's dialog keyboard and screen readers go through the child
// windows in their z-order, and a screen reader names an edit box by the
// label just before it.
TEST_F(Win32WindowTest, ZOrderIsTheTabOrderWithEachLabelBeforeItsEditBox)
{
    open();
    std::vector<HWND> expected;
    for (const ControlId id : {ControlId::lblEudoraSpamMailboxLocation, ControlId::eEudoraSpamMailboxLocation,
                               ControlId::lblSpamcopReportingFileLocation, ControlId::eSpamcopReportingFileLocation,
                               ControlId::btnExtractEmailMessages, ControlId::btnExit, ControlId::lblNoWarranty1,
                               ControlId::lblNoWarranty2, ControlId::lblAuthor, ControlId::lblMessageCount})
        expected.push_back(window->control(id));
    std::vector<HWND> children;
    for (HWND child = GetWindow(window->handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    EXPECT_EQ(children, expected);
}

TEST_F(Win32WindowTest, WindowHasItsPlaceOuterSizeLookAndFocus)
{
    open();
    const HWND form = window->handle();
    RECT outer {};
    GetWindowRect(form, &outer);
    EXPECT_EQ(outer.left, 219);
    EXPECT_EQ(outer.top, 149);
    EXPECT_EQ(outer.right - outer.left, 362);
    EXPECT_EQ(outer.bottom - outer.top, 273);
    const LONG style = GetWindowLongA(form, GWL_STYLE);
    for (LONG bit : {WS_THICKFRAME, WS_SYSMENU, WS_MINIMIZEBOX, WS_MAXIMIZEBOX, WS_CAPTION})
        EXPECT_EQ(style & bit, bit) << std::hex << bit;
    EXPECT_EQ(GetClassLongPtrA(form, GCLP_HBRBACKGROUND), static_cast<ULONG_PTR>(COLOR_BTNFACE + 1));
    EXPECT_EQ(windowText(form), "Corvinel");

    LOGFONTA font {};
    const auto handle = reinterpret_cast<HFONT>(SendMessageA(window->control(ControlId::btnExit), WM_GETFONT, 0, 0));
    ASSERT_NE(handle, nullptr);
    GetObjectA(handle, sizeof font, &font);
    EXPECT_EQ(font.lfHeight, -10);
    EXPECT_STREQ(font.lfFaceName, "MS Sans Serif");
    // The system draws in it where it has it (Wine's fonts hold it).
    const HDC context = GetDC(window->control(ControlId::btnExit));
    const HGDIOBJ oldFont = SelectObject(context, handle);
    const bool hasFont = EnumFontFamiliesExA(
        context, &font, [](const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM) -> int { return 0; }, 0, 0) == 0;
    char face[LF_FACESIZE] {};
    GetTextFaceA(context, sizeof face, face);
    SelectObject(context, oldFont);
    ReleaseDC(window->control(ControlId::btnExit), context);
    if (hasFont)
        EXPECT_STREQ(face, "MS Sans Serif");
    else
        std::cout << "The system has no \"MS Sans Serif\"; the window draws in " << face << "\n";

    EXPECT_EQ(GetFocus(), window->control(ControlId::eEudoraSpamMailboxLocation));
    // The taskbar entry belongs to the window that owns this one: it has the
    // application title and the icon.
    const HWND owner = GetWindow(form, GW_OWNER);
    ASSERT_EQ(owner, application->handle());
    EXPECT_EQ(windowText(owner), "Corvinel");
    EXPECT_EQ(GetWindowLongA(form, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
    EXPECT_NE(GetClassLongPtrA(form, GCLP_HICON), 0u);
    EXPECT_NE(GetClassLongPtrA(owner, GCLP_HICON), 0u);
}

TEST_F(Win32WindowTest, ScrollBarsShowOnlyWhenTheWindowIsSmallerThanItsContents)
{
    open();
    const HWND form = window->handle();
    const auto scrollBars = [&] { return GetWindowLongA(form, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL); };
    EXPECT_EQ(scrollBars(), 0);
    SetWindowPos(form, nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER);
    pump();
    EXPECT_EQ(scrollBars(), WS_HSCROLL | WS_VSCROLL);
    // Scrolled to the end, the controls move with the contents.
    SendMessageA(form, WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_LT(placeInWindow(window->control(ControlId::lblAuthor)).top, 215);
    SetWindowPos(form, nullptr, 0, 0, 362, 273, SWP_NOMOVE | SWP_NOZORDER);
    pump();
    EXPECT_EQ(scrollBars(), 0);
    EXPECT_EQ(placeInWindow(window->control(ControlId::lblAuthor)).top, 215);
}

// ---- The keyboard

TEST_F(Win32WindowTest, TabAndShiftTabFollowTheTabOrder)
{
    open();
    const HWND mailbox = window->control(ControlId::eEudoraSpamMailboxLocation);
    const HWND report = window->control(ControlId::eSpamcopReportingFileLocation);
    const HWND extractButton = window->control(ControlId::btnExtractEmailMessages);
    const HWND exitButton = window->control(ControlId::btnExit);
    const std::vector<HWND> order = {mailbox, report, extractButton, exitButton};
    const auto drawnAsDefault = [](HWND button) {
        return (GetWindowLongA(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    };
    for (std::size_t i = 1; i <= order.size(); ++i) {
        key(VK_TAB);
        const HWND focus = order[i % order.size()];
        EXPECT_EQ(GetFocus(), focus) << "after Tab " << i;
        // An edit box is entered with its whole text selected; no button but
        // a focused one is drawn as the default.
        if (focus == mailbox || focus == report) {
            DWORD start = 1, end = 0;
            SendMessageA(focus, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
            EXPECT_EQ(start, 0u) << "after Tab " << i;
            EXPECT_EQ(end, windowText(focus).size()) << "after Tab " << i;
        }
        for (HWND button : {extractButton, exitButton}) {
            if (button == focus)
                continue;
            EXPECT_FALSE(drawnAsDefault(button)) << "after Tab " << i;
        }
    }
    for (std::size_t i = 1; i <= order.size(); ++i) {
        key(VK_TAB, true);
        EXPECT_EQ(GetFocus(), order[(order.size() * 2 - i) % order.size()]) << "after Shift+Tab " << i;
    }
    // Shift+Tab makes Exit the focused button, drawn as the default; a
    // click elsewhere leaves no default button behind.
    key(VK_TAB, true);
    ASSERT_EQ(GetFocus(), exitButton);
    ASSERT_TRUE(drawnAsDefault(exitButton));
    click(mailbox);
    EXPECT_FALSE(drawnAsDefault(exitButton));
}

struct KeyCase {
    const char* name;
    ControlId focused;
    WPARAM virtualKey;
    bool saved;
};

class KeyOnAControl : public Win32WindowTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(KeyOnAControl, PressesOnlyAFocusedButton)
{
    open();
    SetFocus(window->control(GetParam().focused));
    pump();
    key(GetParam().virtualKey);
    EXPECT_EQ(memory.files.count("Corvinel.ini"), GetParam().saved ? 1u : 0u);
    EXPECT_EQ(window->handle() == nullptr, GetParam().saved);
}

INSTANTIATE_TEST_SUITE_P(Win32Window, KeyOnAControl,
                         testing::ValuesIn(std::vector<KeyCase> {
                             {"SpaceOnExit", ControlId::btnExit, VK_SPACE, true},
                             {"ReturnOnExit", ControlId::btnExit, VK_RETURN, true},
                             {"ReturnInTheMailboxEditBox", ControlId::eEudoraSpamMailboxLocation, VK_RETURN, false},
                             {"ReturnInTheReportEditBox", ControlId::eSpamcopReportingFileLocation, VK_RETURN, false},
                             {"EscapeOnExit", ControlId::btnExit, VK_ESCAPE, false},
                         }),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// ---- The handlers

TEST_F(Win32WindowTest, StartUpShowsTheSettingsFileInTheEditBoxes)
{
    useFolders("D:\\mail\\", "D:\\reports\\");
    open();
    EXPECT_EQ(windowText(window->control(ControlId::eEudoraSpamMailboxLocation)), "D:\\mail\\");
    EXPECT_EQ(windowText(window->control(ControlId::eSpamcopReportingFileLocation)), "D:\\reports\\");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Win32WindowTest, AnEditBoxIsLeftWhenTheFocusMovesToAnotherControlNotToAnotherWindow)
{
    open();
    type(window->control(ControlId::eEudoraSpamMailboxLocation), "typed\\");
    // Another window takes the activation, then gives it back.
    const HWND other = CreateWindowExA(0, "STATIC", "another program", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 100, 100,
                                       nullptr, nullptr, nullptr, nullptr);
    SetActiveWindow(other);
    pump();
    EXPECT_EQ(settings.folders().EudoraSpamMailboxLocation, "C:\\Eudora\\");
    // The person clicks Exit at once: the typed folder is stored first.
    click(window->control(ControlId::btnExit));
    DestroyWindow(other);
    EXPECT_EQ(memory.files["Corvinel.ini"], "typed\\\r\nC:\\Eudora\\\r\n");
}

TEST_F(Win32WindowTest, TheFolderTypedBeforeAClickIsTheOneExtracted)
{
    memory.files["mail\\_spam.mbx"] = kMailbox;
    useFolders("elsewhere\\", "reports\\");
    open();
    type(window->control(ControlId::eEudoraSpamMailboxLocation), "mail\\");
    click(window->control(ControlId::btnExtractEmailMessages));
    EXPECT_EQ(reportsIn("reports\\"), "[" + kReports[0] + "][" + kReports[1] + "][" + kReports[2] + "]");
    EXPECT_EQ(windowText(window->control(ControlId::lblMessageCount)), "Message count = 3");
    EXPECT_EQ(memory.files["mail\\_spam.mbx"], "");
}

// Holds the run's thread when it opens `heldAt`, once, until released.
struct HeldRun {
    std::promise<void> held;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::future<void> heldNow = held.get_future();
    bool once = true;

    void onOpen(const std::string& path, const std::string& heldAt)
    {
        if (path != heldAt || !once)
            return;
        once = false;
        held.set_value();
        released.wait();
    }
    bool isHeld() const { return heldNow.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
};

// The run is held while it opens its second report file, as on a slow disk
// with a virus scanner: the window's thread goes on answering (a WM_NULL sent
// from another program's thread is answered within a second), the edit boxes
// and buttons are greyed out, the pointer is busy, the count shows the
// reports written so far and the taskbar button the progress; a click on
// Exit does nothing. When the run ends everything comes back, the focus on
// the button that was pressed.
TEST_F(Win32WindowTest, ALongRunGoesOnBesideTheWindow)
{
    memory.files["mail\\_spam.mbx"] = kMailbox;
    useFolders("mail\\", "reports\\");
    const std::string settingsFile = memory.files["Corvinel.ini"];
    HeldRun run;
    files.onOpen = [&run](const std::string& path) { run.onOpen(path, "reports\\_spamcop_2.scx"); };
    open();
    const HWND extract = window->control(ControlId::btnExtractEmailMessages);
    postClick(extract);
    ASSERT_TRUE(pumpUntil([&run] { return run.isHeld(); }));

    EXPECT_TRUE(answersWhileTheRunIsHeld());
    ASSERT_TRUE(pumpUntil([this] {
        return windowText(window->control(ControlId::lblMessageCount)) == "Message count = 1";
    }));
    for (const ControlId id : corvinel::tabOrder())
        EXPECT_FALSE(IsWindowEnabled(window->control(id))) << static_cast<int>(id);
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
    ASSERT_FALSE(taskbar.empty());
    EXPECT_EQ(taskbar.back().first, corvinel::TaskbarProgress::Normal);
    EXPECT_GT(taskbar.back().second, 0u);
    EXPECT_LT(taskbar.back().second, 1000u);
    EXPECT_EQ(taskbarWindow, application->handle());
    postClick(window->control(ControlId::btnExit));
    pump();
    ASSERT_NE(window->handle(), nullptr);

    run.release.set_value();
    waitForRun();
    for (const ControlId id : corvinel::tabOrder())
        EXPECT_TRUE(IsWindowEnabled(window->control(id))) << static_cast<int>(id);
    EXPECT_EQ(GetFocus(), extract);
    EXPECT_NE(GetCursor(), LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
    EXPECT_EQ(taskbar.back().first, corvinel::TaskbarProgress::None);
    EXPECT_EQ(reportsIn("reports\\"), "[" + kReports[0] + "][" + kReports[1] + "][" + kReports[2] + "]");
    EXPECT_EQ(windowText(window->control(ControlId::lblMessageCount)), "Message count = 3");
    EXPECT_EQ(memory.files["Corvinel.ini"], settingsFile);
}

class FolderSetDuringARun : public Win32WindowTest, public testing::WithParamInterface<ControlId> {};

// Another program or a screen reader sets the text of a greyed-out edit box
// (WM_SETTEXT) while the run is held. The run goes on with the folders it
// started with; once it has ended the edit box shows the new folder, and
// Exit stores it: what the window shows is what is stored.
TEST_P(FolderSetDuringARun, IsStoredAfterIt)
{
    const ControlId changed = GetParam();
    memory.files["mail\\_spam.mbx"] = kMailbox;
    useFolders("mail\\", "reports\\");
    HeldRun run;
    files.onOpen = [&run](const std::string& path) { run.onOpen(path, "reports\\_spamcop_2.scx"); };
    open();
    postClick(window->control(ControlId::btnExtractEmailMessages));
    ASSERT_TRUE(pumpUntil([&run] { return run.isHeld(); }));
    const HWND edit = window->control(changed);
    EXPECT_FALSE(IsWindowEnabled(edit));
    SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("elsewhere\\"));
    pump();
    run.release.set_value();
    waitForRun();

    EXPECT_EQ(reportsIn("reports\\"), "[" + kReports[0] + "][" + kReports[1] + "][" + kReports[2] + "]");
    EXPECT_EQ(memory.files["mail\\_spam.mbx"], "");
    EXPECT_EQ(windowText(edit), "elsewhere\\");
    click(window->control(ControlId::btnExit));
    EXPECT_EQ(window->handle(), nullptr);
    EXPECT_EQ(memory.files["Corvinel.ini"], changed == ControlId::eEudoraSpamMailboxLocation
                                                ? "elsewhere\\\r\nreports\\\r\n"
                                                : "mail\\\r\nelsewhere\\\r\n");
}

INSTANTIATE_TEST_SUITE_P(Win32Window, FolderSetDuringARun,
                         testing::Values(ControlId::eEudoraSpamMailboxLocation, ControlId::eSpamcopReportingFileLocation),
                         [](const auto& testInfo) { return std::string(corvinel::controlDesign(testInfo.param).name); });

enum class CloseBy { SystemMenu, Taskbar, SessionEnd };

struct CloseDuringRunCase {
    const char* name;
    CloseBy by;
    const char* heldAt;
};

class CloseDuringARun : public Win32WindowTest, public testing::WithParamInterface<CloseDuringRunCase> {};

// The window is closed while the run is held: by its close box, Alt+F4 or
// the system menu (all three are SC_CLOSE), from the taskbar, or by the end
// of the session, after which the program may be ended at once. The run
// stops at its next message, the report files it wrote are removed, the
// mailbox and its table of contents keep every byte, no error box shows, and
// the window closes once the run has stopped, without writing the settings.
TEST_P(CloseDuringARun, StopsTheRunAndLeavesEverythingAsItWas)
{
    const std::string toc(104, 'T');
    memory.files["mail\\_spam.mbx"] = kMailbox;
    memory.files["mail\\_spam.toc"] = toc;
    useFolders("mail\\", "reports\\");
    const std::string settingsFile = memory.files["Corvinel.ini"];
    HeldRun run;
    const std::string heldAt = GetParam().heldAt;
    files.onOpen = [&run, heldAt](const std::string& path) { run.onOpen(path, heldAt); };
    open();
    postClick(window->control(ControlId::btnExtractEmailMessages));
    ASSERT_TRUE(pumpUntil([&run] { return run.isHeld(); }));

    switch (GetParam().by) {
    case CloseBy::SystemMenu:
        PostMessageA(window->handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    case CloseBy::Taskbar:
        PostMessageA(application->handle(), WM_CLOSE, 0, 0);
        break;
    case CloseBy::SessionEnd: {
        EXPECT_EQ(SendMessageA(window->handle(), WM_QUERYENDSESSION, 0, 0), TRUE);
        std::thread later([&run] {
            Sleep(100);
            run.release.set_value();
        });
        // Once this returns the program may be ended: the run has stopped.
        SendMessageA(window->handle(), WM_ENDSESSION, TRUE, 0);
        later.join();
        EXPECT_EQ(memory.files["mail\\_spam.mbx"], kMailbox);
        EXPECT_EQ(reportsIn("reports\\"), "");
        break;
    }
    }
    pump();
    if (GetParam().by != CloseBy::SessionEnd) {
        ASSERT_NE(window->handle(), nullptr);
        run.release.set_value();
    }
    ASSERT_TRUE(pumpUntil([this] { return window->handle() == nullptr; }));

    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(memory.files["mail\\_spam.mbx"], kMailbox);
    EXPECT_EQ(memory.files["mail\\_spam.toc"], toc);
    EXPECT_EQ(reportsIn("reports\\"), "");
    EXPECT_EQ(memory.files.count("reports\\_spamcop_2.scx"), 0u);
    EXPECT_EQ(memory.files["Corvinel.ini"], settingsFile);
}

INSTANTIATE_TEST_SUITE_P(Win32Window, CloseDuringARun,
                         testing::ValuesIn(std::vector<CloseDuringRunCase> {
                             {"CloseBoxBeforeTheFirstReport", CloseBy::SystemMenu, "mail\\_spam.mbx"},
                             {"CloseBoxDuringTheSplit", CloseBy::SystemMenu, "reports\\_spamcop_2.scx"},
                             {"TaskbarDuringTheSplit", CloseBy::Taskbar, "reports\\_spamcop_2.scx"},
                             {"SessionEndDuringTheSplit", CloseBy::SessionEnd, "reports\\_spamcop_2.scx"},
                         }),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

using HeldCall = corvinel::test::HeldFileSystem::Call;

struct FinishingCloseCase {
    const char* name;
    HeldCall heldAt;
    const char* path;  // "": any
};

class ACloseOnceTheLastReportIsWritten : public Win32WindowTest,
                                         public testing::WithParamInterface<FinishingCloseCase> {};

// A close while the last report is being written, or during the final
// flush, lets the run go to its end: the reports stay, the mailbox is
// emptied, and the window closes after it without writing the settings.
TEST_P(ACloseOnceTheLastReportIsWritten, LetsTheRunFinish)
{
    memory.files["mail\\_spam.mbx"] = kMailbox;
    useFolders("mail\\", "reports\\");
    const std::string settingsFile = memory.files["Corvinel.ini"];
    held.holdAt(GetParam().heldAt, GetParam().path);
    open();
    postClick(window->control(ControlId::btnExtractEmailMessages));
    ASSERT_TRUE(pumpUntil([this] { return held.held(); }));

    PostMessageA(window->handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    pump();
    ASSERT_NE(window->handle(), nullptr);
    held.release();
    ASSERT_TRUE(pumpUntil([this] { return window->handle() == nullptr; }));

    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(reportsIn("reports\\"), "[" + kReports[0] + "][" + kReports[1] + "][" + kReports[2] + "]");
    EXPECT_EQ(memory.files["mail\\_spam.mbx"], "");
    EXPECT_EQ(memory.files["mail\\_spam.toc"].size(), 104u);
    EXPECT_EQ(memory.files["Corvinel.ini"], settingsFile);
}

INSTANTIATE_TEST_SUITE_P(Win32Window, ACloseOnceTheLastReportIsWritten,
                         testing::ValuesIn(std::vector<FinishingCloseCase> {
                             {"WhileTheLastReportIsWritten", HeldCall::Open, "reports\\_spamcop_3.scx"},
                             {"DuringTheFinalFlush", HeldCall::FlushStorage, ""},
                         }),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The end of the session is asked for during a run and then cancelled
// (another program refused it, or the person went back): WM_QUERYENDSESSION,
// then WM_ENDSESSION with FALSE, sent from another thread as the system sends
// them. The run goes on to its end as if nothing had happened, and the window
// stays, ready for the next click.
TEST_F(Win32WindowTest, ACancelledEndOfTheSessionLeavesTheRunAndTheWindow)
{
    memory.files["mail\\_spam.mbx"] = kMailbox;
    useFolders("mail\\", "reports\\");
    const std::string settingsFile = memory.files["Corvinel.ini"];
    held.holdAt(HeldCall::Open, "reports\\_spamcop_2.scx");
    open();
    postClick(window->control(ControlId::btnExtractEmailMessages));
    ASSERT_TRUE(pumpUntil([this] { return held.held(); }));

    std::future<LRESULT> sessionMayEnd = std::async(std::launch::async, [handle = window->handle()] {
        const LRESULT mayEnd = SendMessageA(handle, WM_QUERYENDSESSION, 0, 0);
        SendMessageA(handle, WM_ENDSESSION, FALSE, 0);
        return mayEnd;
    });
    ASSERT_TRUE(pumpUntil([&sessionMayEnd] {
        return sessionMayEnd.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    EXPECT_EQ(sessionMayEnd.get(), TRUE);
    pump();
    EXPECT_TRUE(window->running());
    held.release();
    waitForRun();

    ASSERT_NE(window->handle(), nullptr);
    EXPECT_TRUE(IsWindowVisible(window->handle()));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(reportsIn("reports\\"), "[" + kReports[0] + "][" + kReports[1] + "][" + kReports[2] + "]");
    EXPECT_EQ(memory.files["mail\\_spam.mbx"], "");
    EXPECT_EQ(windowText(window->control(ControlId::lblMessageCount)), "Message count = 3");
    EXPECT_EQ(memory.files["Corvinel.ini"], settingsFile);
}

// A close during a long split on slow storage: while the stopped run removes
// its reports, from the last to the first, the window answers (a WM_NULL
// sent from another thread within its second), the count goes down with them
// and the taskbar button's progress goes back; then the window closes with
// nothing of the run left.
TEST_F(Win32WindowTest, AStoppedRunShowsItsReportsGoingAndTheWindowAnswers)
{
    const std::string fourMessages = kMailbox + "From ???@??? Wed Mar 06 08:00:00 2024\r\nSubject: fourth\r\n";
    memory.files["mail\\_spam.mbx"] = fourMessages;
    useFolders("mail\\", "reports\\");
    held.holdAt(HeldCall::Open, "reports\\_spamcop_3.scx");
    open();
    postClick(window->control(ControlId::btnExtractEmailMessages));
    ASSERT_TRUE(pumpUntil([this] { return held.held(); }));
    ASSERT_TRUE(pumpUntil([this] {
        return windowText(window->control(ControlId::lblMessageCount)) == "Message count = 2";
    }));
    ASSERT_FALSE(taskbar.empty());
    const unsigned readWhenStopped = taskbar.back().second;

    PostMessageA(window->handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    pump();
    held.holdAt(HeldCall::RemoveFile, "reports\\_spamcop_1.scx");
    held.release();
    ASSERT_TRUE(pumpUntil([this] { return held.held(); }));
    EXPECT_TRUE(answersWhileTheRunIsHeld());
    ASSERT_TRUE(pumpUntil([this] {
        return windowText(window->control(ControlId::lblMessageCount)) == "Message count = 1";
    }));
    ASSERT_TRUE(pumpUntil([&] { return taskbar.back().second < readWhenStopped; }));
    EXPECT_EQ(taskbar.back().first, corvinel::TaskbarProgress::Normal);
    ASSERT_NE(window->handle(), nullptr);

    held.release();
    ASSERT_TRUE(pumpUntil([this] { return window->handle() == nullptr; }));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(memory.files["mail\\_spam.mbx"], fourMessages);
    EXPECT_EQ(reportsIn("reports\\"), "");
    EXPECT_EQ(memory.files.count("reports\\_spamcop_3.scx"), 0u);
    EXPECT_EQ(taskbar.back().first, corvinel::TaskbarProgress::None);
}

struct DuringRunCase {
    const char* name;
    bool failingRun;  // the run ends with the error box
};

class InputDuringARun : public Win32WindowTest, public testing::WithParamInterface<DuringRunCase> {};

// Clicks and keys made while the run goes on reach greyed-out controls: a
// second run would sweep this run's reports and find the mailbox empty, and
// Exit would save and close.
TEST_P(InputDuringARun, PressesNothing)
{
    memory.files["mail\\_spam.mbx"] = kMailbox;
    useFolders("mail\\", "reports\\");
    if (GetParam().failingRun)
        files.refused = "reports\\_spamcop_3.scx";
    files.onOpen = [&](const std::string& path) {
        if (path != "reports\\_spamcop_2.scx")
            return;
        const HWND extract = window->control(ControlId::btnExtractEmailMessages);
        postClick(extract);
        PostMessageA(extract, WM_KEYDOWN, VK_SPACE, 1);
        PostMessageA(extract, WM_KEYUP, VK_SPACE, 1 | (1u << 30) | (1u << 31));
        clickDuringTheRun(window->control(ControlId::btnExit));
    };
    open();
    click(window->control(ControlId::btnExtractEmailMessages));
    files.onOpen = nullptr;
    files.refused.clear();
    pump();
    // Exit was not pressed: the window is still open.
    ASSERT_NE(window->handle(), nullptr);
    if (GetParam().failingRun) {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(reportsIn("reports\\"), "[" + kReports[0] + "][" + kReports[1] + "]");
        EXPECT_EQ(memory.files["mail\\_spam.mbx"], kMailbox);
    } else {
        EXPECT_EQ(reportsIn("reports\\"), "[" + kReports[0] + "][" + kReports[1] + "][" + kReports[2] + "]");
        EXPECT_EQ(windowText(window->control(ControlId::lblMessageCount)), "Message count = 3");
    }
}

INSTANTIATE_TEST_SUITE_P(Win32Window, InputDuringARun,
                         testing::ValuesIn(std::vector<DuringRunCase> {{"Succeeding", false}, {"Failing", true}}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(Win32WindowTest, TheSecondClickOfADoubleClickDoesNothingAndALaterClickRunsAgain)
{
    memory.files["mail\\_spam.mbx"] = kMailbox;
    useFolders("mail\\", "reports\\");
    open();
    click(window->control(ControlId::btnExtractEmailMessages));
    memory.files["mail\\_spam.mbx"] = "From ???@??? Wed\r\nSubject: later\r\n";
    click(window->control(ControlId::btnExtractEmailMessages));
    EXPECT_EQ(reportsIn("reports\\"), "[" + kReports[0] + "][" + kReports[1] + "][" + kReports[2] + "]");
    waitOutDoubleClickInterval();
    click(window->control(ControlId::btnExtractEmailMessages));
    EXPECT_EQ(reportsIn("reports\\"), "[Subject: later\r\n]");
    EXPECT_EQ(windowText(window->control(ControlId::lblMessageCount)), "Message count = 1");
}

class SecondPresses;

struct SecondPressesCase {
    const char* name;
    // The presses after the first run.
    void (*presses)(SecondPresses& test);
    friend void PrintTo(const SecondPressesCase& c, std::ostream* out) { *out << c.name; }
};

class SecondPresses : public Win32WindowTest, public testing::WithParamInterface<SecondPressesCase> {
public:
    HWND extract() const { return window->control(ControlId::btnExtractEmailMessages); }

    // Three clicks 300 ms apart: the second comes within the double-click
    // interval of the first, the third within it of the second though later
    // than it after the run.
    static void burstOfClicks(SecondPresses& test)
    {
        using namespace std::chrono_literals;
        for (int press = 2; press <= 3; ++press) {
            test.now += 300ms;
            test.click(test.extract());
        }
    }

    // Real clicks: the run's and a second one 400 ms later, which the system
    // makes a double-click, which the button reports as BN_DOUBLECLICKED and
    // does not press for; then a third 800 ms after the second, more than
    // the pause after the run.
    static void realDoubleClickThenAClick(SecondPresses& test)
    {
        using namespace std::chrono_literals;
        test.now += 400ms;
        test.realClick(test.extract());
        EXPECT_EQ(test.doubleClickMessages, 1);
        test.now += 800ms;
        test.realClick(test.extract());
    }

    // Space goes down 100 ms after the run and is held for 1.2 s, repeating:
    // by its release it is later than the pause after the run.
    static void spaceHeld(SecondPresses& test)
    {
        using namespace std::chrono_literals;
        const LPARAM scanCode = static_cast<LPARAM>(MapVirtualKeyA(VK_SPACE, 0)) << 16;
        const auto post = [&](UINT type, LPARAM flags) {
            PostMessageA(test.extract(), type, VK_SPACE, 1 | scanCode | flags);
            test.pump();
        };
        test.now += 100ms;
        post(WM_KEYDOWN, 0);
        test.now += 500ms;
        for (int repeat = 0; repeat < 18; ++repeat, test.now += 40ms)
            post(WM_KEYDOWN, 1L << 30);
        test.now += 100ms;
        post(WM_KEYUP, (1L << 30) | (1L << 31));
    }
};

// After a run that emptied the mailbox, presses that follow it, or each
// other, within the pause do nothing: a second run would sweep the reports
// and take the message that came in meanwhile. A press counts from where its
// button or key went down, and the second click of a double-click counts as
// a press. A click after a pause runs.
TEST_P(SecondPresses, WithinThePauseDoNothing)
{
    using namespace std::chrono_literals;
    memory.files["mail\\_spam.mbx"] = kMailbox;
    useFolders("mail\\", "reports\\");
    ownClock = true;
    open();
    ASSERT_EQ(GetDoubleClickTime(), 500u);
    realClick(extract());
    const std::string allReports = "[" + kReports[0] + "][" + kReports[1] + "][" + kReports[2] + "]";
    ASSERT_EQ(reportsIn("reports\\"), allReports);
    ASSERT_EQ(GetFocus(), extract());
    const std::string laterMailbox = "From ???@??? Wed\r\nSubject: later\r\n";
    memory.files["mail\\_spam.mbx"] = laterMailbox;

    GetParam().presses(*this);
    // A press that wrongly started a run would have swept the reports by
    // the time it ends.
    waitForRun();
    EXPECT_EQ(reportsIn("reports\\"), allReports);
    EXPECT_EQ(memory.files["mail\\_spam.mbx"], laterMailbox);
    EXPECT_EQ(windowText(window->control(ControlId::lblMessageCount)), "Message count = 3");

    // A click counts from its message's time, which moves it back on this
    // clock by the milliseconds it waited in the queue: a pause with room
    // to spare.
    now += 1500ms;
    click(extract());
    EXPECT_EQ(reportsIn("reports\\"), "[Subject: later\r\n]");
    EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Win32Window, SecondPresses,
                         testing::ValuesIn(std::vector<SecondPressesCase> {
                             {"BurstOfClicks300msApart", SecondPresses::burstOfClicks},
                             {"RealDoubleClickThenAClick", SecondPresses::realDoubleClickThenAClick},
                             {"SpaceHeldPastThePause", SecondPresses::spaceHeld},
                         }),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The window's thread stalls right after a run, as on a busy machine: a click
// made 300 ms after the run's end is handled 1.5 s after it, past the pause.
// It counts from when its button went down, by the input system's stamp, and
// does nothing; a click made past the pause runs, however late it is handled.
TEST_F(Win32WindowTest, AClickHandledLateCountsFromWhenItWentDown)
{
    memory.files["mail\\_spam.mbx"] = kMailbox;
    useFolders("mail\\", "reports\\");
    open();
    const HWND extract = window->control(ControlId::btnExtractEmailMessages);
    click(extract);
    const std::string allReports = "[" + kReports[0] + "][" + kReports[1] + "][" + kReports[2] + "]";
    ASSERT_EQ(reportsIn("reports\\"), allReports);
    const std::string laterMailbox = "From ???@??? Wed\r\nSubject: later\r\n";
    memory.files["mail\\_spam.mbx"] = laterMailbox;
    const auto clickDuringAStall = [&] {
        sendClick(extract);
        Sleep(1200);
        pump();
        waitForRun();
    };

    Sleep(300);
    clickDuringAStall();
    EXPECT_EQ(reportsIn("reports\\"), allReports);
    EXPECT_EQ(memory.files["mail\\_spam.mbx"], laterMailbox);

    // 1.2 s after the click before, which the pause counts from.
    clickDuringAStall();
    EXPECT_EQ(reportsIn("reports\\"), "[Subject: later\r\n]");
    EXPECT_TRUE(boxes.empty());
}

// How another program presses a button, as automation tools and screen
// readers do: BM_CLICK to the button or WM_COMMAND with BN_CLICKED to the
// window, posted, sent, or sent without waiting (SendNotifyMessage).
struct OtherProgramPressCase {
    const char* name;
    UINT message;  // BM_CLICK, or WM_COMMAND
    enum { Post, Send, SendNotify } how;
    friend void PrintTo(const OtherProgramPressCase& c, std::ostream* out) { *out << c.name; }
};

class AnotherProgramsPress : public Win32WindowTest, public testing::WithParamInterface<OtherProgramPressCase> {
public:
    // The press, made from a thread of its own `after` from now; ready once
    // it is made, and a sent message handled.
    std::future<void> pressFromAnotherThread(std::chrono::milliseconds after)
    {
        const HWND extract = window->control(ControlId::btnExtractEmailMessages);
        const HWND target = GetParam().message == BM_CLICK ? extract : window->handle();
        const WPARAM wParam =
            GetParam().message == BM_CLICK ? 0 : MAKEWPARAM(GetDlgCtrlID(extract), BN_CLICKED);
        const LPARAM lParam = GetParam().message == BM_CLICK ? 0 : reinterpret_cast<LPARAM>(extract);
        const auto how = GetParam().how;
        const UINT message = GetParam().message;
        return std::async(std::launch::async, [=] {
            std::this_thread::sleep_for(after);
            if (how == OtherProgramPressCase::Post)
                PostMessageA(target, message, wParam, lParam);
            else if (how == OtherProgramPressCase::Send)
                SendMessageA(target, message, wParam, lParam);
            else
                SendNotifyMessageA(target, message, wParam, lParam);
        });
    }

    // Handles messages as they come for `time`, the window ready all the
    // while.
    void pumpFor(std::chrono::milliseconds time)
    {
        const DWORD start = GetTickCount();
        ASSERT_TRUE(pumpUntil([&] { return GetTickCount() - start >= static_cast<DWORD>(time.count()); }));
    }

    // Handles messages as they come until `press` has been made and handled.
    void pumpUntilMade(const std::future<void>& press)
    {
        ASSERT_TRUE(pumpUntil([&] { return press.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    }
};

// Another program presses "Extract e-mail messages" 300 ms after a run that
// emptied the mailbox, while the window's thread stalls from 150 ms to 1.5 s
// after the run, as on a busy machine. Posted, the press counts from when it
// was posted; sent, it has no time of its own and counts from the window's
// last beat before the stall. Either way it does nothing, however late it is
// handled. The same press made after the pause runs.
TEST_P(AnotherProgramsPress, DuringAStallCountsFromBeforeItsHandling)
{
    using namespace std::chrono_literals;
    memory.files["mail\\_spam.mbx"] = kMailbox;
    useFolders("mail\\", "reports\\");
    open();
    click(window->control(ControlId::btnExtractEmailMessages));
    const std::string allReports = "[" + kReports[0] + "][" + kReports[1] + "][" + kReports[2] + "]";
    ASSERT_EQ(reportsIn("reports\\"), allReports);
    const std::string laterMailbox = "From ???@??? Wed\r\nSubject: later\r\n";
    memory.files["mail\\_spam.mbx"] = laterMailbox;

    const std::future<void> stalledPress = pressFromAnotherThread(300ms);
    pumpFor(150ms);
    Sleep(1350);
    pumpUntilMade(stalledPress);
    pumpFor(200ms);
    waitForRun();
    EXPECT_EQ(reportsIn("reports\\"), allReports);
    EXPECT_EQ(memory.files["mail\\_spam.mbx"], laterMailbox);
    EXPECT_EQ(windowText(window->control(ControlId::lblMessageCount)), "Message count = 3");

    pumpFor(std::chrono::milliseconds(std::max(GetDoubleClickTime(), 1000u) + 300));
    pumpUntilMade(pressFromAnotherThread(0ms));
    pumpFor(200ms);
    waitForRun();
    EXPECT_EQ(reportsIn("reports\\"), "[Subject: later\r\n]");
    EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Win32Window, AnotherProgramsPress,
                         testing::ValuesIn(std::vector<OtherProgramPressCase> {
                             {"BmClickPosted", BM_CLICK, OtherProgramPressCase::Post},
                             {"BmClickSent", BM_CLICK, OtherProgramPressCase::Send},
                             {"BmClickSentWithoutWaiting", BM_CLICK, OtherProgramPressCase::SendNotify},
                             {"CommandPosted", WM_COMMAND, OtherProgramPressCase::Post},
                             {"CommandSent", WM_COMMAND, OtherProgramPressCase::Send},
                         }),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct HeldKeyCase {
    const char* name;
    WPARAM virtualKey;
    bool asReleaseAndPress;  // else as key-downs marked by bit 30
};

class AHeldKey : public Win32WindowTest, public testing::WithParamInterface<HeldKeyCase> {};

// Space or Return held on the focused button for 1.5 s, its repeats every
// 40 ms after 500 ms. The messages carry their times and go through the
// program's message loop; the double-click test's clock moves on by ten
// seconds with each, so that only the key's own handling can keep a second
// run from sweeping the reports.
TEST_P(AHeldKey, PressesTheButtonOnce)
{
    using namespace std::chrono_literals;
    memory.files["mail\\_spam.mbx"] = kMailbox;
    useFolders("mail\\", "reports\\");
    ownClock = true;
    open();
    SetFocus(window->control(ControlId::btnExtractEmailMessages));
    pump();
    const WPARAM key = GetParam().virtualKey;
    const LPARAM scanCode = static_cast<LPARAM>(MapVirtualKeyA(static_cast<UINT>(key), 0)) << 16;
    const auto deliver = [&](UINT type, LPARAM flags, DWORD time) {
        now += 10s;
        MSG message {window->control(ControlId::btnExtractEmailMessages), type, key, 1 | scanCode | flags, time, {}};
        if (!window->filterBeforeDispatch(message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        pump();
    };
    const LPARAM wasDown = 1L << 30, goingUp = (1L << 30) | (1L << 31);
    deliver(WM_KEYDOWN, 0, 1000);
    for (DWORD at = 1500; at < 2500; at += 40) {
        if (GetParam().asReleaseAndPress) {
            deliver(WM_KEYUP, goingUp, at);
            deliver(WM_KEYDOWN, 0, at);
        } else {
            deliver(WM_KEYDOWN, wasDown, at);
        }
    }
    deliver(WM_KEYUP, goingUp, 2500);
    waitForRun();
    EXPECT_EQ(reportsIn("reports\\"), "[" + kReports[0] + "][" + kReports[1] + "][" + kReports[2] + "]");
    EXPECT_EQ(windowText(window->control(ControlId::lblMessageCount)), "Message count = 3");
    EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Win32Window, AHeldKey,
                         testing::ValuesIn(std::vector<HeldKeyCase> {
                             {"SpaceMarkedRepeats", VK_SPACE, false},
                             {"SpaceAsReleaseAndPress", VK_SPACE, true},
                             {"ReturnMarkedRepeats", VK_RETURN, false},
                             {"ReturnAsReleaseAndPress", VK_RETURN, true},
                         }),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A run that stops before it touches the mailbox leaves nothing a second run
// could lose: the person closes the error box, mends the cause and clicks at
// once, and it runs.
TEST_F(Win32WindowTest, ARetryRightAfterTheErrorBoxRuns)
{
    using namespace std::chrono_literals;
    memory.files["mail\\_spam.mbx"] = kMailbox;
    useFolders("mail\\", "reports\\");
    files.refused = "reports\\_spamcop_2.scx";
    ownClock = true;
    open();
    click(window->control(ControlId::btnExtractEmailMessages));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(memory.files["mail\\_spam.mbx"], kMailbox);
    files.refused.clear();
    now += 100ms;
    click(window->control(ControlId::btnExtractEmailMessages));
    EXPECT_EQ(reportsIn("reports\\"), "[" + kReports[0] + "][" + kReports[1] + "][" + kReports[2] + "]");
    EXPECT_EQ(windowText(window->control(ControlId::lblMessageCount)), "Message count = 3");
    EXPECT_EQ(memory.files["mail\\_spam.mbx"], "");
    EXPECT_EQ(boxes.size(), 1u);
}

// The system's edit box takes no drop, but its text may change without the
// focus all the same: another program or a screen reader sets it. The
// stored mailbox folder it replaces is empty, the current directory, which
// holds no mailbox. What the edit box shows is used by "Extract e-mail
// messages" and stored by "Exit", as a typed folder is.
TEST_F(Win32WindowTest, AFolderSetInTheEditBoxWithoutTheFocusIsUsedAndStored)
{
    memory.files["mail\\_spam.mbx"] = kMailbox;
    useFolders("", "reports\\");
    open();
    const HWND mailbox = window->control(ControlId::eEudoraSpamMailboxLocation);
    const HWND report = window->control(ControlId::eSpamcopReportingFileLocation);
    key(VK_TAB);
    ASSERT_EQ(GetFocus(), report);
    SendMessageA(mailbox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("mail\\"));
    pump();
    EXPECT_EQ(GetFocus(), report);
    click(window->control(ControlId::btnExtractEmailMessages));
    EXPECT_EQ(reportsIn("reports\\"), "[" + kReports[0] + "][" + kReports[1] + "][" + kReports[2] + "]");
    EXPECT_EQ(memory.files["mail\\_spam.mbx"], "");
    EXPECT_EQ(memory.files.count("_spam.mbx"), 0u);
    click(window->control(ControlId::btnExit));
    EXPECT_EQ(window->handle(), nullptr);
    EXPECT_EQ(memory.files["Corvinel.ini"], "mail\\\r\nreports\\\r\n");
}

// The system's single-line edit box keeps the first line of a paste.
TEST_F(Win32WindowTest, APasteKeepsWhatStandsBeforeTheFirstLineBreak)
{
    open();
    const HWND edit = window->control(ControlId::eEudoraSpamMailboxLocation);
    SetFocus(edit);
    pump();
    const std::string pasted = "D:\\mail\\\r\nsecond line";
    ASSERT_TRUE(OpenClipboard(window->handle()));
    EmptyClipboard();
    const HGLOBAL memoryBlock = GlobalAlloc(GMEM_MOVEABLE, pasted.size() + 1);
    std::memcpy(GlobalLock(memoryBlock), pasted.c_str(), pasted.size() + 1);
    GlobalUnlock(memoryBlock);
    SetClipboardData(CF_TEXT, memoryBlock);
    CloseClipboard();
    SendMessageA(edit, EM_SETSEL, 0, -1);
    SendMessageA(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(windowText(edit), "D:\\mail\\");
    click(window->control(ControlId::btnExit));
    EXPECT_EQ(memory.files["Corvinel.ini"], "D:\\mail\\\r\nC:\\Eudora\\\r\n");
}

struct SetTextCase {
    const char* name;
    std::string set;  // the text another program sends
    std::string held;
    bool focused;     // the edit box has the focus, else the report one
    friend void PrintTo(const SetTextCase& c, std::ostream* out) { *out << c.name; }
};

class ATextSetWhole : public Win32WindowTest, public testing::WithParamInterface<SetTextCase> {};

// Another program (or a screen reader) sets the whole text of the mailbox
// edit box with WM_SETTEXT, which the system's edit box takes whole: a line
// break and all, past the length limit of typing. The edit box shows the
// folder value, Exit writes a settings file of two lines, and the next start
// shows both folders as they were stored.
TEST_P(ATextSetWhole, IsShownAndStoredAsItsFolderValue)
{
    useFolders("C:\\mail\\", "C:\\reports\\");
    open();
    const HWND mailbox = window->control(ControlId::eEudoraSpamMailboxLocation);
    SetFocus(GetParam().focused ? mailbox : window->control(ControlId::eSpamcopReportingFileLocation));
    pump();
    SendMessageA(mailbox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(GetParam().set.c_str()));
    pump();
    EXPECT_EQ(windowText(mailbox), GetParam().held);
    click(window->control(ControlId::btnExit));
    ASSERT_EQ(window->handle(), nullptr);
    EXPECT_EQ(memory.files["Corvinel.ini"], GetParam().held + "\r\nC:\\reports\\\r\n");

    open();
    EXPECT_EQ(windowText(window->control(ControlId::eEudoraSpamMailboxLocation)), GetParam().held);
    EXPECT_EQ(windowText(window->control(ControlId::eSpamcopReportingFileLocation)), "C:\\reports\\");
}

INSTANTIATE_TEST_SUITE_P(
    Win32Window, ATextSetWhole,
    testing::ValuesIn(std::vector<SetTextCase> {
        {"CrLfInTheMiddle", "C:\\m\\\r\nC:\\other\\", "C:\\m\\", false},
        {"CrLfAtTheEndOfTheFocusedEditBox", "C:\\m\\\r\n", "C:\\m\\", true},
        {"Of290Characters", "C:\\" + std::string(286, 'm') + "\\", "C:\\" + std::string(252, 'm'), false},
    }),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct CloseCase {
    const char* name;
    bool byExitButton;
};

class Closing : public Win32WindowTest, public testing::WithParamInterface<CloseCase> {};

TEST_P(Closing, ExitSavesTheFoldersAndTheCloseBoxDoesNot)
{
    open();
    type(window->control(ControlId::eEudoraSpamMailboxLocation), "D:\\new mail\\");
    key(VK_TAB);
    SetWindowTextA(window->control(ControlId::eSpamcopReportingFileLocation), "D:\\new reports\\");
    if (GetParam().byExitButton)
        click(window->control(ControlId::btnExit));
    else {
        PostMessageA(window->handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
        pump();
    }
    EXPECT_EQ(window->handle(), nullptr);
    if (GetParam().byExitButton)
        EXPECT_EQ(memory.files["Corvinel.ini"], "D:\\new mail\\\r\nD:\\new reports\\\r\n");
    else
        EXPECT_EQ(memory.files.count("Corvinel.ini"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Win32Window, Closing,
                         testing::ValuesIn(std::vector<CloseCase> {{"ByExit", true}, {"ByTheCloseBox", false}}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(Win32WindowTest, AFailedSaveShowsTheErrorBoxAndKeepsTheWindow)
{
    files.refused = settings.IniFileName() + ".new";
    open();
    click(window->control(ControlId::btnExit));
    ASSERT_NE(window->handle(), nullptr);
    EXPECT_TRUE(IsWindowVisible(window->handle()));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Corvinel");
    EXPECT_EQ(boxes[0].text, "I/O error 32.");
}

TEST_F(Win32WindowTest, AFailingExtractionShowsTheErrorBoxTitledWithTheProgramFilesName)
{
    memory.files["mail\\_spam.mbx"] = kMailbox;
    useFolders("mail\\", "reports\\");
    files.refused = "reports\\_spamcop_1.scx";
    open("C:\\Tools\\MY.PROG.EXE");
    click(window->control(ControlId::btnExtractEmailMessages));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "My");
    EXPECT_EQ(boxes[0].text, "I/O error 32.");
    EXPECT_FALSE(boxes[0].busyCursor);
    EXPECT_EQ(windowText(GetWindow(window->handle(), GW_OWNER)), "My");
    EXPECT_EQ(memory.files["mail\\_spam.mbx"], kMailbox);
}

// The system's own message box, found while it shows and closed with OK.
TEST_F(Win32WindowTest, TheErrorBoxIsTheSystemsMessageBoxWithTheErrorIconAndOK)
{
    memory.files["Corvinel.ini"] = "mail\\\r\nreports\\\r\n";
    files.refused = "Corvinel.ini";
    struct Seen {
        std::string title, text;
        bool icon = false, ok = false, cancel = false;
        HWND owner = nullptr;
    };
    static Seen seen;
    static bool found;
    seen = {};
    found = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
        const HWND box = FindWindowA("#32770", nullptr);
        if (!box || found)
            return;
        found = true;
        seen.title = windowText(box);
        EnumChildWindows(
            box,
            [](HWND child, LPARAM) -> BOOL {
                if (className(child) != "Static")
                    return TRUE;
                if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
                    seen.icon = SendMessageA(child, STM_GETICON, 0, 0) != 0;
                else if (!windowText(child).empty())
                    seen.text = windowText(child);
                return TRUE;
            },
            0);
        seen.ok = GetDlgItem(box, IDOK) != nullptr;
        seen.cancel = GetDlgItem(box, IDCANCEL) != nullptr && IsWindowVisible(GetDlgItem(box, IDCANCEL));
        seen.owner = GetWindow(box, GW_OWNER);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    });
    corvinel::Settings ownSettings(files);
    TForm1 systemBox(ownSettings, "C:\\Program Files\\Corvinel\\Corvinel.exe", {}, files);
    KillTimer(nullptr, timer);
    ASSERT_TRUE(found);
    EXPECT_EQ(seen.title, "Corvinel");
    EXPECT_EQ(seen.text, "I/O error 32.");
    EXPECT_TRUE(seen.icon);
    EXPECT_TRUE(seen.ok);
    EXPECT_FALSE(seen.cancel);
    EXPECT_EQ(seen.owner, systemBox.handle());
    // The start-up ended at the failed load: the edit boxes keep the design text.
    EXPECT_EQ(windowText(systemBox.control(ControlId::eEudoraSpamMailboxLocation)), "C:\\Eudora\\");
}

// The error box of a failed run is up when the window is asked to close
// from the taskbar (its Close goes to the application window; the close box
// and the system menu of the window under the box take no input then). The
// box stays up, as it was, until the person has read it and pressed OK; then
// the window closes, without writing the settings, as a close always does.
// The same rule for every error box and every way of closing is the form
// logic's, tested in FormTest.
TEST_F(Win32WindowTest, ACloseFromTheTaskbarWhileTheErrorBoxIsUpWaitsForTheBox)
{
    memory.files["mail\\_spam.mbx"] = kMailbox;
    useFolders("mail\\", "reports\\");
    const std::string settingsFile = memory.files["Corvinel.ini"];
    files.refused = "reports\\_spamcop_1.scx";
    systemErrorBox = true;
    open();
    // Seen from a timer while the box's own message loop runs. A timer's
    // message comes only when no posted message waits, so by the third tick
    // after the close was posted, the close and what it posted on have
    // been handled.
    struct Seen {
        HWND window = nullptr, application = nullptr, box = nullptr;
        int ticksSinceClose = -1;
        bool boxStayed = false, windowStayed = false;
        std::string text;
    };
    static Seen seen;
    seen = {};
    seen.window = window->handle();
    seen.application = application->handle();
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
        if (!seen.box) {
            seen.box = FindWindowA("#32770", nullptr);
            if (!seen.box || GetWindow(seen.box, GW_OWNER) != seen.window) {
                seen.box = nullptr;
                return;
            }
            PostMessageA(seen.application, WM_CLOSE, 0, 0);
            seen.ticksSinceClose = 0;
            return;
        }
        if (seen.ticksSinceClose < 0 || ++seen.ticksSinceClose != 3)
            return;
        seen.boxStayed = IsWindow(seen.box) && IsWindowVisible(seen.box);
        seen.windowStayed = IsWindow(seen.window) != FALSE;
        for (HWND child = FindWindowExA(seen.box, nullptr, "Static", nullptr); child;
             child = FindWindowExA(seen.box, child, "Static", nullptr))
            if (!windowText(child).empty())
                seen.text = windowText(child);
        PostMessageA(seen.box, WM_COMMAND, IDOK, 0);
    });
    postClick(window->control(ControlId::btnExtractEmailMessages));
    const bool closed = pumpUntil([this] { return window->handle() == nullptr; });
    KillTimer(nullptr, timer);

    ASSERT_NE(seen.box, nullptr);
    EXPECT_TRUE(seen.boxStayed);
    EXPECT_TRUE(seen.windowStayed);
    EXPECT_EQ(seen.text, "I/O error 32.");
    EXPECT_TRUE(closed);
    EXPECT_EQ(memory.files["mail\\_spam.mbx"], kMailbox);
    EXPECT_EQ(reportsIn("reports\\"), "");
    EXPECT_EQ(memory.files["Corvinel.ini"], settingsFile);
}

// ---- The title

TEST_F(Win32WindowTest, TitleCarriesTheFileVersionOfTheProgramsResource)
{
    open(builtProgramPath());
    EXPECT_EQ(windowText(window->handle()), std::string("Corvinel ") + CORVINEL_VERSION);
}

TEST_F(Win32WindowTest, AProgramFileWithoutVersionInformationKeepsTheDesignCaption)
{
    char self[MAX_PATH] {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    open(self);
    EXPECT_EQ(windowText(window->handle()), "Corvinel");
}

TEST(Win32ProgramFile, VersionResourceHoldsTheFixedFileVersionAndTheStringTable)
{
    const std::string program = builtProgramPath();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(program.c_str(), &handle);
    ASSERT_NE(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(program.c_str(), 0, size, block.data()));
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00010000u);
    // Explorer's Properties > Details; Task Manager names the program by its
    // FileDescription.
    const std::pair<const char*, std::string> strings[] = {
        {"CompanyName", CORVINEL_VENDOR},
        {"FileDescription", "Corvinel"},
        {"FileVersion", "1.2.1.0"},
        {"InternalName", "Corvinel"},
        {"LegalCopyright", CORVINEL_COPYRIGHT},
        {"OriginalFilename", "Corvinel.exe"},
        {"ProductName", "Corvinel"},
        {"ProductVersion", CORVINEL_VERSION},
    };
    for (const auto& [key, expected] : strings) {
        SCOPED_TRACE(key);
        const std::string path = std::string("StringFileInfo\\040904E4\\") + key;
        ASSERT_TRUE(VerQueryValueA(block.data(), path.c_str(), &value, &length));
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(static_cast<const char*>(value), expected);
    }
}

// A resource of the built Corvinel.exe, read through the system's resource
// calls; empty when it has none.
std::string programResource(LPCSTR type, LPCSTR name)
{
    const HMODULE program = LoadLibraryExA(builtProgramPath().c_str(), nullptr,
                                           LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!program)
        return {};
    std::string bytes;
    if (const HRSRC found = FindResourceA(program, name, type))
        if (const HGLOBAL loaded = LoadResource(program, found))
            bytes.assign(static_cast<const char*>(LockResource(loaded)), SizeofResource(program, found));
    FreeLibrary(program);
    return bytes;
}

TEST(Win32ProgramFile, ManifestAsksForCommonControls6PerMonitorScalingAndTheInvokersRights)
{
    const std::string manifest = programResource(RT_MANIFEST, MAKEINTRESOURCEA(1));
    ASSERT_FALSE(manifest.empty());
    for (const char* wanted : {"name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
                               ">PerMonitorV2, PerMonitor</dpiAwareness>", ">true/pm</dpiAware>",
                               "level=\"asInvoker\"", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
                               "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"})
        EXPECT_NE(manifest.find(wanted), std::string::npos) << wanted;
    // File names stay in the ANSI code page.
    EXPECT_EQ(manifest.find("activeCodePage"), std::string::npos);
}

TEST(Win32ProgramFile, IconHasEverySizeOfTheDisplayScalesIn32Bits)
{
    const std::string group = programResource(RT_GROUP_ICON, MAKEINTRESOURCEA(1));
    // The icon directory: reserved, type and count (two bytes each), then an
    // entry of 14 bytes per image: width and height (0 for 256), colours,
    // reserved, planes and bit count (two bytes each), size and id.
    ASSERT_GE(group.size(), 6u);
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(group[at]); };
    const std::size_t count = byte(4) | byte(5) << 8;
    ASSERT_EQ(group.size(), 6 + 14 * count);
    std::vector<int> sizes;
    for (std::size_t entry = 6; entry < group.size(); entry += 14) {
        sizes.push_back(byte(entry) == 0 ? 256 : byte(entry));
        EXPECT_EQ(byte(entry + 6) | byte(entry + 7) << 8, 32) << "bits of the " << sizes.back() << " pixel image";
    }
    EXPECT_EQ(sizes, (std::vector<int> {16, 20, 24, 32, 40, 48, 64, 256}));
}

}  // namespace
