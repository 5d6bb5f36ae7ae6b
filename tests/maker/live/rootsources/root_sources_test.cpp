// The root-only sources shared by the root watcher: a probe that keeps what
// it read (as ztq-healthwatch's does), its copy published in a folder, and an
// unprivileged probe of the same machine that cannot read those sources
// itself (the SMBIOS table unreadable, no smartctl or ipmitool to ask) and
// takes them from the copy; and copies that must be refused, which change
// nothing the probe reads itself.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "maker/live/drives/drive_health.h"
#include "maker/live/drives/run_command.h"
#include "maker/live/rootsources/root_sources.h"
#include "maker/profile.h"
#include "tests/maker/live/probe_fixture.h"
#include "tests/support/hardware/fixture_files.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {
namespace {

namespace fs = std::filesystem;

const char* const kTable = "sys/firmware/dmi/tables/DMI";

std::string AllNotes(const maker::LiveProbe& probe) {
  std::string all;
  for (const std::string& note : probe.notes) all += note + "\n";
  return all;
}

class RootSourcesTest : public testing::Test {
 public:  // the cases of a table spoil the copy through these
  void SetUp() override {
    unsetenv("ZTQ_HARDWARE");
    maker::live::ForgetKeptRuns();
    // The desktop fixture with a BMC: every root-only source has something.
    fs::copy(FixtureRoot("desktop"), machine.path(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    WriteFixtureFile(fs::path(machine.path()) / "dev/ipmi0", "");
    AsRoot();
    // The watcher's probe, as root: it reads them all, and keeps them.
    maker::ProbeOptions keep;
    keep.keepRootSources = true;
    watcher = maker::ProbeLiveMachine(machine.path(), keep);
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms(0750));
    Publish(watcher.rootSources);
    // The service's view: the table unreadable, neither tool to ask (a root
    // other than / asks only programs named).
    AsService();
  }
  void TearDown() override {
    unsetenv("ZTQ_SMARTCTL");
    unsetenv("ZTQ_FAKE_SMARTCTL_DIR");
    unsetenv("ZTQ_IPMITOOL");
    maker::live::ForgetKeptRuns();
  }
  void AsRoot() {
    setenv("ZTQ_SMARTCTL", (FixtureRoot("smartctl") + "/fake-smartctl").c_str(), 1);
    setenv("ZTQ_FAKE_SMARTCTL_DIR", FixtureRoot("smartctl").c_str(), 1);
    setenv("ZTQ_IPMITOOL", (FixtureRoot("ipmi") + "/fake-ipmitool").c_str(), 1);
  }
  void AsService() {
    unsetenv("ZTQ_SMARTCTL");
    unsetenv("ZTQ_IPMITOOL");
    maker::live::ForgetKeptRuns();
    fs::path table = fs::path(machine.path()) / kTable;
    fs::remove(table);
    fs::create_directories(table);  // there, but nothing this account can read
  }
  void Publish(const std::string& text) const {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    fs::permissions(file, fs::perms(0640));
  }
  maker::LiveProbe Service(uint32_t publisher = static_cast<uint32_t>(geteuid())) const {
    maker::ProbeOptions options;
    options.publishedFile = file.string();
    options.publisherUid = publisher;
    return maker::ProbeLiveMachine(machine.path(), options);
  }
  // The service's probe without any copy: what it reads itself.
  maker::LiveProbe Alone() const { return maker::ProbeLiveMachine(machine.path(), maker::ProbeOptions{}); }

  TemporaryDirectory machine, published;
  fs::path folder = fs::path(published.path()) / "live";
  fs::path file = folder / "root-sources.json";
  maker::LiveProbe watcher;
};

TEST_F(RootSourcesTest, TheServiceAnswersAsRootWouldFromAFreshCopy) {
  maker::LiveProbe service = Service();
  // The same machine as root's probe made, record for record.
  EXPECT_EQ(service.profile, watcher.profile) << AllNotes(service);
  std::unique_ptr<maker::Machine> machine = maker::ReadProfile(service.profile, "service", nullptr);
  ASSERT_NE(machine, nullptr);
  EXPECT_EQ(ReadRecord(*machine, 5, 57, 9, Le32(0)).Text(), "DIMM_A1");     // SMBIOS: memory module
  EXPECT_EQ(ReadRecord(*machine, 35, 20, 20, Le32(1)).Text(), "/dev/sda");  // smartctl: drive bay
  EXPECT_EQ(ReadRecord(*machine, 34, 1, 16).Text(), "3.88");                // ipmitool: the BMC
  // Each source says where it came from, and how old the copy is.
  std::string origin = "read from ztq-healthwatch's copy (" + file.string() + ", published less than a minute ago)";
  EXPECT_TRUE(Noted(service, "/sys/firmware/dmi/tables/DMI: readable by root only; " + origin)) << AllNotes(service);
  EXPECT_TRUE(Noted(service, "smartctl /dev/sda: " + origin)) << AllNotes(service);
  EXPECT_TRUE(Noted(service, "management controller: ipmitool is for root only; " + origin)) << AllNotes(service);
  EXPECT_FALSE(Noted(service, "left out")) << AllNotes(service);
  // Without the copy those records are missing: the copy is what filled them.
  EXPECT_NE(Alone().profile, watcher.profile);
}

TEST_F(RootSourcesTest, ACopyThatCannotBeTrustedIsRefusedAndLosesNothing) {
  struct Case {
    const char* what;
    std::function<void(RootSourcesTest&)> spoil;
    std::string note;
    uint32_t publisher;
  };
  uint32_t me = static_cast<uint32_t>(geteuid());
  auto replace = [](const char* from, const char* to) {
    return [from, to](RootSourcesTest& t) {
      std::string text = t.watcher.rootSources;
      size_t at = text.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      t.Publish(text.replace(at, std::string(from).size(), to));
    };
  };
  std::vector<Case> cases = {
      {"stale", [](RootSourcesTest& t) {
         fs::last_write_time(t.file, fs::file_time_type::clock::now() - std::chrono::seconds(3 * 60 + 30));
       }, "root-sources.json: stale, written 21", me},
      {"from the future (a clock set back)", [](RootSourcesTest& t) {
         fs::last_write_time(t.file, fs::file_time_type::clock::now() + std::chrono::hours(1));
       }, "s in the future; the root-only sources not taken from it", me},
      {"another owner", [](RootSourcesTest&) {}, "root-sources.json: folder owned by uid " + std::to_string(me), me + 1},
      {"writable by the group", [](RootSourcesTest& t) { fs::permissions(t.file, fs::perms(0660)); },
       "root-sources.json: writable by other accounts than its owner", me},
      {"in a folder others may write", [](RootSourcesTest& t) { fs::permissions(t.folder, fs::perms(0770)); },
       "root-sources.json: folder writable by other accounts", me},
      {"a link", [](RootSourcesTest& t) {
         fs::rename(t.file, t.folder / "elsewhere.json");
         fs::create_symlink("elsewhere.json", t.file);
       }, "root-sources.json: a symbolic link, not the published file", me},
      {"a FIFO", [](RootSourcesTest& t) {
         fs::remove(t.file);
         ASSERT_EQ(mkfifo(t.file.c_str(), 0640), 0);
       }, "root-sources.json: not a regular file", me},
      {"too large", [](RootSourcesTest& t) { fs::resize_file(t.file, maker::live::kMaxRootSourcesBytes + 1); },
       "more than the 16 MiB it may have", me},
      {"missing", [](RootSourcesTest& t) { fs::remove(t.file); }, "root-sources.json: not published (no such file)", me},
      {"cut short", [](RootSourcesTest& t) { t.Publish(t.watcher.rootSources.substr(0, 200)); },
       "root-sources.json: not JSON; not used", me},
      {"another format", replace("root-only sources 1", "root-only sources 9"), "not of the format", me},
      {"another root", replace("\"root\": \"", "\"root\": \"/elsewhere"), "written for the root /elsewhere", me},
      {"a period out of range", replace("\"period\": 60", "\"period\": -5"), "\"period\" is not a number", me},
      {"a table that is no hex", replace("\"smbios\": \"", "\"smbios\": \"zz"), "\"smbios\" is not a text", me},
      {"a report of no disk", replace("\"sda\":", "\"../sda\":"), "\"../sda\" is not a disk's report", me},
      {"an answer of another command", replace("\"mc info\":", "\"raw 0x06\":"), "\"raw 0x06\" is not an answer", me},
  };
  // The file alone given to another account (only root may do that).
  if (me == 0)
    cases.push_back({"a file of another account", [](RootSourcesTest& t) { ASSERT_EQ(chown(t.file.c_str(), 65534, 0), 0); },
                     "root-sources.json: owned by uid 65534, not 0 (root)", me});
  std::string alone = Alone().profile;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms(0750));
    Publish(watcher.rootSources);
    c.spoil(*this);
    maker::LiveProbe service = Service(c.publisher);
    EXPECT_TRUE(Noted(service, c.note)) << AllNotes(service);
    // Nothing of the copy, nothing lost of what the probe reads itself.
    EXPECT_EQ(service.profile, alone);
    EXPECT_TRUE(Noted(service, "/sys/firmware/dmi/tables/DMI: cannot be read (readable by root only)"));
  }
}

TEST_F(RootSourcesTest, AReportInTheCopyThatIsNoReportIsNotedAndLeftOut) {
  std::string text = watcher.rootSources;
  std::string sda = "\"sda\": {";
  text.replace(text.find(sda), sda.size(), "\"sda\": {\"unused\": {}}, \"sdz\": {");
  Publish(text);
  maker::LiveProbe service = Service();
  std::unique_ptr<maker::Machine> machine = maker::ReadProfile(service.profile, "service", nullptr);
  ASSERT_NE(machine, nullptr);
  EXPECT_TRUE(Noted(service, "smartctl /dev/sda: no drive in the report; drive health left out, as read from"))
      << AllNotes(service);
  EXPECT_EQ(ReadRecord(*machine, 35, 20, 20, Le32(1)).status, 10);  // only nvme0n1 is a bay
  EXPECT_EQ(ReadRecord(*machine, 5, 57, 9, Le32(0)).Text(), "DIMM_A1");
}

// The watcher publishes what it read itself: a copy is never read back into
// it, so a stale answer cannot be published again as a fresh one.
TEST_F(RootSourcesTest, TheWatchersProbeNeverReadsACopy) {
  maker::ProbeOptions options;
  options.publishedFile = file.string();
  options.publisherUid = static_cast<uint32_t>(geteuid());
  options.keepRootSources = true;
  maker::LiveProbe again = maker::ProbeLiveMachine(machine.path(), options);
  EXPECT_EQ(again.profile, Alone().profile);
  EXPECT_EQ(again.rootSources.find("\"smbios\""), std::string::npos);
}

TEST(RootSourcesFormatTest, WhatIsWrittenReadsBack) {
  maker::live::RootSources sources;
  sources.root = "/";
  sources.period = 120;
  sources.smbios = std::string("\x00\x11\xff\x7f", 4);
  sources.smartctl["sda"] = "{\"device\": {\"protocol\": \"ATA\"}}";
  sources.smartctl["sdb"] = "not JSON: not published";
  sources.ipmitool["mc info"] = "Firmware Revision : 1.0\n";
  std::string error;
  std::optional<maker::live::RootSources> read =
      maker::live::ReadRootSources(maker::live::WriteRootSources(sources), &error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->root, "/");
  EXPECT_EQ(read->period, 120);
  EXPECT_EQ(read->smbios, sources.smbios);
  EXPECT_EQ(read->smartctl.size(), 1u);
  EXPECT_EQ(read->smartctl["sda"], "{\"device\":{\"protocol\":\"ATA\"}}");
  EXPECT_EQ(read->ipmitool, sources.ipmitool);
  EXPECT_FALSE(maker::live::ReadRootSources("[]", &error));
  EXPECT_FALSE(maker::live::ReadRootSources("", &error));
}

}  // namespace
}  // namespace ztq::test
