// Must not compile: the jobs layer comes before start-up, whose headers its
// targets cannot reach (see tests/layers/CMakeLists.txt).
#include "startup/UnattendedRun.h"
