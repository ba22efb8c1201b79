// Must not compile: the index's B-tree is internal to the dBase layer; the
// layers after it see only its public face.
#include "dbase/MdxTree.h"
