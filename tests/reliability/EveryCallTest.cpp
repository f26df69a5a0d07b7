// Fails the Nth call to the host's file system, for every N from 1 until a
// run no longer reaches N, and checks after each run that no message and no
// old report the sweep took was lost and that the next run succeeds.
#include "ExtractScene.h"
#include "FaultInjectingFileSystem.h"
#include "MailboxModel.h"
#include "extract/MailboxNames.h"
#include "textfile/IoError.h"

#include <gtest/gtest.h>

#include <tuple>

namespace corvinel::test {
namespace {

using Fault = FaultInjectingFileSystem::Fault;

class EveryCall : public testing::TestWithParam<std::tuple<CampaignMailbox, FaultKind>> {};

TEST_P(EveryCall, FailingCallNLosesNoMessageAndTheNextRunSucceeds)
{
    const auto& [mailbox, kind] = GetParam();
    CampaignTally tally;
    for (std::uint64_t call = 1;; ++call) {
        ExtractScene scene(mailbox.bytes);
        FaultInjectingFileSystem fileSystem;
        fileSystem.injectAt(call, kind.fault, kind.code);
        scene.run(fileSystem);
        SCOPED_TRACE("call " + std::to_string(call) + ": " + fileSystem.failedCallText());

        Outcome outcome;
        ASSERT_TRUE(keepsEveryMessage(scene, &outcome));
        // A failed existence test reads as a gap: the sweep leaves what lies
        // past it to the split, as it leaves reports past any gap.
        if (!fileSystem.failedCallWasExistenceTest()) {
            ASSERT_TRUE(keepsEveryOldReport(scene));
        }
        tally.messagesLost += lostMessages(scene);
        tally.add(outcome);
        if (!fileSystem.reached()) {
            ASSERT_EQ(outcome, Outcome::Succeeded);
            break;
        }
        // The error shown is the one that happened; a failed existence test
        // of the mailbox shows as a mailbox that changed under the action.
        if (scene.code != 0) {
            if (fileSystem.failedCallWasExistenceTest() && scene.refusal == ExtractRefusal::MailboxChanged) {
                ASSERT_EQ(scene.code, io_code::kSharingViolation);
            } else {
                ASSERT_EQ(scene.refusal, ExtractRefusal::None);
                ASSERT_EQ(scene.code, kind.code);
            }
        }
        ASSERT_TRUE(runsAgainCleanly(scene));
    }
    EXPECT_GT(tally.failedUntouched, 0u);
    std::cout << "[ campaign ] " << tally.summary(std::string(mailbox.name) + ", " + kind.name) << '\n';
}

INSTANTIATE_TEST_SUITE_P(
    Reliability, EveryCall, testing::Combine(testing::ValuesIn(campaignMailboxes()), testing::ValuesIn(campaignFaultKinds())),
    [](const testing::TestParamInfo<EveryCall::ParamType>& testCase) {
        return std::string(std::get<0>(testCase.param).name) + "_" + std::get<1>(testCase.param).name;
    });

// Another program that respects file sharing appends a message to the mailbox
// just before call N, whenever the mailbox is not held by the action at that
// moment. Every message, old or new, ends in a report file or stays in the
// mailbox.
class AppendAtEveryCall : public testing::TestWithParam<CampaignMailbox> {};

TEST_P(AppendAtEveryCall, LosesNoMessage)
{
    const std::string late = "From ???@??? late\r\nSubject: arrived during the run\r\n\r\nlate body\r\n";
    std::uint64_t runs = 0;
    std::uint64_t appendsRefused = 0;
    std::uint64_t messagesLost = 0;
    for (std::uint64_t call = 1;; ++call) {
        ExtractScene scene(GetParam().bytes);
        FaultInjectingFileSystem fileSystem;
        bool reached = false;
        bool appended = false;
        std::string appendedAt;
        fileSystem.beforeCall = [&](std::uint64_t n, const std::string& what) {
            if (n != call)
                return;
            reached = true;
            appendedAt = what;
            appended = appendRespectingSharing(scene.mailboxPath(), late);
        };
        scene.run(fileSystem);
        ++runs;
        SCOPED_TRACE("call " + std::to_string(call) + ": " + appendedAt + (appended ? " (appended)" : " (refused)"));
        if (!reached) {
            ASSERT_EQ(scene.code, 0);
            break;
        }
        if (!appended) {
            ++appendsRefused;
            messagesLost += lostMessages(scene);
            ASSERT_TRUE(keepsEveryMessage(scene));
            continue;
        }
        const std::string original = scene.mailboxBefore;
        const std::string mailboxNow = readFile(scene.mailboxPath());
        if (scene.refusal == ExtractRefusal::MailboxChanged) {
            // Refused: both messages stay in the mailbox.
            scene.mailboxBefore = original + late;
            messagesLost += lostMessages(scene);
            ASSERT_TRUE(keepsEveryMessage(scene));
        } else {
            ASSERT_EQ(scene.code, 0);
            if (mailboxNow.empty()) {
                // Appended before the split: the late message was written out too.
                scene.mailboxBefore = original + late;
                messagesLost += lostMessages(scene);
                ASSERT_TRUE(keepsEveryMessage(scene));
            } else {
                // Appended after the mailbox was emptied: it waits there.
                ASSERT_EQ(mailboxNow, late);
                messagesLost += messagesWithoutReport(scene);
                ASSERT_EQ(messagesWithoutReport(scene), 0u);
                ASSERT_EQ(readFile(scene.tocPath()), expectedTocBlock());
            }
        }
        ASSERT_TRUE(runsAgainCleanly(scene));
    }
    EXPECT_GT(appendsRefused, 0u);  // the action did hold the mailbox at some calls
    std::cout << "[ campaign ] " << GetParam().name << ", append: " << runs << " runs, " << appendsRefused
              << " appends refused while the action held the mailbox, " << messagesLost << " messages lost\n";
}

INSTANTIATE_TEST_SUITE_P(Reliability, AppendAtEveryCall, testing::ValuesIn(campaignMailboxes()),
                         [](const testing::TestParamInfo<CampaignMailbox>& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace corvinel::test
