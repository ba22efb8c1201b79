// Must not compile: the jobs layer comes before start-up, which runs jobs
// from the command line; a job knows nothing of how it was started.
#include "startup/UnattendedRun.h"
