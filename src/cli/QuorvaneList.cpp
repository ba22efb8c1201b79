// quorvane-list: keeps the saved connections of list.srv without a window,
// for administrators of headless machines. The commands themselves live in
// the quorvane_cli library, where the tests run them in-process.

#include "cli/ListCommands.h"
#include "cli/ListConsole.h"
#include "startup/CommandLine.h"
#include "startup/LibrarySearch.h"
#include "startup/ProcessSecrecy.h"

#include <iostream>
#include <unistd.h>

int main(int argc, char** argv)
{
    quorvane::loadLibrariesOnlyFromProgramAndSystem();
    // The program holds a password in clear while it saves it: no core file
    // may keep it.
    quorvane::keepOutOfCoreFiles();
    quorvane::cli::ListConsole console{std::cout, std::cerr, STDIN_FILENO};
    return quorvane::cli::runQuorvaneList(quorvane::toolArguments(argc, argv), console);
}
