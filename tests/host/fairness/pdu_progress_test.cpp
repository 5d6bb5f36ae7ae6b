// How far a TCP connection is through its request: whole messages counted
// however the bytes are split, what a partial one holds, and bytes that can
// begin no message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/fairness/pdu_progress.h"

namespace ztq::host {
namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes += static_cast<char>(value);
  return bytes;
}

// Feeds `stream` in pieces of `piece` bytes; the messages completed.
int FeedInPieces(PduProgress& progress, const std::string& stream, size_t piece) {
  int completed = 0;
  for (size_t at = 0; at < stream.size(); at += piece) {
    std::string part = stream.substr(at, piece);
    completed += progress.Feed(reinterpret_cast<const unsigned char*>(part.data()), part.size(), 7);
  }
  return completed;
}

TEST(PduProgress, CountsWholeMessagesHoweverTheBytesAreSplit) {
  struct Case {
    const char* name;
    std::string stream;
    int messages;
    bool partial;
    std::uint64_t holding;
  };
  const std::string shortForm = Bytes({0x30, 0x03, 0x02, 0x01, 0x00});
  const std::string longForm = Bytes({0x30, 0x81, 0x02, 0x05, 0x00});
  const std::string twoByteLength = Bytes({0x30, 0x82, 0x01, 0x00}) + std::string(256, '\x04');
  const std::vector<Case> cases = {
      {"one short-form message", shortForm, 1, false, 0},
      {"one long-form message", longForm, 1, false, 0},
      {"three in a row", shortForm + longForm + twoByteLength, 3, false, 0},
      {"one and the start of the next", shortForm + Bytes({0x30, 0x82, 0xea, 0x5c, 0x04}), 1, true, 60000},
      {"an incomplete header", Bytes({0x30, 0x83, 0x01}), 0, true, 3},
      {"an empty sequence", Bytes({0x30, 0x00}), 1, false, 0},
  };
  for (const Case& c : cases) {
    for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, c.stream.size()}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      PduProgress progress;
      EXPECT_EQ(FeedInPieces(progress, c.stream, piece), c.messages);
      EXPECT_EQ(progress.partial(), c.partial);
      EXPECT_EQ(progress.holding(), c.holding);
      if (c.partial) {
        EXPECT_EQ(progress.since(), 7);
      }
    }
  }
}

TEST(PduProgress, BytesThatBeginNoMessageHoldNothingAndCompleteNothing) {
  for (const std::string& junk : {Bytes({0x02, 0x01, 0x00}), Bytes({0x30, 0x80, 0x00, 0x00}),
                                  Bytes({0x30, 0x85, 1, 2, 3, 4, 5})}) {
    PduProgress progress;
    EXPECT_EQ(FeedInPieces(progress, junk + Bytes({0x30, 0x00}), 1), 0);
    EXPECT_FALSE(progress.partial());
    EXPECT_EQ(progress.holding(), 0u);
  }
}

}  // namespace
}  // namespace ztq::host
