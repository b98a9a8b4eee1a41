// Compiled with -m32 by the build's test: the records' 32-bit sizes.
#include "tools/kv3indeo/driver_records.h"
