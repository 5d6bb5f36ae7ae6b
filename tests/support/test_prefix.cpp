/*
 * Gives tests directories of their own and points ZTQ_PREFIX at one for the life of a TestPrefix.
 * The variable is process-wide, so nested objects must end in reverse order for each to restore
 * the value it found.
 */
#include "tests/support/test_prefix.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace ztq::test {

std::string MakeTemporaryDirectory(const char* stem) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
  // mkdtemp overwrites the X's in place, so pattern then holds the directory's real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary directory");
  return pattern;
}

void RemoveTree(const std::string& path) {
  // The error_code overload reports file system errors without throwing, which matters in the
  // destructors that call this.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

TestPrefix::TestPrefix() : path_(MakeTemporaryDirectory("ztq-prefix")) {
  if (const char* old = std::getenv("ZTQ_PREFIX")) {
    // Copied because the setenv below may invalidate getenv's pointer.
    previous_ = old;
    hadPrevious_ = true;
  }
  setenv("ZTQ_PREFIX", path_.c_str(), 1);
}

TestPrefix::~TestPrefix() {
  if (hadPrevious_)
    setenv("ZTQ_PREFIX", previous_.c_str(), 1);
  else
    unsetenv("ZTQ_PREFIX");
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
  // A variable set to nothing counts as unset.
  return value != nullptr && *value != '\0' ? value : fallback;
}

std::string SourceDir() { return FromEnvironment("ZTQ_SOURCE_DIR", ZTQ_TEST_SOURCE_DIR); }
std::string BinaryDir() { return FromEnvironment("ZTQ_BINARY_DIR", ZTQ_TEST_BINARY_DIR); }

}  // namespace ztq::test
