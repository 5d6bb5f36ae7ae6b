// The SNMPv1 agent address of the traps: asked once, kept while nothing is
// reported, asked again before the next trap once a change is reported, and
// asked for every trap when there are no reports. Then the same against the
// kernel: an interface in a network namespace of the test's own, whose
// address changes between two traps.
#include "host/network/trap_agent_address.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace ztq::test {
namespace {

using host::TrapAgentAddress;

in_addr_t Address(const char* text) { return inet_addr(text); }

class KeptAddressTest : public ::testing::Test {
 protected:
  KeptAddressTest() {
    int ends[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, ends), 0);
    reporter_ = ends[0];
    reports_ = ends[1];
  }
  ~KeptAddressTest() override {
    if (reporter_ >= 0) close(reporter_);
  }

  TrapAgentAddress::Query Machine() {
    return [this] {
      ++asked_;
      return Address(current_);
    };
  }
  void Report() { ASSERT_EQ(send(reporter_, "changed", 7, 0), 7); }

  int reporter_ = -1;
  int reports_ = -1;  // taken over by the TrapAgentAddress
  const char* current_ = "192.0.2.1";
  int asked_ = 0;
};

TEST_F(KeptAddressTest, AskedOnceAndKeptWhileNothingIsReported) {
  TrapAgentAddress address(Machine(), reports_);
  for (int trap = 0; trap < 3; ++trap) EXPECT_EQ(address.Get(), Address("192.0.2.1"));
  EXPECT_EQ(asked_, 1);
}

TEST_F(KeptAddressTest, AReportedChangeIsInTheNextTrap) {
  TrapAgentAddress address(Machine(), reports_);
  EXPECT_EQ(address.Get(), Address("192.0.2.1"));
  current_ = "192.0.2.2";
  // Several reports of one change: asked once more, and then kept again.
  Report();
  Report();
  Report();
  EXPECT_EQ(address.Get(), Address("192.0.2.2"));
  EXPECT_EQ(address.Get(), Address("192.0.2.2"));
  EXPECT_EQ(asked_, 2);
}

TEST_F(KeptAddressTest, WithoutReportsEveryTrapAsks) {
  close(reports_);
  TrapAgentAddress address(Machine(), -1);
  EXPECT_EQ(address.Get(), Address("192.0.2.1"));
  current_ = "192.0.2.3";
  EXPECT_EQ(address.Get(), Address("192.0.2.3"));
  EXPECT_EQ(asked_, 2);
}

// ---- Against the kernel ---------------------------------------------------

constexpr int kSkipped = 77;
constexpr const char* kInterface = "ztqtrap0";

bool InterfaceRequest(int fd, unsigned long request, ifreq* change) {
  std::strncpy(change->ifr_name, kInterface, IFNAMSIZ - 1);
  return ioctl(fd, request, change) == 0;
}

bool SetInterfaceAddress(int fd, const char* text) {
  ifreq change{};
  auto* address = reinterpret_cast<sockaddr_in*>(&change.ifr_addr);
  address->sin_family = AF_INET;
  address->sin_addr.s_addr = inet_addr(text);
  return InterfaceRequest(fd, SIOCSIFADDR, &change);
}

bool SetInterfaceUp(int fd, bool up) {
  ifreq change{};
  if (!InterfaceRequest(fd, SIOCGIFFLAGS, &change)) return false;
  change.ifr_flags = static_cast<short>(up ? change.ifr_flags | IFF_UP : change.ifr_flags & ~IFF_UP);
  return InterfaceRequest(fd, SIOCSIFFLAGS, &change);
}

// In a child of its own network namespace, with one TAP interface (up and
// running while its descriptor is held): the addresses the kept address gave
// for traps after each change, as text, written to `out`. Exits kSkipped
// when the namespace or the interface cannot be made.
[[noreturn]] void RunInANamespace(int out) {
  if (unshare(CLONE_NEWNET) != 0) _exit(kSkipped);
  int tap = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
  ifreq device{};
  device.ifr_flags = IFF_TAP | IFF_NO_PI;
  int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (tap < 0 || !InterfaceRequest(tap, TUNSETIFF, &device) || control < 0) _exit(kSkipped);
  if (!SetInterfaceAddress(control, "192.0.2.10") || !SetInterfaceUp(control, true)) _exit(kSkipped);

  TrapAgentAddress address;
  auto trap = [&] {
    in_addr given{address.Get()};
    return std::string(inet_ntoa(given)) + " ";
  };
  std::string seen = trap();
  if (!address.followsReports()) seen += "(no reports) ";
  seen += trap();
  bool changed = SetInterfaceAddress(control, "192.0.2.20");
  seen += trap();
  changed = SetInterfaceUp(control, false) && changed;  // no interface left: 0.0.0.0
  seen += trap();
  changed = SetInterfaceUp(control, true) && SetInterfaceAddress(control, "192.0.2.30") && changed;
  seen += trap();
  if (!changed) seen = "the interface could not be changed";
  [[maybe_unused]] ssize_t written = write(out, seen.data(), seen.size());
  _exit(0);
}

TEST(KeptAddressKernelTest, FollowsTheInterfaceFromOneTrapToTheNext) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace of its own";
  int result[2];
  ASSERT_EQ(pipe2(result, O_CLOEXEC), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(result[0]);
    RunInANamespace(result[1]);
  }
  close(result[1]);
  std::string seen;
  char chunk[256];
  for (ssize_t got; (got = read(result[0], chunk, sizeof chunk)) > 0;) seen.append(chunk, static_cast<size_t>(got));
  close(result[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kSkipped) GTEST_SKIP() << "no network namespace or TAP interface here";
  EXPECT_EQ(seen, "192.0.2.10 192.0.2.10 192.0.2.20 0.0.0.0 192.0.2.30 ");
}

}  // namespace
}  // namespace ztq::test
