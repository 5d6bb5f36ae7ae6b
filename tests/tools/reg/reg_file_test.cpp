// The .reg reader and writer on their own.
#include <gtest/gtest.h>

#include <string>

#include "tools/reg/reg_file.h"

namespace {

using ztq::reg::FormatRegFile;
using ztq::reg::ParseRegFile;
using ztq::reg::RegDocument;
using ztq::reg::RegFileError;
using ztq::reg::Root;
using Bytes = std::vector<uint8_t>;

// Uses EXPECT because a gtest ASSERT cannot stand in a function that returns a value. After a
// failed parse the caller still gets whatever the document holds, so tests assert the sizes before
// they index into it.
RegDocument Parse(const std::string& text) {
  RegDocument document;
  RegFileError error;
  EXPECT_TRUE(ParseRegFile(text, &document, &error)) << error.line << ": " << error.message;
  return document;
}

// The input also mixes a UTF-8 byte order mark, CRLF and bare LF line ends, spaces around '=',
// long and short root names, a root in lower case, and a last key with neither subkey nor values.
TEST(RegFile, ReadsEveryForm) {
  RegDocument document = Parse(
      "\xEF\xBB\xBFREGEDIT4\r\n"
      "\r\n"
      "; a comment\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zentiq]\r\n"
      "\"Text\"=\"C:\\\\dir \\\"q\\\"\"\r\n"
      "@=\"default\"\r\n"
      "\"Count\" = dword:2a\r\n"
      "\"Blob\"=hex:01,02,\\\r\n"
      "    ff\r\n"
      "\"Expand\"=hex(2):25,00\r\n"
      "\"Q\"=hex(b):01,00,00,00,00,00,00,00\r\n"
      "\"Empty\"=hex:\r\n"
      "\"Gone\"=-\r\n"
      "[-HKLM\\SOFTWARE\\Old]\n"
      "[hkcu]\n");
  ASSERT_EQ(document.keys.size(), 3u);
  const auto& key = document.keys[0];
  EXPECT_EQ(key.path.root, Root::kLocalMachine);
  EXPECT_EQ(key.path.subkey, "SOFTWARE\\Zentiq");
  EXPECT_EQ(key.line, 4);
  // The deletion "Gone"=- counts as an entry, which makes eight: it stays in the list with its
  // remove flag set, in file order.
  ASSERT_EQ(key.values.size(), 8u);
  EXPECT_EQ(key.values[0].name, "Text");
  EXPECT_EQ(key.values[0].type, 1u);
  std::string text = "C:\\dir \"q\"";
  Bytes expected(text.begin(), text.end());
  // Text data carries its terminating zero, which the file does not spell out.
  expected.push_back(0);
  EXPECT_EQ(key.values[0].data, expected);
  // The default value, written @, has the empty name.
  EXPECT_EQ(key.values[1].name, "");
  EXPECT_EQ(key.values[2].type, 4u);
  // dword:2a is stored as four bytes, lowest first.
  EXPECT_EQ(key.values[2].data, (Bytes{0x2a, 0, 0, 0}));
  EXPECT_EQ(key.values[3].data, (Bytes{1, 2, 0xff}));
  EXPECT_EQ(key.values[3].line, 8);
  EXPECT_EQ(key.values[4].type, 2u);
  EXPECT_EQ(key.values[5].type, 11u);
  EXPECT_TRUE(key.values[6].data.empty());
  EXPECT_TRUE(key.values[7].remove);
  EXPECT_TRUE(document.keys[1].remove);
  EXPECT_EQ(document.keys[1].path.subkey, "SOFTWARE\\Old");
  EXPECT_EQ(document.keys[2].path.root, Root::kCurrentUser);
}

TEST(RegFile, ReadsUtf16WithItsByteOrderMark) {
  std::string utf8 = "Windows Registry Editor Version 5.00\r\n[HKEY_USERS\\x]\r\n\"a\"=\"\xC3\xA9\"\r\n";
  std::string utf16 = "\xFF\xFE";
  // An ASCII character becomes UTF-16 little-endian when a zero byte follows it. The accented
  // letter and the closing quote are added by hand below, in the same byte order.
  for (unsigned char c : std::string("Windows Registry Editor Version 5.00\r\n[HKEY_USERS\\x]\r\n\"a\"=\"")) {
    utf16 += static_cast<char>(c);
    utf16 += '\0';
  }
  utf16 += "\xE9";
  utf16 += '\0';
  utf16 += "\"";
  utf16 += '\0';
  RegDocument document = Parse(utf16);
  ASSERT_EQ(document.keys.size(), 1u);
  // The UTF-16 unit E9 00 is U+00E9, which is C3 A9 in UTF-8, and the text's terminating zero
  // follows.
  EXPECT_EQ(document.keys[0].values[0].data, (Bytes{0xC3, 0xA9, 0}));
}

TEST(RegFile, MalformedFilesNameTheLineAndTheFault) {
  // The fault is only a fragment of the message, so the wording around it may change. A value
  // broken off in a continuation is reported on the line where it starts, 3 in these cases. The
  // name with a zero uses the escape \0 in the file's own text, because a real zero byte would end
  // the C string early.
  struct Case {
    const char* text;
    int line;
    const char* fault;
  } cases[] = {
      {"", 1, "empty file"},
      {"REGEDIT5\n", 1, "header"},
      {"REGEDIT4\n\"a\"=\"b\"\n", 2, "before any [key]"},
      {"REGEDIT4\n[HKLM\\x\n", 2, "must end with ']'"},
      {"REGEDIT4\n[HKEY_NOWHERE\\x]\n", 2, "unknown root key"},
      {"REGEDIT4\n[HKLM\\a\\\\b]\n", 2, "empty key name"},
      {"REGEDIT4\n[-HKLM]\n", 2, "root key cannot be deleted"},
      {"REGEDIT4\n[HKLM\\x]\n\"a\"=dword:123456789\n", 3, "dword"},
      {"REGEDIT4\n[HKLM\\x]\n\"a\"=dword:zz\n", 3, "dword"},
      {"REGEDIT4\n[HKLM\\x]\n\n\"a\"=hex:01,2g\n", 4, "bad hex byte"},
      {"REGEDIT4\n[HKLM\\x]\n\"a\"=hex:01,,02\n", 3, "missing byte"},
      {"REGEDIT4\n[HKLM\\x]\n\"a\"=hex:100\n", 3, "bad hex byte"},
      {"REGEDIT4\n[HKLM\\x]\n\"a\"=hex(zz):01\n", 3, "hex(N)"},
      {"REGEDIT4\n[HKLM\\x]\n\"a\"=hex(2)01\n", 3, "missing ':'"},
      {"REGEDIT4\n[HKLM\\x]\n\"a\"=\"unterminated\n", 3, "closing quote"},
      {"REGEDIT4\n[HKLM\\x]\n\"a\"=\"C:\\Windows\"\n", 3, "unknown escape"},
      {"REGEDIT4\n[HKLM\\x]\n\"a\"=\"b\" trailing\n", 3, "after the closing quote"},
      {"REGEDIT4\n[HKLM\\x]\n\"a\" \"b\"\n", 3, "expected '='"},
      {"REGEDIT4\n[HKLM\\x]\n\"a\"=qword:1\n", 3, "unknown value data"},
      {"REGEDIT4\n[HKLM\\x]\n\"a\"=hex:01,\\", 3, "past the end"},
      {"REGEDIT4\n[HKLM\\x]\n\"a\"=hex:01,\\\n\n", 3, "ends with a comma"},
      {"REGEDIT4\n[HKLM\\x]\nname=1\n", 3, "expected [key]"},
      {"REGEDIT4\n[-HKLM\\x]\n\"a\"=\"b\"\n", 3, "being deleted"},
      {"REGEDIT4\n[HKLM\\x]\n\"a\\0b\"=\"b\"\n", 3, "cannot hold"},
      {"\xFF\xFEx", 1, "odd number"},
  };
  for (const Case& c : cases) {
    RegDocument document;
    RegFileError error;
    EXPECT_FALSE(ParseRegFile(c.text, &document, &error)) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_NE(error.message.find(c.fault), std::string::npos) << c.text << " -> " << error.message;
  }
}

// Compares types and bytes, not the written text, so the writer is free to choose a form for a
// value as long as the reader gets the same data back.
TEST(RegFile, WhatIsWrittenReadsBackToTheSameTypesAndBytes) {
  RegDocument document;
  document.keys.resize(2);
  document.keys[0].path = {Root::kLocalMachine, "SOFTWARE\\Odd \"names\""};
  // Appends to the first key; the order of the calls matters, since the values are compared by
  // index further down.
  auto add = [&](const std::string& name, uint32_t type, Bytes data) {
    ztq::reg::RegValue value;
    value.name = name;
    value.type = type;
    value.data = std::move(data);
    document.keys[0].values.push_back(value);
  };
  // Several entries hold data that their type's usual form cannot express: text with no
  // terminating zero, with a zero inside or with no bytes at all, and a dword of two bytes. A
  // writer that used the quoted or dword form for these would change their length or content.
  add("", 1, {'d', 0});
  add("plain", 1, {'a', '\\', '"', 0});
  add("line\nbreak\r\\\"", 1, {'x', '\n', 'y', 0});   // a line break in the data: written as hex(1)
  add("no nul", 1, {'a', 'b'});
  add("inner nul", 1, {'a', 0, 'b', 0});
  add("empty text", 1, {0});
  add("empty sz", 1, {});
  add("dword", 4, {1, 2, 3, 4});
  add("short dword", 4, {1, 2});
  add("big", 5, {1, 2, 3, 4});
  // At two digits and a comma a byte, 200 bytes need about 600 characters, far past the 80 that a
  // line may have, so this value exercises the continuation lines.
  add("binary", 3, Bytes(200, 0xab));  // wraps over several lines
  add("none", 0, {});
  // A type above 0x7fffffff shows that the number is kept unsigned both ways.
  add("typed", 0x80000001, {7});
  // An empty subkey stands for the root key itself.
  document.keys[1].path = {Root::kCurrentUser, ""};
  std::string text;
  std::string reason;
  ASSERT_TRUE(FormatRegFile(document, &text, &reason)) << reason;
  // Walks the text from one CRLF to the next; the length checked leaves out the line end.
  for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    EXPECT_LE(end - start, 80u) << text.substr(start, end - start);

  RegDocument back = Parse(text);
  ASSERT_EQ(back.keys.size(), 2u);
  EXPECT_EQ(back.keys[0].path.subkey, document.keys[0].path.subkey);
  // Must be an ASSERT: the loop below indexes both lists up to the size of the first.
  ASSERT_EQ(back.keys[0].values.size(), document.keys[0].values.size());
  for (size_t i = 0; i < document.keys[0].values.size(); ++i) {
    const auto& want = document.keys[0].values[i];
    const auto& got = back.keys[0].values[i];
    EXPECT_EQ(got.name, want.name) << i;
    EXPECT_EQ(got.type, want.type) << want.name;
    EXPECT_EQ(got.data, want.data) << want.name;
  }
  EXPECT_EQ(back.keys[1].path.root, Root::kCurrentUser);

  // A value name with a line break was written above, but a key path with one has to be refused,
  // with a reason.
  document.keys[1].path.subkey = "bad\nname";
  EXPECT_FALSE(FormatRegFile(document, &text, &reason));
  EXPECT_NE(reason.find("line break"), std::string::npos);
}

}  // namespace

namespace {

// Mangled files are refused or read, never crash or read out of bounds
// (the sanitizer build watches).
TEST(RegFile, MangledFilesNeverCrashTheReader) {
  const std::string seed =
      "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zentiq]\r\n\"a\"=\"x\\\\y\\\"z\"\r\n@=dword:0000002a\r\n"
      "\"b\"=hex(7):61,00,\\\r\n  62,00,00\r\n\"c\"=-\r\n[-HKCU\\q]\r\n";
  // A fixed seed makes the rounds the same on each run, so a failing one can be repeated.
  uint32_t state = 12345;
  auto next = [&state] {
    // The arithmetic wraps modulo 2^32, which is well defined for unsigned numbers. The low 8 bits
    // are dropped because in such a generator they repeat after short periods.
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  const char pieces[] = "\\\"[]-@=:,()\r\n;hexdword0fF\xFF\xFE";
  int accepted = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text = seed;
    int edits = 1 + static_cast<int>(next() % 4);
    for (int e = 0; e < edits; ++e) {
      // The extra 1 lets the position be the end of the text, where an insertion appends.
      size_t at = next() % (text.size() + 1);
      switch (next() % 3) {
        // The subtracted 1 keeps the array's terminating zero out of the pieces.
        case 0: text.insert(at, 1, pieces[next() % (sizeof pieces - 1)]); break;
        case 1: if (at < text.size()) text.erase(at, 1 + next() % 3); break;
        // Cuts the text off at the position; at 0 this leaves an empty file.
        default: text = text.substr(0, at); break;
      }
    }
    RegDocument document;
    RegFileError error;
    // An accepted document goes on through the writer, which may refuse it, so its result is not
    // checked; the call only has to return.
    if (ParseRegFile(text, &document, &error)) {
      ++accepted;
      std::string again;
      std::string reason;
      FormatRegFile(document, &again, &reason);
    } else {
      EXPECT_GE(error.line, 1);
      EXPECT_FALSE(error.message.empty());
    }
  }
  // Without this the test could pass with each round refused, and the writer would never have run.
  EXPECT_GT(accepted, 0);
}

}  // namespace
