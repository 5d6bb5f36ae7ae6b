// TestPrefix for the Windows build. Wine's machine is the one the tests run
// on (its registry and files are the prefix's, made once in the build tree),
// so a prefix here is only a fresh directory that ZTQ_PREFIX names: the
// hardware stand-ins read their profile from it, as on Linux.
#include "tests/support/test_prefix.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/win32.h"

namespace ztq::test {

std::string MakeTemporaryDirectory(const char* stem) {
  static std::atomic<unsigned> serial{0};
  std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string name = std::string(stem) + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                       std::to_string(serial.fetch_add(1)) + "-" + std::to_string(GetTickCount());
    std::error_code failure;
    if (std::filesystem::create_directory(base / name, failure)) return (base / name).string();
  }
  throw std::runtime_error("cannot create a temporary directory");
}

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

TestPrefix::TestPrefix() : path_(MakeTemporaryDirectory("ztq-prefix")) {
  if (const char* old = std::getenv("ZTQ_PREFIX"); old != nullptr && *old != '\0') {
    previous_ = old;
    hadPrevious_ = true;
  }
  _putenv_s("ZTQ_PREFIX", path_.c_str());
}

TestPrefix::~TestPrefix() {
  _putenv_s("ZTQ_PREFIX", hadPrevious_ ? previous_.c_str() : "");
  RemoveTree(path_);
}

void TestPrefix::WriteFile(const std::string& relative, const std::string& text) const {
  std::filesystem::path file = std::filesystem::path(path_) / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << text;
}

static std::string FromEnvironment(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

std::string SourceDir() { return FromEnvironment("ZTQ_SOURCE_DIR", ZTQ_TEST_SOURCE_DIR); }
std::string BinaryDir() { return FromEnvironment("ZTQ_BINARY_DIR", ZTQ_TEST_BINARY_DIR); }

}  // namespace ztq::test
