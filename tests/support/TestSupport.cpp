/*
 * Gives tests a throwaway folder, helpers that read, write and append whole files, a sorted folder
 * listing, and a way to turn a thrown IoError into a number. TempFolder makes its folder on
 * construction and removes it on destruction, so paths built from it are good only while it lives.
 * The read, write and append helpers throw when they fail, while fileExists answers false on an
 * error.
 */
#include "TestSupport.h"
#include "textfile/IoError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace corvinel::test {

TempFolder::TempFolder() : TempFolder(testing::TempDir()) {}

TempFolder::TempFolder(const std::string& parent)
{
    // One generator serves every folder of the process, seeded by the system so that test programs
    // running side by side draw different names.
    static std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string folder = parent + "corvinel-" + std::to_string(random() % 100000000);
        std::error_code error;
        // A name already taken gives false here, as does an error, and the loop draws another, up
        // to 100 times.
        if (std::filesystem::create_directory(folder, error)) {
            // Open to everyone, for tests that give up their powers over files.
            std::filesystem::permissions(folder, std::filesystem::perms::all, error);
            m_path = folder + "/";
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempFolder::~TempFolder()
{
    // Errors are dropped: an exception leaving a destructor would end the test program.
    std::error_code ignored;
    // Give back rights a test took away, so that everything can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        std::filesystem::permissions(it->path(), std::filesystem::perms::all, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void appendFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot append to " + path);
}

bool fileExists(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

std::vector<std::string> folderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // The iterator gives entries in no set order.
    std::sort(names.begin(), names.end());
    return names;
}

int ioErrorCodeOf(const std::function<void()>& action)
{
    // Any other exception passes through to the caller.
    try {
        action();
    } catch (const IoError& error) {
        return error.code();
    }
    return 0;
}

}  // namespace corvinel::test
