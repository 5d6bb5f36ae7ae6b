#include "host/systemd/service_notify.h"

#include <systemd/sd-daemon.h>

#include <ctime>

namespace ztq::host {

namespace {

// A status line holds one line of text.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

void Tell(const std::string& state, const std::string& status) {
  std::string message = state + "\nSTATUS=" + OneLine(status);
  sd_notify(0, message.c_str());
}

}  // namespace

void NotifyReady(const std::string& status) { Tell("READY=1", status); }

void NotifyReloading(const std::string& status) {
  // systemd of version 253 and later wants the time the reload began.
  timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  long long microseconds = static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
  Tell("RELOADING=1\nMONOTONIC_USEC=" + std::to_string(microseconds), status);
}

void NotifyStatus(const std::string& status) { sd_notify(0, ("STATUS=" + OneLine(status)).c_str()); }

void NotifyStopping(const std::string& status) { Tell("STOPPING=1", status); }

}  // namespace ztq::host
