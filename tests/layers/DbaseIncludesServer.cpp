// Must not compile: the dBase layer comes before the server layer, whose
// headers its targets cannot reach (see tests/layers/CMakeLists.txt).
#include "server/ServerConnection.h"
