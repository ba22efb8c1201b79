#include "startup/ExecutablePath.h"

#include "Process.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

std::string builtProgramsFolder() { return std::filesystem::canonical(QUORVANE_BIN_DIR).string(); }

} // namespace

// The build puts every program, this test included, in one folder.
TEST(ExecutablePath, IsTheFolderOfTheBuiltProgram)
{
    const std::string folder = quorvane::executableDirectory();
    EXPECT_EQ(folder, builtProgramsFolder());
    EXPECT_NE(folder.back(), '/');
    EXPECT_EQ(quorvane::tablePathBesideExecutable(), builtProgramsFolder() + "/list.srv");
}

// Started through a symbolic link in another folder, the program still finds
// its own folder: the test above is run again that way.
TEST(ExecutablePath, FollowsASymbolicLinkToTheProgram)
{
    quorvane::test::TempDir dir;
    const auto link = dir.path() / "linked-test";
    std::filesystem::create_symlink(std::filesystem::read_symlink("/proc/self/exe"), link);

    const auto result =
        quorvane::test::runProcess({link.string(), "--gtest_filter=ExecutablePath.IsTheFolderOfTheBuiltProgram"});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("[  PASSED  ] 1 test."), std::string::npos) << result.out;
}
