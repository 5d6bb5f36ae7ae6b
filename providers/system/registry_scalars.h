// The registry-backed system scalars: the operating-system product, version
// and build, and the drive poll setting.
#pragma once

#include "mib/variable.h"

// The NT product type of ProductOptions\ProductType: 2 "WINNT", 1 "SERVERNT",
// 3 "LANMANNT", 0 any other text, -1 when the key or value cannot be read.
int QueryNtProductType();

// Copies the data of the variable's registry value (root in `cell`, key in
// `path`, value name in `column`) to the start of the value buffer: the
// number of data bytes copied, or -1 when the key or value cannot be read.
int ReadRegistryScalar(BYTE* valueBuffer, MibVariable* variable);

// Kind 0 of the system scalars: the value of a registry-backed variable,
// encoded into the binding. genErr when the value is missing.
UINT RegistryScalarValue(BYTE* valueBuffer, MibVariable* variable, RFC1157VarBind* binding);
