#include "host/daemon/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ztq::host::Options;
using ztq::host::ParseOptions;

// What ParseOptions made of the words, and why it refused them (empty when
// it did not).
struct ParsedOptions {
  Options options;
  std::string error;
};

ParsedOptions Parse(std::vector<const char*> words) {
  words.insert(words.begin(), "ztq-snmpd");
  ParsedOptions parsed;
  if (!ParseOptions(static_cast<int>(words.size()), words.data(), parsed.options, parsed.error)) {
    EXPECT_NE(parsed.error, "") << "refused without a reason";
  }
  return parsed;
}

TEST(OptionsTest, RepeatableOptionsKeepTheirOrder) {
  ParsedOptions parsed = Parse({"--agent", "a.so", "--listen", "udp:127.0.0.1:1", "--agent=b.so", "--listen",
                                "tcp:127.0.0.1:2", "--trapsink", "h1", "--trap2sink", "h2:1162", "-f"});
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.options.agents, (std::vector<std::string>{"a.so", "b.so"}));
  EXPECT_EQ(parsed.options.listen, (std::vector<std::string>{"udp:127.0.0.1:1", "tcp:127.0.0.1:2"}));
  EXPECT_EQ(parsed.options.trapSinks, (std::vector<std::string>{"h1"}));
  EXPECT_EQ(parsed.options.trap2Sinks, (std::vector<std::string>{"h2:1162"}));
  EXPECT_TRUE(parsed.options.foreground);
  EXPECT_FALSE(parsed.options.agentx);
}

TEST(OptionsTest, AgentxSocketIsOptional) {
  struct Case {
    std::vector<const char*> words;
    bool hasSocket;
    const char* socket;
  } cases[] = {
      {{"--agentx"}, false, ""},
      {{"--agentx", "-f"}, false, ""},
      {{"--agentx", "/run/agentx"}, true, "/run/agentx"},
      {{"--agentx=tcp:127.0.0.1:705", "-f"}, true, "tcp:127.0.0.1:705"},
  };
  for (const Case& c : cases) {
    ParsedOptions parsed = Parse(c.words);
    ASSERT_EQ(parsed.error, "") << c.words[0];
    EXPECT_TRUE(parsed.options.agentx);
    ASSERT_EQ(parsed.options.agentxSocket.has_value(), c.hasSocket) << c.words[0];
    if (c.hasSocket) {
      EXPECT_EQ(*parsed.options.agentxSocket, c.socket);
    }
  }
}

TEST(OptionsTest, WrongCommandLinesSayWhy) {
  struct Case {
    std::vector<const char*> words;
    const char* error;
  } cases[] = {
      {{"--agent"}, "--agent needs a value"},
      {{"--prefix="}, "--prefix needs a value"},
      {{"--config"}, "--config needs a value"},
      {{"--producer-group"}, "--producer-group needs a value"},
      {{"--bogus"}, "unknown option --bogus"},
      {{"extra"}, "unknown option extra"},
      {{"-u"}, "-u needs a value"},
      {{"--pidfile="}, "--pidfile needs a value"},
      {{"-Lx"}, "-Lx is not a logging option (see --help)"},
      {{"-Lf"}, "-Lf is not a logging option (see --help)"},
      {{"-Ls", "q"}, "-Ls is not a logging option (see --help)"},
      {{"-LS", "9", "d"}, "-LS is not a logging option (see --help)"},
      {{"-Lex"}, "-Lex is not a logging option (see --help)"},
      {{"--create-v3-user"}, "--create-v3-user needs a value"},
      {{"-a", "SHA"}, "-a and -x go with --create-v3-user"},
      {{"-x", "AES", "-f"}, "-a and -x go with --create-v3-user"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.words).error, c.error) << c.words[0];
}

TEST(OptionsTest, PrefixConfigAndHelp) {
  ParsedOptions parsed = Parse({"--prefix", "/tmp/p", "--config", "/etc/z.conf", "--help"});
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.options.prefix.value_or(""), "/tmp/p");
  EXPECT_EQ(parsed.options.config.value_or(""), "/etc/z.conf");
  EXPECT_TRUE(parsed.options.help);
  EXPECT_FALSE(parsed.options.live);
  EXPECT_TRUE(Parse({"--live"}).options.live);
  EXPECT_FALSE(parsed.options.producerGroup.has_value());
  EXPECT_EQ(Parse({"--producer-group", "ztqagent"}).options.producerGroup.value_or(""), "ztqagent");
}

TEST(OptionsTest, CreateVersion3UserWithItsProtocols) {
  ParsedOptions parsed = Parse({"--create-v3-user", "monitor", "-a", "SHA-256", "-x", "AES", "--prefix", "/tmp/p"});
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.options.createV3User.value_or(""), "monitor");
  EXPECT_EQ(parsed.options.authProtocol.value_or(""), "SHA-256");
  EXPECT_EQ(parsed.options.privProtocol.value_or(""), "AES");
}

TEST(OptionsTest, AccountPidFileAndVersion) {
  ParsedOptions parsed = Parse({"-u", "ztqagent", "--group=adm", "-p", "/run/z.pid", "--version", "-c", "z.conf"});
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.options.user.value_or(""), "ztqagent");
  EXPECT_EQ(parsed.options.group.value_or(""), "adm");
  EXPECT_EQ(parsed.options.pidFile.value_or(""), "/run/z.pid");
  EXPECT_EQ(parsed.options.config.value_or(""), "z.conf");
  EXPECT_TRUE(parsed.options.version);
}

// snmpd's -L forms, a value attached or in the next word, each kept with its
// values attached for net-snmp's parser.
TEST(OptionsTest, LoggingOptionsAsSnmpdTakesThem) {
  ParsedOptions parsed = Parse({"-Le", "-L", "-Lo", "-Ln", "-LE", "4", "-LO3", "-Lf", "/var/log/z.log", "-Lf/tmp/y",
                                "-LF", "2", "/tmp/f", "-LF1-4", "/tmp/g", "-Ls", "d", "-Ls6", "-LS", "3", "u", "-LS5d",
                                "-f"});
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.options.logOptions,
            (std::vector<std::string>{"e", "e", "o", "n", "E4", "O3", "f/var/log/z.log", "f/tmp/y", "F2/tmp/f",
                                      "F1-4/tmp/g", "sd", "s6", "S3u", "S5d"}));
  EXPECT_TRUE(parsed.options.foreground);
}

}  // namespace
