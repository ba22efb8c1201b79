// The interactive run as the program enters it: the windows' library's entry
// point, in a process of its own.

#include "SavedConnections.h"
#include "TempDir.h"

#include "ui/InteractiveRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace quorvane::test;

namespace {

// Run in a child: the dumpable flag belongs to the whole process, so a
// thread of its own can watch it while the window runs. '0' once the flag
// is off, '1' when it stayed on. The child ends there.
[[noreturn]] void reportDumpableWhileTheWindowRuns(int answer, const std::string& table)
{
    std::thread([answer] {
        char flag = '1';
        for (int i = 0; i < 200 && flag != '0'; ++i) {
            if (prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0)
                flag = '0';
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        (void)!write(answer, &flag, 1);
        _exit(0);
    }).detach();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static char name[] = "quorvane";
    quorvane_run_windows(name, table.c_str());
    _exit(1);
}

} // namespace

// The window shows the saved password's row from the start: a core file of
// the process would hold the password in clear.
TEST(InteractiveRun, KeepsTheWindowOutOfCoreFiles)
{
    TempDir dir;
    writeSavedConnections(dir.path(), {{"Sede", "srv1", 0, "sa", "segreto"}});
    int answer[2];
    ASSERT_EQ(pipe(answer), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        reportDumpableWhileTheWindowRuns(answer[1], dir.file("list.srv"));
    close(answer[1]);
    char flag = 0;
    const ssize_t got = read(answer[0], &flag, 1);
    close(answer[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(got, 1) << "the run ended before it could be watched, status " << status;
    EXPECT_EQ(flag, '0') << "the window runs with a process that may dump core";
}
