// The direct path against net-snmp's handler chain, request by request: a
// seeded generator of GET, GETNEXT and GETBULK requests (non-repeaters and
// repetitions 0-200, names inside, outside and across the agent's view and
// the principals' views, SNMPv1, v2c and v3 with msgMaxSize from 484 up,
// several communities, sources and users), each sent to two services over
// one sample machine, one with "directPath no". Their answers (error status
// and index, names, types, values) and the snmp group's counters must be
// the same; only values that change with time are masked.
//
// A failure prints the seed, the request's number and the request. To
// replay: ZTQ_DIFFERENTIAL_SEED=SEED (and ZTQ_DIFFERENTIAL_REQUESTS=N for a
// longer run) with --gtest_filter on the configuration that failed.
#include <gtest/gtest.h>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "tests/host/snmp/paired_services.h"

namespace ztq::test {
namespace {

#define E_TEXT ".1.3.6.1.4.1." ZTQ_STRINGIFY(ZTQ_ENTERPRISE)
#define ZTQ_STRINGIFY(x) ZTQ_STRINGIFY_(x)
#define ZTQ_STRINGIFY_(x) #x

// Who may ask, and what they see: the whole MIB, the agent's first tree,
// all but two hidden parts (one a single column), one subtree from another
// source.
const char* const kConfiguration =
    "rocommunity public 127.0.0.1\n"
    "rocommunity tables 127.0.0.1 " E_TEXT ".1\n"
    "rocommunity hiding 127.0.0.1 -V partial\n"
    "rocommunity fromtwo 127.0.0.2 " E_TEXT ".11\n"
    "view partial included .1\n"
    "view partial excluded " E_TEXT ".2\n"
    "view partial excluded " E_TEXT ".1.2.2.2.1.2\n"
    "createUser noauthuser\n"
    "createUser authuser SHA \"auth-secret-1\"\n"
    "createUser privuser SHA \"auth-secret-2\" AES \"priv-secret-2\"\n"
    "rouser noauthuser noauth " E_TEXT ".11\n"
    "rouser authuser auth -V partial\n"
    "rouser privuser priv\n";

struct Weighted {
  Principal principal;
  int weight;
};

Principal Community(const char* label, long version, const char* community, const char* source = "",
                    double timeout = 5) {
  Principal p;
  p.label = label;
  p.version = version;
  p.community = community;
  p.clientAddress = source;
  p.timeoutSeconds = timeout;
  return p;
}

Principal User(const char* label, const char* user, const char* auth, const char* priv, long msgMaxSize) {
  Principal p;
  p.label = label;
  p.version = 3;
  p.user = user;
  p.authKey = auth;
  p.privKey = priv;
  p.msgMaxSize = msgMaxSize;
  p.timeoutSeconds = 5;
  return p;
}

// The refused ones wait for an answer that does not come: rare, and short.
std::vector<Weighted> Principals() {
  return {
      {Community("v2c public", 1, "public"), 30},
      {Community("v2c community of a subtree", 1, "tables"), 8},
      {Community("v2c community of a view that hides", 1, "hiding"), 10},
      {Community("v2c community of another source, from there", 1, "fromtwo", "127.0.0.2"), 5},
      {Community("v1 public", 0, "public"), 10},
      {Community("v1 community of a view that hides", 0, "hiding"), 6},
      // Answers too long for the manager at every security level: net-snmp's
      // tooBig (see direct_path_test.cpp), on both paths alike.
      {User("v3 noAuthNoPriv user of a subtree", "noauthuser", "", "", 65507), 4},
      {User("v3 noAuthNoPriv user of a subtree, msgMaxSize 484", "noauthuser", "", "", 484), 4},
      {User("v3 authNoPriv user of a view that hides", "authuser", "auth-secret-1", "", 65507), 8},
      {User("v3 authNoPriv user of a view that hides, msgMaxSize 484", "authuser", "auth-secret-1", "", 484), 6},
      {User("v3 authPriv user, msgMaxSize 484", "privuser", "auth-secret-2", "priv-secret-2", 484), 8},
      {User("v3 authPriv user, msgMaxSize 1500", "privuser", "auth-secret-2", "priv-secret-2", 1500), 6},
      {User("v3 authPriv user, msgMaxSize 65507", "privuser", "auth-secret-2", "priv-secret-2", 65507), 6},
      {User("v3 authPriv user asking at authNoPriv", "privuser", "auth-secret-2", "", 0), 1},
      {User("v3 unknown user", "nobody", "", "", 0), 1},
      {Community("v2c wrong community", 1, "nosuch", "", 0.2), 0},
      {Community("v2c public from a wrong source", 1, "public", "127.0.0.2", 0.2), 0},
  };
}

// Names both services use alike once the engine ID in them is: the
// services' own engines (paired_services.cpp) appear in the USM tables'
// indexes.
const Name kEngineGroup = {1, 3, 6, 1, 6, 3, 10, 2, 1};

bool Below(const Name& name, const Name& root) {
  return name.size() >= root.size() && std::equal(root.begin(), root.end(), name.begin());
}

Name EngineIdIds(const std::string& hex) {
  Name ids;
  for (size_t i = 2; i + 1 < hex.size(); i += 2) ids.push_back(std::stoul(hex.substr(i, 2), nullptr, 16));
  return ids;
}

void ReplaceEngineId(Name& name, const Name& from, const Name& to) {
  if (from.empty() || name.size() < from.size()) return;
  for (size_t i = 0; i + from.size() <= name.size(); ++i)
    if (std::equal(from.begin(), from.end(), name.begin() + static_cast<long>(i)))
      std::copy(to.begin(), to.end(), name.begin() + static_cast<long>(i));
}

// The logical drives' use (used size, percent used, used units): the drive is
// a folder of this machine, whose file system whatever else runs here fills
// and empties between two answers, so these change with time whether or not
// the walk a second apart saw them change.
bool FollowsTheFileSystem(const Name& name) {
  for (unsigned column : {4u, 5u, 7u})
    if (Below(name, EnterpriseName({11, 2, 4, 1, 1, column}))) return true;
  return false;
}

// What is compared of an answer: values that change with time masked, the
// direct service's engine ID written as the other's.
class Masks {
 public:
  void Add(const Name& name) { changing_.insert(name); }
  std::string Text(Answer answer, bool fromDirect) const {
    for (Binding& binding : answer.bindings) {
      if (fromDirect) ReplaceEngineId(binding.name, EngineIdIds(kDirectEngineId), EngineIdIds(kChainEngineId));
      if (binding.type == ASN_TIMETICKS || Below(binding.name, kEngineGroup) || FollowsTheFileSystem(binding.name) ||
          changing_.count(binding.name) != 0)
        binding.value = "(changes with time)";
    }
    return AnswerText(answer);
  }

 private:
  std::set<Name> changing_;
};

// A walk of everything a principal of `client` sees.
std::vector<Binding> Walk(SnmpClient& client) {
  std::vector<Binding> all;
  Name from = {1};
  for (int round = 0; round < 200; ++round) {
    RequestPdu request;
    request.command = SNMP_MSG_GETBULK;
    request.maxRepetitions = 50;
    request.names = {from};
    Answer answer = client.Ask(request);
    if (answer.outcome != Answer::kAnswered || answer.errorStatus != 0) break;
    for (const Binding& binding : answer.bindings) {
      if (binding.type == SNMP_ENDOFMIBVIEW) return all;
      all.push_back(binding);
    }
    if (answer.bindings.empty()) break;
    from = answer.bindings.back().name;
  }
  return all;
}

// A seeded stream of requests over the names the services serve.
class Generator {
 public:
  Generator(unsigned seed, std::vector<Name> served) : random_(seed), served_(std::move(served)) {
    Name e = EnterpriseName();
    specials_ = {{0},
                 {1},
                 {1, 3},
                 {1, 3, 6, 1, 2, 1, 1},
                 {1, 3, 6, 1, 4, 1},
                 e,
                 EnterpriseName({0}),
                 EnterpriseName({1}),
                 EnterpriseName({2}),
                 EnterpriseName({11}),
                 EnterpriseName({1, 2, 2, 2, 1, 2}),
                 EnterpriseName({4294967295u}),
                 {1, 3, 6, 1, 4, 1, ZTQ_ENTERPRISE - 1, 7},
                 {1, 3, 6, 1, 4, 1, ZTQ_ENTERPRISE + 1},
                 {1, 3, 6, 1, 6, 3},
                 {2}};
    for (const Name& name : served_)
      if (Below(name, e)) inView_.push_back(name);
  }

  // What a principal may ask: anything, or, with a small msgMaxSize, no
  // more names than a tooBig answer can hold (it holds the request's names,
  // and net-snmp sends none when they do not fit either: a timeout on both).
  enum Shape { kAny, kFewNames };
  static Shape ShapeFor(const Principal& principal) {
    return principal.version == 3 && principal.msgMaxSize > 0 && principal.msgMaxSize < 65507 ? kFewNames : kAny;
  }

  RequestPdu Next(long version, Shape shape) {
    RequestPdu request;
    bool few = shape == kFewNames;
    int kind = Pick(100);
    request.command = kind < 35                  ? SNMP_MSG_GET
                      : kind < 65 || version == 0 ? SNMP_MSG_GETNEXT
                                                  : SNMP_MSG_GETBULK;
    int count = 1;
    while (count < (few ? 4 : 8) && Pick(100) < 35) ++count;
    if (Pick(100) < 3 && !few) count = 12 + Pick(10);
    for (int i = 0; i < count; ++i) request.names.push_back(AnyName(!few));
    if (request.command == SNMP_MSG_GETBULK) {
      request.nonRepeaters = Pick(count + 3) - 1;
      int spread = Pick(100);
      request.maxRepetitions = spread < 8    ? 0
                               : spread < 11 ? -1
                               : spread < 60 ? 1 + Pick(10)
                               : spread < 90 ? 11 + Pick(40)
                                             : 51 + Pick(150);
    }
    return request;
  }

  int Pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random_); }

 private:
  Name AnyName(bool longOnes) {
    int kind = Pick(100);
    if (kind < 45) return inView_[static_cast<size_t>(Pick(static_cast<int>(inView_.size())))];
    if (kind < 55) return served_[static_cast<size_t>(Pick(static_cast<int>(served_.size())))];
    if (kind < 63) return specials_[static_cast<size_t>(Pick(static_cast<int>(specials_.size())))];
    Name name = inView_[static_cast<size_t>(Pick(static_cast<int>(inView_.size())))];
    switch (Pick(longOnes ? 6 : 5)) {
      case 0:  // a node inside the subtree, or above it
        name.resize(static_cast<size_t>(6 + Pick(static_cast<int>(name.size()) - 6)));
        break;
      case 1:  // below a variable
        name.push_back(static_cast<unsigned long>(Pick(3)));
        break;
      case 2:
        name.back() += 1;
        break;
      case 3:
        if (name.back() > 0) name.back() -= 1;
        break;
      case 4:
        name.back() = 4294967295u;
        break;
      default:  // long
        for (int i = 0, n = 20 + Pick(80); i < n; ++i) name.push_back(static_cast<unsigned long>(Pick(300)));
        break;
    }
    return name;
  }

  std::mt19937 random_;
  std::vector<Name> served_;
  std::vector<Name> inView_;
  std::vector<Name> specials_;
};

struct Limits {
  const char* name;
  const char* directives;
  unsigned seed;
};
const Limits kLimits[] = {
    {"DefaultBulkLimits", "", 29},
    {"NegativeBulkLimits", "maxGetbulkResponses -2\nmaxGetbulkRepeats -5\n", 2901},
    {"PositiveBulkLimits", "maxGetbulkResponses 30\nmaxGetbulkRepeats 7\n", 2902},
};
void PrintTo(const Limits& limits, std::ostream* out) { *out << limits.name; }

unsigned long FromEnvironment(const char* name, unsigned long otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::stoul(value) : otherwise;
}

// Both services over one configuration, a client of each principal for
// each, and what changes with time between two walks.
class DifferentialTest : public ::testing::TestWithParam<Limits> {
 protected:
  void Start(const std::string& configuration) {
    services_ = std::make_unique<PairedServices>(configuration);
    ASSERT_TRUE(services_->started()) << services_->Logs();
    for (const Weighted& w : principals_) {
      clients_.push_back(std::make_unique<PairedClients>(*services_, w.principal));
      ASSERT_TRUE(clients_.back()->valid()) << w.principal.label << ": " << clients_.back()->direct.error();
      weights_.push_back(w.weight);
    }
    PairedClients& counters = *clients_[0];
    // What changes with time: whatever two walks, a second apart, see change
    // (the snmp group aside: it changes with every request, alike on both).
    std::vector<Binding> firstDirect = Walk(counters.direct);
    std::vector<Binding> firstChain = Walk(counters.chain);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    std::vector<Binding> secondDirect = Walk(counters.direct);
    std::vector<Binding> secondChain = Walk(counters.chain);
    ASSERT_GT(firstChain.size(), 500u);
    std::map<Name, std::set<std::string>> seen;
    for (const auto* walk : {&firstChain, &secondChain, &firstDirect, &secondDirect}) {
      for (Binding binding : *walk) {
        if (walk == &firstDirect || walk == &secondDirect)
          ReplaceEngineId(binding.name, EngineIdIds(kDirectEngineId), EngineIdIds(kChainEngineId));
        seen[binding.name].insert(binding.value);
      }
    }
    for (const auto& [name, values] : seen) {
      served_.push_back(name);
      if (values.size() > 1 && !Below(name, kSnmpGroup)) masks_.Add(name);
    }
    ASSERT_EQ(SnmpGroupText(counters.direct), SnmpGroupText(counters.chain));
  }

  // `requests` seeded requests, each to both, their answers compared, and
  // the counters every 100; `between(i)` runs before request i. A principal
  // asks `run` requests in a row.
  void Compare(unsigned seed, unsigned long requests, unsigned long run,
               const std::function<void(unsigned long)>& between) {
    PairedClients& counters = *clients_[0];
    Generator generator(seed, served_);
    std::discrete_distribution<size_t> who(weights_.begin(), weights_.end());
    std::mt19937 whoRandom(seed ^ 0x9E3779B9u);
    std::string replay = "seed " + std::to_string(seed) + " (ZTQ_DIFFERENTIAL_SEED=" + std::to_string(seed) + ")";
    size_t index = 0;
    for (unsigned long i = 0; i < requests; ++i) {
      between(i);
      if (HasFatalFailure()) return;
      // A refused principal now and then: each costs a timeout on both.
      if (i % run == 0) index = who(whoRandom);
      if (generator.Pick(1000) < 2) index = principals_.size() - 1 - static_cast<size_t>(generator.Pick(2));
      const Principal& principal = principals_[index].principal;
      RequestPdu request = generator.Next(principal.version, Generator::ShapeFor(principal));
      // Names that hold an engine ID name the engine asked.
      RequestPdu toDirect = request;
      for (Name& name : toDirect.names)
        ReplaceEngineId(name, EngineIdIds(kChainEngineId), EngineIdIds(kDirectEngineId));
      Answer direct = clients_[index]->direct.Ask(toDirect);
      Answer chain = clients_[index]->chain.Ask(request);
      ASSERT_TRUE(services_->direct().running() && services_->chain().running())
          << replay << ", request " << i << " by " << principal.label << ":\n  " << RequestText(request) << "\n"
          << services_->Logs();
      std::string directText = masks_.Text(direct, true);
      std::string chainText = masks_.Text(chain, false);
      ASSERT_EQ(directText, chainText) << replay << ", request " << i << " by " << principal.label << ":\n  "
                                       << RequestText(request);
      if (i % 100 == 99 || i + 1 == requests) {
        ASSERT_EQ(SnmpGroupText(counters.direct), SnmpGroupText(counters.chain))
            << replay << ", after request " << i << " (" << RequestText(request) << ")";
      }
    }
  }

  std::vector<Weighted> principals_ = Principals();
  std::unique_ptr<PairedServices> services_;
  std::vector<std::unique_ptr<PairedClients>> clients_;
  std::vector<int> weights_;
  std::vector<Name> served_;
  Masks masks_;
};

TEST_P(DifferentialTest, BothPathsAnswerAlike) {
  unsigned seed = static_cast<unsigned>(FromEnvironment("ZTQ_DIFFERENTIAL_SEED", GetParam().seed));
  unsigned long requests = FromEnvironment("ZTQ_DIFFERENTIAL_REQUESTS", 1000);
  ASSERT_NO_FATAL_FAILURE(Start(std::string(kConfiguration) + GetParam().directives));
  ASSERT_NO_FATAL_FAILURE(Compare(seed, requests, 1, [](unsigned long) {}));
  std::string why;
  EXPECT_TRUE(services_->Stop(why)) << why;
}

// The same principals with other views: each community and user that saw
// the agent's view whole now sees part of it, and the other way round.
const char* const kOtherViews =
    "rocommunity public 127.0.0.1 -V partial\n"
    "rocommunity tables 127.0.0.1 " E_TEXT ".11\n"
    "rocommunity hiding 127.0.0.1\n"
    "rocommunity fromtwo 127.0.0.2 " E_TEXT ".1\n"
    "view partial included .1\n"
    "view partial excluded " E_TEXT ".11.2\n"
    "view partial excluded " E_TEXT ".1.2.2.2.1.2\n"
    "createUser noauthuser\n"
    "createUser authuser SHA \"auth-secret-1\"\n"
    "createUser privuser SHA \"auth-secret-2\" AES \"priv-secret-2\"\n"
    "rouser noauthuser noauth " E_TEXT ".1\n"
    "rouser authuser auth\n"
    "rouser privuser priv -V partial\n";

// Views that change by a reload between requests: what either service
// knew of a principal's access before it must not outlive it. Each
// principal asks several requests in a row, and reloads fall inside a run.
TEST_P(DifferentialTest, BothPathsAnswerAlikeAcrossReloadsThatChangeTheViews) {
  unsigned seed = static_cast<unsigned>(FromEnvironment("ZTQ_DIFFERENTIAL_SEED", GetParam().seed + 1));
  unsigned long requests = FromEnvironment("ZTQ_DIFFERENTIAL_REQUESTS", 600);
  std::string directives = GetParam().directives;
  ASSERT_NO_FATAL_FAILURE(Start(std::string(kConfiguration) + directives));
  bool other = false;
  ASSERT_NO_FATAL_FAILURE(Compare(seed, requests, 7, [&](unsigned long i) {
    if (i % 60 != 30) return;
    other = !other;
    std::string why;
    ASSERT_TRUE(services_->Reload(std::string(other ? kOtherViews : kConfiguration) + directives, why))
        << "before request " << i << ":\n" << why;
  }));
  std::string why;
  EXPECT_TRUE(services_->Stop(why)) << why;
}

INSTANTIATE_TEST_SUITE_P(Differential, DifferentialTest, ::testing::ValuesIn(kLimits),
                         [](const ::testing::TestParamInfo<Limits>& info) { return info.param.name; });

}  // namespace
}  // namespace ztq::test
