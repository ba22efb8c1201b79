// The unattended backup exactly as `quorvane "<descr>" <db> <file>` runs it,
// built on the core alone: no Qt library is linked. Measured beside the real
// program, the difference in time and resident size is what the window
// libraries cost a run that never opens a window.

#include "startup/UnattendedRun.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::cerr << "usage: " << argv[0] << " <description> <database> <backup file>\n";
        return 2;
    }
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return static_cast<int>(quorvane::UnattendedRun::runBesideExecutable(arguments, std::cout, std::cerr));
}
