// Faults on the event path: a producer killed between its two ring writes, a
// service killed between an event and its text, full rings, a private
// section. Every text must reach its own event's trap or none.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "agent/events.h"
#include "agent/ztqagent.h"
#include "tests/agent/agent_support.h"
#include "tests/support/file_text.h"
#include "tests/support/run_program.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID);

// The shim: while set, making a segment of the shared section's size fails as
// it does when the system's segment ids are all taken. (The platform layer's
// calls bind to this definition ahead of the C library's.)
std::atomic<bool> segmentIdsExhausted{false};

extern "C" int shmget(key_t key, size_t size, int flags) {
  using Real = int (*)(key_t, size_t, int);
  static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "shmget"));
  if (segmentIdsExhausted.load() && size == sizeof(SharedAgentData) && (flags & IPC_CREAT) != 0) {
    errno = ENOSPC;
    return -1;
  }
  return real(key, size, flags);
}

namespace ztq::test {
namespace {

std::string TextOf(const TrapRecord& trap) { return trap.bindings.at(2).Text(); }

SharedAgentData* Data() { return &*sharedAgentData; }

// Raises text event 12 with each text from child processes, in order.
void RaiseTexts(const std::vector<std::string>& texts) {
  for (const std::string& text : texts)
    ASSERT_EQ(RunInChild([&] { return SnmpExtensionNotify(12, reinterpret_cast<DWORD_PTR>(text.c_str())) ? 0 : 1; }),
              0);
}

std::vector<std::string> TextsOf(const std::vector<TrapRecord>& traps) {
  std::vector<std::string> texts;
  for (const TrapRecord& trap : traps) texts.push_back(TextOf(trap));
  return texts;
}

// What a producer killed part-way through EnqueueEvent has written, with the
// mutex held: the steps of the two ring writes, each a point it may die at.
struct KillPoint {
  const char* what;
  int steps;  // how many of the writes below it got through
};

void PrintTo(const KillPoint& point, std::ostream* out) { *out << point.what; }

const KillPoint kKillPoints[] = {
    {"before anything", 0},      {"after the text's bytes", 1}, {"after the text's length word", 2},
    {"after the text count", 3}, {"after the event's type", 4}, {"after the event's parameter", 5},
};

// The writes of EnqueueEvent for a text event, in the order it makes them,
// the first `steps` of them; the tag is the one it would choose.
void WritePartOfATextEvent(int steps, const char* text, DWORD tag) {
  SharedAgentData* data = Data();
  DWORD textSlot = (data->texts.head + data->texts.count) % kTextRingCapacity;
  DWORD eventSlot = (data->events.head + data->events.count) % kEventRingCapacity;
  DWORD length = static_cast<DWORD>(std::strlen(text));
  if (steps >= 1) std::memcpy(data->texts.entries[textSlot].text, text, length);
  if (steps >= 2) data->texts.entries[textSlot].length = TextLengthWord(length, tag);
  if (steps >= 3) data->texts.count += 1;
  if (steps >= 4) data->events.entries[eventSlot].eventType = 12;
  if (steps >= 5) data->events.entries[eventSlot].parameter = tag;
}

class KilledProducerTest : public ServiceTest, public ::testing::WithParamInterface<KillPoint> {};

// A killed producer's text never moves others: afterwards n1, n2, n3 and n4 each arrive with their own
// text, whatever the killed producer left behind.
TEST_P(KilledProducerTest, LosesAtMostItsOwnTextAndShiftsNoOther) {
  for (DWORD tag : {0u, 1u, 2u, kMaxTextTag}) {
    SCOPED_TRACE("the killed producer's tag " + std::to_string(tag));
    int steps = GetParam().steps;
    pid_t producer = StartChild([steps, tag] {
      HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, kRingMutexName);
      if (mutex == nullptr || WaitForSingleObject(mutex, 1000) != WAIT_OBJECT_0) return 1;
      WritePartOfATextEvent(steps, "killed producer's text", tag);
      raise(SIGKILL);
      return 2;
    });
    ASSERT_EQ(WaitChild(producer), 128 + SIGKILL);
    RaiseTexts({"n1", "n2", "n3"});
    std::vector<std::string> texts = TextsOf(DrainTraps());
    EXPECT_EQ(texts, (std::vector<std::string>{"n1", "n2", "n3"}));
    RaiseTexts({"n4"});
    EXPECT_EQ(TextsOf(DrainTraps()), std::vector<std::string>{"n4"});
    EXPECT_EQ(Data()->texts.count, 0u) << "a text was left behind";
  }
}

INSTANTIATE_TEST_SUITE_P(Points, KilledProducerTest, ::testing::ValuesIn(kKillPoints), [](const auto& info) {
  std::string name;
  for (const char* c = info.param.what; *c; ++c) name += std::isalnum(*c) ? *c : '_';
  return name;
});

class ServiceFaultTest : public ServiceTest {};

// A service that died after taking an event and before taking its text (or
// part-way through taking it) leaves that text in the ring; the next events
// never receive it.
TEST_F(ServiceFaultTest, ATextLeftByAServiceKilledInTheDrainGoesToNoOtherEvent) {
  RaiseTexts({"taken, then the service died"});
  INT type = 0;
  DWORD parameter = 0;
  ASSERT_TRUE(DequeueEvent(&type, &parameter));  // and no DequeueText: the service died here
  RaiseTexts({"n1", "n2", "n3"});
  EXPECT_EQ(TextsOf(DrainTraps()), (std::vector<std::string>{"n1", "n2", "n3"}));
  RaiseTexts({"n4"});
  EXPECT_EQ(TextsOf(DrainTraps()), std::vector<std::string>{"n4"});
}

TEST_F(ServiceFaultTest, AServiceKilledBetweenTheTextRingsTwoCursorWritesCostsOnlyThatText) {
  RaiseTexts({"t1", "t2"});
  // DequeueText writes the head first, then the count: killed in between.
  Data()->texts.head = (Data()->texts.head + 1) % kTextRingCapacity;
  std::vector<TrapRecord> traps = DrainTraps();
  EXPECT_EQ(TextsOf(traps), (std::vector<std::string>{"", "t2"}));
  RaiseTexts({"t3"});
  EXPECT_EQ(TextsOf(DrainTraps()), std::vector<std::string>{"t3"});
  EXPECT_EQ(Data()->texts.count, 0u);
}

// Four texts whose events are gone fill the text ring: they are dropped at
// the service's next drain, even one that finds no event at all.
TEST_F(ServiceFaultTest, OrphanTextsThatFillTheTextRingAreDroppedAtTheNextDrain) {
  for (DWORD k = 0; k < kTextRingCapacity; ++k)
    ASSERT_TRUE(EnqueueText(reinterpret_cast<const BYTE*>("orphan"), 6, k + 1));
  EXPECT_TRUE(DrainTraps().empty());
  EXPECT_EQ(Data()->texts.count, 0u);
  RaiseTexts({"after the orphans"});
  EXPECT_EQ(TextsOf(DrainTraps()), std::vector<std::string>{"after the orphans"});
}

// A producer waiting for text room that only orphans take wakes the service,
// whose drain frees the room.
TEST_F(ServiceFaultTest, AWaitingProducerWakesTheServiceWhenOnlyOrphansFillTheTextRing) {
  for (DWORD k = 0; k < kTextRingCapacity; ++k)
    ASSERT_TRUE(EnqueueText(reinterpret_cast<const BYTE*>("orphan"), 6, k + 1));
  pid_t producer = StartChild([] {
    const char* text = "after the orphans";
    return ZtqNotifyWait(897459, reinterpret_cast<DWORD_PTR>(text), 5000) ? 0 : 1;
  });
  ASSERT_EQ(WaitForSingleObject(trapEvent, 5000), WAIT_OBJECT_0) << "the service was not woken";
  EXPECT_TRUE(DrainTraps().empty());  // the drain drops the orphans
  EXPECT_EQ(WaitChild(producer), 0);
  EXPECT_EQ(TextsOf(DrainTraps()), std::vector<std::string>{"after the orphans"});
}

// ---- Full rings -------------------------------------------------------------

TEST_F(ServiceFaultTest, ATextEventThatFindsTheTextRingFullIsStoredWithAnEmptyText) {
  RaiseTexts({"1", "2", "3", "4"});
  const char* fifth = "5";
  EXPECT_TRUE(SnmpExtensionNotify(897459, reinterpret_cast<DWORD_PTR>(fifth)));
  // The waiting call refuses instead: a text event it stores carries its text.
  EXPECT_FALSE(ZtqNotifyWait(897459, reinterpret_cast<DWORD_PTR>(fifth), 0));
  EXPECT_EQ(GetLastError(), kErrorTextRingFull);
  EXPECT_EQ(TextsOf(DrainTraps()), (std::vector<std::string>{"1", "2", "3", "4", ""}));
}

TEST_F(ServiceFaultTest, TheWaitingCallRefusesAFullRingAfterItsWaitAndStoresNothing) {
  for (DWORD k = 0; k < kEventRingCapacity; ++k) ASSERT_TRUE(SnmpExtensionNotify(7, k));
  EXPECT_FALSE(ZtqNotifyWait(7, 99, 50));
  EXPECT_EQ(GetLastError(), kErrorEventRingFull);
  EXPECT_EQ(DrainTraps().size(), kEventRingCapacity);
}

// 30 producers at once, each waiting up to 2 s for room, while the service
// drains: every event that was accepted arrives once, with its own text.
TEST_F(ServiceFaultTest, ThirtyWaitingProducersAtOnceAllArriveWithTheirTexts) {
  constexpr int kProducers = 30;
  std::vector<pid_t> producers;
  for (int k = 0; k < kProducers; ++k)
    producers.push_back(StartChild([k] {
      std::string text = "producer " + std::to_string(k);
      return ZtqNotifyWait(897459, reinterpret_cast<DWORD_PTR>(text.c_str()), 2000) ? 0 : 1;
    }));
  std::vector<std::string> arrived;
  size_t running = producers.size();
  std::vector<int> statuses(kProducers, -1);
  while (running > 0) {
    for (const TrapRecord& trap : DrainTraps()) arrived.push_back(TextOf(trap));
    for (int k = 0; k < kProducers; ++k) {
      int status = 0;
      if (statuses[k] < 0 && waitpid(producers[k], &status, WNOHANG) == producers[k]) {
        statuses[k] = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        --running;
      }
    }
    usleep(1000);
  }
  for (const TrapRecord& trap : DrainTraps()) arrived.push_back(TextOf(trap));
  std::sort(arrived.begin(), arrived.end());
  std::vector<std::string> expected;
  for (int k = 0; k < kProducers; ++k) {
    EXPECT_EQ(statuses[k], 0) << "producer " << k << " found no room";
    expected.push_back("producer " + std::to_string(k));
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(arrived, expected);
}

// ---- The section a producer writes -----------------------------------------

// ztq-notify started with at most `limit` descriptors (three of them its
// standard ones), as a fresh process: exec'd, it holds no mapping yet.
ProgramRun RunNotifyWithDescriptors(int limit, const std::vector<std::string>& args, const std::string& machine) {
  std::string scratch = MakeTemporaryDirectory("ztq-fds");
  pid_t child = fork();
  if (child == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open((scratch + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open((scratch + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    setenv("ZTQ_PREFIX", machine.c_str(), 1);
    std::string path = BinaryDir() + "/bin/ztq-notify";
    std::vector<char*> argv{path.data()};
    std::vector<std::string> words = args;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    rlimit files{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    setrlimit(RLIMIT_NOFILE, &files);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  ProgramRun run;
  run.status = WaitChild(child);
  run.out = ReadWholeFile(scratch + "/out");
  run.err = ReadWholeFile(scratch + "/err");
  RemoveTree(scratch);
  return run;
}

// A producer that cannot attach the service's section (here: out of
// descriptors, at every limit from a handful up) gets FALSE and stores
// nothing anywhere; it never gets TRUE for an event that did not arrive.
TEST_F(ServiceFaultTest, AProducerOutOfDescriptorsIsRefusedAndNeverAnsweredTrueForALostEvent) {
  int refusedForDescriptors = 0;
  for (int spare = 0; spare <= 16; ++spare) {
    ProgramRun run =
        RunNotifyWithDescriptors(3 + spare, {"--wait", "0", "7", std::to_string(1000 + spare)}, prefix->path());
    std::vector<TrapRecord> traps = DrainTraps();
    if (run.status == 127) {
      EXPECT_TRUE(traps.empty());  // too few to load its libraries
    } else if (run.status == 0) {
      ASSERT_EQ(traps.size(), 1u) << "exit 0 with " << spare << " spare descriptors, but no trap";
      EXPECT_EQ(traps[0].bindings.at(2).number, 1000 + spare);
    } else {
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_TRUE(traps.empty());
      EXPECT_EQ(run.err.find("busy"), std::string::npos) << "blamed a busy lock: " << run.err;
      if (run.err.find("too many open files") != std::string::npos) ++refusedForDescriptors;
    }
  }
  EXPECT_GT(refusedForDescriptors, 0) << "no run was refused for lack of descriptors";
}

// A service that cannot share its section (no segment id left) does not start
// its events: start-up fails, so the service calls it again; producers are
// refused meanwhile; once a segment can be made the next start-up succeeds
// and events travel.
TEST(PrivateSectionTest, StartUpFailsWhileTheSectionIsPrivateAndSucceedsOnceItIsShared) {
  TestPrefix machine;
  DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr);
  HANDLE event = nullptr;
  AsnObjectIdentifier view{};
  segmentIdsExhausted = true;
  EXPECT_FALSE(SnmpExtensionInit(0, &event, &view));
  EXPECT_EQ(event, nullptr);
  EXPECT_EQ(RunInChild([] { return SnmpExtensionNotify(7, 1) ? 1 : 0; }), 0) << "an event was accepted";
  EXPECT_NE(ReadWholeFile(machine.path() + "/event.log").find("could not be shared"), std::string::npos);

  segmentIdsExhausted = false;
  usleep(1100 * 1000);  // the layer tries a private section again at most once a second
  ASSERT_TRUE(SnmpExtensionInit(0, &event, &view));
  EXPECT_EQ(RunInChild([] { return SnmpExtensionNotify(7, 2) ? 0 : 1; }), 0);
  std::vector<TrapRecord> traps = DrainTraps();
  ASSERT_EQ(traps.size(), 1u);
  EXPECT_EQ(traps[0].bindings.at(2).number, 2);
  CloseHandle(event);
}

}  // namespace
}  // namespace ztq::test
