/*
 * Runs the exporter as a child process and talks to it over plain loopback sockets. The
 * constructor takes a port, starts the child and keeps trying Connect on that port until something
 * accepts or the child exits. Scrape then builds a query path and hands it to HttpGet, which opens
 * a new connection for each request. The port taken at construction ties the child's listen
 * address to the later requests, and the destructor stops the child before removing the directory
 * that holds its log.
 */
#include "tests/monitoring/snmp_exporter.h"

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/host/snmpd_harness.h"
#include "tests/support/file_text.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {

namespace {

int Connect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

HttpResponse HttpGet(int port, const std::string& path, int timeoutSeconds) {
  HttpResponse response;
  int fd = Connect(port);
  if (fd < 0) return response;
  std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
    close(fd);
    return response;
  }
  std::string raw;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  pollfd poller{fd, POLLIN, 0};
  while (std::chrono::steady_clock::now() < deadline) {
    // Short 200 ms waits let the loop look at the deadline again while the server is silent. When
    // time runs out, whatever has arrived so far is still parsed below.
    if (poll(&poller, 1, 200) <= 0) continue;
    char buffer[65536];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    raw.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  size_t headerEnd = raw.find("\r\n\r\n");
  // A reply cut off before the blank line leaves status at 0 and the body empty.
  if (raw.compare(0, 5, "HTTP/") != 0 || headerEnd == std::string::npos) return response;
  std::istringstream statusLine(raw.substr(0, raw.find("\r\n")));
  std::string version;
  statusLine >> version >> response.status;
  response.body = raw.substr(headerEnd + 4);
  return response;
}

SnmpExporter::SnmpExporter(const std::string& configFile)
    : port_(FreeTcpPort()), directory_(MakeTemporaryDirectory("ztq-snmp-exporter")) {
  logFile_ = directory_ + "/exporter.log";
  std::vector<std::string> args = {"prometheus-snmp-exporter", "--config.file=" + configFile,
                                   "--web.listen-address=127.0.0.1:" + std::to_string(port_)};
  pid_ = StartLogged(args, logFile_);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!started_ && std::chrono::steady_clock::now() < deadline) {
    // A child that exits early is reaped here and its number forgotten, since the system may give
    // that number to another process. started_ then stays false.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    int fd = Connect(port_);
    if (fd >= 0) {
      close(fd);
      started_ = true;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
}

SnmpExporter::~SnmpExporter() {
  StopChild(pid_, SIGTERM, 10);
  RemoveTree(directory_);
}

HttpResponse SnmpExporter::Scrape(const std::string& target, const std::string& module) const {
  return HttpGet(port_, "/snmp?module=" + module + "&target=" + target);
}

std::string SnmpExporter::Log() const { return ReadWholeFile(logFile_); }

}  // namespace ztq::test
