// Not built yet.
#include "registry/registry_key.h"

RegistryKey::RegistryKey(WORD) {}
