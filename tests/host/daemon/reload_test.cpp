// SIGHUP: the configuration read again, as snmpd does; a file that cannot
// be taken leaves the configuration in force as it was.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/host/service_fixture.h"

namespace ztq::test {
namespace {

const std::string kSysLocation = ".1.3.6.1.2.1.1.6.0";

std::string Config(const std::string& community, const std::string& location, const std::string& more = "") {
  return "rocommunity " + community + " 127.0.0.1\nsyslocation " + location + "\n" + more;
}

class ReloadTest : public ServiceTest {
 protected:
  // sysLocation.0 as `community` reads it, or "" when nothing answers.
  std::string Location(const std::string& community) {
    SnmpAnswer answer = Request(daemon_->address(), "2c", "get", {kSysLocation}, community.c_str());
    if (!answer.answered || answer.bindings.empty()) return "";
    return answer.bindings[0].value;
  }
  // Sends SIGHUP and waits for the log to hold `text` once more than now.
  bool Reload(const std::string& text) {
    int before = Occurrences(daemon_->Log(), text);
    kill(daemon_->pid(), SIGHUP);
    return WaitUntil([&] { return Occurrences(daemon_->Log(), text) > before; }, 20);
  }
};

TEST_F(ReloadTest, ANewCommunityAndLocationCountAfterTheSignal) {
  std::string config = WriteTemporaryFile("z.conf", Config("first", "Room 1"));
  Start({"--config", config, "--agent", ZTQ_FAKE_AGENT_A});
  ASSERT_EQ(Location("first"), "STRING: \"Room 1\"");

  prefix_.WriteFile("test-files/z.conf", Config("second", "Room 2"));
  ASSERT_TRUE(Reload("configuration reloaded from " + config)) << daemon_->Log();
  EXPECT_EQ(Location("second"), "STRING: \"Room 2\"") << daemon_->Log();
  EXPECT_EQ(Location("first"), "") << "the old community is gone";
  // The agent is still served, and the service still stops cleanly.
  EXPECT_EQ(Request(daemon_->address(), "2c", "get", {kViewA + ".1.0"}, "second").bindings.at(0).value, "INTEGER: -42");
}

// A file with an error, then no file at all: each time the log says why and
// the configuration in force answers as before.
TEST_F(ReloadTest, AnUnusableFileKeepsTheConfigurationInForce) {
  std::string config = WriteTemporaryFile("z.conf", Config("first", "Room 1"));
  Start({"--config", config, "--agent", ZTQ_FAKE_AGENT_A});
  ASSERT_EQ(Location("first"), "STRING: \"Room 1\"");

  struct Case {
    const char* what;
    std::string text;  // empty: the file is removed
  };
  const Case cases[] = {
      {"an error in line 3", Config("third", "Room 3", "rocommunity broken 300.1.2.3\n")},
      {"the file gone", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.text.empty())
      std::remove(config.c_str());
    else
      prefix_.WriteFile("test-files/z.conf", c.text);
    ASSERT_TRUE(Reload("configuration not reloaded, the one in force is kept")) << daemon_->Log();
    EXPECT_EQ(Location("first"), "STRING: \"Room 1\"") << daemon_->Log();
    EXPECT_EQ(Location("third"), "");
  }
  EXPECT_NE(daemon_->Log().find(config + ": line 3: Error: "), std::string::npos) << daemon_->Log();
  // No copy of the configuration stays behind.
  EXPECT_FALSE(std::filesystem::exists(prefix_.path() + "/snmp/configuration-in-force.conf"));

  // A good file again is taken.
  prefix_.WriteFile("test-files/z.conf", Config("fourth", "Room 4"));
  ASSERT_TRUE(Reload("configuration reloaded from " + config)) << daemon_->Log();
  EXPECT_EQ(Location("fourth"), "STRING: \"Room 4\"");
}

// The sinks follow the file: a reload that names another sink sends the
// warmStart there and nothing more to the old one, each sink once (v1 and
// v2c, as the file names them).
TEST_F(ReloadTest, TheSinksAreTheNewFilesAfterAReload) {
  TrapReceiver first(true);
  TrapReceiver second(true);
  ASSERT_TRUE(first.started() && second.started());
  auto sinks = [](const TrapReceiver& to) {
    return "trapsink " + to.address() + " public\ntrap2sink " + to.address() + " public\n";
  };
  std::string config = WriteTemporaryFile("z.conf", Config("first", "Room 1", sinks(first)));
  Start({"--config", config, "--agent", ZTQ_FAKE_AGENT_A});
  ASSERT_TRUE(first.WaitFor("END", 2)) << first.Log();  // coldStart, v1 and v2c

  prefix_.WriteFile("test-files/z.conf", Config("first", "Room 1", sinks(second)));
  kill(daemon_->pid(), SIGHUP);
  ASSERT_TRUE(second.WaitFor("END", 2)) << second.Log() << daemon_->Log();
  std::this_thread::sleep_for(std::chrono::seconds(1));  // time for strays to arrive
  EXPECT_EQ(Occurrences(second.Log(), "END"), 2) << second.Log();
  EXPECT_NE(second.Log().find(" generic=1 "), std::string::npos) << second.Log();
  EXPECT_EQ(Occurrences(first.Log(), "END"), 2) << first.Log();
}

// A file with an error does not start the service: a status of its own, that
// a restart does not mend.
TEST_F(ReloadTest, AStartWithAnErrorInTheFileFailsAsAConfigurationError) {
  std::string config = WriteTemporaryFile("z.conf", Config("first", "Room 1", "rocommunity broken 300.1.2.3\n"));
  CommandResult started = RunCommand({BinaryDir() + "/bin/ztq-snmpd", "-f", "--prefix", prefix_.path(), "-Lo",
                                      "--config", config, "--listen",
                                      "udp:127.0.0.1:" + std::to_string(FreeUdpPort())});
  EXPECT_EQ(started.status, 78) << started.output;
  EXPECT_NE(started.output.find("the configuration has 1 error, the first: " + config + ": line 3: Error: "),
            std::string::npos)
      << started.output;
}

}  // namespace
}  // namespace ztq::test
