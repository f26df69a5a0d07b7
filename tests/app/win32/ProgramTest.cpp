// Corvinel.exe as a person uses it: started in a folder with its settings
// file, a whole extraction driven through its window by clicks posted to its
// controls from this process, then Exit. The report files are compared byte
// for byte.
#include "ProgramPath.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

const std::string kMailbox = "From ???@??? Mon Mar 04 09:12:44 2024\r\n"
                             "Subject: Cheap watches\r\n"
                             "\r\n"
                             "Buy now.\r\n"
                             "From ???@??? Mon Mar 04 10:01:02 2024\r\n"
                             "Subject: You have won\n"
                             "\n"
                             "Claim your prize.\n"
                             "From ???@??? Tue Mar 05 23:59:59 2024\r\n"
                             "Subject: Re: invoice\r\n";
const std::string kReports[] = {
    "Subject: Cheap watches\r\n\r\nBuy now.\r\n",
    "Subject: You have won\r\n\r\nClaim your prize.\r\n",
    "Subject: Re: invoice\r\n",
};
constexpr DWORD kPatienceMs = 30000;

// The text of a window of the other process: asked of the window itself, as
// GetWindowText does not for an edit box of another process. The program's
// thread answers once it gets to it: on a busy machine that can be seconds
// after the window shows, which the system would call hung after five.
std::string windowText(HWND window)
{
    char text[512] {};
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, kPatienceMs,
                             &length))
        return "<no answer>";
    return std::string(text, length);
}

// Waits until `done` holds, for at most kPatienceMs.
template <class Condition>
bool waitFor(Condition done)
{
    for (DWORD waited = 0; waited < kPatienceMs; waited += 50) {
        if (done())
            return true;
        Sleep(50);
    }
    return done();
}

// The window of class "TForm1" of the process `processId`.
HWND mainWindowOf(DWORD processId)
{
    struct Search {
        DWORD processId;
        HWND found;
    } search {processId, nullptr};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(parameter);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            char name[32] {};
            GetClassNameA(window, name, sizeof name);
            if (owner == s.processId && std::string(name) == "TForm1" && IsWindowVisible(window)) {
                s.found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The control of `window` whose class and text are these, or whose text
// begins with `textStart` when `wholeText` is false.
HWND childWith(HWND window, const char* windowClass, const std::string& text, bool wholeText = true)
{
    for (HWND child = FindWindowExA(window, nullptr, windowClass, nullptr); child;
         child = FindWindowExA(window, child, windowClass, nullptr)) {
        const std::string shown = windowText(child);
        if (wholeText ? shown == text : shown.rfind(text, 0) == 0)
            return child;
    }
    return nullptr;
}

void postClick(HWND control)
{
    RECT client {};
    GetClientRect(control, &client);
    const LPARAM middle = MAKELPARAM(client.right / 2, client.bottom / 2);
    PostMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, middle);
    PostMessageA(control, WM_LBUTTONUP, 0, middle);
}

// Ends the program at the end of a test that failed before it ended.
class ProgramGuard {
public:
    explicit ProgramGuard(HANDLE process) : m_process(process) {}
    ~ProgramGuard()
    {
        if (WaitForSingleObject(m_process, 0) != WAIT_OBJECT_0)
            TerminateProcess(m_process, 1);
        CloseHandle(m_process);
    }
    ProgramGuard(const ProgramGuard&) = delete;
    ProgramGuard& operator=(const ProgramGuard&) = delete;

private:
    HANDLE m_process;
};

// The texts of the edit boxes of `window`, for a failure message.
std::string editTexts(HWND window)
{
    std::string texts;
    for (HWND edit = FindWindowExA(window, nullptr, "Edit", nullptr); edit;
         edit = FindWindowExA(window, edit, "Edit", nullptr))
        texts += "[" + windowText(edit) + "]";
    return texts;
}

std::string windowsPath(const std::string& path)
{
    std::string result = path;
    for (char& c : result)
        if (c == '/')
            c = '\\';
    return result;
}

// Drives the program started as `process`, whose settings file
// `settingsFile` names the folders `mail` and `reports`: a whole extraction
// through its window, then Exit, which ends it and writes the settings file
// anew.
void extractAndExit(const PROCESS_INFORMATION& process, const std::string& mail, const std::string& reports,
                    const std::string& settingsFile)
{
    HWND window = nullptr;
    ASSERT_TRUE(waitFor([&] { return (window = mainWindowOf(process.dwProcessId)) != nullptr; }));
    EXPECT_EQ(windowText(window), std::string("Corvinel ") + CORVINEL_VERSION);
    // The start-up loaded the settings file.
    ASSERT_TRUE(waitFor([&] { return childWith(window, "Edit", mail) && childWith(window, "Edit", reports); }))
        << editTexts(window) << " instead of " << mail << " and " << reports;

    const HWND extract = childWith(window, "Button", "Extract e-mail messages");
    ASSERT_NE(extract, nullptr);
    postClick(extract);
    const HWND count = childWith(window, "Static", "Message count = ", false);
    ASSERT_NE(count, nullptr);
    EXPECT_TRUE(waitFor([&] { return windowText(count) == "Message count = 3"; })) << windowText(count);
    // The reset ends the run: an empty mailbox and a table of contents of
    // one block.
    EXPECT_TRUE(waitFor([&] { return corvinel::test::readFile(mail + "_spam.toc").size() == 104; }));
    EXPECT_EQ(corvinel::test::readFile(mail + "_spam.mbx"), "");
    for (int number = 1; number <= 3; ++number)
        EXPECT_EQ(corvinel::test::readFile(reports + "_spamcop_" + std::to_string(number) + ".scx"),
                  kReports[number - 1])
            << "report " << number;
    EXPECT_FALSE(corvinel::test::fileExists(reports + "_spamcop_4.scx"));

    // Exit saves the settings and ends the program.
    corvinel::test::writeFile(settingsFile, "");
    postClick(childWith(window, "Button", "Exit"));
    EXPECT_EQ(WaitForSingleObject(process.hProcess, kPatienceMs), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(corvinel::test::readFile(settingsFile), mail + "\r\n" + reports + "\r\n");
}

TEST(Win32Program, ExtractsAWholeMailboxThroughItsWindow)
{
    const corvinel::test::TempFolder folder;
    const std::string mail = windowsPath(folder / "mail/");
    const std::string reports = windowsPath(folder / "reports/");
    ASSERT_TRUE(CreateDirectoryA(mail.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(reports.c_str(), nullptr));
    corvinel::test::writeFile(mail + "_spam.mbx", kMailbox);
    corvinel::test::writeFile(mail + "_spam.toc", std::string(3000, 'x'));
    corvinel::test::writeFile(folder / "Corvinel.ini", mail + "\r\n" + reports + "\r\n");

    const std::string program = builtProgramPath();
    std::string commandLine = "\"" + program + "\"";
    STARTUPINFOA startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    ASSERT_TRUE(CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               windowsPath(folder.path()).c_str(), &startup, &process));
    CloseHandle(process.hThread);
    const ProgramGuard guard(process.hProcess);
    extractAndExit(process, mail, reports, folder / "Corvinel.ini");
}

// A per-user install for a user whose name the ANSI code page cannot write
// (Cyrillic on a Western system): the program lies in such a folder, and its
// shortcut starts it there. The title shows its version, the settings file
// there is read at start and written by Exit, and the folders it names
// relative to there are used.
TEST(Win32Program, RunsInAFolderNamedOutsideTheAnsiCodePage)
{
    const corvinel::test::FolderOutsideTheAnsiCodePage folder;
    if (folder.name().empty())
        GTEST_SKIP() << "code page " << GetACP() << " has every letter";
    ASSERT_TRUE(folder.made());
    // This test's current directory is the folder as well.
    ASSERT_TRUE(CreateDirectoryA("mail", nullptr));
    ASSERT_TRUE(CreateDirectoryA("reports", nullptr));
    corvinel::test::writeFile("mail\\_spam.mbx", kMailbox);
    corvinel::test::writeFile("mail\\_spam.toc", std::string(3000, 'x'));
    corvinel::test::writeFile("Corvinel.ini", "mail\\\r\nreports\\\r\n");
    ASSERT_TRUE(CopyFileA(builtProgramPath().c_str(), "Corvinel.exe", TRUE));
    const std::wstring program = folder.path() + L"Corvinel.exe";

    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    ASSERT_TRUE(CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               folder.path().c_str(), &startup, &process));
    CloseHandle(process.hThread);
    const ProgramGuard guard(process.hProcess);
    extractAndExit(process, "mail\\", "reports\\", "Corvinel.ini");
}

}  // namespace
