#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32.h"
#include "tests/platform/helper_process.h"
#include "tests/support/test_prefix.h"

namespace {

using ztq::test::HelperProcess;

// The helper's sections start as bytes 1, 2, 3, ... (byte i is i + 1).
std::string InitialOf(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i + 1);
  return bytes;
}

class SharedSection : public testing::Test {
 protected:
  ztq::test::TestPrefix prefix;
};

TEST_F(SharedSection, TwoProcessesSeeTheSameBytes) {
  std::string initial = InitialOf(64);
  auto* mine = static_cast<unsigned char*>(ZtqMapSharedSection("Rings", initial.data(), initial.size()));
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine[5], 6);
  mine[5] = 200;
  HelperProcess other;
  ASSERT_EQ(other.Ask("section Rings 64"), "ok 0");
  EXPECT_EQ(other.Ask("peek 5"), "200");  // not reset: this process holds it
  ASSERT_EQ(other.Ask("poke 63 77"), "ok 0");
  EXPECT_EQ(mine[63], 77);
  EXPECT_EQ(ZtqMapSharedSection("Rings", initial.data(), initial.size()), mine);  // one mapping per process
}

// Attaching never makes a section: with none published it answers null and
// ERROR_FILE_NOT_FOUND and leaves nothing behind; once another process made
// it, it answers that process's bytes.
TEST_F(SharedSection, AttachingFindsOnlyASectionAnotherProcessPublished) {
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(ZtqAttachSharedSection("Attached", 32), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  struct stat st {};
  EXPECT_NE(stat((prefix.path() + "/objects/Attached.section").c_str(), &st), 0) << "attaching published a section";

  HelperProcess maker;
  ASSERT_EQ(maker.Ask("section Attached 32"), "ok 0");
  ASSERT_EQ(maker.Ask("poke 3 42"), "ok 0");
  auto* attached = static_cast<unsigned char*>(ZtqAttachSharedSection("Attached", 32));
  ASSERT_NE(attached, nullptr);
  EXPECT_EQ(attached[3], 42);
  EXPECT_EQ(ZtqAttachSharedSection("Attached", 64), nullptr) << "a section of another size";
  std::string initial = InitialOf(32);
  EXPECT_EQ(ZtqMapSharedSection("Attached", initial.data(), initial.size()), attached);  // the same mapping
}

TEST_F(SharedSection, StartsFreshWhenNoProcessHoldsIt) {
  {
    HelperProcess first;
    ASSERT_EQ(first.Ask("section Fresh 16"), "ok 0");
    ASSERT_EQ(first.Ask("poke 0 99"), "ok 0");
    HelperProcess second;
    ASSERT_EQ(second.Ask("section Fresh 16"), "ok 0");
    EXPECT_EQ(second.Ask("peek 0"), "99");
    first.Kill();  // a holder that dies no longer counts
    EXPECT_EQ(second.Ask("peek 0"), "99");
  }
  HelperProcess later;
  ASSERT_EQ(later.Ask("section Fresh 16"), "ok 0");
  EXPECT_EQ(later.Ask("peek 0"), "1");
}

TEST_F(SharedSection, ADamagedSectionFileIsReplaced) {
  prefix.WriteFile("objects/Sized.section", std::string(3, '\xff'));
  std::string initial = InitialOf(32);
  auto* bytes = static_cast<unsigned char*>(ZtqMapSharedSection("Sized", initial.data(), initial.size()));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 32), initial);
  struct stat st {};
  ASSERT_EQ(stat((prefix.path() + "/objects/Sized.section").c_str(), &st), 0);
  EXPECT_NE(st.st_size, 3);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // the owner's alone: no producers' group here
  {
    HelperProcess sharer;
    ASSERT_EQ(sharer.Ask("section Sized 32"), "ok 0");
    ASSERT_EQ(sharer.Ask("poke 31 9"), "ok 0");
    EXPECT_EQ(bytes[31], 9);  // the replacement is the one shared
  }

  // Held by another process at another size (another build): this process
  // gets a section of its own size, and the other one keeps its bytes.
  HelperProcess other;
  ASSERT_EQ(other.Ask("section Odd 8"), "ok 0");
  ASSERT_EQ(other.Ask("poke 7 55"), "ok 0");
  std::string bigger = InitialOf(4096);
  auto* odd = static_cast<unsigned char*>(ZtqMapSharedSection("Odd", bigger.data(), bigger.size()));
  EXPECT_EQ(odd[4095], static_cast<unsigned char>(4096 & 0xff));
  EXPECT_EQ(odd[7], 8);
  EXPECT_EQ(other.Ask("peek 7"), "55");
}

TEST_F(SharedSection, ANewPrefixIsANewMachine) {
  std::string initial = InitialOf(8);
  auto* first = static_cast<unsigned char*>(ZtqMapSharedSection("Machine", initial.data(), initial.size()));
  first[0] = 42;
  {
    ztq::test::TestPrefix other;
    auto* second = static_cast<unsigned char*>(ZtqMapSharedSection("Machine", initial.data(), initial.size()));
    EXPECT_NE(second, first);
    EXPECT_EQ(second[0], 1);
  }
  EXPECT_EQ(ZtqMapSharedSection("Machine", initial.data(), initial.size()), first);
  EXPECT_EQ(first[0], 42);
}

TEST_F(SharedSection, ManyThreadsGetOneMapping) {
  std::string initial = InitialOf(128);
  std::vector<void*> seen(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] { seen[t] = ZtqMapSharedSection("Threads", initial.data(), initial.size()); });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(std::set<void*>(seen.begin(), seen.end()).size(), 1u);
}

TEST_F(SharedSection, ManyPrefixesInOneProcessKeepWorking) {
  std::string initial = InitialOf(8);
  for (int i = 0; i < 40; ++i) {  // more machines than the process keeps at once
    ztq::test::TestPrefix machine;
    auto* bytes = static_cast<unsigned char*>(ZtqMapSharedSection("Many", initial.data(), initial.size()));
    ASSERT_EQ(bytes[0], 1) << i;
    bytes[0] = 9;
  }
}

}  // namespace
