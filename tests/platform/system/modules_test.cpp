#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "platform/core/test_control.h"
#include "platform/win32.h"

namespace {

using UuidCreateFn = RPC_STATUS (*)(UUID*);
using UuidFromStringFn = RPC_STATUS (*)(RPC_CSTR, UUID*);
using UuidToStringFn = RPC_STATUS (*)(const UUID*, RPC_CSTR*);
using RpcStringFreeFn = RPC_STATUS (*)(RPC_CSTR*);

template <typename F>
F Lookup(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

TEST(Modules, BuiltInModulesAreFoundByNameInAnyCase) {
  HMODULE rpc = LoadLibraryA("rpcrt4.dll");
  ASSERT_NE(rpc, nullptr);
  for (const char* name : {"RPCRT4.DLL", "RpcRt4", "C:\\WINDOWS\\system32\\rpcrt4.dll"}) {
    HMODULE again = LoadLibraryA(name);
    EXPECT_EQ(again, rpc) << name;
    EXPECT_TRUE(FreeLibrary(again));
  }
  for (const char* procedure : {"UuidCreate", "UuidFromStringA", "UuidToStringA", "RpcStringFreeA"})
    EXPECT_NE(GetProcAddress(rpc, procedure), nullptr) << procedure;
  EXPECT_EQ(GetProcAddress(rpc, "uuidcreate"), nullptr);  // procedure names are exact
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(GetProcAddress(rpc, reinterpret_cast<LPCSTR>(uintptr_t(5))), nullptr);  // by ordinal

  HMODULE kernel = LoadLibraryA("KERNEL32.dll");
  ASSERT_NE(kernel, nullptr);
  EXPECT_NE(kernel, rpc);
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(kernel, "GetDiskFreeSpaceExA")),
            reinterpret_cast<void*>(&GetDiskFreeSpaceExA));
  char path[MAX_PATH];
  EXPECT_GT(GetModuleFileNameA(kernel, path, sizeof path), 0u);
  EXPECT_STREQ(path, "C:\\WINDOWS\\system32\\kernel32.dll");
  EXPECT_EQ(GetModuleFileNameA(kernel, path, 5), 5u);  // cut, terminated, and said so
  EXPECT_STREQ(path, "C:\\W");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_TRUE(FreeLibrary(kernel));
  EXPECT_TRUE(FreeLibrary(rpc));
  // The last reference is gone: the handle answers nothing until loaded again.
  EXPECT_EQ(GetProcAddress(rpc, "UuidCreate"), nullptr);
  EXPECT_FALSE(FreeLibrary(rpc));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(Modules, OtherNamesAreSharedLibraries) {
  HMODULE libc = LoadLibraryA("libc.so.6");
  ASSERT_NE(libc, nullptr);
  EXPECT_EQ(LoadLibraryA("libc.so.6"), libc);
  auto length = Lookup<size_t (*)(const char*)>(libc, "strlen");
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length("four"), 4u);
  EXPECT_EQ(GetProcAddress(libc, "NoSuchProcedure"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  char path[MAX_PATH];
  EXPECT_GT(GetModuleFileNameA(libc, path, sizeof path), 0u);
  EXPECT_TRUE(FreeLibrary(libc));
  EXPECT_TRUE(FreeLibrary(libc));
  EXPECT_FALSE(FreeLibrary(libc));
  EXPECT_EQ(LoadLibraryA("no-such-module.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_GT(GetModuleFileNameA(nullptr, path, sizeof path), 0u);  // the program itself
  EXPECT_EQ(path[0], '/');
}

TEST(Modules, TestControlHidesModulesAndProcedures) {
  ZtqTestHideModule("RPCRT4", TRUE);
  EXPECT_EQ(LoadLibraryA("rpcrt4.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  ZtqTestHideModule("rpcrt4.dll", FALSE);
  ZtqTestHideProcedure("rpcrt4.dll", "UuidToStringA", TRUE);
  HMODULE rpc = LoadLibraryA("rpcrt4.dll");
  ASSERT_NE(rpc, nullptr);
  EXPECT_EQ(GetProcAddress(rpc, "UuidToStringA"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_NE(GetProcAddress(rpc, "UuidCreate"), nullptr);
  ZtqTestHideProcedure("rpcrt4.dll", "UuidToStringA", FALSE);
  EXPECT_NE(GetProcAddress(rpc, "UuidToStringA"), nullptr);
  FreeLibrary(rpc);
}

class Uuids : public testing::Test {
 protected:
  void SetUp() override {
    rpc = LoadLibraryA("rpcrt4.dll");
    ASSERT_NE(rpc, nullptr);
    create = Lookup<UuidCreateFn>(rpc, "UuidCreate");
    fromString = Lookup<UuidFromStringFn>(rpc, "UuidFromStringA");
    toString = Lookup<UuidToStringFn>(rpc, "UuidToStringA");
    freeString = Lookup<RpcStringFreeFn>(rpc, "RpcStringFreeA");
  }
  void TearDown() override {
    ZtqTestSetUuidCreateResult(FALSE, 0);
    FreeLibrary(rpc);
  }
  std::string Text(const UUID& uuid) {
    RPC_CSTR text = nullptr;
    EXPECT_EQ(toString(&uuid, &text), RPC_S_OK);
    std::string copy = text != nullptr ? reinterpret_cast<char*>(text) : "";
    EXPECT_EQ(freeString(&text), RPC_S_OK);
    EXPECT_EQ(text, nullptr);
    return copy;
  }
  HMODULE rpc = nullptr;
  UuidCreateFn create = nullptr;
  UuidFromStringFn fromString = nullptr;
  UuidToStringFn toString = nullptr;
  RpcStringFreeFn freeString = nullptr;
};

TEST_F(Uuids, TextFormAndFieldsRoundTrip) {
  UUID parsed{};
  ASSERT_EQ(fromString(reinterpret_cast<RPC_CSTR>(const_cast<char*>("6BA7B810-9dad-11d1-80b4-00c04fd430c8")), &parsed),
            RPC_S_OK);
  EXPECT_EQ(parsed.Data1, 0x6ba7b810u);
  EXPECT_EQ(parsed.Data2, 0x9dad);
  EXPECT_EQ(parsed.Data3, 0x11d1);
  const BYTE tail[8] = {0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};
  EXPECT_EQ(std::memcmp(parsed.Data4, tail, 8), 0);
  EXPECT_EQ(Text(parsed), "6ba7b810-9dad-11d1-80b4-00c04fd430c8");

  long before = ZtqTestLiveAllocations();
  UUID made{}, other{};
  ASSERT_EQ(create(&made), RPC_S_OK);
  ASSERT_EQ(create(&other), RPC_S_OK);
  std::string text = Text(made);
  EXPECT_TRUE(std::regex_match(text, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"))) << text;
  EXPECT_NE(text, Text(other));
  UUID back{};
  ASSERT_EQ(fromString(reinterpret_cast<RPC_CSTR>(text.data()), &back), RPC_S_OK);
  EXPECT_EQ(std::memcmp(&back, &made, sizeof made), 0);
  EXPECT_EQ(ZtqTestLiveAllocations(), before);  // every text was released
}

TEST_F(Uuids, MalformedTextsAreRefused) {
  for (const char* bad : {"", "6ba7b810-9dad-11d1-80b4-00c04fd430c", "6ba7b810-9dad-11d1-80b4-00c04fd430c88",
                          "6ba7b810+9dad-11d1-80b4-00c04fd430c8", "6ba7b810-9dad-11d1-80b4-00c04fd430cg",
                          "{6ba7b810-9dad-11d1-80b4-00c04fd430c8}"}) {
    UUID uuid{};
    EXPECT_EQ(fromString(reinterpret_cast<RPC_CSTR>(const_cast<char*>(bad)), &uuid), 1705) << bad;
  }
  UUID nil;
  std::memset(&nil, 0xab, sizeof nil);
  EXPECT_EQ(fromString(nullptr, &nil), RPC_S_OK);
  EXPECT_EQ(Text(nil), "00000000-0000-0000-0000-000000000000");
}

TEST_F(Uuids, ForcedResultsAndAllocationFailure) {
  UUID uuid{};
  ZtqTestSetUuidCreateResult(TRUE, RPC_S_UUID_LOCAL_ONLY);
  EXPECT_EQ(create(&uuid), RPC_S_UUID_LOCAL_ONLY);
  EXPECT_NE(Text(uuid), "00000000-0000-0000-0000-000000000000");  // a GUID all the same
  UUID untouched{};
  ZtqTestSetUuidCreateResult(TRUE, RPC_S_UUID_NO_ADDRESS);
  EXPECT_EQ(create(&untouched), RPC_S_UUID_NO_ADDRESS);
  EXPECT_EQ(Text(untouched), "00000000-0000-0000-0000-000000000000");
  ZtqTestSetUuidCreateResult(FALSE, 0);
  EXPECT_EQ(create(&uuid), RPC_S_OK);

  ZtqTestFailAllocations(0, 1);
  RPC_CSTR text = nullptr;
  EXPECT_EQ(toString(&uuid, &text), RPC_S_OUT_OF_MEMORY);
  EXPECT_EQ(text, nullptr);
  ZtqTestFailAllocations(0, 0);
}

}  // namespace
