// ztq-notify.exe's help: the installed agent, the SNMP service and the
// accounts of Windows (docs/windows.md, "Raising events").
#include "tools/notify/help_text.h"

namespace {

constexpr char kWindowsHelpText[] =
    "usage: ztq-notify [--wait SECONDS] TYPE [PARAMETER]\n"
    "       ztq-notify [--wait SECONDS] --text TEXT\n"
    "       ztq-notify [--wait SECONDS] TYPE --text TEXT   (TYPE 12 or 897459)\n"
    "\n"
    "Raises an event through ztqagent.dll, which the SNMP service sends as a trap\n"
    "to its trap destinations (the Traps tab of its properties).\n"
    "  TYPE PARAMETER  the event type and its 32-bit parameter (decimal or 0x hex,\n"
    "                  default 0)\n"
    "  --text TEXT     the generic text trap (event 897459, as ZtqGenericTrap raises it)\n"
    "  12 --text TEXT  the other text event\n"
    "  --wait SECONDS  how long to wait for room in the event queue (and, for a text\n"
    "                  event, for its text), default 2; 0 tries once\n"
    "  --version       show the version\n"
    "\n"
    "Exit codes: 0 the event was queued and the service signalled; 1 it was not\n"
    "(the SNMP service is not running with the agent, or the event queue was busy);\n"
    "2 wrong arguments; 3 the agent does not accept that event type; 4 this account\n"
    "may not use the service's event queue (only the users of a desktop session,\n"
    "SYSTEM and the administrators may); 5 the queue had no room for the event\n"
    "within the wait: nothing was queued.\n";

}  // namespace

const char* HelpText(const char*) { return kWindowsHelpText; }
