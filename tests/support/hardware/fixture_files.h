// Writing the files of a fixture machine (a fake /proc, /sys or /dev below a
// test's own root).
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace ztq::test {

// Writes `bytes` to `file`, creating its folders.
inline void WriteFixtureFile(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

}  // namespace ztq::test
