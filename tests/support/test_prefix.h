// A fresh prefix (an emulated machine) for a test, removed afterwards.
#pragma once

#include <string>

namespace ztq::test {

class TestPrefix {
 public:
  // Creates a new empty prefix directory and points ZTQ_PREFIX at it.
  TestPrefix();
  // Points ZTQ_PREFIX back where it was and removes the directory.
  ~TestPrefix();
  TestPrefix(const TestPrefix&) = delete;
  TestPrefix& operator=(const TestPrefix&) = delete;

  const std::string& path() const { return path_; }
  // Writes `text` to `relative` below the prefix (parents created).
  void WriteFile(const std::string& relative, const std::string& text) const;

 private:
  std::string path_;
  std::string previous_;
  bool hadPrevious_ = false;
};

// A new empty temporary directory.
std::string MakeTemporaryDirectory(const char* stem = "ztq-test");
// Removes a directory tree.
void RemoveTree(const std::string& path);

// A new empty temporary directory, removed with the object: also when a
// failed assertion ends the test early.
class TemporaryDirectory {
 public:
  explicit TemporaryDirectory(const char* stem = "ztq-test") : path_(MakeTemporaryDirectory(stem)) {}
  ~TemporaryDirectory() { RemoveTree(path_); }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};
// The source and build trees (from the test's environment, or the compile-time paths).
std::string SourceDir();
std::string BinaryDir();

}  // namespace ztq::test
