// The campaigns create and delete tens of thousands of files and flush the
// file system once a run. As root they run on a tmpfs of their own, mounted
// in a private mount namespace of this test program, so that flushing costs
// nothing and other work on the machine's disk does not slow them down;
// elsewhere they run in the usual temporary folder, only slower.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace corvinel::test {
namespace {

class TmpfsEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        std::string folder = testing::TempDir() + "corvinel-campaign-XXXXXX";
        if (::geteuid() != 0 || !::mkdtemp(folder.data()))
            return;
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1g,mode=0777") != 0) {
            ::rmdir(folder.c_str());
            std::cout << "[ campaign ] temporary folders on the machine's disk\n";
            return;
        }
        m_folder = folder;
        ::setenv("TEST_TMPDIR", m_folder.c_str(), 1);
        std::cout << "[ campaign ] temporary folders on a tmpfs of their own\n";
    }

    void TearDown() override
    {
        if (m_folder.empty())
            return;
        ::umount2(m_folder.c_str(), MNT_DETACH);
        ::rmdir(m_folder.c_str());
    }

private:
    std::string m_folder;
};

const testing::Environment* const kTmpfsEnvironment = testing::AddGlobalTestEnvironment(new TmpfsEnvironment);

}  // namespace
}  // namespace corvinel::test
