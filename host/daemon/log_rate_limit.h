// A bound on how often one kind of message is logged, so that a flood of
// junk packets (each of which net-snmp reports, "Bad PDU type received: ...")
// cannot flood the log. Messages of one kind are those whose texts differ
// only in their numbers. Each kind may write kBurst lines per window; what
// is left out is counted and said in one line when the window ends.
// Debugging output (LOG_DEBUG, net-snmp's -D) is never held back.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ztq::host {

class LogRateLimiter {
 public:
  static constexpr int kBurst = 10;
  static constexpr std::int64_t kWindowSeconds = 60;
  // Kinds remembered at once; beyond that, new kinds share one allowance.
  static constexpr size_t kKinds = 256;

  // Whether a message of this priority and text may be written now.
  bool Admit(int priority, const std::string& text, std::int64_t now);

  // The lines that say what was left out in windows that have ended (and
  // forgets those windows).
  std::vector<std::string> Summaries(std::int64_t now);

  // The kind of a message: its text with each number written as '#'.
  static std::string KindOf(const std::string& text);

 private:
  struct Window {
    std::int64_t start = 0;
    int written = 0;
    long leftOut = 0;
    std::string example;
  };
  std::map<std::string, Window> windows_;
};

// Puts every log handler net-snmp has now behind one LogRateLimiter (again
// after handlers were added), and has the summaries written once a window.
void LimitLogRate();

}  // namespace ztq::host
