#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/sharing/host.h"
#include "platform/win32.h"
#include "tests/platform/helper_process.h"
#include "tests/support/test_prefix.h"

namespace {

// An access list that lets every account wait on and signal an event, built
// as the agent builds it.
struct WorldDescriptor {
  SECURITY_DESCRIPTOR descriptor{};
  alignas(4) BYTE acl[64]{};
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), &descriptor, TRUE};

  explicit WorldDescriptor(DWORD rights = SYNCHRONIZE | EVENT_MODIFY_STATE, BYTE subAuthorityRid = 0) {
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID sid = nullptr;
    EXPECT_TRUE(AllocateAndInitializeSid(&world, 1, subAuthorityRid, 0, 0, 0, 0, 0, 0, 0, &sid));
    EXPECT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    EXPECT_TRUE(InitializeAcl(reinterpret_cast<PACL>(acl), sizeof acl, ACL_REVISION));
    EXPECT_TRUE(AddAccessAllowedAce(reinterpret_cast<PACL>(acl), ACL_REVISION, rights, sid));
    EXPECT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, reinterpret_cast<PACL>(acl), FALSE));
    FreeSid(sid);
  }
};

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

TEST(SecurityDescriptors, WorldSidAndAccessListLayout) {
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID sid = nullptr;
  ASSERT_TRUE(AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &sid));
  EXPECT_EQ(GetLengthSid(sid), 12u);
  const BYTE expected[12] = {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};  // S-1-1-0
  EXPECT_EQ(std::memcmp(sid, expected, sizeof expected), 0);

  BYTE buffer[8 + 20 + 4]{};  // room for one entry with this identifier, not two
  auto* acl = reinterpret_cast<PACL>(buffer);
  ASSERT_TRUE(InitializeAcl(acl, sizeof buffer, ACL_REVISION));
  ASSERT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, SYNCHRONIZE | EVENT_MODIFY_STATE, sid));
  EXPECT_EQ(acl->AceCount, 1);
  auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(buffer + sizeof(ACL));
  EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  EXPECT_EQ(ace->Header.AceSize, 20);
  EXPECT_EQ(ace->Mask, static_cast<DWORD>(SYNCHRONIZE | EVENT_MODIFY_STATE));
  EXPECT_FALSE(AddAccessAllowedAce(acl, ACL_REVISION, SYNCHRONIZE, sid));
  EXPECT_EQ(GetLastError(), 1344u);  // ERROR_ALLOTTED_SPACE_EXCEEDED
  EXPECT_EQ(acl->AceCount, 1);
  EXPECT_EQ(FreeSid(sid), nullptr);

  SECURITY_DESCRIPTOR descriptor{};
  EXPECT_FALSE(InitializeSecurityDescriptor(&descriptor, 2));
  EXPECT_FALSE(InitializeAcl(acl, 4, ACL_REVISION));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_FALSE(AllocateAndInitializeSid(&world, 9, 0, 0, 0, 0, 0, 0, 0, 0, &sid));
}

class ObjectSecurity : public testing::Test {
 protected:
  ztq::test::TestPrefix prefix;
  std::string Object(const char* stem, const char* suffix) { return prefix.path() + "/objects/" + stem + suffix; }
};

TEST_F(ObjectSecurity, AttributesDecideWhichAccountsMayOpen) {
  WorldDescriptor world;
  SECURITY_DESCRIPTOR nullDacl{};
  ASSERT_TRUE(InitializeSecurityDescriptor(&nullDacl, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&nullDacl, TRUE, nullptr, FALSE));
  SECURITY_ATTRIBUTES nullDaclAttributes{sizeof(SECURITY_ATTRIBUTES), &nullDacl, FALSE};
  WorldDescriptor someoneElse(SYNCHRONIZE, 42);  // S-1-1-42: not the world
  // What other accounts get: an event's signal socket, a mutex's main file
  // (to hold it) and lock file. An event's pipe and main file are always the
  // owner's alone.
  struct Case {
    const char* name;
    LPSECURITY_ATTRIBUTES attributes;
    mode_t socket, mutexNode, mutexLock;
  };
  const Case cases[] = {
      {"Default", nullptr, 0600, 0600, 0600},
      {"World", &world.attributes, 0666, 0644, 0666},
      {"NullDacl", &nullDaclAttributes, 0666, 0644, 0666},
      {"Other", &someoneElse.attributes, 0600, 0600, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HANDLE event = CreateEventA(c.attributes, FALSE, FALSE, c.name);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(ModeOf(Object(c.name, ".obj")), 0600u);
    EXPECT_EQ(ModeOf(Object(c.name, ".fifo")), 0600u);
    EXPECT_EQ(ModeOf(Object(c.name, ".sock")), c.socket);
    std::string mutexName = std::string(c.name) + "Mutex";
    HANDLE mutex = CreateMutexA(c.attributes, FALSE, mutexName.c_str());
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(ModeOf(Object(mutexName.c_str(), ".obj")), c.mutexNode);
    EXPECT_EQ(ModeOf(Object(mutexName.c_str(), ".mutex")), c.mutexLock);
    CloseHandle(mutex);
    CloseHandle(event);
  }
  EXPECT_EQ(ModeOf(prefix.path() + "/objects"), 0711u);  // others may only pass through to a socket
}

TEST_F(ObjectSecurity, MalformedDescriptorIsRefused) {
  SECURITY_DESCRIPTOR descriptor{};  // never initialised: revision 0
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
  EXPECT_EQ(CreateEventA(&attributes, FALSE, FALSE, "Bad"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SECURITY_DESCR));

  WorldDescriptor lying;
  reinterpret_cast<ACL*>(lying.acl)->AceCount = 40;  // more entries than the list holds
  EXPECT_EQ(CreateMutexA(&lying.attributes, FALSE, "Bad"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SECURITY_DESCR));
}

// Another account (nobody) opens, signals and waits on an event made with the
// world access list, and cannot open one made without attributes.
TEST_F(ObjectSecurity, AnotherAccountUsesAWorldEvent) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another account";
  ASSERT_EQ(chmod(prefix.path().c_str(), 0755), 0);
  WorldDescriptor world;
  HANDLE shared = CreateEventA(&world.attributes, FALSE, FALSE, "ForEveryone");
  HANDLE own = CreateEventA(nullptr, FALSE, FALSE, "ForMe");
  ASSERT_NE(shared, nullptr);
  ASSERT_NE(own, nullptr);
  pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    HANDLE opened = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, "ForEveryone");
    if (opened == nullptr) _exit(11);
    if (!SetEvent(opened)) _exit(12);
    HANDLE denied = OpenEventA(SYNCHRONIZE, FALSE, "ForMe");
    if (denied != nullptr || GetLastError() != ERROR_ACCESS_DENIED) _exit(13);
    // Signalling is all it may do: a wait would take the owner's wake-ups.
    if (WaitForSingleObject(opened, 0) != WAIT_FAILED || GetLastError() != ERROR_ACCESS_DENIED) _exit(14);
    if (ResetEvent(opened) || GetLastError() != ERROR_ACCESS_DENIED) _exit(15);
    if (ZtqEventDescriptor(opened) != -1) _exit(16);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(WaitForSingleObject(shared, 0), WAIT_OBJECT_0);
  CloseHandle(shared);
  CloseHandle(own);
}

// The producers' group uses the objects of the default security (the ring
// mutex, the shared section) and signals the event; an account outside it
// uses none of them and signals only an event made with the world access list.
TEST_F(ObjectSecurity, TheProducersGroupAndNobodyElse) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as other accounts";
  constexpr gid_t kProducers = 43219;  // a group of this test's own, no account's
  // A helper's answer to an action: whether it worked, and ERROR_ACCESS_DENIED when refused.
  auto worked = [](const std::string& answer) { return answer.rfind("ok ", 0) == 0; };
  const std::string denied = "fail 5";
  ASSERT_EQ(chmod(prefix.path().c_str(), 0755), 0);
  WorldDescriptor world;
  HANDLE event = CreateEventA(&world.attributes, FALSE, FALSE, "Kex95Agent");
  HANDLE own = CreateEventA(nullptr, FALSE, FALSE, "Own");
  HANDLE mutex = CreateMutexA(nullptr, FALSE, "Ring");
  ASSERT_TRUE(event && own && mutex);
  const unsigned char initial[16] = {};
  auto* section = static_cast<unsigned char*>(ZtqMapSharedSection("Data", initial, sizeof initial));

  ASSERT_TRUE(ZtqSetProducerGroup(kProducers));
  struct stat st {};
  ASSERT_EQ(stat((prefix.path() + "/objects").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  EXPECT_EQ(st.st_gid, kProducers);
  EXPECT_EQ(ModeOf(Object("Ring", ".obj")), 0640u);  // the objects there now are given to the group
  EXPECT_EQ(ModeOf(Object("Ring", ".mutex")), 0660u);
  EXPECT_EQ(ModeOf(Object("Data", ".section")), 0640u);
  EXPECT_EQ(ModeOf(Object("Own", ".sock")), 0660u);
  EXPECT_EQ(ModeOf(Object("Kex95Agent", ".sock")), 0666u);
  EXPECT_EQ(ModeOf(Object("Kex95Agent", ".fifo")), 0600u);
  HANDLE later = CreateMutexA(nullptr, FALSE, "Later");  // and so are those made afterwards
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(ModeOf(Object("Later", ".mutex")), 0660u);

  ztq::test::Account member{65534, 65534, {kProducers}};
  {
    ztq::test::HelperProcess producer(&member);
    EXPECT_TRUE(worked(producer.Ask("open-mutex Ring")));
    EXPECT_EQ(producer.Ask("wait 100"), std::to_string(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT);  // it owns it for real
    EXPECT_TRUE(worked(producer.Ask("release")));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(worked(producer.Ask("section Data 16")));
    EXPECT_TRUE(worked(producer.Ask("poke 3 77")));
    EXPECT_EQ(section[3], 77);
    for (const char* name : {"Kex95Agent", "Own"}) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(worked(producer.Ask(std::string("open-event ") + name)));
      EXPECT_TRUE(worked(producer.Ask("set")));
      EXPECT_EQ(producer.Ask("wait 0"), std::to_string(WAIT_FAILED));
      EXPECT_EQ(producer.Ask("last-error"), "5");
      EXPECT_EQ(producer.Ask("descriptor"), "-1");
      EXPECT_TRUE(worked(producer.Ask("close")));
    }
    EXPECT_EQ(WaitForSingleObject(event, 2000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(own, 2000), WAIT_OBJECT_0);
    // A signal that comes while the socket rests after the last one is kept.
    EXPECT_TRUE(worked(producer.Ask("open-event Kex95Agent")));
    EXPECT_TRUE(worked(producer.Ask("set")));
    EXPECT_EQ(WaitForSingleObject(event, 2000), WAIT_OBJECT_0);
    EXPECT_TRUE(worked(producer.Ask("set")));
    EXPECT_EQ(WaitForSingleObject(event, 2000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  }
  ztq::test::Account outsider{65534, 65534, {}};
  {
    ztq::test::HelperProcess stranger(&outsider);
    EXPECT_EQ(stranger.Ask("open-mutex Ring"), denied);
    EXPECT_EQ(stranger.Ask("open-event Own"), denied);
    EXPECT_TRUE(worked(stranger.Ask("section Data 16")));  // a copy of its own
    EXPECT_TRUE(worked(stranger.Ask("poke 3 99")));
    EXPECT_EQ(section[3], 77);
    EXPECT_TRUE(worked(stranger.Ask("open-event Kex95Agent")));
    EXPECT_TRUE(worked(stranger.Ask("set")));
    EXPECT_EQ(WaitForSingleObject(event, 2000), WAIT_OBJECT_0);
  }
  for (HANDLE h : {event, own, mutex, later}) CloseHandle(h);
}

}  // namespace
