#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/core/test_control.h"
#include "platform/win32.h"
#include "tests/support/file_text.h"
#include "tests/support/test_prefix.h"

namespace {

// A datagram socket standing in for the syslog daemon.
class FakeSyslog {
 public:
  explicit FakeSyslog(const std::string& path) : path_(path) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    timeval timeout{2, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ZtqTestSetSyslogSocket(path.c_str());
  }
  ~FakeSyslog() {
    ZtqTestSetSyslogSocket(nullptr);
    close(fd_);
    unlink(path_.c_str());
  }
  std::string Receive() {
    char buffer[2048];
    ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
    return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : "";
  }

 private:
  std::string path_;
  int fd_;
};

// The machine's log is the owner's and its group's to read, whatever the
// umask; one of the older mode is closed up, and a link in its place is not
// followed.
TEST(EventLog, TheMachinesLogIsMadeReadableByItsOwnerAndGroupOnly) {
  ztq::test::TestPrefix prefix;
  FakeSyslog syslog(prefix.path() + "/log.sock");
  HANDLE source = RegisterEventSourceA(nullptr, "SNMP");
  ASSERT_NE(source, nullptr);
  LPCSTR strings[] = {"a line"};
  mode_t saved = umask(0);
  ASSERT_TRUE(ReportEventA(source, EVENTLOG_INFORMATION_TYPE, 0, 1999, nullptr, 1, 0, strings, nullptr));
  std::string path = prefix.path() + "/event.log";
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  ReportEventA(source, EVENTLOG_INFORMATION_TYPE, 0, 1999, nullptr, 1, 0, strings, nullptr);
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  umask(saved);

  std::string elsewhere = prefix.path() + "/elsewhere.txt";
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), path.c_str()), 0);
  ReportEventA(source, EVENTLOG_INFORMATION_TYPE, 0, 1999, nullptr, 1, 0, strings, nullptr);
  EXPECT_NE(access(elsewhere.c_str(), F_OK), 0) << "the link was followed";
  EXPECT_TRUE(DeregisterEventSource(source));
}

TEST(EventLog, ReportGoesToSyslogAndToTheMachinesLog) {
  ztq::test::TestPrefix prefix;
  FakeSyslog syslog(prefix.path() + "/log.sock");
  HANDLE source = RegisterEventSourceA(nullptr, "SNMP");
  ASSERT_NE(source, nullptr);
  LPCSTR strings[] = {"OID append overflow\tsecond\nline"};
  ASSERT_TRUE(ReportEventA(source, EVENTLOG_INFORMATION_TYPE, 0, 1999, nullptr, 1, 0, strings, nullptr));
  LPCSTR two[] = {"first", "second"};
  ASSERT_TRUE(ReportEventA(source, EVENTLOG_ERROR_TYPE, 0, 7, nullptr, 2, 0, two, nullptr));

  std::string message = syslog.Receive();
  EXPECT_EQ(message.rfind("<30>", 0), 0u) << message;  // daemon.info
  EXPECT_NE(message.find(" SNMP[" + std::to_string(getpid()) + "]: event 1999 (information): OID append overflow"),
            std::string::npos)
      << message;
  EXPECT_EQ(message.find('\n'), std::string::npos);
  EXPECT_EQ(syslog.Receive().rfind("<27>", 0), 0u);  // daemon.err

  std::string log = ztq::test::ReadWholeFile(prefix.path() + "/event.log");
  std::istringstream lines(log);
  std::string first, second, extra;
  ASSERT_TRUE(std::getline(lines, first));
  ASSERT_TRUE(std::getline(lines, second));
  EXPECT_FALSE(std::getline(lines, extra));
  EXPECT_NE(first.find("\tSNMP\tinformation\t1999\tOID append overflow\\tsecond\\nline"), std::string::npos) << first;
  EXPECT_EQ(first.size() - first.find('\t'), std::string("\tSNMP\tinformation\t1999\tOID append overflow\\tsecond\\nline").size());
  EXPECT_NE(second.find("\tSNMP\terror\t7\tfirst\tsecond"), std::string::npos) << second;
  EXPECT_TRUE(DeregisterEventSource(source));
}

// A log daemon that reads nothing does not hold the reporter up: the report
// waits a bounded time for room, then keeps to the machine's own log.
TEST(EventLog, AStalledSyslogDoesNotBlockTheReport) {
  ztq::test::TestPrefix prefix;
  FakeSyslog syslog(prefix.path() + "/log.sock");
  int filler = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (prefix.path() + "/log.sock").c_str());
  ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  while (send(filler, "x", 1, 0) == 1) {
  }
  HANDLE source = RegisterEventSourceA(nullptr, "SNMP");
  ASSERT_NE(source, nullptr);
  LPCSTR strings[] = {"while the log daemon is stalled"};
  EXPECT_TRUE(ReportEventA(source, EVENTLOG_WARNING_TYPE, 0, 1999, nullptr, 1, 0, strings, nullptr));
  EXPECT_NE(ztq::test::ReadWholeFile(prefix.path() + "/event.log").find("while the log daemon is stalled"), std::string::npos);
  DeregisterEventSource(source);
  close(filler);
}

TEST(EventLog, SourceHandlesAreTheirOwnKind) {
  ztq::test::TestPrefix prefix;
  ZtqTestSetSyslogSocket((prefix.path() + "/none.sock").c_str());  // no daemon: the machine's log still works
  HANDLE source = RegisterEventSourceA(nullptr, "Quiet");
  ASSERT_NE(source, nullptr);
  EXPECT_TRUE(ReportEventA(source, EVENTLOG_WARNING_TYPE, 0, 3, nullptr, 0, 0, nullptr, nullptr));
  EXPECT_NE(ztq::test::ReadWholeFile(prefix.path() + "/event.log").find("\tQuiet\twarning\t3\n"), std::string::npos);
  EXPECT_FALSE(CloseHandle(source));
  EXPECT_EQ(WaitForSingleObject(source, 0), WAIT_FAILED);
  EXPECT_TRUE(DeregisterEventSource(source));
  EXPECT_FALSE(ReportEventA(source, EVENTLOG_WARNING_TYPE, 0, 3, nullptr, 0, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(DeregisterEventSource(source));
  EXPECT_EQ(RegisterEventSourceA("\\\\SOMEWHERE-ELSE", "SNMP"), nullptr);
  ZtqTestSetSyslogSocket(nullptr);
}

}  // namespace
