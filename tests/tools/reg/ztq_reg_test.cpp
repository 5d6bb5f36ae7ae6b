// ztq-reg run as a program, against fresh prefixes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/support/file_text.h"
#include "tests/support/run_program.h"
#include "tests/support/test_prefix.h"

namespace {

using ztq::test::TestPrefix;

using Outcome = ztq::test::ProgramRun;

// Binary mode keeps the line ends exactly as given, on Windows too. The stream closes on return,
// so the file is complete before a program is started on it.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Runs ztq-reg on the current prefix ($ZTQ_PREFIX), stdin from /dev/null.
Outcome Reg(const std::vector<std::string>& args) { return ztq::test::RunProgram("ztq-reg", args); }

// Everything below a key, as text: keys in order, each value's name, type
// and bytes, through the Reg* calls.
void Dump(HKEY key, const std::string& path, std::string* out) {
  *out += "[" + path + "]\n";
  for (DWORD i = 0;; ++i) {
    char name[300];
    // Both lengths go in as the room in the buffer and come back as the length used, so they are
    // set afresh for each value.
    DWORD nameLength = sizeof name;
    BYTE data[4096];
    DWORD size = sizeof data;
    DWORD type = 0;
    // A result other than success ends the list, including one for a name or data too large for
    // the buffers; test data has to stay below 300 characters and 4096 bytes to show up here.
    if (RegEnumValueA(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    std::ostringstream line;
    line << "  \"" << name << "\" type " << type << ":";
    // The cast prints a byte as a number; without it the stream would write a character.
    for (DWORD b = 0; b < size; ++b) line << " " << static_cast<int>(data[b]);
    *out += line.str() + "\n";
  }
  for (DWORD i = 0;; ++i) {
    char name[300];
    DWORD length = sizeof name;
    if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY child = nullptr;
    // A key that cannot be opened leaves no trace in the dump, since its heading is written by the
    // call for the child.
    if (RegOpenKeyExA(key, name, 0, KEY_READ, &child) != ERROR_SUCCESS) continue;
    Dump(child, path + "\\" + name, out);
    RegCloseKey(child);
  }
}

// Puts both roots into one string, so that comparing two dumps shows a change to a key, value,
// type or byte in either.
std::string DumpMachine() {
  std::string out;
  Dump(HKEY_LOCAL_MACHINE, "HKLM", &out);
  Dump(HKEY_CURRENT_USER, "HKCU", &out);
  return out;
}

// One of every value form, with continuations, deletions and escapes.
const char kEveryType[] =
    "REGEDIT4\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zentiq\\KEXAgent\\CurrentVersion]\r\n"
    "\"Pathname\"=\"%SystemRoot%\\\\System32\\\\ztqagent.dll\"\r\n"
    "@=\"default \\\"quoted\\\"\"\r\n"
    "\"PretendToBeAServer\"=dword:00000001\r\n"
    "\"Binary\"=hex:00,01,02,fe,ff\r\n"
    "\"Long\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\\r\n"
    "  17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,2e,2f\r\n"
    "\"Empty\"=hex:\r\n"
    "\"None\"=hex(0):01\r\n"
    "\"Unterminated\"=hex(1):61,62\r\n"
    "\"Expand\"=hex(2):25,50,41,54,48,25,00\r\n"
    "\"ShortDword\"=hex(4):01,02\r\n"
    "\"Big\"=hex(5):00,00,00,2a\r\n"
    "\"Multi\"=hex(7):61,00,62,63,00,00\r\n"
    "\"Resources\"=hex(8):01,02,03\r\n"
    "\"Qword\"=hex(b):01,00,00,00,00,00,00,80\r\n"
    "\"Vendor\"=hex(80000001):ff\r\n"
    "\"Mixed Case Name\"=\"x\"\r\n"
    "\"ToGo\"=\"soon deleted\"\r\n"
    "\"ToGo\"=-\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zentiq\\KEXAgent\\CurrentVersion\\Child]\r\n"
    "\"Tab\"=\"a\\tb\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zentiq\\Temporary\\Deep]\r\n"
    "\"x\"=\"y\"\r\n"
    "\r\n"
    "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Zentiq\\Temporary]\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Zentiq]\r\n"
    "\"User\"=dword:ffffffff\r\n";

class ZtqReg : public testing::Test {
 protected:
  std::string FileIn(const TestPrefix& prefix, const char* name) { return prefix.path() + "/" + name; }
};

// The path is import, dump, export, import into a second prefix, dump and export again. Equal
// dumps show that no data was lost, and equal export texts show that the output depends only on
// the content.
TEST_F(ZtqReg, AnExportImportsBackToTheSameKeysValuesTypesAndBytes) {
  TestPrefix first;
  std::string source = FileIn(first, "every-type.reg");
  WriteFile(source, kEveryType);
  Outcome imported = Reg({"import", source});
  ASSERT_EQ(imported.status, 0) << imported.err;
  std::string firstDump = DumpMachine();
  // hex(80000001) is type 2147483649 in decimal, and its one byte ff is 255.
  EXPECT_NE(firstDump.find("\"Vendor\" type 2147483649: 255"), std::string::npos) << firstDump;
  // The line end right after 98 shows that no terminating zero was added to the two bytes of "ab".
  EXPECT_NE(firstDump.find("\"Unterminated\" type 1: 97 98\n"), std::string::npos);
  // The file sets ToGo and then deletes it, and creates Temporary\Deep before deleting Temporary.
  // Neither may remain, which holds only if the file is applied in order and a key goes together
  // with its subkeys.
  EXPECT_EQ(firstDump.find("ToGo"), std::string::npos);
  EXPECT_EQ(firstDump.find("Temporary"), std::string::npos);

  std::string exported = FileIn(first, "export.reg");
  Outcome exportRun = Reg({"export", "HKLM\\SOFTWARE", exported});
  ASSERT_EQ(exportRun.status, 0) << exportRun.err;
  // Each export covers one key, so the user's half needs a file of its own.
  std::string userExport = FileIn(first, "user.reg");
  ASSERT_EQ(Reg({"export", "HKEY_CURRENT_USER\\Software", userExport}).status, 0);
  std::string exportText = ztq::test::ReadWholeFile(exported);
  // Searching backwards from position 0 can match only at the start, so this checks that the text
  // begins with the header.
  EXPECT_EQ(exportText.rfind("REGEDIT4\r\n", 0), 0u);

  // From here on ZTQ_PREFIX names the second, empty prefix. The exported files lie in the first
  // one's directory, so the first has to stay alive until the imports are done.
  TestPrefix second;
  ASSERT_EQ(Reg({"import", exported}).status, 0);
  ASSERT_EQ(Reg({"import", userExport}).status, 0);
  EXPECT_EQ(DumpMachine(), firstDump);
  std::string again = FileIn(second, "again.reg");
  ASSERT_EQ(Reg({"export", "HKLM\\SOFTWARE", again}).status, 0);
  EXPECT_EQ(ztq::test::ReadWholeFile(again), exportText);
}

TEST_F(ZtqReg, AMalformedFileIsRefusedWithItsLineAndChangesNothing) {
  TestPrefix prefix;
  // Gives the key a known value, so that an overwrite, an addition and a deletion would each show
  // in the dump.
  ASSERT_EQ(Reg({"add", "HKLM\\SOFTWARE\\Zentiq", "/v", "Kept", "/d", "before"}).status, 0);
  std::string before = DumpMachine();

  // Good lines first, the fault at line 7: nothing of the good lines lands.
  std::string file = prefix.path() + "/bad.reg";
  WriteFile(file,
            "REGEDIT4\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zentiq]\n"
            "\"Kept\"=\"overwritten\"\n"
            "\"New\"=dword:1\n"
            "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Zentiq]\n"
            "\"Broken\"=hex:zz\n");
  Outcome run = Reg({"import", file});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("bad.reg:7:"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("nothing was imported"), std::string::npos) << run.err;
  EXPECT_EQ(DumpMachine(), before);

  // A file that parses but fails while it is applied (a key name of 256
  // characters) is rolled back as a whole.
  WriteFile(file, "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zentiq]\n\"Kept\"=\"overwritten\"\n[-HKLM\\SOFTWARE\\Zentiq]\n[HKLM\\SOFTWARE\\" +
                      std::string(256, 'k') + "]\n");
  run = Reg({"import", file});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("bad.reg:5:"), std::string::npos) << run.err;
  EXPECT_EQ(DumpMachine(), before);
}

TEST_F(ZtqReg, QueryAddAndDeleteSpeakTheRegCommandLine) {
  TestPrefix prefix;
  // The data is given in hex; 0x10 is read back as 16 further down.
  EXPECT_EQ(Reg({"add", "HKLM\\SOFTWARE\\Zentiq\\SNMPAgent", "/v", "PretendToBeAServer", "/t", "REG_DWORD", "/d",
                 "0x10"})
                .status,
            0);
  // The lower-case path has to reach the key made above. No type is given, and the query shows
  // that the value became REG_SZ.
  EXPECT_EQ(Reg({"add", "hklm\\software\\zentiq\\snmpagent", "/ve", "/d", "text"}).status, 0);
  // Without /v or /ve only the key is made; the query has to list it although it has no values.
  EXPECT_EQ(Reg({"add", "HKLM\\SOFTWARE\\Zentiq\\SNMPAgent\\Sub"}).status, 0);

  Outcome query = Reg({"query", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zentiq\\SNMPAgent"});
  ASSERT_EQ(query.status, 0) << query.err;
  // The line end in the pattern matters: without it the heading of the subkey Sub would match as
  // well.
  EXPECT_NE(query.out.find("HKEY_LOCAL_MACHINE\\SOFTWARE\\Zentiq\\SNMPAgent\n"), std::string::npos) << query.out;
  EXPECT_NE(query.out.find("    PretendToBeAServer    REG_DWORD    0x10\n"), std::string::npos) << query.out;
  EXPECT_NE(query.out.find("    (Default)    REG_SZ    text\n"), std::string::npos) << query.out;
  EXPECT_NE(query.out.find("HKEY_LOCAL_MACHINE\\SOFTWARE\\Zentiq\\SNMPAgent\\Sub\n"), std::string::npos);
  // The name is given in lower case to show that case does not matter, and /v has to keep the
  // default value out of the output.
  Outcome one = Reg({"query", "HKLM\\SOFTWARE\\Zentiq\\SNMPAgent", "/v", "pretendtobeaserver"});
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.out.find("(Default)"), std::string::npos);

  // The value is read by the agent's own calls with the type given.
  HKEY key = nullptr;
  // Read in this process, not through the program, so a mistake that its add and query shared
  // would still be seen.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zentiq\\SNMPAgent", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD value = 0, size = sizeof value, type = 0;
  ASSERT_EQ(RegQueryValueExA(key, "PretendToBeAServer", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(value, 16u);
  RegCloseKey(key);

  // Overwriting asks first; without an answer nothing changes. /f overwrites.
  Outcome declined = Reg({"add", "HKLM\\SOFTWARE\\Zentiq\\SNMPAgent", "/v", "PretendToBeAServer", "/t", "REG_DWORD", "/d", "0"});
  // Standard input is /dev/null, so the question meets the end of input, which counts as a
  // refusal.
  EXPECT_EQ(declined.status, 1);
  EXPECT_NE(Reg({"query", "HKLM\\SOFTWARE\\Zentiq\\SNMPAgent"}).out.find("0x10"), std::string::npos);
  EXPECT_EQ(Reg({"add", "HKLM\\SOFTWARE\\Zentiq\\SNMPAgent", "/v", "PretendToBeAServer", "/t", "REG_DWORD", "/d", "0", "/f"}).status, 0);

  // /va removes the values but leaves the key, so the query after it still finds the key and no
  // line with a type.
  EXPECT_EQ(Reg({"delete", "HKLM\\SOFTWARE\\Zentiq\\SNMPAgent", "/va", "/f"}).status, 0);
  Outcome empty = Reg({"query", "HKLM\\SOFTWARE\\Zentiq\\SNMPAgent"});
  EXPECT_EQ(empty.out.find("REG_"), std::string::npos) << empty.out;
  EXPECT_EQ(Reg({"delete", "HKLM\\SOFTWARE\\Zentiq", "/f"}).status, 0);  // the whole tree
  Outcome gone = Reg({"query", "HKLM\\SOFTWARE\\Zentiq"});
  EXPECT_EQ(gone.status, 1);
  EXPECT_NE(gone.err.find("unable to find"), std::string::npos);
  // A root key cannot be deleted, not even with /f.
  EXPECT_EQ(Reg({"delete", "HKLM", "/f"}).status, 1);
}

TEST_F(ZtqReg, PrefixOptionHelpAndCommandLineErrors) {
  TestPrefix prefix;
  TestPrefix other;  // the current prefix; --prefix points at the first
  // The value has to land in the first prefix: the plain query on the current one fails, and the
  // same query with --prefix succeeds.
  ASSERT_EQ(Reg({"--prefix", prefix.path(), "add", "HKCU\\Elsewhere", "/v", "x", "/d", "1"}).status, 0);
  EXPECT_EQ(Reg({"query", "HKCU\\Elsewhere"}).status, 1);
  EXPECT_EQ(Reg({"--prefix", prefix.path(), "query", "HKCU\\Elsewhere"}).status, 0);

  Outcome help = Reg({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("query  KEY"), std::string::npos);
  // Each message is a fragment looked for in standard error. 4294967296 is 2^32, the first number
  // that no longer fits a REG_DWORD.
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "no command"},
      {{"frobnicate"}, "unknown command"},
      {{"query", "HKXX\\a"}, "unknown root key"},
      {{"query"}, "one KEY"},
      {{"add", "HKLM\\a", "/v"}, "needs an argument"},
      {{"add", "HKLM\\a", "/v", "x", "/t", "REG_WHATEVER"}, "unknown type"},
      {{"add", "HKLM\\a", "/v", "x", "/t", "REG_DWORD", "/d", "4294967296"}, "not a 32-bit number"},
      {{"add", "HKLM\\a", "/v", "x", "/ve"}, "exclude"},
      {{"export", "HKLM\\a"}, "KEY and a FILE"},
  };
  for (const Case& c : cases) {
    Outcome run = Reg(c.args);
    // Mistakes in the command line give 2; a sound command that fails, like the import of an
    // absent file below, gives 1.
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  Outcome missing = Reg({"import", prefix.path() + "/no-such.reg"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos);
}

}  // namespace
