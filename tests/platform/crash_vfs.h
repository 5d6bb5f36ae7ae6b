// A pass-through SQLite VFS that can kill its process at one chosen point of
// the next commit, as a crash would: the locks the process held go with it
// and nothing is cleaned up. For the registry helper of the tests.
#pragma once

#include <string>

namespace ztq::test {

enum class CrashPoint {
  kNone,
  // The commit's frames are in the log, the WAL-index header is untouched.
  kBeforePublish,
  // Between the two copies of the header (the second written, the first not).
  kMidPublish,
  // The header is written whole, the write lock not yet released.
  kAfterPublish,
};

// Makes the crash VFS SQLite's default: call before any database is opened.
void InstallCrashVfs();
// Arms the next commit of this process to die at `point`.
void ArmCrash(CrashPoint point);
// "before-publish", "mid-publish", "after-publish"; false for any other word.
bool ParseCrashPoint(const std::string& word, CrashPoint* point);

}  // namespace ztq::test
