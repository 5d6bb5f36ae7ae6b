// ztq-snmpd serving the agent library of the build on the sample machine,
// read with net-snmp's tools and ZTQ-AGENT-MIB: every served variable has a
// name and the type the module gives it, and tables print with their
// column names.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/host/sample_machine_fixture.h"

namespace ztq::test {
namespace {

const std::string kMibDirs = std::string(ZTQ_IETF_MIB_DIR) + ":" + ZTQ_MIB_DIR;
const std::string kEnterprise = ".1.3.6.1.4.1." + std::to_string(ZTQ_ENTERPRISE);

class ServedNamesTest : public SampleMachineTest {
 protected:
  // A tool against the service with the module loaded, names printed.
  CommandResult Named(const char* tool, const std::vector<std::string>& more) {
    std::vector<std::string> args = {tool, "-v2c", "-c", "public", "-r", "1", "-t", "5",
                                     "-M", kMibDirs, "-m", "ZTQ-AGENT-MIB", daemon_->address()};
    return Tool(args, more);
  }
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

TEST_F(ServedNamesTest, SnmptableShowsTheLogicalDrivesWithColumnNames) {
  CommandResult table = Named("snmptable", {"-Cf", "|", "ZTQ-AGENT-MIB::ztqLogicalDriveTable"});
  ASSERT_EQ(table.status, 0) << table.output << table.errors;
  std::vector<std::string> lines = Lines(table.output);
  ASSERT_GE(lines.size(), 4u) << table.output;
  EXPECT_EQ(lines[0], "SNMP table: ZTQ-AGENT-MIB::ztqLogicalDriveTable");
  EXPECT_EQ(lines[2],
            "ztqLogicalDriveIndex|ztqLogicalDriveDescr|ztqLogicalDriveSize|ztqLogicalDriveUsed|"
            "ztqLogicalDrivePercentUsed|ztqLogicalDriveUnits|ztqLogicalDriveUsedUnits");
  // Drive C: of the emulated machine is a fixed drive.
  bool driveC = false;
  for (size_t i = 3; i < lines.size(); ++i) driveC = driveC || lines[i].find("|C: ") != std::string::npos;
  EXPECT_TRUE(driveC) << table.output;
}

// The same for a table that the sample machine fills through the hardware
// stand-ins: two processors.
TEST_F(ServedNamesTest, SnmptableShowsTheProcessorsWithColumnNames) {
  CommandResult table = Named("snmptable", {"-Cf", "|", "-Cb", "ZTQ-AGENT-MIB::ztqProcessorTable"});
  ASSERT_EQ(table.status, 0) << table.output << table.errors;
  std::vector<std::string> lines = Lines(table.output);
  ASSERT_EQ(lines.size(), 5u) << table.output;
  EXPECT_EQ(lines[0], "SNMP table: ZTQ-AGENT-MIB::ztqProcessorTable");
  EXPECT_EQ(lines[2], "Index|Speed|Name|Family|Stepping|Status|Reserved|Vendor|Number|StatusCopy");
  EXPECT_EQ(lines[3], "0|1000|Intel(R) Pentium(R) III processor 1.00GHz|6|8|1|0|2|1|1");
  EXPECT_EQ(lines[4].rfind("1|", 0), 0u) << lines[4];
}

// Walks of each group of the private MIB: every line is named by the module,
// and net-snmp finds no value of a type other than the module's.
TEST_F(ServedNamesTest, EveryServedVariableHasANameAndItsType) {
  size_t named = 0;
  for (int group : {1, 2, 5, 6, 11, 14}) {
    SCOPED_TRACE("group " + std::to_string(group));
    CommandResult walk = Named("snmpwalk", {kEnterprise + "." + std::to_string(group)});
    EXPECT_EQ(walk.status, 0) << walk.errors;
    EXPECT_EQ(walk.errors.find("Error"), std::string::npos) << walk.errors;
    for (const std::string& line : Lines(walk.output)) {
      if (line.find(" = ") == std::string::npos) continue;  // a later line of a text
      ++named;
      EXPECT_EQ(line.rfind("ZTQ-AGENT-MIB::ztq", 0), 0u) << line;
      EXPECT_EQ(line.find("Wrong Type"), std::string::npos) << line;
    }
  }
  EXPECT_GT(named, 200u);
}

TEST_F(ServedNamesTest, ScalarsWithUnusualIdentifiersAreNamed) {
  CommandResult got = Named("snmpget", {"ZTQ-AGENT-MIB::ztqHoodRemoval.0", "ZTQ-AGENT-MIB::ztqLabelText.0.0"});
  ASSERT_EQ(got.status, 0) << got.errors;
  EXPECT_NE(got.output.find("ZTQ-AGENT-MIB::ztqHoodRemoval.0 = INTEGER: ok(2)"), std::string::npos) << got.output;
  EXPECT_NE(got.output.find("ZTQ-AGENT-MIB::ztqLabelText.0.0 = STRING: 5A"), std::string::npos) << got.output;
}

// On a machine that behaves as a server, a client's report shows in the
// client table with every column's type: the IPX and IP addresses, the
// community and the GUID.
TEST_F(ServedNamesTest, AReportedClientIsNamedWithItsColumnTypes) {
  ASSERT_TRUE(ReportClient());
  CommandResult walk = Named("snmpwalk", {"ZTQ-AGENT-MIB::ztqClients"});
  ASSERT_EQ(walk.status, 0) << walk.errors;
  std::vector<std::string> lines = Lines(walk.output);
  ASSERT_EQ(lines.size(), 7u) << walk.output;
  EXPECT_EQ(lines[0].rfind("ZTQ-AGENT-MIB::ztqClientTableTime.0 = STRING: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "ZTQ-AGENT-MIB::ztqClientSlot.0 = INTEGER: 0");
  EXPECT_EQ(lines[2], "ZTQ-AGENT-MIB::ztqClientName.0 = STRING: PC7");
  EXPECT_EQ(lines[3], "ZTQ-AGENT-MIB::ztqClientIpxAddress.0 = Hex-STRING: 00 00 00 01 00 80 C7 12 34 56 ");
  EXPECT_EQ(lines[4], "ZTQ-AGENT-MIB::ztqClientIpAddress.0 = IpAddress: 10.1.2.3");
  EXPECT_EQ(lines[5], "ZTQ-AGENT-MIB::ztqClientCommunity.0 = Hex-STRING: 01 02 A0 B0 ");
  EXPECT_EQ(lines[6].rfind("ZTQ-AGENT-MIB::ztqClientGuid.0 = Hex-STRING: 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF", 0), 0u)
      << lines[6];
}

}  // namespace
}  // namespace ztq::test
