// The Prometheus text exposition format, as the SNMP exporter answers a
// scrape: one sample per line, comments and help lines left out.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace ztq::test {

struct Sample {
  std::string name;
  std::map<std::string, std::string> labels;  // values unescaped, bytes as sent
  double value = 0;
};

// The samples of `text`. A line that does not parse is returned in
// `problems` (when given) and left out.
std::vector<Sample> ParseExposition(const std::string& text, std::vector<std::string>* problems = nullptr);

}  // namespace ztq::test
