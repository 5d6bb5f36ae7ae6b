// ztq-snmpd serving the agent library of the build over the sample machine
// (examples/desktop.json in a fresh prefix, a fresh installation), per test.
// Needs ZTQ_AGENT_LIBRARY, the path of the build's agent library.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/host/service_fixture.h"

namespace ztq::test {

class SampleMachineTest : public ServiceTest {
 protected:
  void SetUp() override {
    std::ifstream in(std::filesystem::path(SourceDir()) / "examples" / "desktop.json");
    std::stringstream profile;
    profile << in.rdbuf();
    prefix_.WriteFile("hardware.json", profile.str());
    setenv("ZTQ_BARE_MACHINE", "0", 1);  // a fresh installation, as the sample machine is
    Start({"--agent", ZTQ_AGENT_LIBRARY});
  }
  void TearDown() override {
    ServiceTest::TearDown();
    setenv("ZTQ_BARE_MACHINE", "1", 1);
  }
  // The machine behaves as a server, and the client PC7 has reported to it
  // (10.1.2.3, IPX 00000001:0080C7123456, community 01 02 A0 B0, GUID
  // 00112233445566778899AABBCCDDEEFF). True when the setting was written.
  bool ReportClient() {
    CommandResult set = RunCommand({BinaryDir() + "/bin/ztq-reg", "--prefix", prefix_.path(), "add",
                                    "HKLM\\SOFTWARE\\Zentiq\\Fenwarde\\SNMPAgent", "/v", "PretendToBeAServer",
                                    "/t", "REG_DWORD", "/d", "1", "/f"});
    prefix_.WriteFile("drive_c/ztqdata/pc7.ini",
                      "[ClientData]\r\nComputerName=PC7\r\nNetworkAddressIP=10.1.2.3\r\n"
                      "NetworkAddressIPX=0080C7123456@00000001\r\nCommunity=0102A0B0\r\n"
                      "GUID=00112233445566778899AABBCCDDEEFF\r\n");
    return set.status == 0;
  }
};

}  // namespace ztq::test
