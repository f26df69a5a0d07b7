// Runs the Extract action once on a mailbox folder and a report folder given
// on the command line, for tests that watch a real run from outside (its
// system calls). Prints the count, or the error message; exits 0 on success.
#include "extract/ExtractAction.h"
#include "textfile/IoError.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " MAILBOX_FOLDER/ REPORT_FOLDER/\n";
        return 2;
    }
    corvinel::StoredFolders folders{argv[1], argv[2]};
    try {
        const std::uint64_t count = corvinel::extractEmailMessages(folders, {argv[1], argv[2]});
        std::cout << "Message count = " << count << '\n';
        return 0;
    } catch (const corvinel::IoError& error) {
        std::cout << error.what() << '\n';
        return 1;
    }
}
