// The direct path answers as net-snmp's handler chain does, case by case:
// each case below once answered differently on the two paths. Both services
// serve one sample machine; the answers and the snmp group's counters are
// compared whole, and the cases' own expectations are written out.
#include <gtest/gtest.h>

#include <algorithm>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "host/snmp/direct_path.h"
#include "tests/host/snmp/paired_services.h"

namespace ztq::test {
namespace {

const char* const kConfiguration =
    "rocommunity public 127.0.0.1\n"
    "createUser privuser SHA \"auth-secret-2\" AES \"priv-secret-2\"\n"
    "rouser privuser priv\n";

Principal Public() {
  Principal principal;
  principal.label = "v2c public";
  principal.community = "public";
  return principal;
}

Principal SmallV3() {
  Principal principal;
  principal.label = "v3 authPriv, msgMaxSize 484";
  principal.version = 3;
  principal.user = "privuser";
  principal.authKey = "auth-secret-2";
  principal.privKey = "priv-secret-2";
  principal.msgMaxSize = 484;
  return principal;
}

RequestPdu Bulk(long nonRepeaters, long repetitions, std::vector<Name> names) {
  RequestPdu request;
  request.command = SNMP_MSG_GETBULK;
  request.nonRepeaters = nonRepeaters;
  request.maxRepetitions = repetitions;
  request.names = std::move(names);
  return request;
}

RequestPdu Of(int command, std::vector<Name> names) {
  RequestPdu request;
  request.command = command;
  request.names = std::move(names);
  return request;
}

class DirectPathTest : public ::testing::Test {
 protected:
  void Start(const std::string& more = "") {
    services_ = std::make_unique<PairedServices>(std::string(kConfiguration) + more);
    ASSERT_TRUE(services_->started()) << services_->Logs();
  }
  void TearDown() override {
    if (!services_) return;
    std::string why;
    EXPECT_TRUE(services_->Stop(why)) << why;
  }
  // The answer of both, which must be the same; the snmp groups' too.
  Answer AskBoth(const Principal& principal, const RequestPdu& request) {
    PairedClients clients(*services_, principal);
    return AskBoth(clients, principal.label, request);
  }
  // The same from clients kept between requests (one source, one session).
  Answer AskBoth(PairedClients& clients, const std::string& label, const RequestPdu& request) {
    EXPECT_TRUE(clients.valid()) << clients.direct.error() << clients.chain.error();
    Answer direct = clients.direct.Ask(request);
    Answer chain = clients.chain.Ask(request);
    EXPECT_EQ(AnswerText(direct), AnswerText(chain))
        << label << ": " << RequestText(request) << "\n" << services_->Logs();
    PairedClients counters(*services_, Public());
    EXPECT_EQ(SnmpGroupText(counters.direct), SnmpGroupText(counters.chain));
    return direct;
  }
  // A counter of the snmp group, the same on both.
  unsigned long Counter(unsigned long column) {
    Name name = kSnmpGroup;
    name.insert(name.end(), {column, 0});
    Answer answer = AskBoth(Public(), Of(SNMP_MSG_GET, {name}));
    return answer.bindings.size() == 1 ? std::stoul(answer.bindings[0].value) : ~0ul;
  }

  std::unique_ptr<PairedServices> services_;
};

// The slot table's column without a number, reached by a walk that goes on
// from the agent's record of the answer before it: zero, as asked alone.
TEST_F(DirectPathTest, AWalkCarriesNothingFromOneAnswerToTheNext) {
  Start();
  Answer answer = AskBoth(Public(), Bulk(0, 4, {EnterpriseName({1, 2, 2, 1, 1, 10, 1})}));
  ASSERT_EQ(answer.bindings.size(), 4u) << AnswerText(answer);
  EXPECT_EQ(answer.bindings[2].name, EnterpriseName({1, 2, 2, 2, 1, 2, 0, 0}));
  EXPECT_EQ(answer.bindings[2].value, "0");
  EXPECT_EQ(answer.bindings[3].value, "0");
}

// net-snmp takes every negative bulk limit for no limit.
TEST_F(DirectPathTest, NegativeBulkLimitsAreNoLimit) {
  for (const char* limits : {"maxGetbulkResponses -2\n", "maxGetbulkResponses -5\n", "maxGetbulkRepeats -5\n",
                             "maxGetbulkRepeats -1\nmaxGetbulkResponses -1\n"}) {
    SCOPED_TRACE(limits);
    Start(limits);
    EXPECT_EQ(AskBoth(Public(), Bulk(0, 40, {EnterpriseName()})).bindings.size(), 40u);
    EXPECT_EQ(AskBoth(Public(), Bulk(0, 10, {EnterpriseName({1}), EnterpriseName({2})})).bindings.size(), 20u);
    TearDown();
    services_.reset();
  }
}

TEST(BulkRepetitionsTest, FollowsNetSnmpsReadingOfItsLimits) {
  struct Case {
    long asked, repeaters, maxRepeats, maxResponses, rows;
  } cases[] = {
      {40, 1, 0, 0, 40},    {200, 1, 0, 0, 100},  {200, 3, 0, 0, 33},   {40, 1, 0, -2, 40},
      {40, 1, -5, 0, 40},   {200, 1, -5, 0, 100}, {200, 1, -1, -1, 200}, {40, 1, 7, 0, 7},
      {40, 2, 0, 30, 15},   {40, 2, 20, 30, 15},  {0, 1, 0, 0, 0},      {-3, 1, 0, 0, 0},
      {10, 0, 0, 0, 0},     {5, 4, 0, 3, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host::BulkRepetitions(c.asked, c.repeaters, c.maxRepeats, c.maxResponses), c.rows)
        << c.asked << " of " << c.repeaters << ", maxGetbulkRepeats " << c.maxRepeats << ", maxGetbulkResponses "
        << c.maxResponses;
}

TEST(DirectPathVersionTest, RunsOnlyOnTheNetSnmpItWasBuiltAgainst) {
  std::string why;
  EXPECT_TRUE(host::DirectPathSuitsNetSnmp("5.9.3", "5.9.3", why));
  for (const char* other : {"5.9.4", "5.9", "5.9.3.1", "5.8", ""}) {
    EXPECT_FALSE(host::DirectPathSuitsNetSnmp(other, "5.9.3", why)) << other;
    EXPECT_NE(why.find("built and tested against 5.9.3"), std::string::npos) << why;
  }
  // The library this build runs with is the one it was built against.
  EXPECT_TRUE(host::DirectPathSuitsNetSnmp(netsnmp_get_version(), PACKAGE_VERSION, why)) << why;
}

// An answer larger than the manager takes: the handler chain's tooBig, a
// GETBULK's too, counted as it counts it, never an answer that is counted
// and not sent.
TEST_F(DirectPathTest, AnAnswerTooLongIsAnsweredAsTheChainAnswersIt) {
  Start();
  Name text = EnterpriseName({2, 2, 7, 1, 0});
  struct Case {
    const char* label;
    RequestPdu request;
  } cases[] = {
      {"GET of five texts", Of(SNMP_MSG_GET, {text, text, text, text, text})},
      {"GETNEXT of ten", Of(SNMP_MSG_GETNEXT, std::vector<Name>(10, EnterpriseName({2, 2, 7})))},
      {"GETBULK of 100", Bulk(0, 100, {EnterpriseName()})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    unsigned long tooBigs = Counter(20);
    Answer answer = AskBoth(SmallV3(), c.request);
    ASSERT_EQ(answer.outcome, Answer::kAnswered) << AnswerText(answer);
    EXPECT_EQ(answer.errorStatus, SNMP_ERR_TOOBIG) << AnswerText(answer);
    EXPECT_EQ(Counter(20), tooBigs + 1) << "snmpOutTooBigs";
    // One text fits, on the direct path.
    Answer one = AskBoth(SmallV3(), Of(SNMP_MSG_GET, {text}));
    EXPECT_EQ(one.errorStatus, SNMP_ERR_NOERROR) << AnswerText(one);
  }
}

// net-snmp 5.9.3's own fault, on both paths alike (the direct path hands
// such a request to the handler chain): handed an SNMPv3 answer longer than
// the manager's msgMaxSize, its send step spins for good (all of a CPU, no
// answer to anyone) or ends the service, for a user with authentication
// and no privacy and for one without authentication. With the agent
// sessions' build hook, net-snmp answers tooBig (holding the request's
// names, error index 0) and counts it.
TEST_F(DirectPathTest, AnSnmpV3AnswerTooLongLeavesTheServiceAnswering) {
  Start("createUser authuser SHA \"auth-secret-1\"\nrouser authuser auth\ncreateUser noauthuser\n"
        "rouser noauthuser noauth\n");
  Principal withAuthentication = SmallV3();
  withAuthentication.user = "authuser";
  withAuthentication.authKey = "auth-secret-1";
  withAuthentication.privKey.clear();
  Principal without = withAuthentication;
  without.user = "noauthuser";
  without.authKey.clear();
  Name text = EnterpriseName({2, 2, 7, 1, 0});
  struct Case {
    const char* label;
    RequestPdu request;
  } cases[] = {
      {"GETBULK of 100", Bulk(0, 100, {EnterpriseName({2, 2, 7})})},
      {"GET of five texts", Of(SNMP_MSG_GET, {text, text, text, text, text})},
  };
  for (Principal user : {withAuthentication, without, SmallV3()}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(user.user + ", " + c.label);
      unsigned long tooBigs = Counter(20);
      Answer answer = AskBoth(user, c.request);
      ASSERT_EQ(answer.outcome, Answer::kAnswered) << AnswerText(answer) << services_->Logs();
      EXPECT_EQ(answer.errorStatus, SNMP_ERR_TOOBIG) << AnswerText(answer);
      EXPECT_EQ(answer.errorIndex, 0) << AnswerText(answer);
      ASSERT_EQ(answer.bindings.size(), c.request.names.size()) << AnswerText(answer);
      for (size_t i = 0; i < answer.bindings.size(); ++i) EXPECT_EQ(answer.bindings[i].name, c.request.names[i]);
      EXPECT_EQ(Counter(20), tooBigs + 1) << "snmpOutTooBigs";
      // What fits is still answered, to this user and to anyone.
      Answer one = AskBoth(user, Of(SNMP_MSG_GET, {text}));
      EXPECT_EQ(one.errorStatus, SNMP_ERR_NOERROR) << AnswerText(one);
      Answer after = AskBoth(Public(), Of(SNMP_MSG_GET, {text}));
      EXPECT_EQ(after.outcome, Answer::kAnswered) << services_->Logs();
    }
  }
}

// A SET that changes a view counts from the next request on, on the direct
// path as on the handler chain: what the direct path knew of a principal's
// access before it does not outlive it. The principal first sees the whole
// agent's view, then one part of it hidden, then all of it again.
TEST_F(DirectPathTest, ASetThatChangesAViewCountsFromTheNextRequestOn) {
  Name hidden = EnterpriseName({2});
  std::string view = "changing";
  std::string directives = "rwcommunity private 127.0.0.1\nrocommunity viewer 127.0.0.1 -V " + view +
                           "\nview " + view + " included .1\nview " + view + " included " + NameText(hidden) + "\n";
  ASSERT_NO_FATAL_FAILURE(Start(directives));
  // vacmViewTreeFamilyType of that second row: included(1) or excluded(2).
  Name type = {1, 3, 6, 1, 6, 3, 16, 1, 5, 2, 1, 4, view.size()};
  type.insert(type.end(), view.begin(), view.end());
  type.push_back(hidden.size());
  type.insert(type.end(), hidden.begin(), hidden.end());
  Principal viewer = Public();
  viewer.label = "v2c community of a view a SET changes";
  viewer.community = "viewer";
  Principal writer = Public();
  writer.label = "v2c community that writes";
  writer.community = "private";
  auto below = [&](const Answer& answer) {
    const Name& name = answer.bindings.empty() ? Name{} : answer.bindings[0].name;
    return name.size() > hidden.size() && std::equal(hidden.begin(), hidden.end(), name.begin());
  };
  // One source asks throughout, as a manager's session does.
  PairedClients viewing(*services_, viewer);
  PairedClients writing(*services_, writer);
  auto seesHidden = [&] {
    bool next = below(AskBoth(viewing, viewer.label, Of(SNMP_MSG_GETNEXT, {hidden})));
    bool bulk = below(AskBoth(viewing, viewer.label, Bulk(0, 5, {hidden})));
    EXPECT_EQ(next, bulk);
    return next;
  };
  for (long set : {0L, 2L, 1L}) {
    if (set != 0) {
      RequestPdu request = Of(SNMP_MSG_SET, {type});
      request.integers = {set};
      EXPECT_EQ(AskBoth(writing, writer.label, request).errorStatus, 0) << RequestText(request);
    }
    EXPECT_EQ(seesHidden(), set != 2) << "after " << set;
  }
}

}  // namespace
}  // namespace ztq::test
