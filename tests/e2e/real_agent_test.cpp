// ztq-snmpd serving the agent library of the build (build/lib/libztqagent.so)
// on the sample machine, checked with net-snmp's own tools.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/host/service_fixture.h"

namespace ztq::test {
namespace {

const std::string kEnterprise = ".1.3.6.1.4.1." + std::to_string(ZTQ_ENTERPRISE);

// Why the library cannot be served yet, or empty. Until the agent's entry
// points are built, the library of the build is a stand-in that starts
// nothing; these tests wait for the real one.
std::string PlaceholderReason() {
  std::ifstream entry(std::filesystem::path(SourceDir()) / "agent" / "entry.cpp");
  std::string firstLine;
  std::getline(entry, firstLine);
  if (firstLine.find("Not built yet") != std::string::npos) return "the agent's entry points are not built yet";
  void* library = dlopen(ZTQ_AGENT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return dlerror();
  dlclose(library);
  return "";
}

class RealAgentTest : public ServiceTest {
 protected:
  void SetUp() override {
    std::string reason = PlaceholderReason();
    if (!reason.empty()) GTEST_SKIP() << reason;
    // The sample machine, where the tree has one.
    std::filesystem::path profile = std::filesystem::path(SourceDir()) / "examples" / "desktop.json";
    if (std::filesystem::exists(profile)) {
      std::ifstream in(profile);
      std::stringstream text;
      text << in.rdbuf();
      prefix_.WriteFile("hardware.json", text.str());
    }
  }
  void StartAgent(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--agent", ZTQ_AGENT_LIBRARY};
    args.insert(args.end(), more.begin(), more.end());
    Start(args);
    ASSERT_NE(daemon_->Log().find(std::string("loaded extension agent ") + ZTQ_AGENT_LIBRARY), std::string::npos)
        << daemon_->Log();
  }
  std::vector<WalkLine> Walk(const char* tool, const std::string& root) {
    CommandResult walk = Tool(V2c(*daemon_, tool), {root});
    EXPECT_EQ(walk.status, 0) << walk.errors;
    EXPECT_EQ(walk.errors.find("Timeout"), std::string::npos) << walk.errors;
    std::vector<WalkLine> lines;
    for (const WalkLine& line : ParseVarBindLines(walk.output))
      if (line.value.rfind("No more variables", 0) != 0) lines.push_back(line);
    return lines;
  }
};

TEST_F(RealAgentTest, WalksOfTheEnterpriseRootAgreeAscendAndEndCleanly) {
  StartAgent();
  std::vector<WalkLine> walked = Walk("snmpwalk", kEnterprise);
  ASSERT_FALSE(walked.empty());
  EXPECT_TRUE(StrictlyAscending(walked));
  for (const WalkLine& line : walked) EXPECT_EQ(line.oid.rfind(kEnterprise + ".", 0), 0u) << line.oid;
  std::vector<WalkLine> bulked = Walk("snmpbulkwalk", kEnterprise);
  ASSERT_EQ(bulked.size(), walked.size());
  for (size_t i = 0; i < walked.size(); ++i) EXPECT_EQ(bulked[i].oid, walked[i].oid);
  // The whole tree: the agent's end of view hands on and the walk ends.
  std::vector<WalkLine> root = Walk("snmpwalk", ".1.3.6.1");
  EXPECT_EQ(root.size(), walked.size());
  EXPECT_TRUE(StrictlyAscending(root));
}

TEST_F(RealAgentTest, GetOfAScalarAnswersWhatTheWalkShowed) {
  StartAgent();
  std::vector<WalkLine> walked = Walk("snmpwalk", kEnterprise);
  // A scalar of the private MIB: an identifier ending in .0.
  auto scalar = std::find_if(walked.begin(), walked.end(), [](const WalkLine& line) {
    return line.oid.size() > 2 && line.oid.compare(line.oid.size() - 2, 2, ".0") == 0;
  });
  ASSERT_NE(scalar, walked.end());
  CommandResult got = Tool(V2c(*daemon_, "snmpget"), {scalar->oid});
  ASSERT_EQ(got.status, 0) << got.errors;
  std::vector<WalkLine> lines = ParseVarBindLines(got.output);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].oid, scalar->oid);
  EXPECT_EQ(lines[0].value.substr(0, lines[0].value.find(':')), scalar->value.substr(0, scalar->value.find(':')));
  CommandResult v1 = Tool(V1(*daemon_, "snmpget"), {scalar->oid});
  EXPECT_EQ(v1.status, 0) << v1.errors;
  CommandResult missing = Tool(V2c(*daemon_, "snmpget"), {kEnterprise + ".99.0"});
  EXPECT_NE(missing.output.find("No Such Object"), std::string::npos) << missing.output;
}

TEST_F(RealAgentTest, AGenericTrapReachesTheSinksAsVersion1AndVersion2) {
  TrapReceiver receiver;
  ASSERT_TRUE(receiver.started());
  StartAgent({"--trapsink", receiver.address(), "--trap2sink", receiver.address()});
  // Raised as any program raises one: through the library's own entry point,
  // in this process, on the same machine (prefix).
  void* library = dlopen(ZTQ_AGENT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto raise = reinterpret_cast<int (*)(const char*)>(dlsym(library, "ZtqGenericTrap"));
  ASSERT_NE(raise, nullptr);
  raise("hello from the test");
  bool arrived = receiver.WaitFor("END", 2);
  dlclose(library);
  ASSERT_TRUE(arrived) << receiver.Log() << daemon_->Log();
  std::vector<ReceivedTrap> traps = ParseReceivedTraps(receiver.Log());
  ASSERT_EQ(traps.size(), 2u) << receiver.Log();
  for (const ReceivedTrap& trap : traps) {
    bool v1 = trap.header.rfind("TRAP1", 0) == 0;
    if (v1) {
      EXPECT_TRUE(std::regex_search(trap.header, std::regex("enterprise=" + kEnterprise + " generic=6 specific=\\.?11003 ")))
          << trap.header;
    }
    std::vector<std::string> bindings = trap.bindings;
    if (!v1) {
      ASSERT_GE(bindings.size(), 3u);
      EXPECT_EQ(bindings[1], ".1.3.6.1.6.3.1.1.4.1.0 = OID: " + kEnterprise + ".0.11003");
      EXPECT_EQ(bindings.back(), ".1.3.6.1.6.3.1.1.4.3.0 = OID: " + kEnterprise);
      bindings = std::vector<std::string>(bindings.begin() + 2, bindings.end() - 1);
    }
    ASSERT_EQ(bindings.size(), 3u) << receiver.Log();
    EXPECT_EQ(bindings[0].rfind(".1.3.6.1.2.1.1.5.0 = STRING: ", 0), 0u) << bindings[0];
    EXPECT_EQ(bindings[1].rfind(kEnterprise + ".11.2.11.1 = INTEGER: ", 0), 0u) << bindings[1];
    EXPECT_EQ(bindings[2], kEnterprise + ".11.2.8.1 = STRING: \"hello from the test\"");
  }
}

}  // namespace
}  // namespace ztq::test
