// GETNEXT walks through the dispatcher over the example desktop profile: the
// data-tree, table-4 and SCSI tables list their rows in strictly ascending
// order and every walk ends.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "maker/test_control.h"
#include "tests/support/agent_call.h"
#include "tests/support/file_text.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {
namespace {

// The example machine for the whole binary: the dispatcher probes the SCSI
// hardware once, at the first query of the process.
class DesktopMachine : public testing::Environment {
 public:
  void SetUp() override {
    prefix_ = std::make_unique<TestPrefix>();
    std::string profile = ReadWholeFile(SourceDir() + "/examples/desktop.json");
    ASSERT_FALSE(profile.empty()) << "examples/desktop.json";
    prefix_->WriteFile("hardware.json", profile);
    ZtqTestReloadHardware();
    // The drive-poll setting that E.5.2.1.4.1 serves, as an installation leaves it.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\ZTQALERT", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    DWORD seconds = 60;
    EXPECT_EQ(RegSetValueExA(key, "DrivePollFreq", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seconds), sizeof seconds), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  void TearDown() override { prefix_.reset(); }

 private:
  std::unique_ptr<TestPrefix> prefix_;
};

const testing::Environment* const desktop = testing::AddGlobalTestEnvironment(new DesktopMachine);

// One GETNEXT through the dispatcher; the answer's name below the enterprise
// root (empty when the name left it).
Answer DispatchGetNext(const Ids& below) { return Dispatch(below, kRequestGetNext); }

bool Under(const Ids& name, const Ids& subtree) {
  return name.size() > subtree.size() && std::equal(subtree.begin(), subtree.end(), name.begin());
}

// Walks the subtree as a manager does: GETNEXT from each answer until one
// leaves it (what lies beyond is other handlers' business). Every answer in
// the subtree must be noError and follow the one before.
std::vector<Ids> WalkSubtree(const Ids& subtree, const Ids& from) {
  std::vector<Ids> walked;
  Ids at = from;
  for (int step = 0; step < 5000; ++step) {
    Answer answer = DispatchGetNext(at);
    Ids name = answer.BelowIds();
    if (!Under(name, subtree)) return walked;
    EXPECT_EQ(answer.status, 0u) << FormatIds(name) << " after " << FormatIds(at);
    if (answer.status != 0) return walked;
    if (!std::lexicographical_compare(at.begin(), at.end(), name.begin(), name.end())) {
      ADD_FAILURE() << FormatIds(name) << " does not follow " << FormatIds(at);
      return walked;
    }
    walked.push_back(name);
    at = name;
  }
  ADD_FAILURE() << "the walk of " << FormatIds(subtree) << " did not end";
  return walked;
}
std::vector<Ids> WalkSubtree(const Ids& subtree) { return WalkSubtree(subtree, subtree); }

// Columns met in the walk: the identifiers cut to `length` sub-identifiers.
std::vector<Ids> Columns(const std::vector<Ids>& walked, size_t length) {
  std::vector<Ids> columns;
  for (const Ids& name : walked) {
    Ids column(name.begin(), name.begin() + static_cast<long>(std::min(length, name.size())));
    if (columns.empty() || columns.back() != column) columns.push_back(column);
  }
  return columns;
}

TEST(DispatchWalkTest, EveryTreeTableListsRowsInEveryColumn) {
  struct Case {
    Ids subtree;
    size_t columnLength;  // sub-identifiers up to the column number
    size_t columns;       // columns of the subtree
  } cases[] = {
      {{1, 2, 5}, 6, 4 + 1 + 5 + 4 + 4 + 5},
      {{1, 2, 13}, 6, 5 + 10 + 7},
      {{2, 2, 4, 5}, 6, 11},
      {{11, 2, 5}, 6, 6},
  };
  for (const Case& c : cases) {
    std::vector<Ids> walked = WalkSubtree(c.subtree);
    EXPECT_EQ(Columns(walked, c.columnLength).size(), c.columns) << FormatIds(c.subtree);
  }
}

// From the first SCSI table the walk crosses into the next two and ends
// where the group does.
TEST(DispatchWalkTest, TheScsiTablesWalkToTheGroupsEnd) {
  std::vector<Ids> walked = WalkSubtree({5, 2}, {5, 2, 2});
  EXPECT_EQ(Columns(walked, 3), (std::vector<Ids>{{5, 2, 2}, {5, 2, 4}, {5, 2, 5}}));
  EXPECT_EQ(Columns(walked, 6).size(), 15u + 36u + 17u);
  EXPECT_EQ(Columns(WalkSubtree({5, 2, 2}), 6).size(), 15u);
  EXPECT_EQ(Columns(WalkSubtree({5, 2, 4}), 6).size(), 36u);
  EXPECT_EQ(Columns(WalkSubtree({5, 2, 5}), 6).size(), 17u);
}

// The whole group from its root, the scalars of E.5.2.1 (the system
// scalars' handler) first.
TEST(DispatchWalkTest, TheWholeScsiGroupWalksToItsEnd) {
  std::vector<Ids> walked = WalkSubtree({5, 2});
  EXPECT_EQ(Columns(walked, 3), (std::vector<Ids>{{5, 2, 1}, {5, 2, 2}, {5, 2, 4}, {5, 2, 5}}));
}

}  // namespace
}  // namespace ztq::test
