// A whole file as a test reads it back.
#pragma once

#include <string>

namespace ztq::test {

// The text of the file at `path`; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

}  // namespace ztq::test
