// Kills the Extract action by SIGKILL at every call it makes to the host's
// file system, in a child process, and checks after each kill that every
// message without a complete report file is still in the mailbox and every
// old report is still under the report folder.
#include "ExtractScene.h"
#include "FaultInjectingFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace corvinel::test {
namespace {

using Fault = FaultInjectingFileSystem::Fault;

enum class ChildEnd { Killed, Completed, Other };

// Runs the action in a child that is killed at call `call`.
ChildEnd runKilledAt(ExtractScene& scene, std::uint64_t call)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        FaultInjectingFileSystem fileSystem;
        fileSystem.injectAt(call, Fault::Kill);
        scene.run(fileSystem);
        ::_exit(scene.code == 0 ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return ChildEnd::Other;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return ChildEnd::Killed;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ChildEnd::Completed : ChildEnd::Other;
}

// The calls of one undisturbed run, described.
std::vector<std::string> callsOfOneRun(const std::string& mailbox)
{
    ExtractScene scene(mailbox);
    FaultInjectingFileSystem fileSystem;
    std::vector<std::string> calls;
    fileSystem.beforeCall = [&](std::uint64_t, const std::string& what) { calls.push_back(what); };
    scene.run(fileSystem);
    return calls;
}

class CrashPoint : public testing::TestWithParam<CampaignMailbox> {};

TEST_P(CrashPoint, EveryMessageWithoutACompleteReportIsStillInTheMailbox)
{
    const std::vector<std::string> calls = callsOfOneRun(GetParam().bytes);
    // The moments that matter most are among the calls killed below: between
    // the sweep's moves and their flush, before the first report is written
    // under a name they freed, after each report file is closed, between the
    // flush and the truncation, and in the middle of the table-of-contents
    // write.
    const auto position = [&](const std::string& prefix, std::ptrdiff_t from = 0) {
        return std::find_if(calls.begin() + from, calls.end(),
                            [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }) -
               calls.begin();
    };
    ASSERT_LT(position("moveName _spamcop_1.scx"), position("flushStorage"));
    ASSERT_LT(position("flushStorage"), position("open(WriteReplace) _spamcop_1.scx"));
    const std::ptrdiff_t firstClose = position("close _spamcop_1.scx");
    ASSERT_LT(firstClose, position("flushStorage", firstClose));
    ASSERT_LT(position("flushStorage", firstClose), position("truncate _spam.mbx"));
    ASSERT_LT(position("truncate _spam.mbx"), position("write 104 bytes to _spam.toc"));
    ASSERT_LT(position("write 104 bytes to _spam.toc"), static_cast<std::ptrdiff_t>(calls.size()));

    CampaignTally tally;
    for (std::uint64_t call = 1;; ++call) {
        ExtractScene scene(GetParam().bytes);
        const ChildEnd end = runKilledAt(scene, call);
        SCOPED_TRACE("killed at call " + std::to_string(call) + ": " +
                     (call <= calls.size() ? calls[call - 1] : std::string("(past the end)")));
        ASSERT_NE(end, ChildEnd::Other);
        scene.code = end == ChildEnd::Killed ? -1 : 0;
        Outcome outcome;
        ASSERT_TRUE(keepsEveryMessage(scene, &outcome));
        ASSERT_TRUE(keepsEveryOldReport(scene));
        tally.messagesLost += lostMessages(scene);
        tally.add(outcome);
        if (end == ChildEnd::Completed) {
            EXPECT_EQ(call, calls.size() + 1);
            break;
        }
        ASSERT_TRUE(runsAgainCleanly(scene));  // the killed run's locks went with it
    }
    EXPECT_GT(tally.failedAfterEmptying, 0u);  // some kills came after the truncation
    std::cout << "[ campaign ] " << tally.summary(std::string(GetParam().name) + ", kill") << '\n';
}

INSTANTIATE_TEST_SUITE_P(Reliability, CrashPoint, testing::ValuesIn(campaignMailboxes()),
                         [](const testing::TestParamInfo<CampaignMailbox>& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace corvinel::test
