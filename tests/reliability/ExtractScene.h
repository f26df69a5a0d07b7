#pragma once

#include "RunFailure.h"
#include "TestSupport.h"
#include "textfile/FileSystem.h"
#include "settings/StoredFolders.h"
#include "settings/FolderValue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvinel::test {

// A mailbox the campaigns take apart again and again.
struct CampaignMailbox {
    const char* name;
    std::string bytes;
    friend void PrintTo(const CampaignMailbox& m, std::ostream* out) { *out << m.name; }
};

// A small one, one whose last line is a separator, one of 120 messages (names
// past 110 included) and one that mixes every kind of line end, with a message
// larger than the write buffer so that a report takes several writes.
const std::vector<CampaignMailbox>& campaignMailboxes();

// A mailbox folder holding the mailbox and an old table of contents, and a
// report folder holding three report files of an earlier run, ready for one
// run of the Extract action.
struct ExtractScene {
    explicit ExtractScene(const std::string& mailbox);
    // The same with each folder made inside a folder of the caller's (ending
    // with its separator), such as a file system of its own.
    ExtractScene(const std::string& mailbox, const std::string& mailParent, const std::string& reportParent);

    std::string mailboxPath() const { return mail / "_spam.mbx"; }
    std::string tocPath() const { return mail / "_spam.toc"; }

    // Runs the action with both edit boxes showing the stored folders; sets
    // `code` (0 when it succeeded), `refusal` (the action's reason, when it
    // refused) and `count`.
    void run(FileSystem& fileSystem = systemFileSystem());

    TempFolder mail;
    TempFolder reports;
    StoredFolders folders;
    std::string mailboxBefore;
    // The table of contents before the run; none when there was no such file.
    std::optional<std::string> tocBefore = std::string("old table of contents");
    int code = 0;
    ExtractRefusal refusal = ExtractRefusal::None;
    std::optional<std::uint64_t> count;
};

// How a run ended, as judged from the files.
enum class Outcome {
    Succeeded,            // every message in its report file, mailbox empty
    FailedUntouched,      // an error, mailbox and table of contents as before
    FailedAfterEmptying,  // an error in the table-of-contents rewrite, after
                          // every message reached its report file
};

// Messages of `scene.mailboxBefore` that are not byte-exact in their own
// report file.
std::size_t messagesWithoutReport(const ExtractScene& scene);

// Messages of `scene.mailboxBefore` that are neither still in the mailbox nor
// byte-exact in their own report file.
std::size_t lostMessages(const ExtractScene& scene);

// The promise after a run that ended with `scene.code` (any nonzero value
// for a run that was killed): nothing lost, and either success with the
// mailbox reset, or an error with the mailbox and its table of contents as
// they were, or an error once the mailbox was emptied, in its close or in the
// rewrite of the table of contents (which then holds its old bytes or part
// of the block).
testing::AssertionResult keepsEveryMessage(const ExtractScene& scene, Outcome* outcome = nullptr);

// The promise to the old reports after a run cut short anywhere: each of
// the scene's three is still somewhere under the report folder, byte for
// byte (at its own name, or where the sweep keeps what it takes).
testing::AssertionResult keepsEveryOldReport(const ExtractScene& scene);

// Runs the action once more without faults: it must succeed, with every
// message still in the mailbox now written out and the mailbox reset.
testing::AssertionResult runsAgainCleanly(ExtractScene& scene);

// Counts runs by outcome and messages lost, for the campaign's summary line.
struct CampaignTally {
    std::uint64_t runs = 0;
    std::uint64_t succeeded = 0;
    std::uint64_t failedUntouched = 0;
    std::uint64_t failedAfterEmptying = 0;
    std::uint64_t messagesLost = 0;
    void add(Outcome outcome);
    // One line such as "small: 41 runs (3 succeeded, 37 failed with the
    // mailbox untouched, 1 failed after emptying it), 0 messages lost".
    std::string summary(const std::string& what) const;
};

}  // namespace corvinel::test
