// Another copy of the program on a report folder, as far as the pause goes:
// a process of its own that uses the pause records as the program does.
//   folder_pause_peer <records folder> <report folder> end
//     records the end of a run that emptied the mailbox, now;
//   folder_pause_peer <records folder> <report folder> press <pause in ms>
//     a press now; exits with 1 when it is held, 0 when it would run.
// Exits with 2 when the report folder is not found or the call is wrong.
#include "app/shared/FolderPause.h"

#include <chrono>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    using namespace corvinel;
    if (argc < 4)
        return 2;
    const std::optional<FileSystem::FileIdentity> folder = reportFolderIdentity(systemFileSystem(), argv[2]);
    if (!folder)
        return 2;
    FilePauseRecords records {std::filesystem::path(argv[1])};
    const FolderPause::Clock::time_point now = FolderPause::Clock::now();
    const std::string command = argv[3];
    if (command == "end") {
        FolderPause(records, *folder, now, std::chrono::seconds(1)).runEnded(now);
        return 0;
    }
    if (command == "press" && argc == 5) {
        FolderPause pause(records, *folder, now, std::chrono::milliseconds(std::atoi(argv[4])));
        return pause.pressHeld(now, false) ? 1 : 0;
    }
    return 2;
}
