/*
 * Parses a scrape answer line by line: a name, an optional label block, one space and a value. The
 * helpers share a cursor that each moves past what it has read, so they must run in that order.
 */
#include "tests/monitoring/exposition.h"

#include <cstdlib>
#include <sstream>

namespace ztq::test {

namespace {

bool IsNameCharacter(char c, bool first) {
  bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
  return letter || (!first && c >= '0' && c <= '9');
}

// Reads a name at `at`; empty when there is none.
std::string ReadName(const std::string& line, size_t* at) {
  // A digit is refused only at the start, so "9a" gives an empty name and leaves the cursor in
  // place.
  size_t start = *at;
  while (*at < line.size() && IsNameCharacter(line[*at], *at == start)) ++*at;
  return line.substr(start, *at - start);
}

// Reads {name="value",...} at `at`; false when it is malformed.
bool ReadLabels(const std::string& line, size_t* at, std::map<std::string, std::string>* labels) {
  ++*at;  // '{'
  while (*at < line.size() && line[*at] != '}') {
    std::string name = ReadName(line, at);
    if (name.empty() || *at + 1 >= line.size() || line[*at] != '=' || line[*at + 1] != '"') return false;
    *at += 2;
    std::string value;
    while (*at < line.size() && line[*at] != '"') {
      char c = line[(*at)++];
      if (c == '\\' && *at < line.size()) {
        char escaped = line[(*at)++];
        // An escaped n becomes a newline; any other escaped character stands for itself, so \"
        // does not end the value.
        value += escaped == 'n' ? '\n' : escaped;
      } else {
        value += c;
      }
    }
    if (*at >= line.size()) return false;
    ++*at;  // closing quote
    (*labels)[name] = value;
    // The comma is optional here, so a trailing one before the closing brace is accepted too.
    if (*at < line.size() && line[*at] == ',') ++*at;
  }
  if (*at >= line.size()) return false;
  ++*at;  // '}'
  return true;
}

}  // namespace

std::vector<Sample> ParseExposition(const std::string& text, std::vector<std::string>* problems) {
  std::vector<Sample> samples;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    Sample sample;
    size_t at = 0;
    sample.name = ReadName(line, &at);
    bool ok = !sample.name.empty();
    if (ok && at < line.size() && line[at] == '{') ok = ReadLabels(line, &at, &sample.labels);
    // Without a space right after the name or labels there is no value to read.
    if (ok && (at >= line.size() || line[at] != ' ')) ok = false;
    if (ok) {
      char* end = nullptr;
      sample.value = std::strtod(line.c_str() + at + 1, &end);
      // An unmoved end pointer means strtod found no number. Text after the number, such as a
      // timestamp, is ignored.
      ok = end != line.c_str() + at + 1;
    }
    if (ok) {
      samples.push_back(sample);
    } else if (problems != nullptr) {
      problems->push_back(line);
    }
  }
  return samples;
}

}  // namespace ztq::test
