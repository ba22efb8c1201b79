// The built program started for a window where no display can be reached:
// one explanation on standard error and status 1, never Qt's abort.

#include "Process.h"
#include "SavedConnections.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace quorvane::test;

namespace {

const std::string kRemove = "\x01";

struct Case {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string names; // the display the message names, if any
};

class NoDisplay : public testing::TestWithParam<Case> {
protected:
    NoDisplay()
    {
        for (const char* file : {"quorvane", "libquorvane-gui.so"})
            std::filesystem::copy_file(std::filesystem::path(QUORVANE_BIN_DIR) / file, dir_.path() / file);
        writeSavedConnections(dir_.path(), {{"Sede", "127.0.0.1:1", 0, "sa", "x"}});
    }

    ProcessResult run(const Case& c)
    {
        std::vector<std::string> argv = c.args;
        argv.insert(argv.begin(), dir_.file("quorvane"));
        std::map<std::string, std::string> env = {
            {"DISPLAY", kRemove}, {"WAYLAND_DISPLAY", kRemove}, {"QT_QPA_PLATFORM", kRemove}};
        for (const auto& [k, v] : c.env)
            env[k] = v;
        return runProcess(argv, {}, env, 10000);
    }

    TempDir dir_;
};

} // namespace

TEST_P(NoDisplay, ExplainsOnStandardErrorAndEndsWithStatusOne)
{
    const Case& c = GetParam();
    ProcessResult r = run(c);
    EXPECT_EQ(r.status, 1) << r.err; // not 134: no abort, no core
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("quorvane: the window needs a graphical session, but "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("To back up without a window: quorvane DESCRIPTION DATABASE FILE\n"), std::string::npos);
    EXPECT_NE(r.err.find("To keep the saved connections: quorvane-list"), std::string::npos);
    if (!c.names.empty()) {
        EXPECT_NE(r.err.find("\"" + c.names + "\" cannot be"), std::string::npos) << r.err;
    }
    // Qt was never asked.
    EXPECT_EQ(r.err.find("qt."), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("This application failed to start"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, NoDisplay,
    testing::Values(Case{"NoArgument", {}, {}, ""}, Case{"OneArgument", {"Sede"}, {}, ""},
                    Case{"TwoArguments", {"Sede", "Vendite"}, {}, ""}, Case{"EmptyDisplay", {}, {{"DISPLAY", ""}}, ""},
                    // No X server listens on a display with this number.
                    Case{"DeadXDisplay", {}, {{"DISPLAY", ":64999"}}, ":64999"},
                    Case{"WrongHostDisplay", {"uno"}, {{"DISPLAY", "/nonexistent/socket:0"}}, "/nonexistent/socket:0"},
                    Case{"DeadWaylandDisplay",
                         {},
                         {{"WAYLAND_DISPLAY", "wayland-quorvane-none"}, {"XDG_RUNTIME_DIR", "/tmp"}},
                         "wayland-quorvane-none"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(NoDisplayButOffscreen, TheWindowStillStarts)
{
    TempDir dir;
    for (const char* file : {"quorvane", "libquorvane-gui.so"})
        std::filesystem::copy_file(std::filesystem::path(QUORVANE_BIN_DIR) / file, dir.path() / file);
    writeSavedConnections(dir.path(), {{"Sede", "127.0.0.1:1", 0, "sa", "x"}});
    ProcessResult r =
        runProcess({dir.file("quorvane"), "uno"}, {},
                   {{"DISPLAY", "\x01"}, {"WAYLAND_DISPLAY", "\x01"}, {"QT_QPA_PLATFORM", "offscreen"}}, 1500);
    // Still running when we stopped it: the window is up, waiting for the user.
    EXPECT_NE(r.err.find("[killed after time-out]"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("graphical session"), std::string::npos) << r.err;
}
