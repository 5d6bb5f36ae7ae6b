/*
 * Copies a file's whole stream buffer into a string, blanks and newlines included.
 */
#include "tests/support/file_text.h"

#include <fstream>
#include <sstream>

namespace ztq::test {

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace ztq::test
