// The one header through which the agent's code reaches the operating system.
//
// On Windows it is the toolchain's <windows.h> and <snmp.h>. On Linux it is the
// platform layer's own declarations of the same names, written from the
// documented behaviour of the Win32 and SNMP extension-agent interfaces, and
// implemented by libztqplatform.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <snmp.h>
#include <io.h>

#define ZTQ_EXPORT
// The process-shared data of the agent: one named file mapping that the DLLs
// of both widths map (agent/windows/shared_section.cpp).
#include "platform/sharing/shared_section.h"
#else
#include "platform/core/win32_types.h"
#include "platform/snmp_records.h"
#include "platform/core/win32_api.h"
#include "platform/sharing/shared_section.h"

#define ZTQ_EXPORT __attribute__((visibility("default")))
#endif
