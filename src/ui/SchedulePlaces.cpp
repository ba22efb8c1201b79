#include "ui/SchedulePlaces.h"

#include "errors/GeneralError.h"
#include "startup/ExecutableFile.h"

namespace quorvane {

SchedulePlaces SchedulePlaces::forThisProgram()
{
    SchedulePlaces places;
    try {
        places.store = ScheduleStore::forThisUser();
        places.program = ExecutableFile::utf8(ExecutableFile::path());
    } catch (const GeneralError&) {
        // Without a home folder, or a program that cannot tell its own
        // file, the window schedules nothing.
        places.store.reset();
    }
    return places;
}

} // namespace quorvane
