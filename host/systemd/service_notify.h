// host/systemd/: what the service tells systemd when systemd runs it.
//
// The service's state for a Type=notify unit, through libsystemd's
// sd_notify: READY once it serves (every address open), RELOADING while it
// reads its configuration again, STOPPING at the end, and a STATUS line
// that `systemctl status` shows. Nothing happens when the service was not
// started with a notification socket (NOTIFY_SOCKET).
#pragma once

#include <string>

namespace ztq::host {

void NotifyReady(const std::string& status);
void NotifyReloading(const std::string& status);
void NotifyStatus(const std::string& status);
void NotifyStopping(const std::string& status);

}  // namespace ztq::host
