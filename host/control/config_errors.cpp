#include "host/control/config_errors.h"

#include <cstring>

#include "host/snmp/netsnmp.h"

namespace ztq::host {

namespace {
ConfigErrorWatch* watching = nullptr;
}  // namespace

ConfigErrorWatch::ConfigErrorWatch(std::string file) : file_(std::move(file)) {
  if (file_.empty()) return;
  handler_ = netsnmp_register_loghandler(NETSNMP_LOGHANDLER_CALLBACK, LOG_ERR);
  if (handler_ == nullptr) return;
  handler_->handler = Handle;
  handler_->token = strdup("configuration errors");  // net-snmp frees it with the handler
  watching = this;
}

ConfigErrorWatch::~ConfigErrorWatch() {
  if (watching == this) watching = nullptr;
  if (handler_ != nullptr) netsnmp_remove_loghandler(handler_);
}

int ConfigErrorWatch::Handle(netsnmp_log_handler*, int priority, const char* text) {
  if (watching == nullptr || text == nullptr || (priority & LOG_PRIMASK) > LOG_ERR) return 1;
  std::string line = text;
  std::string start = watching->file_ + ": line ";
  if (line.rfind(start, 0) != 0 || line.find(": Error: ") == std::string::npos) return 1;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (watching->errors_++ == 0) watching->first_ = line;
  return 1;
}

}  // namespace ztq::host
