#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/sharing/host.h"
#include "platform/win32.h"
#include "tests/platform/helper_process.h"
#include "tests/support/test_prefix.h"

namespace {

using ztq::test::HelperProcess;

const std::string kOk = "ok 0";
const std::string kWaitObject = std::to_string(WAIT_OBJECT_0);
const std::string kWaitTimeout = std::to_string(WAIT_TIMEOUT);
const std::string kWaitAbandoned = std::to_string(WAIT_ABANDONED);

class KernelObjects : public testing::Test {
 protected:
  ztq::test::TestPrefix prefix;
};

// What the layer takes on an object's file: a lock of its first byte, owned
// by the open file.
bool LockFirstByte(int fd, short type) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &range) == 0;
}

bool Readable(int fd, int milliseconds) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, milliseconds) == 1 && (entry.revents & POLLIN) != 0;
}

TEST_F(KernelObjects, EventCreatedHereIsOpenedAndSignalledFromAnotherProcess) {
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, "Kex95Agent");
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  HelperProcess other;
  EXPECT_EQ(other.Ask("open-event Kex95Agent"), kOk);
  EXPECT_EQ(other.Ask("set"), kOk);
  EXPECT_EQ(WaitForSingleObject(event, 2000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);  // auto-reset: the wait took it
  EXPECT_TRUE(CloseHandle(event));
}

TEST_F(KernelObjects, CreatingAnExistingEventOpensItAndSaysSo) {
  HelperProcess other;
  ASSERT_EQ(other.Ask("create-event Shared manual 1"), kOk);
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, "Shared");  // mode and state are the existing event's
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);  // manual reset: stays signalled
  EXPECT_TRUE(ResetEvent(event));
  EXPECT_EQ(other.Ask("wait 0"), kWaitTimeout);
  CloseHandle(event);
}

TEST_F(KernelObjects, OpeningAMissingEventFails) {
  EXPECT_EQ(OpenEventA(EVENT_MODIFY_STATE, FALSE, "Nobody"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// The event lives while some process holds it: a holder that closed it or was
// killed no longer counts, and the next creator starts it afresh.
TEST_F(KernelObjects, EventEndsWithItsLastHolderWhetherClosedOrKilled) {
  for (bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "closed");
    HelperProcess creator;
    ASSERT_EQ(creator.Ask("create-event Fleeting auto 1"), kOk);
    HANDLE opened = OpenEventA(SYNCHRONIZE, FALSE, "Fleeting");
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(CloseHandle(opened));
    if (killed)
      creator.Kill();
    else
      ASSERT_EQ(creator.Ask("close"), kOk);
    EXPECT_EQ(OpenEventA(SYNCHRONIZE, FALSE, "Fleeting"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    HANDLE fresh = CreateEventA(nullptr, FALSE, FALSE, "Fleeting");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_TIMEOUT);  // not the old signal
    CloseHandle(fresh);
  }
}

TEST_F(KernelObjects, MutexEndsWithItsLastHolder) {
  HelperProcess creator;
  ASSERT_EQ(creator.Ask("create-mutex Passing 1"), kOk);
  creator.Kill();
  EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "Passing"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  HANDLE fresh = CreateMutexA(nullptr, FALSE, "Passing");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_OBJECT_0);  // a new mutex: neither owned nor abandoned
  EXPECT_TRUE(ReleaseMutex(fresh));
  CloseHandle(fresh);
}

TEST_F(KernelObjects, AutoResetEventReleasesOneWaitPerSignal) {
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, "OnePerSignal");
  ASSERT_NE(event, nullptr);
  EXPECT_TRUE(SetEvent(event));
  EXPECT_TRUE(SetEvent(event));  // already signalled: collapses into one
  HelperProcess first, second;
  ASSERT_EQ(first.Ask("open-event OnePerSignal"), kOk);
  ASSERT_EQ(second.Ask("open-event OnePerSignal"), kOk);
  int released = (first.Ask("wait 0") == kWaitObject) + (second.Ask("wait 0") == kWaitObject) +
                 (WaitForSingleObject(event, 0) == WAIT_OBJECT_0);
  EXPECT_EQ(released, 1);

  // Two processes blocked on it: one signal wakes one of them, the next the other.
  first.Send("wait 10000");
  second.Send("wait 10000");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(SetEvent(event));
  bool oneWoke = false;
  for (int i = 0; i < 500 && !oneWoke; ++i) oneWoke = first.AnswerReady(10) || second.AnswerReady(0);
  ASSERT_TRUE(oneWoke);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(first.AnswerReady(0) && second.AnswerReady(0));
  EXPECT_TRUE(SetEvent(event));
  EXPECT_EQ(first.Answer(), kWaitObject);
  EXPECT_EQ(second.Answer(), kWaitObject);
  CloseHandle(event);
}

TEST_F(KernelObjects, EventDescriptorPollsReadableWhileSignalled) {
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, "Pollable");
  ASSERT_NE(event, nullptr);
  int fd = ZtqEventDescriptor(event);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(Readable(fd, 0));
  HelperProcess other;
  ASSERT_EQ(other.Ask("open-event Pollable"), kOk);
  ASSERT_EQ(other.Ask("set"), kOk);
  EXPECT_TRUE(Readable(fd, 2000));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);  // consumes the signal
  EXPECT_FALSE(Readable(fd, 0));
  HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
  EXPECT_EQ(ZtqEventDescriptor(mutex), -1);
  EXPECT_EQ(ZtqEventDescriptor(nullptr), -1);
  CloseHandle(mutex);
  CloseHandle(event);
}

TEST_F(KernelObjects, UnnamedEventWorksWithinTheProcess) {
  HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ResetEvent(event));
  std::thread setter([event] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SetEvent(event);
  });
  EXPECT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
  setter.join();
  CloseHandle(event);
}

TEST_F(KernelObjects, MutexWaitTimesOutWhileAnotherProcessOwnsIt) {
  HelperProcess owner;
  ASSERT_EQ(owner.Ask("create-mutex Kex95AgentGlobalDataMutex 1"), kOk);
  HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, "Kex95AgentGlobalDataMutex");
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(WaitForSingleObject(mutex, 100), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT);
  EXPECT_FALSE(ReleaseMutex(mutex));  // not ours
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  EXPECT_EQ(owner.Ask("release"), kOk);
  EXPECT_EQ(WaitForSingleObject(mutex, 2000), WAIT_OBJECT_0);
  EXPECT_EQ(owner.Ask("wait 0"), kWaitTimeout);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

TEST_F(KernelObjects, MutexOfAKilledOwnerIsTakenAbandoned) {
  HelperProcess owner;
  ASSERT_EQ(owner.Ask("create-mutex Orphan 0"), kOk);
  ASSERT_EQ(owner.Ask("wait 0"), kWaitObject);
  HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, "Orphan");
  ASSERT_NE(mutex, nullptr);
  owner.Kill();
  EXPECT_EQ(WaitForSingleObject(mutex, 2000), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(mutex));  // the abandoned wait gave ownership
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // and it is an ordinary mutex again
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

TEST_F(KernelObjects, MutexOfAThreadThatEndedIsTakenAbandoned) {
  HANDLE mutex = CreateMutexA(nullptr, FALSE, "ThreadOrphan");
  ASSERT_NE(mutex, nullptr);
  std::thread([mutex] { EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); }).join();
  EXPECT_EQ(WaitForSingleObject(mutex, 1000), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

TEST_F(KernelObjects, MutexIsRecursiveForItsOwnerOnly) {
  HANDLE mutex = CreateMutexA(nullptr, TRUE, "Recursive");
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(mutex, 100), WAIT_OBJECT_0);
  HANDLE second = OpenMutexA(SYNCHRONIZE, FALSE, "Recursive");  // another handle, same mutex, same owner
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
  auto otherThreadTakes = [mutex] {
    DWORD result;
    std::thread([&] {
      result = WaitForSingleObject(mutex, 0);
      if (result == WAIT_OBJECT_0) ReleaseMutex(mutex);
      else EXPECT_FALSE(ReleaseMutex(mutex));
    }).join();
    return result;
  };
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(otherThreadTakes(), WAIT_TIMEOUT) << i;
    EXPECT_TRUE(ReleaseMutex(i % 2 == 0 ? mutex : second)) << i;
  }
  EXPECT_TRUE(ReleaseMutex(mutex));  // the fourth, of the initial ownership
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  EXPECT_EQ(otherThreadTakes(), WAIT_OBJECT_0);
  CloseHandle(second);
  CloseHandle(mutex);
}

TEST_F(KernelObjects, EventsAndMutexesShareOneNamespace) {
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, "Both");
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(CreateMutexA(nullptr, FALSE, "Both"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "Both"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  CloseHandle(event);
}

TEST_F(KernelObjects, NamesAreEscapedCaseSensitiveAndNeverTruncated) {
  struct Case {
    std::string name;
    bool accepted;
  };
  const Case cases[] = {
      {std::string(200, 'n'), true},
      {std::string(261, 'n'), false},                 // longer than any object name
      {std::string(100, '/'), false},                 // escaped, too long for the layer
      {std::string(247, 'x'), true},                  // the longest the layer keeps
      {std::string(248, 'x'), false},                 // one more would have been cut
      {"../../outside", true},
      {"with space\\and\tcontrol\x01", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size());
    SetLastError(0);
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, c.name.c_str());
    HANDLE mutex = CreateMutexA(nullptr, FALSE, (c.name + "m").c_str());
    if (c.accepted) {
      ASSERT_NE(event, nullptr);
      EXPECT_NE(OpenEventA(SYNCHRONIZE, FALSE, c.name.c_str()), nullptr);
      CloseHandle(event);
      if (mutex != nullptr) CloseHandle(mutex);
    } else {
      EXPECT_EQ(event, nullptr);
      EXPECT_EQ(mutex, nullptr);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
      EXPECT_EQ(OpenEventA(SYNCHRONIZE, FALSE, c.name.c_str()), nullptr);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    }
  }
  // Nothing was made outside the objects directory.
  for (const auto& entry : std::filesystem::directory_iterator(prefix.path()))
    EXPECT_EQ(entry.path().filename(), "objects");
  for (const auto& entry : std::filesystem::directory_iterator(prefix.path() + "/objects"))
    EXPECT_TRUE(entry.is_regular_file() || entry.is_fifo() || entry.is_socket()) << entry.path();

  HANDLE upper = CreateEventA(nullptr, FALSE, FALSE, "Case");
  HANDLE lower = CreateEventA(nullptr, FALSE, FALSE, "case");
  EXPECT_EQ(GetLastError(), 0u);  // a different object
  HANDLE global = CreateEventA(nullptr, FALSE, FALSE, "Global\\Case");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));  // one namespace on this machine
  for (HANDLE h : {upper, lower, global}) CloseHandle(h);
}

// Whatever lies in the objects directory is checked before it is used.
TEST_F(KernelObjects, DamagedObjectFilesAreRefusedOrReplaced) {
  prefix.WriteFile("objects/Stale.obj", "garbage");  // nobody holds it: it is not an object
  EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "Stale"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  HANDLE replaced = CreateMutexA(nullptr, FALSE, "Stale");
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(WaitForSingleObject(replaced, 0), WAIT_OBJECT_0);
  ReleaseMutex(replaced);
  CloseHandle(replaced);

  prefix.WriteFile("objects/Held.obj", std::string(200, 'x'));  // held, but not ours
  int holder = open((prefix.path() + "/objects/Held.obj").c_str(), O_RDONLY);
  ASSERT_TRUE(LockFirstByte(holder, F_RDLCK));  // what a holder takes
  EXPECT_EQ(CreateEventA(nullptr, FALSE, FALSE, "Held"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(CreateMutexA(nullptr, FALSE, "Held"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  close(holder);

  ASSERT_EQ(mkfifo((prefix.path() + "/objects/Pipe.obj").c_str(), 0600), 0);  // never waited on
  EXPECT_EQ(OpenEventA(SYNCHRONIZE, FALSE, "Pipe"), nullptr);
  EXPECT_EQ(CreateMutexA(nullptr, FALSE, "Pipe"), nullptr);
}

// Creators wait for one another a bounded time: a creation lock kept far
// longer than any creation takes (a hung process of the owner's) is replaced.
TEST_F(KernelObjects, AStuckCreationLockIsReplaced) {
  HANDLE first = CreateMutexA(nullptr, FALSE, "First");
  ASSERT_NE(first, nullptr);
  int stuck = open((prefix.path() + "/objects/.lock").c_str(), O_RDWR);
  ASSERT_GE(stuck, 0);
  ASSERT_TRUE(LockFirstByte(stuck, F_WRLCK));
  HANDLE next = CreateEventA(nullptr, FALSE, FALSE, "Next");
  EXPECT_NE(next, nullptr) << GetLastError();
  close(stuck);
  CloseHandle(next);
  CloseHandle(first);
}

// A process that holds a mutex's main file alone (its lock, without the
// rest) keeps nothing usable alive: once the last real holder is gone, the
// next creator makes a fresh mutex.
TEST_F(KernelObjects, AMainFileHeldAloneIsReplaced) {
  HelperProcess creator;
  ASSERT_EQ(creator.Ask("create-mutex Hollow 1"), kOk);
  int lone = open((prefix.path() + "/objects/Hollow.obj").c_str(), O_RDONLY);
  ASSERT_GE(lone, 0);
  ASSERT_TRUE(LockFirstByte(lone, F_RDLCK));
  creator.Kill();
  HANDLE fresh = CreateMutexA(nullptr, FALSE, "Hollow");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(GetLastError(), 0u);  // a new mutex, not the dead one
  EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(fresh));
  close(lone);
  CloseHandle(fresh);
}

TEST_F(KernelObjects, BadHandlesAreRefused) {
  for (HANDLE bad : {HANDLE(nullptr), INVALID_HANDLE_VALUE, reinterpret_cast<HANDLE>(uintptr_t(0x1234))}) {
    EXPECT_FALSE(CloseHandle(bad));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(WaitForSingleObject(bad, 0), WAIT_FAILED);
    EXPECT_FALSE(SetEvent(bad));
  }
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  EXPECT_NE(event, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(ReleaseMutex(event));  // not a mutex
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(CloseHandle(event));
  EXPECT_FALSE(CloseHandle(event));  // closed already
  HANDLE later = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  EXPECT_NE(later, event);  // a closed handle's value is not handed out again at once
  EXPECT_FALSE(SetEvent(event));
  CloseHandle(later);
}

TEST_F(KernelObjects, HandlesAreSafeFromManyThreads) {
  HANDLE mutex = CreateMutexA(nullptr, FALSE, "Counter");
  ASSERT_NE(mutex, nullptr);
  int counter = 0;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        HANDLE own = OpenMutexA(SYNCHRONIZE, FALSE, "Counter");
        if (own == nullptr || WaitForSingleObject(own, 5000) != WAIT_OBJECT_0) {
          ++failures;
          continue;
        }
        ++counter;
        ReleaseMutex(own);
        CloseHandle(own);
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(counter, 1600);
  CloseHandle(mutex);
}

}  // namespace
