// The Prometheus SNMP exporter of the machine (Debian's
// prometheus-snmp-exporter) on a free loopback port, with a module file of
// our own, and plain HTTP requests to it.
#pragma once

#include <sys/types.h>

#include <string>

namespace ztq::test {

struct HttpResponse {
  int status = 0;  // 0 when no response arrived
  std::string body;
};

// GET `path` from 127.0.0.1:`port` (HTTP/1.0, so the body ends with the
// connection), waiting at most `timeoutSeconds`.
HttpResponse HttpGet(int port, const std::string& path, int timeoutSeconds = 60);

class SnmpExporter {
 public:
  // Starts the exporter with `configFile` and waits until it answers.
  explicit SnmpExporter(const std::string& configFile);
  ~SnmpExporter();
  SnmpExporter(const SnmpExporter&) = delete;
  SnmpExporter& operator=(const SnmpExporter&) = delete;

  bool started() const { return started_; }
  int port() const { return port_; }
  // A scrape of `target` (HOST:PORT) with `module`.
  HttpResponse Scrape(const std::string& target, const std::string& module) const;
  std::string Log() const;

 private:
  int port_ = 0;
  pid_t pid_ = -1;
  bool started_ = false;
  std::string directory_;
  std::string logFile_;
};

}  // namespace ztq::test
