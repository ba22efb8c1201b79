// Compiles: the index as a whole is part of the dBase layer's public face. It
// shows that the two refusals beside it fail for the layering, not for a
// broken set-up.
#include "dbase/MdxFile.h"
