#include "host/daemon/log_rate_limit.h"

#include <cctype>
#include <ctime>
#include <map>

#include "host/snmp/netsnmp.h"

namespace ztq::host {

std::string LogRateLimiter::KindOf(const std::string& text) {
  std::string kind;
  for (size_t i = 0; i < text.size();) {
    bool hex = text.compare(i, 2, "0x") == 0 && i + 2 < text.size() &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2]));
    if (hex) {
      kind += "0x#";
      for (i += 2; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
      }
    } else if (std::isdigit(static_cast<unsigned char>(text[i]))) {
      kind += '#';
      while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    } else {
      kind += text[i++];
    }
  }
  return kind;
}

bool LogRateLimiter::Admit(int priority, const std::string& text, std::int64_t now) {
  if (priority >= LOG_DEBUG) return true;
  std::string kind = KindOf(text);
  auto found = windows_.find(kind);
  if (found == windows_.end()) {
    if (windows_.size() >= kKinds) {
      for (auto it = windows_.begin(); it != windows_.end();)
        it = now - it->second.start >= kWindowSeconds && it->second.leftOut == 0 ? windows_.erase(it) : std::next(it);
    }
    // Past the bound, the new kinds share the allowance of the empty kind.
    if (windows_.size() >= kKinds) kind.clear();
    found = windows_.try_emplace(kind).first;
    if (found->second.example.empty()) found->second = Window{now, 0, 0, text};
  }
  Window& window = found->second;
  if (now - window.start >= kWindowSeconds && window.leftOut == 0) window = Window{now, 0, 0, text};
  if (window.written < kBurst && now - window.start < kWindowSeconds) {
    ++window.written;
    return true;
  }
  ++window.leftOut;
  return false;
}

std::vector<std::string> LogRateLimiter::Summaries(std::int64_t now) {
  std::vector<std::string> lines;
  for (auto it = windows_.begin(); it != windows_.end();) {
    Window& window = it->second;
    if (now - window.start < kWindowSeconds) {
      ++it;
      continue;
    }
    if (window.leftOut > 0) {
      std::string example = window.example;
      while (!example.empty() && (example.back() == '\n' || example.back() == '\r')) example.pop_back();
      lines.push_back(std::to_string(window.leftOut) + " more messages like \"" + example +
                      "\" were left out of the log in the last " + std::to_string(now - window.start) + " s\n");
    }
    it = windows_.erase(it);
  }
  return lines;
}

namespace {

LogRateLimiter limiter;
// The handlers' own functions, by handler.
std::map<netsnmp_log_handler*, NetsnmpLogHandler*> originals;

// One message passes every handler in turn, in list order, with the same
// text: the limiter decides once per message, at the first handler it
// reaches.
struct Delivery {
  const char* text = nullptr;
  int priority = -1;
  int lastIndex = -1;
  bool admitted = true;
} delivery;

int IndexOf(netsnmp_log_handler* handler) {
  int index = 0;
  for (netsnmp_log_handler* h = get_logh_head(); h != nullptr; h = h->next, ++index)
    if (h == handler) return index;
  return index;
}

int LimitedHandler(netsnmp_log_handler* handler, int priority, const char* text) {
  int index = IndexOf(handler);
  if (text != delivery.text || priority != delivery.priority || index <= delivery.lastIndex) {
    delivery.text = text;
    delivery.priority = priority;
    delivery.admitted = limiter.Admit(priority, text != nullptr ? text : "", std::time(nullptr));
  }
  delivery.lastIndex = index;
  auto original = originals.find(handler);
  if (!delivery.admitted || original == originals.end()) return 1;
  return original->second(handler, priority, text);
}

void WriteSummaries(unsigned int, void*) {
  for (const std::string& line : limiter.Summaries(std::time(nullptr))) snmp_log(LOG_WARNING, "%s", line.c_str());
}

}  // namespace

void LimitLogRate() {
  for (netsnmp_log_handler* h = get_logh_head(); h != nullptr; h = h->next) {
    if (h->handler == nullptr || h->handler == LimitedHandler) continue;
    originals[h] = h->handler;
    h->handler = LimitedHandler;
  }
  static bool summariesScheduled = false;
  if (!summariesScheduled) {
    snmp_alarm_register(static_cast<unsigned int>(LogRateLimiter::kWindowSeconds), SA_REPEAT, WriteSummaries, nullptr);
    summariesScheduled = true;
  }
}

}  // namespace ztq::host
