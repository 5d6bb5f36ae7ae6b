// Many producer processes against one consumer, and producers that die or
// linger while holding the ring mutex.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "agent/agent_state.h"
#include "agent/events.h"
#include "agent/ztqagent.h"
#include "tests/agent/agent_support.h"

namespace ztq::test {
namespace {

class ConcurrencyTest : public ServiceTest {};

constexpr int kProducers = 16;
constexpr int kEventsPerProducer = 1000;
constexpr INT kIndexEvent = 0;  // trap 14002; its third binding's identifier ends in p

// What became of each event a producer raised.
enum Outcome : char {
  kCallFailed = 'F',
  kEventDropped = 'D',       // the event ring was full, and the call said FALSE
  kDroppedButTrue = 'X',     // the event ring was full, yet the call said TRUE
  kQueuedWithText = 'T',     // a text event, its text in the text ring
  kQueuedTextLost = 'L',     // a text event whose text found no room
  kQueuedPlain = 'P',
};

bool IsTextEvent(int sequence) { return sequence % 8 == 0; }
// Every eighth event is a text event, and the two types take turns: sequence 0 gives 12, 8 gives
// 897459, 16 gives 12 again.
INT TextEventType(int sequence) { return (sequence / 8) % 2 == 0 ? 12 : 897459; }
// The text names its own event: producer 3, sequence 8 gives "3.8.B", so the consumer can tell
// which event a text came from.
std::string TextFor(int producer, int sequence) {
  return std::to_string(producer) + "." + std::to_string(sequence) + "." +
         (TextEventType(sequence) == 12 ? "A" : "B");
}

// Raises every event while holding the ring mutex itself, so that it can see
// whether the ring had room: the mutex is recursive, and the call's own take
// of it nests inside this one.
int Produce(int producer, int reportFd) {
  std::string outcomes(kEventsPerProducer, kCallFailed);
  for (int s = 0; s < kEventsPerProducer; ++s) {
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, kRingMutexName);
    if (mutex == nullptr) return 2;
    DWORD wait = WaitForSingleObject(mutex, 10000);
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) return 3;
    bool eventRoom = sharedAgentData->events.count < kEventRingCapacity;
    bool textRoom = sharedAgentData->texts.count < kTextRingCapacity;
    std::string text = TextFor(producer, s);
    BOOL ok = IsTextEvent(s) ? SnmpExtensionNotify(TextEventType(s), reinterpret_cast<DWORD_PTR>(text.c_str()))
                             : SnmpExtensionNotify(kIndexEvent, (static_cast<DWORD>(producer) << 16) | s);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    if (s % 4 == 0) usleep(200);  // let the consumer keep up now and then: some rounds fill, some drain
    if (!eventRoom) {
      outcomes[s] = ok ? kDroppedButTrue : kEventDropped;
      continue;
    }
    if (!ok) continue;
    if (IsTextEvent(s)) {
      outcomes[s] = textRoom ? kQueuedWithText : kQueuedTextLost;
    } else {
      outcomes[s] = kQueuedPlain;
    }
  }
  return write(reportFd, outcomes.data(), outcomes.size()) == static_cast<ssize_t>(outcomes.size()) ? 0 : 4;
}

TEST_F(ConcurrencyTest, ManyProducersOneConsumerLoseNothingUnaccounted) {
  std::array<int, kProducers> reportFds{};
  std::vector<pid_t> children;
  for (int c = 0; c < kProducers; ++c) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = StartChild([c, fds] {
      close(fds[0]);
      return Produce(c, fds[1]);
    });
    close(fds[1]);
    reportFds[c] = fds[0];
    children.push_back(child);
  }

  std::vector<TrapRecord> traps;
  std::map<pid_t, int> exits;
  while (exits.size() < children.size()) {
    WaitForSingleObject(trapEvent, 20);
    for (auto& trap : DrainTraps()) traps.push_back(std::move(trap));
    for (pid_t child : children) {
      int status = 0;
      if (!exits.count(child) && waitpid(child, &status, WNOHANG) == child) {
        exits[child] = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
  }
  for (auto& trap : DrainTraps()) traps.push_back(std::move(trap));
  for (auto& [child, status] : exits) ASSERT_EQ(status, 0) << "producer " << child;

  std::array<std::string, kProducers> outcomes;
  for (int c = 0; c < kProducers; ++c) {
    outcomes[c].resize(kEventsPerProducer);
    ASSERT_EQ(read(reportFds[c], outcomes[c].data(), kEventsPerProducer), kEventsPerProducer);
    close(reportFds[c]);
  }

  long raised = 0, dropped = 0, failed = 0, textLostA = 0, textLostB = 0, queued = 0, droppedButTrue = 0;
  for (int c = 0; c < kProducers; ++c) {
    for (int s = 0; s < kEventsPerProducer; ++s) {
      char o = outcomes[c][s];
      failed += o == kCallFailed;
      raised += o != kCallFailed;
      dropped += o == kEventDropped;
      droppedButTrue += o == kDroppedButTrue;
      queued += o == kQueuedPlain || o == kQueuedWithText || o == kQueuedTextLost;
      if (o == kQueuedTextLost) (TextEventType(s) == 12 ? textLostA : textLostB)++;
    }
  }
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(droppedButTrue, 0) << "TRUE for events a full ring did not store";

  std::set<std::pair<int, int>> seen;
  std::array<int, kProducers> lastSequence;
  lastSequence.fill(-1);
  long emptyA = 0, emptyB = 0;
  for (const TrapRecord& trap : traps) {
    ASSERT_EQ(trap.bindings.size(), 3u);
    int producer = -1, sequence = -1;
    if (trap.specific == 14002) {
      DWORD p = trap.bindings[2].name.back();
      producer = static_cast<int>(p >> 16);
      sequence = static_cast<int>(p & 0xFFFF);
      ASSERT_LT(producer, kProducers);
      ASSERT_LT(sequence, kEventsPerProducer);
      EXPECT_EQ(outcomes[producer][sequence], kQueuedPlain) << producer << "." << sequence;
    } else {
      ASSERT_TRUE(trap.specific == 2007 || trap.specific == 11003) << trap.specific;
      const std::string& text = trap.bindings[2].Text();
      if (text.empty()) {
        (trap.specific == 2007 ? emptyA : emptyB)++;
        continue;
      }
      char tag = 0;
      ASSERT_EQ(std::sscanf(text.c_str(), "%d.%d.%c", &producer, &sequence, &tag), 3) << text;
      ASSERT_TRUE(producer >= 0 && producer < kProducers && sequence >= 0 && sequence < kEventsPerProducer);
      EXPECT_EQ(tag, trap.specific == 2007 ? 'A' : 'B') << "text " << text << " left with another event's trap";
      EXPECT_EQ(outcomes[producer][sequence], kQueuedWithText) << text;
    }
    EXPECT_TRUE(seen.insert({producer, sequence}).second) << "delivered twice: " << producer << "." << sequence;
    EXPECT_GT(sequence, lastSequence[producer]) << "out of order for producer " << producer;
    lastSequence[producer] = sequence;
  }
  EXPECT_EQ(emptyA, textLostA);
  EXPECT_EQ(emptyB, textLostB);
  long delivered = static_cast<long>(traps.size());
  EXPECT_EQ(delivered, queued);
  EXPECT_EQ(raised, delivered + dropped);
  RecordProperty("delivered", std::to_string(delivered));
  RecordProperty("dropped", std::to_string(dropped));
  RecordProperty("texts_lost", std::to_string(textLostA + textLostB));
}

// A child that takes the ring mutex, says so through the pipe, and waits.
pid_t StartMutexHolder() {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t child = StartChild([fds] {
    close(fds[0]);
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, kRingMutexName);
    if (mutex == nullptr || WaitForSingleObject(mutex, 5000) != WAIT_OBJECT_0) return 1;
    char ready = 'r';
    if (write(fds[1], &ready, 1) != 1) return 2;
    for (;;) pause();
  });
  // Once this end is closed, a child that fails makes the read return 0 and the function answer
  // -1. A byte read means that the mutex is held.
  close(fds[1]);
  char ready = 0;
  if (read(fds[0], &ready, 1) != 1) child = -1;
  close(fds[0]);
  return child;
}

TEST_F(ConcurrencyTest, AProducerKilledHoldingTheMutexStopsNobody) {
  ASSERT_TRUE(SnmpExtensionNotify(7, 1));
  pid_t holder = StartMutexHolder();
  ASSERT_GT(holder, 0);
  // SIGKILL gives the holder no chance to release the mutex, so the next taker finds it abandoned.
  kill(holder, SIGKILL);
  EXPECT_EQ(WaitChild(holder), 128 + SIGKILL);

  // A new process raises an event first, then this one; the numbers 1, 2 and 3 in order show that
  // none was lost or doubled.
  EXPECT_EQ(RunInChild([] { return SnmpExtensionNotify(7, 2) ? 0 : 1; }), 0);
  EXPECT_TRUE(SnmpExtensionNotify(7, 3));
  std::vector<TrapRecord> traps = DrainTraps();
  ASSERT_EQ(traps.size(), 3u);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(traps[k].bindings.at(2).number, k + 1);
}

TEST_F(ConcurrencyTest, AHeldMutexMakesCallsFailWithoutTouchingTheRings) {
  ASSERT_TRUE(SnmpExtensionNotify(7, 1));
  // Uses up the signal of the first event, so that the check after the failed call can see a new
  // one alone.
  ASSERT_TRUE(TrapEventSignalled());
  pid_t holder = StartMutexHolder();
  ASSERT_GT(holder, 0);

  EXPECT_FALSE(SnmpExtensionNotify(7, 2));
  EXPECT_FALSE(TrapEventSignalled()) << "a failed call signalled the service";
  EXPECT_FALSE(TakeTrap()) << "a trap was built without the mutex";

  kill(holder, SIGKILL);
  WaitChild(holder);
  // With the holder gone the ring can be read again, and the first event must be the one trap left
  // in it.
  std::vector<TrapRecord> traps = DrainTraps();
  ASSERT_EQ(traps.size(), 1u);
  EXPECT_EQ(traps[0].bindings.at(2).number, 1);
}

}  // namespace
}  // namespace ztq::test
