// The bound on repeated log lines: messages that differ only in their numbers
// are one kind; each kind writes a burst per window, the rest is counted and
// said once the window is over.
#include "host/daemon/log_rate_limit.h"

#include <gtest/gtest.h>

#include <syslog.h>

namespace {

using ztq::host::LogRateLimiter;

TEST(LogRateLimitTest, MessagesDifferingOnlyInNumbersAreOneKind) {
  struct Case {
    const char* text;
    const char* kind;
  } cases[] = {
      {"Bad PDU type received: 0xa9\n", "Bad PDU type received: 0x#\n"},
      {"Bad PDU type received: 0x41\n", "Bad PDU type received: 0x#\n"},
      {"TCP connection from 127.0.0.1:40112 closed: 8 connections",
       "TCP connection from #.#.#.#:# closed: # connections"},
      {"loaded extension agent /lib/libztqagent.so", "loaded extension agent /lib/libztqagent.so"},
      {"0x", "#x"},  // no hex digits follow: a number and a letter
  };
  for (const Case& c : cases) EXPECT_EQ(LogRateLimiter::KindOf(c.text), c.kind) << c.text;
}

TEST(LogRateLimitTest, EachKindWritesABurstPerWindowAndTheRestIsCounted) {
  LogRateLimiter limiter;
  int written = 0;
  for (int i = 0; i < 1000; ++i)
    written += limiter.Admit(LOG_ERR, "Bad PDU type received: 0x" + std::to_string(i % 9) + "\n", 100);
  EXPECT_EQ(written, LogRateLimiter::kBurst);
  // Another kind has its own allowance.
  EXPECT_TRUE(limiter.Admit(LOG_WARNING, "cannot send trap 5 to 127.0.0.1:162\n", 100));
  // Debugging output is never held back.
  EXPECT_TRUE(limiter.Admit(LOG_DEBUG, "Bad PDU type received: 0x00\n", 100));
  EXPECT_TRUE(limiter.Summaries(100 + LogRateLimiter::kWindowSeconds - 1).empty());

  std::vector<std::string> summaries = limiter.Summaries(100 + LogRateLimiter::kWindowSeconds);
  ASSERT_EQ(summaries.size(), 1u);
  EXPECT_EQ(summaries[0], std::to_string(1000 - LogRateLimiter::kBurst) +
                              " more messages like \"Bad PDU type received: 0x0\" were left out of the log in the last " +
                              std::to_string(LogRateLimiter::kWindowSeconds) + " s\n");
  // A new window, a new burst.
  EXPECT_TRUE(limiter.Admit(LOG_ERR, "Bad PDU type received: 0x02\n", 100 + LogRateLimiter::kWindowSeconds));
}

TEST(LogRateLimitTest, ManyKindsShareOneAllowanceBeyondTheBound) {
  LogRateLimiter limiter;
  int written = 0;
  // Texts that differ in more than numbers: each a kind of its own.
  for (size_t i = 0; i < LogRateLimiter::kKinds + 500; ++i)
    written += limiter.Admit(LOG_ERR, "peer " + std::string(1, static_cast<char>('a' + i % 26)) +
                                          std::string(i / 26 + 1, 'x'), 100);
  EXPECT_LE(written, static_cast<int>(LogRateLimiter::kKinds) + LogRateLimiter::kBurst);
}

}  // namespace
