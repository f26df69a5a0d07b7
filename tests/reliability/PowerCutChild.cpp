// Does one piece of work through the Windows host for the power-cut campaign
// driven from Linux (wine_power_cut_test), standing before each of its file
// calls: it writes the line "stopped" and waits for a line on its standard
// input before it makes the call.
//   power_cut_child extract MAILBOX_FOLDER\ REPORT_FOLDER\   one Extract run
//   power_cut_child save FOLDER\                             one settings save there
// Exits 0 when the work succeeded; else says the code of the failure.
#include "FaultInjectingFileSystem.h"
#include "extract/ExtractAction.h"
#include "settings/Settings.h"

#include <iostream>
#include <string>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

int main(int argc, char** argv)
{
    using namespace corvinel;
    test::FaultInjectingFileSystem stopping;
    stopping.injectAt(1, test::FaultInjectingFileSystem::Fault::Stop);
    const std::string work = argc > 1 ? argv[1] : "";
    int code = 2;
    if (work == "extract" && argc == 4) {
        StoredFolders folders{argv[2], argv[3]};
        code = test::ioErrorCodeOf([&] { extractEmailMessages(folders, ExtractInputs{argv[2], argv[3], {}}, stopping); });
    } else if (work == "save" && argc == 3 && ::SetCurrentDirectoryA(argv[2])) {
        code = test::ioErrorCodeOf([&] {
            Settings settings(stopping);
            settings.storeMailboxEditText("/new/mail/");
            settings.storeReportEditText("/new/reports/");
            settings.save();
        });
    }
    if (code != 0)
        std::cout << "failed with code " << code << std::endl;
    return code == 0 ? 0 : 1;
}
