// The unattended backup exactly as `quorvane "<descr>" <db> <file>` runs it,
// built on the core alone: no Qt library is linked. Measured beside the real
// program, the difference in time and resident size is what the window
// libraries cost a run that never opens a window.

#include "startup/ExecutablePath.h"
#include "startup/ExitStatus.h"
#include "startup/UnattendedRun.h"

#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::cerr << "usage: " << argv[0] << " <description> <database> <backup file>\n";
        return 2;
    }
    std::string table;
    try {
        table = quorvane::tablePathBesideExecutable();
    } catch (const std::exception& e) {
        std::cerr << "quorvane: " << e.what() << '\n';
        return static_cast<int>(quorvane::ExitStatus::TableFailed);
    }
    quorvane::UnattendedRun run(table, argv[1], argv[2], argv[3]);
    return static_cast<int>(run.run(std::cerr));
}
