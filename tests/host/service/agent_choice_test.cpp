// Which extension agent libraries the service loads: the registered ones,
// then those given with --agent, an agent given with --agent standing in for
// the registered library of the same name.
#include "host/service/agent_set.h"

#include <gtest/gtest.h>

namespace {

using ztq::host::AgentChoice;
using ztq::host::ChooseAgentLibraries;
using ztq::host::LibraryName;
using ztq::host::RegisteredAgent;

TEST(AgentChoiceTest, LibraryNamesLeaveOutFoldersPrefixAndEndings) {
  EXPECT_EQ(LibraryName("/usr/lib/libztqagent.so"), "ztqagent");
  EXPECT_EQ(LibraryName("libztqagent.so.1.0"), "ztqagent");
  EXPECT_EQ(LibraryName("C:\\WINDOWS\\System32\\ZTQAGENT.DLL"), "ztqagent");
  EXPECT_EQ(LibraryName("/opt/lib.so"), "lib");
  EXPECT_EQ(LibraryName("/opt/libfake_agent_a.so"), "fake_agent_a");
}

TEST(AgentChoiceTest, AGivenLibraryReplacesTheRegisteredOneOfTheSameName) {
  std::vector<RegisteredAgent> registered = {
      {"SOFTWARE\\Zentiq\\KEXAgent\\CurrentVersion", "/prefix/drive_c/WINDOWS/System32/ztqagent.dll", ""},
      {"SOFTWARE\\Other\\CurrentVersion", "/opt/other/libother.so", ""},
      {"SOFTWARE\\Broken\\CurrentVersion", "", "key not found"},
  };
  std::vector<std::string> notes;
  std::vector<AgentChoice> chosen =
      ChooseAgentLibraries(registered, {"/build/lib/libztqagent.so", "/build/lib/libextra.so",
                                        "/build/lib/libztqagent.so"},
                           notes);
  ASSERT_EQ(chosen.size(), 3u);
  EXPECT_EQ(chosen[0].path, "/build/lib/libztqagent.so");
  EXPECT_EQ(chosen[0].replaces, "/prefix/drive_c/WINDOWS/System32/ztqagent.dll");
  EXPECT_EQ(chosen[1].path, "/opt/other/libother.so");
  EXPECT_EQ(chosen[2].path, "/build/lib/libextra.so");
  EXPECT_EQ(chosen[2].registration, "");
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "registered extension agent SOFTWARE\\Broken\\CurrentVersion not loaded: key not found",
                       "extension agent /build/lib/libztqagent.so (given with --agent) replaces the registered "
                       "/prefix/drive_c/WINDOWS/System32/ztqagent.dll (SOFTWARE\\Zentiq\\KEXAgent\\CurrentVersion)"}));
}

TEST(AgentChoiceTest, EachLibraryIsLoadedOnce) {
  std::vector<std::string> notes;
  std::vector<RegisteredAgent> registered = {{"K1", "/a/liba.so", ""}, {"K2", "/a/../a/liba.so", ""}};
  std::vector<AgentChoice> chosen = ChooseAgentLibraries(registered, {"/b/libb.so", "/b/libb.so"}, notes);
  ASSERT_EQ(chosen.size(), 2u);
  EXPECT_EQ(chosen[0].path, "/a/liba.so");
  EXPECT_EQ(chosen[1].path, "/b/libb.so");
  EXPECT_TRUE(notes.empty());
}

}  // namespace
