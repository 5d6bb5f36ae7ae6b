// A pass-through SQLite VFS for the registry tests that, when armed, kills
// its process at one chosen point of the next commit, as a crash would (the
// locks the process held go with it and nothing is cleaned up), or runs a
// callback in the middle of the next read transaction that starts.
#pragma once

#include <functional>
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

// Makes the fault VFS SQLite's default: databases opened from now on use it.
void InstallFaultVfs();
// Arms the next commit of this process to die at `point`.
void ArmCrash(CrashPoint point);
// "before-publish", "mid-publish", "after-publish"; false for any other word.
bool ParseCrashPoint(const std::string& word, CrashPoint* point);
// Runs `callback` once, as soon as the next read transaction of this process
// has taken its read lock (SQLite then checks whether the log moved on).
void OnNextReadLock(std::function<void()> callback);

}  // namespace ztq::test
