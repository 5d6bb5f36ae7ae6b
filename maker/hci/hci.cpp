// Not built yet: the machine is empty.
#include "maker/ztqhci.h"

extern "C" int ZTQReadRecord(DWORD, int, int, int, const void*, void*) { return kHciNoInstance; }
