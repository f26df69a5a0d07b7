// Another copy of the program on a report folder, as far as the pause goes:
// a process of its own that uses the pause records as the program does.
//   folder_pause_peer <records folder> <report folder> end [<moment>]
//     records the end of a run that emptied the mailbox, now;
//   folder_pause_peer <records folder> <report folder> press <pause in ms> [<moment>]
//     a press now; exits with 1 when it is held, 0 when it would run.
// Given a moment (nanoseconds of the steady clock, not later than now), the
// end or the press is at that moment instead.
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
    const std::optional<PausedFolder> folder = pausedReportFolder(systemFileSystem(), argv[2]);
    if (!folder)
        return 2;
    FilePauseRecords records {std::filesystem::path(argv[1])};
    using Clock = FolderPause::Clock;
    const Clock::time_point now = Clock::now();
    const auto momentAt = [&](int index) {
        if (argc <= index)
            return now;
        return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
            std::chrono::nanoseconds(std::strtoll(argv[index], nullptr, 10))));
    };
    const std::string command = argv[3];
    if (command == "end" && argc <= 5) {
        const Clock::time_point endedAt = momentAt(4);
        FolderPause(records, *folder, now, std::chrono::seconds(1)).runEnded(endedAt);
        return 0;
    }
    if (command == "press" && (argc == 5 || argc == 6)) {
        FolderPause pause(records, *folder, now, std::chrono::milliseconds(std::atoi(argv[4])));
        return pause.pressHeld(momentAt(5), false) ? 1 : 0;
    }
    return 2;
}
