/*
 * Creates one temporary directory per process on demand and registers its removal at exit.
 */
#include "fuzz/fuzz_prefix.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace ztq::fuzz {
namespace {

std::string prefixPath;

void RemovePrefix() {
  std::error_code ignored;
  std::filesystem::remove_all(prefixPath, ignored);
}

}  // namespace

const std::string& UseFuzzPrefix() {
  if (prefixPath.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "ztq-fuzz-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the pattern then holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create the fuzz prefix");
    prefixPath = pattern;
    setenv("ZTQ_PREFIX", prefixPath.c_str(), 1);
    std::atexit(RemovePrefix);
  }
  return prefixPath;
}

std::string SourceDir() {
  const char* fromEnvironment = std::getenv("ZTQ_SOURCE_DIR");
  // A variable set to an empty value counts as unset, and the built-in directory is used.
  return fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment : ZTQ_FUZZ_SOURCE_DIR;
}

}  // namespace ztq::fuzz
