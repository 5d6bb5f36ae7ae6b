// RegistryKey: one open registry key with its cursors, snapshot and lists.
#pragma once

#include "platform/win32.h"

class RegistryKey {
 public:
  explicit RegistryKey(WORD options);
};
