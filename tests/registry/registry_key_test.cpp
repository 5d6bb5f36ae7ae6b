// RegistryKey against the real registry in a fresh prefix.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "registry/registry_key.h"
#include "tests/support/test_prefix.h"

namespace {

// Opens SOFTWARE\Test with the plain API and keeps the handle for the whole test. SetRaw, MakeKey
// and Exists work through that handle and not through RegistryKey, so they can prepare and check
// the registry independently of the class under test. TearDown closes the handle while prefix_
// still exists.
class RegistryKeyTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &base_,
                              &disposition_),
              ERROR_SUCCESS);
  }
  void TearDown() override { RegCloseKey(base_); }

  // Type and size are passed on unchecked, which lets a test store a one-byte REG_DWORD or a
  // string without its NUL. For ordinary strings the caller has to count the NUL in `size`.
  void SetRaw(const char* name, DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(RegSetValueExA(base_, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  }
  // Missing parents are created as well: "B\\Child" makes both keys.
  void MakeKey(const char* path) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(base_, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  bool Exists(const char* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(base_, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }

  ztq::test::TestPrefix prefix_;
  HKEY base_ = nullptr;
  DWORD disposition_ = 0;
};

// The virtual operations sit in the vtable in this order (Itanium C++ ABI: a
// pointer to a virtual member holds 1 + the slot's byte offset).
template <typename Member>
long SlotOf(Member member) {
  // In this ABI a pointer to a member function is two words; this mirrors them so the first can be
  // read as a number.
  struct Representation {
    ptrdiff_t pointer;
    ptrdiff_t adjustment;
  } representation;
  // Stops the build where member pointers have another size, since the copy below would then be
  // meaningless.
  static_assert(sizeof(Member) == sizeof(Representation));
  std::memcpy(&representation, &member, sizeof representation);
  // With 8-byte pointers, slot 2 lies at byte offset 16 and is held as 17; (17 - 1) / 8 gives 2
  // again.
  return static_cast<long>((representation.pointer - 1) / static_cast<ptrdiff_t>(sizeof(void*)));
}

// Callers compiled against this class reach the operations by slot number. A virtual function
// inserted, removed or moved among these shifts the slots after it, and such callers would then
// run the wrong operation without any error from the linker.
TEST(RegistryKeyLayout, TheTwentyOneOperationsAreInSlotOrder) {
  EXPECT_EQ(SlotOf(&RegistryKey::CreateUnder), 0);
  EXPECT_EQ(SlotOf(&RegistryKey::Create), 1);
  EXPECT_EQ(SlotOf(&RegistryKey::OpenUnder), 2);
  EXPECT_EQ(SlotOf(&RegistryKey::Open), 3);
  EXPECT_EQ(SlotOf(&RegistryKey::Close), 4);
  EXPECT_EQ(SlotOf(&RegistryKey::DeleteSubKey), 5);
  EXPECT_EQ(SlotOf(&RegistryKey::DeleteSubKeyTree), 6);
  EXPECT_EQ(SlotOf(&RegistryKey::DeleteAllValues), 7);
  EXPECT_EQ(SlotOf(&RegistryKey::NextSubKey), 8);
  EXPECT_EQ(SlotOf(&RegistryKey::EnumSubKey), 9);
  EXPECT_EQ(SlotOf(&RegistryKey::SetString), 10);
  EXPECT_EQ(SlotOf(&RegistryKey::SetBinary), 11);
  EXPECT_EQ(SlotOf(&RegistryKey::SetDword), 12);
  EXPECT_EQ(SlotOf(&RegistryKey::QueryString), 13);
  EXPECT_EQ(SlotOf(&RegistryKey::QueryDword), 14);
  EXPECT_EQ(SlotOf(&RegistryKey::QueryBinary), 15);
  EXPECT_EQ(SlotOf(&RegistryKey::QueryValue), 16);
  EXPECT_EQ(SlotOf(&RegistryKey::FindValue), 17);
  EXPECT_EQ(SlotOf(&RegistryKey::DeleteValue), 18);
  EXPECT_EQ(SlotOf(&RegistryKey::FirstValue), 19);
  EXPECT_EQ(SlotOf(&RegistryKey::EnumValue), 20);
}

// The three string types share class 1 and both DWORD byte orders share class 4. The other types
// tested here keep their own type number as class, such as 11 for REG_QWORD.
TEST(RegistryKeyLayout, TypeClasses) {
  struct Case {
    DWORD type;
    DWORD typeClass;
  } cases[] = {{REG_SZ, 1},     {REG_EXPAND_SZ, 1},        {REG_MULTI_SZ, 1}, {REG_DWORD, 4},
               {REG_DWORD_BIG_ENDIAN, 4}, {REG_BINARY, 3}, {REG_NONE, 0},     {REG_QWORD, 11},
               {REG_RESOURCE_LIST, 8}};
  for (const Case& c : cases) EXPECT_EQ(RegistryKey::TypeClass(c.type), c.typeClass) << c.type;
}

// Checks the two refusals apart: first valid arguments on an object without a key, then null
// arguments on an open one. Both answer -1 instead of a Win32 error code, so they can be told from
// a registry failure.
TEST_F(RegistryKeyTest, WithoutAnOpenKeyOrArgumentEveryOperationAnswersMinusOne) {
  RegistryKey key(0);
  char name[16] = "x";
  DWORD length = sizeof name;
  EXPECT_EQ(key.Close(), -1);
  EXPECT_EQ(key.Handle(), nullptr);
  EXPECT_EQ(key.LastResult(), -1);
  EXPECT_EQ(key.NextSubKey(name, &length, nullptr, nullptr), -1);
  EXPECT_EQ(key.SetString("v", "x"), -1);
  EXPECT_EQ(key.DeleteSubKeyTree("x"), -1);
  EXPECT_EQ(key.FindValue("v", nullptr), -1);
  // The unsigned form of -1. A stored 0xFFFFFFFF would give the same return value.
  EXPECT_EQ(key.QueryDword("v"), 0xFFFFFFFFu);
  EXPECT_EQ(key.RefreshInfo(TRUE, nullptr), nullptr);
  // An open without a parent handle is refused and leaves the object without a key, so the later
  // Open starts from the same state.
  EXPECT_EQ(key.Open(nullptr, "SOFTWARE", KEY_READ), -1);
  EXPECT_EQ(key.Create(HKEY_LOCAL_MACHINE, nullptr, nullptr, 0, KEY_ALL_ACCESS), -1);
  EXPECT_EQ(key.OpenUnder(nullptr, "x", KEY_READ), -1);

  ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", KEY_ALL_ACCESS), ERROR_SUCCESS);
  EXPECT_EQ(key.SetString(nullptr, "x"), -1);
  EXPECT_EQ(key.SetString("v", nullptr), -1);
  EXPECT_EQ(key.DeleteValue(nullptr), -1);
  // The key is open here, so the missing buffer is the reason for the refusal.
  EXPECT_EQ(key.QueryString("v", nullptr, 10, &length), static_cast<DWORD>(-1));
  EXPECT_EQ(key.ValueCount(), 0u);  // nothing was written
  EXPECT_EQ(key.Close(), ERROR_SUCCESS);
  EXPECT_EQ(key.Handle(), nullptr);
  // Close forgets the handle, so a second call is refused rather than closing a handle that may by
  // then belong to something else.
  EXPECT_EQ(key.Close(), -1);
}

TEST_F(RegistryKeyTest, CreateReportsTheDispositionAndKeepsTheName) {
  RegistryKey key(0);
  // One call creates both levels, and the name is kept as the whole path given, not just its last
  // part.
  ASSERT_EQ(key.Create(base_, "Fresh\\Key", "Class", REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS), ERROR_SUCCESS);
  EXPECT_EQ(key.Disposition(), static_cast<DWORD>(REG_CREATED_NEW_KEY));
  EXPECT_STREQ(key.Name(), "Fresh\\Key");
  EXPECT_EQ(key.Parent(), base_);
  EXPECT_STREQ(key.Info().className, "Class");
  RegistryKey parent(0);
  ASSERT_EQ(parent.Open(base_, "Fresh", KEY_ALL_ACCESS), ERROR_SUCCESS);
  RegistryKey again(0);
  // Registry names ignore case, so "KEY" opens the existing "Key" instead of creating another. The
  // name is kept in the caller's spelling.
  ASSERT_EQ(again.CreateUnder(&parent, "KEY", nullptr, 0, KEY_ALL_ACCESS), ERROR_SUCCESS);
  EXPECT_EQ(again.Disposition(), static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  // Opening again on the same object closes the key it held.
  HKEY first = again.Handle();
  ASSERT_EQ(again.Open(base_, "Fresh", KEY_READ), ERROR_SUCCESS);
  // Closing the old handle by hand has to fail, which shows that Open released it already.
  EXPECT_EQ(RegCloseKey(first), ERROR_INVALID_HANDLE);
  EXPECT_STREQ(again.Name(), "KEY");  // Open leaves the name as it was
}

// A walk needs no reset call: the first NextSubKey on a fresh object answers index 0. The end
// shows in two ways, a length of 0 with an empty name, and ERROR_NO_MORE_ITEMS as the last result.
TEST_F(RegistryKeyTest, NextSubKeyWalksFromTheFirstAndEndsWithAnEmptyName) {
  for (const char* name : {"First", "Second", "Third"}) MakeKey(name);
  RegistryKey key(0);
  ASSERT_EQ(key.Open(base_, nullptr, KEY_ALL_ACCESS), ERROR_SUCCESS);
  std::vector<std::string> seen;
  char name[128];
  DWORD length = sizeof name;
  key.NextSubKey(name, &length, nullptr, nullptr);
  EXPECT_EQ(key.SubkeyCursor(), 0);
  while (length != 0) {
    EXPECT_EQ(length, std::strlen(name));
    seen.emplace_back(name);
    // The length is the buffer's capacity on the way in and the name's length on the way out.
    // Without this reset, "Second" would have to fit into the 5 left by "First".
    length = sizeof name;
    key.NextSubKey(name, &length, nullptr, nullptr);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"First", "Second", "Third"}));
  EXPECT_STREQ(name, "");
  EXPECT_EQ(key.LastResult(), ERROR_NO_MORE_ITEMS);

  // A name longer than the capacity is cut and still ended with a NUL.
  char small[4];
  length = sizeof small;
  // A capacity of 4 leaves room for three characters and the NUL, so "Second" becomes "Sec" with
  // length 3, and the call still succeeds. The index given also becomes the cursor.
  ASSERT_EQ(key.EnumSubKey(small, &length, nullptr, nullptr, 1), ERROR_SUCCESS);
  EXPECT_STREQ(small, "Sec");
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(key.SubkeyCursor(), 1);
}

// The class name is treated differently from the key name: it fills its whole capacity and gets no
// NUL, so the caller must go by the returned length.
TEST_F(RegistryKeyTest, EnumSubKeyCutsTheClassWithoutANul) {
  HKEY sub = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(base_, "Classy", 0, const_cast<LPSTR>("LongClassName"), 0, KEY_ALL_ACCESS, nullptr, &sub,
                            &disposition),
            ERROR_SUCCESS);
  RegCloseKey(sub);
  RegistryKey key(0);
  ASSERT_EQ(key.Open(base_, "", KEY_ALL_ACCESS), ERROR_SUCCESS);
  char name[32];
  DWORD length = sizeof name;
  char className[6];
  std::memset(className, '#', sizeof className);
  // The capacity stated is 4 of the 6 bytes, so the last two have to keep their '#'.
  DWORD classLength = 4;
  ASSERT_EQ(key.EnumSubKey(name, &length, className, &classLength, 0), ERROR_SUCCESS);
  EXPECT_EQ(classLength, 4u);
  EXPECT_EQ(std::string(className, 6), "Long##");
}

// Values are listed here in the order they were written, so Alpha is index 0 and IPAddress index
// 1.
TEST_F(RegistryKeyTest, FirstValueIsAlwaysIndexZeroAndFindValueRegardsCase) {
  SetRaw("Alpha", REG_SZ, "a", 2);
  SetRaw("IPAddress", REG_SZ, "0.0.0.0", 8);
  RegistryKey key(0);
  ASSERT_EQ(key.Open(base_, "", KEY_ALL_ACCESS), ERROR_SUCCESS);
  char name[32];
  DWORD length = sizeof name;
  DWORD type = 0;
  // Moves the cursor to 1 first; otherwise FirstValue answering index 0 would prove nothing.
  ASSERT_EQ(key.EnumValue(name, &length, &type, nullptr, nullptr, 1), ERROR_SUCCESS);
  EXPECT_STREQ(name, "IPAddress");
  length = sizeof name;
  ASSERT_EQ(key.FirstValue(name, &length, &type, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Alpha");
  EXPECT_EQ(key.ValueCursor(), 0);

  // The result is the value's index, so 0 is a hit and only -1 means not found.
  EXPECT_EQ(key.FindValue("IPAddress", &type), 1);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(key.FindValue("IpAddress", &type), -1);  // the registry would find it; the class does not
  char text[32];
  // QueryString regards case as well: a name that differs only in case counts as missing, which
  // gives length 0 and an empty text.
  EXPECT_EQ(key.QueryString("ipaddress", text, sizeof text, &length), 0u);
  EXPECT_STREQ(text, "");
}

TEST_F(RegistryKeyTest, QueryStringReadsStringsOnly) {
  // 12 characters for %SystemRoot%, 2 for the rest and the NUL make 15, the count QueryString is
  // expected to return below.
  SetRaw("Path", REG_EXPAND_SZ, "%SystemRoot%\\x", 15);
  SetRaw("Count", REG_DWORD, "\x07\0\0\0", 4);
  SetRaw("Raw", REG_SZ, "abc", 3);  // stored without a NUL
  RegistryKey key(0);
  ASSERT_EQ(key.Open(base_, "", KEY_ALL_ACCESS), ERROR_SUCCESS);
  char text[64];
  // A value that no answer here has, so an untouched length would be noticed.
  DWORD length = 99;
  EXPECT_EQ(key.QueryString("Path", text, sizeof text, &length), 15u);
  EXPECT_EQ(length, 15u);
  EXPECT_STREQ(text, "%SystemRoot%\\x");  // not expanded

  // Old text in the buffer shows that a refused type clears it rather than leaving the caller with
  // stale content.
  std::strcpy(text, "dirty");
  EXPECT_EQ(key.QueryString("Count", text, sizeof text, &length), 0u);
  EXPECT_EQ(length, 0u);
  EXPECT_STREQ(text, "");

  std::memset(text, '#', sizeof text);
  // The count is that of the stored bytes: 3 here, without the NUL that is added, but 15 above,
  // where the NUL was stored.
  EXPECT_EQ(key.QueryString("Raw", text, sizeof text, &length), 3u);
  EXPECT_STREQ(text, "abc");  // the NUL is added
}

// A value that does not fit is refused as a whole and not cut, unlike the names of EnumSubKey.
TEST_F(RegistryKeyTest, AValueLargerThanTheCallersBufferIsRefusedAndNothingIsWrittenPastIt) {
  const std::string address = "192.168.100.200 and then some more text";  // 39 characters
  SetRaw("IPAddress", REG_SZ, address.c_str(), static_cast<DWORD>(address.size() + 1));
  SetRaw("Exact", REG_SZ, "0123456789", 11);
  SetRaw("Blob", REG_BINARY, "123456", 6);
  RegistryKey key(0);
  ASSERT_EQ(key.Open(base_, "", KEY_ALL_ACCESS), ERROR_SUCCESS);

  // The buffer is larger than the 32 bytes stated to the call; the extra 16 show any write beyond
  // the limit.
  char buffer[48];
  std::memset(buffer, '#', sizeof buffer);
  DWORD length = 99;
  // The value needs 39 characters and a NUL, 40 bytes, which is more than 32.
  EXPECT_EQ(key.QueryString("IPAddress", buffer, 32, &length), 0u);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(key.LastResult(), ERROR_MORE_DATA);
  EXPECT_STREQ(buffer, "");
  // Only the first byte may change, to the NUL of the empty text; no part of the refused value is
  // left behind.
  for (int i = 1; i < 48; ++i) EXPECT_EQ(buffer[i], '#') << i;

  // A text stored with its NUL fits when the data does.
  std::memset(buffer, '#', sizeof buffer);
  // Ten digits and the stored NUL are exactly 11 bytes, so no room for a further NUL is asked for.
  // One byte less, as below, is refused.
  EXPECT_EQ(key.QueryString("Exact", buffer, 11, &length), 11u);
  EXPECT_STREQ(buffer, "0123456789");
  EXPECT_EQ(buffer[11], '#');
  EXPECT_EQ(key.QueryString("Exact", buffer, 10, &length), 0u);

  BYTE data[8];
  std::memset(data, '#', sizeof data);
  EXPECT_EQ(key.QueryValue("Blob", BinaryClass, data, 5), 0u);
  // QueryValue leaves the buffer untouched on a refusal, while QueryString empties the text.
  EXPECT_EQ(data[0], '#');
  EXPECT_EQ(key.QueryValue("Blob", BinaryClass, data, 6), 6u);
  // The seventh byte is still the fill: binary data gets no NUL after it.
  EXPECT_EQ(std::memcmp(data, "123456#", 7), 0);
}

TEST_F(RegistryKeyTest, DwordsAreReadAsStored) {
  RegistryKey key(0);
  ASSERT_EQ(key.Open(base_, "", KEY_ALL_ACCESS), ERROR_SUCCESS);
  ASSERT_EQ(key.SetDword("Little", 0x12345678, FALSE), ERROR_SUCCESS);
  // The flag changes only the type recorded with the value. The bytes stay in the machine's order,
  // which is why the raw comparison below matches a plain DWORD.
  ASSERT_EQ(key.SetDword("Big", 0x12345678, TRUE), ERROR_SUCCESS);
  // A single byte 05 reads as 5, since the remaining three count as zero.
  SetRaw("Short", REG_DWORD, "\x05", 1);
  SetRaw("Text", REG_SZ, "1", 2);

  EXPECT_EQ(key.QueryDword("Little"), 0x12345678u);
  EXPECT_EQ(key.QueryDword("Big"), 0x12345678u);  // the same four bytes, no reversal
  DWORD type = 0;
  BYTE raw[4];
  DWORD size = sizeof raw;
  ASSERT_EQ(RegQueryValueExA(base_, "Big", nullptr, &type, raw, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD_BIG_ENDIAN));
  DWORD stored = 0x12345678;
  EXPECT_EQ(std::memcmp(raw, &stored, 4), 0);

  EXPECT_EQ(key.QueryDword("Short"), 5u);  // a short value reads as zeros beyond its data
  // Text is not converted to a number; it gives the same answer as a missing value.
  EXPECT_EQ(key.QueryDword("Text"), 0xFFFFFFFFu);
  EXPECT_EQ(key.QueryDword("Missing"), 0xFFFFFFFFu);
}

TEST_F(RegistryKeyTest, SetBinaryOfNothingIsRefusedAndQueryBinaryFitsTheData) {
  RegistryKey key(0);
  ASSERT_EQ(key.Open(base_, "", KEY_ALL_ACCESS), ERROR_SUCCESS);
  const BYTE bytes[] = {1, 2, 3};
  // A size of 0 is refused even with a valid pointer. The raw query below confirms that no empty
  // value was created either.
  EXPECT_EQ(key.SetBinary("Empty", bytes, 0), -1);
  EXPECT_EQ(key.LastResult(), -1);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(base_, "Empty", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);

  ASSERT_EQ(key.SetBinary("Small", bytes, sizeof bytes), ERROR_SUCCESS);
  std::vector<BYTE> large(500, 0x5A);
  ASSERT_EQ(key.SetBinary("Large", large.data(), static_cast<DWORD>(large.size())), ERROR_SUCCESS);
  DWORD length = 0;
  // QueryBinary allocates a block to fit the data and hands it over; the caller releases it with
  // free. The 3-byte and 500-byte values show that the size follows the data.
  LPBYTE small = key.QueryBinary("Small", &length);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(std::memcmp(small, bytes, 3), 0);
  std::free(small);
  LPBYTE whole = key.QueryBinary("Large", &length);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(std::vector<BYTE>(whole, whole + length), large);
  std::free(whole);
  ASSERT_EQ(key.SetString("Text", "t"), ERROR_SUCCESS);
  // A value of another type gives null with length 0, so nothing has to be freed.
  EXPECT_EQ(key.QueryBinary("Text", &length), nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(key.QueryBinary("Missing", &length), nullptr);
}

TEST_F(RegistryKeyTest, DeleteSubKeyTreeLeavesNothingOfTheTree) {
  // Three branches with four keys each make 12 keys below Tree, up to three levels deep, each
  // holding three values.
  for (const char* branch : {"Tree\\One", "Tree\\Two", "Tree\\Three"}) {
    for (const char* leaf : {"", "\\Leaf", "\\Leaf\\Deeper", "\\Other"}) {
      std::string path = std::string(branch) + leaf;
      HKEY key = nullptr;
      DWORD disposition = 0;
      ASSERT_EQ(RegCreateKeyExA(base_, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
                ERROR_SUCCESS);
      for (const char* value : {"a", "b", "c"})
        ASSERT_EQ(RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>("v"), 2), ERROR_SUCCESS);
      RegCloseKey(key);
    }
  }
  MakeKey("Sibling");
  RegistryKey key(0);
  ASSERT_EQ(key.Open(base_, "", KEY_ALL_ACCESS), ERROR_SUCCESS);
  // The Win32 call RegDeleteKey refuses a key that still has subkeys, so the tree has to be
  // emptied from its leaves upwards. Several branches side by side matter, because deleting a
  // subkey shifts the indexes of those after it.
  EXPECT_EQ(key.DeleteSubKeyTree("Tree"), ERROR_SUCCESS);
  EXPECT_FALSE(Exists("Tree"));
  EXPECT_TRUE(Exists("Sibling"));
  EXPECT_TRUE(key.AutoRefresh());  // restored
  // A missing tree is reported with the registry's own error; -1 is kept for a missing key or
  // argument.
  EXPECT_EQ(key.DeleteSubKeyTree("Tree"), ERROR_FILE_NOT_FOUND);
}

// The result depends on whether there was something to delete: an empty key gives ERROR_SUCCESS,
// while a key that was emptied gives ERROR_NO_MORE_ITEMS. Callers must accept both as success.
TEST_F(RegistryKeyTest, DeleteAllValuesEndsWithNoMoreItems) {
  RegistryKey key(0);
  ASSERT_EQ(key.Open(base_, "", KEY_ALL_ACCESS), ERROR_SUCCESS);
  EXPECT_EQ(key.DeleteAllValues(), ERROR_SUCCESS);  // none to delete
  for (const char* name : {"x", "y", "z"}) ASSERT_EQ(key.SetString(name, name), ERROR_SUCCESS);
  EXPECT_EQ(key.ValueCount(), 3u);
  EXPECT_EQ(key.DeleteAllValues(), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(key.ValueCount(), 0u);
  DWORD values = 9;
  // Asks the registry itself, because ValueCount answers from the object's own snapshot.
  ASSERT_EQ(RegQueryInfoKeyA(base_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, 0u);
}

// Two objects on the same key show that the statistics belong to the object. An object with auto
// refresh updates them after its own writes but does not notice writes by others; with
// NoAutoRefresh they stay as they were until RefreshInfo(TRUE, ...) is called.
TEST_F(RegistryKeyTest, TheSnapshotFollowsWritesUnlessAutoRefreshIsOff) {
  RegistryKey automatic(0);
  RegistryKey manual(NoAutoRefresh);
  ASSERT_EQ(automatic.Open(base_, "", KEY_ALL_ACCESS), ERROR_SUCCESS);
  ASSERT_EQ(manual.Open(base_, "", KEY_ALL_ACCESS), ERROR_SUCCESS);
  EXPECT_TRUE(manual.HasOption(NoAutoRefresh));
  EXPECT_FALSE(manual.AutoRefresh());
  ASSERT_EQ(automatic.SetString("LongValueName", "0123456789"), ERROR_SUCCESS);
  ASSERT_EQ(manual.SetString("v", "x"), ERROR_SUCCESS);
  EXPECT_EQ(automatic.ValueCount(), 1u);  // refreshed after its own write, before the other
  EXPECT_EQ(manual.ValueCount(), 0u);
  EXPECT_EQ(manual.InfoField(2), 0u);  // no refresh without auto refresh
  ASSERT_NE(manual.RefreshInfo(TRUE, nullptr), nullptr);
  EXPECT_EQ(manual.ValueCount(), 2u);
  // "LongValueName" has 13 characters. With auto refresh this call updates the snapshot first,
  // which is why the next line counts 2 values where the count was 1 before. The order of these
  // checks therefore matters.
  EXPECT_EQ(automatic.InfoField(2), 13u);
  EXPECT_EQ(automatic.ValueCount(), 2u);
  // Ten digits and their NUL.
  EXPECT_EQ(automatic.MaxValueDataSize(), 11u);
  EXPECT_GT(automatic.InfoField(4), 0u);
  EXPECT_EQ(automatic.InfoField(7), 0u);

  // A destination gets its own copy; the snapshot takes the same statistics.
  RegistryKey classy(0);
  ASSERT_EQ(classy.Create(base_, "Classy", "TheClass", 0, KEY_ALL_ACCESS), ERROR_SUCCESS);
  KeyInfo info;
  ASSERT_EQ(classy.RefreshInfo(TRUE, &info), &info);
  EXPECT_STREQ(info.className, "TheClass");
  EXPECT_EQ(info.classNameLength, 8u);
  // The pointers must differ: each structure owns its class name, so releasing one leaves the
  // other intact.
  EXPECT_NE(info.className, classy.Info().className);
  KeyInfo copy;
  // FALSE fills a destination as well, again with its own class name.
  ASSERT_EQ(classy.RefreshInfo(FALSE, &copy), &copy);
  EXPECT_STREQ(copy.className, "TheClass");
  // Structures filled by RefreshInfo belong to the caller and have to be released, one call for
  // each.
  ReleaseKeyInfo(&info);
  ReleaseKeyInfo(&copy);
}

TEST_F(RegistryKeyTest, ListsAreBuiltAtOpenWhenAsked) {
  MakeKey("A");
  MakeKey("B\\Child");
  SetRaw("one", REG_SZ, "1", 2);
  SetRaw("two", REG_BINARY, "12345", 5);
  // The two options are bits and can be combined; each asks for its list to be built during Open,
  // so no separate build call is needed.
  RegistryKey key(ListSubkeys | ListValues);
  ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", KEY_ALL_ACCESS), ERROR_SUCCESS);
  ASSERT_NE(key.SubkeyList(), nullptr);
  // Only direct subkeys are listed. B\Child does not appear itself but shows in the statistics of
  // B: one subkey, whose name is 5 characters long.
  ASSERT_EQ(key.SubkeyListCount(), 2u);
  EXPECT_STREQ(key.SubkeyList()[0].name, "A");
  EXPECT_EQ(key.SubkeyList()[0].info.subkeyCount, 0u);
  EXPECT_STREQ(key.SubkeyList()[1].name, "B");
  EXPECT_EQ(key.SubkeyList()[1].info.subkeyCount, 1u);
  EXPECT_EQ(key.SubkeyList()[1].info.maxSubkeyNameLength, 5u);
  ASSERT_NE(key.ValueList(), nullptr);
  ASSERT_EQ(key.ValueListCount(), 2u);
  EXPECT_STREQ(key.ValueList()[1].name, "two");
  EXPECT_EQ(key.ValueList()[1].type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(key.ValueList()[1].dataSize, 5u);

  // Rebuilt, the list follows the key.
  ASSERT_EQ(key.DeleteValue("one"), ERROR_SUCCESS);
  // The value list is built anew after the deletion, and "two" moves from index 1 to 0. Indexes
  // into an earlier list must not be carried over.
  ASSERT_NE(key.BuildValueList(), nullptr);
  ASSERT_EQ(key.ValueListCount(), 1u);
  EXPECT_STREQ(key.ValueList()[0].name, "two");
}

}  // namespace
