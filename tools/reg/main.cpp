// ztq-reg: the administrator's tool for the registry of the Linux platform
// layer, with the command words and switches of the Windows reg command.
//
// Exit status: 0 done, 1 the operation failed (or was declined), 2 the
// command line was wrong.
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/version.h"
#include "platform/registry/registry_admin.h"
#include "tools/reg/key_path.h"
#include "tools/reg/reg_file.h"
#include "tools/reg/registry_ops.h"
#include "tools/reg/value_text.h"

namespace {

using namespace ztq::reg;

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

const char kUsageText[] =
    "Usage: ztq-reg [--prefix DIR] COMMAND ...\n"
    "\n"
    "  query  KEY [/v NAME | /ve] [/s]          show a key's values and subkeys (/s: the whole tree)\n"
    "  add    KEY [/v NAME | /ve] [/t TYPE] [/se SEP] [/d DATA] [/f]\n"
    "                                           create a key, or set a value (/f: overwrite without asking)\n"
    "  delete KEY [/v NAME | /ve | /va] [/f]    delete a key with everything below it, one value, or all values\n"
    "  import FILE                              apply a .reg file, all of it or, on any error, nothing\n"
    "  export KEY FILE [/y]                     write a key and everything below it as a .reg file\n"
    "\n"
    "KEY is ROOT\\path\\to\\key with ROOT one of HKLM, HKCU, HKCR, HKU, HKCC or the long names\n"
    "(HKEY_LOCAL_MACHINE, ...). /ve is the key's default value. TYPE is REG_SZ (default),\n"
    "REG_EXPAND_SZ, REG_MULTI_SZ (items split at SEP, default \\0), REG_DWORD, REG_DWORD_BIG_ENDIAN,\n"
    "REG_QWORD, REG_BINARY (hex digits) or REG_NONE. Numbers are decimal or 0x hex.\n"
    "\n"
    "The registry is the one of the machine in the prefix: --prefix DIR, else $ZTQ_PREFIX, else the\n"
    "default prefix. Exit status: 0 done, 1 failed or declined, 2 bad command line.\n"
    "ztq-reg --version shows the version.\n";

const char kNotFound[] = "The system was unable to find the specified registry key or value.";

// Returns the exit status as well as printing, so that a caller can report and leave in one return
// statement. Failure and Completed work the same way.
int UsageError(const std::string& message) {
  std::cerr << "ERROR: " << message << "\nType \"ztq-reg --help\" for usage.\n";
  return kUsage;
}

int Failure(const std::string& message) {
  std::cerr << "ERROR: " << message << "\n";
  return kFailed;
}

int Completed() {
  std::cout << "The operation completed successfully.\n";
  return kDone;
}

// The command line after the command word: positional words and switches.
struct Arguments {
  std::vector<std::string> positional;
  // Being optional tells a missing /v from an empty name: /v "" is present and, like /ve,
  // addresses the default value.
  std::optional<std::string> valueName;  // /v NAME
  bool defaultValue = false;             // /ve
  bool allValues = false;                // /va
  bool recurse = false;                  // /s
  std::optional<std::string> type;       // /t
  std::optional<std::string> data;       // /d
  std::optional<std::string> separator;  // /se
  bool force = false;                    // /f
  bool overwriteFile = false;            // /y
};

// Either lead character and any letter case will do, but the whole word must match: "/S" and "-s"
// are the same switch, while "/software" is not one.
bool IsSwitch(const std::string& word, const char* name) {
  return word.size() >= 2 && (word[0] == '/' || word[0] == '-') && strcasecmp(word.c_str() + 1, name) == 0;
}

// Sorts the words after the command into switches and positional words, without knowing which
// command they belong to. A word that is no known switch becomes positional, so a mistyped one is
// caught by the command's own count: "query HKLM\A /z" has two positional words and fails with
// "query takes one KEY".
bool ParseArguments(const std::vector<std::string>& words, Arguments* args, std::string* error) {
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // The lambda captures i by reference and moves it past the value, so the loop never sees that
    // word: in "/d /f" the "/f" is data, not the force switch.
    auto takeNext = [&](std::optional<std::string>* into) {
      if (i + 1 >= words.size()) {
        *error = word + " needs an argument";
        return false;
      }
      *into = words[++i];
      return true;
    };
    if (IsSwitch(word, "v")) {
      if (!takeNext(&args->valueName)) return false;
    } else if (IsSwitch(word, "t")) {
      if (!takeNext(&args->type)) return false;
    } else if (IsSwitch(word, "d")) {
      if (!takeNext(&args->data)) return false;
    } else if (IsSwitch(word, "se")) {
      if (!takeNext(&args->separator)) return false;
    } else if (IsSwitch(word, "ve")) {
      args->defaultValue = true;
    } else if (IsSwitch(word, "va")) {
      args->allValues = true;
    } else if (IsSwitch(word, "s")) {
      args->recurse = true;
    } else if (IsSwitch(word, "f")) {
      args->force = true;
    } else if (IsSwitch(word, "y")) {
      args->overwriteFile = true;
    } else if (IsSwitch(word, "reg:32") || IsSwitch(word, "reg:64")) {
      // one registry view here
    } else {
      args->positional.push_back(word);  // keys, files (also /absolute/paths)
    }
  }
  // The conflicts are checked after the loop so that the order of the switches makes no
  // difference.
  if (args->valueName && args->defaultValue) {
    *error = "/v and /ve exclude each other";
    return false;
  }
  if (args->allValues && (args->valueName || args->defaultValue)) {
    *error = "/va excludes /v and /ve";
    return false;
  }
  return true;
}

// End of input counts as No, so a run without a terminal or piped answer declines instead of
// changing something. An empty line or other text declines too.
bool Confirm(const std::string& question) {
  std::cout << question << " (Yes/No)? " << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) {
    std::cout << "\n";
    return false;
  }
  return strcasecmp(answer.c_str(), "y") == 0 || strcasecmp(answer.c_str(), "yes") == 0;
}

// Puts the text the user typed in front of the parser's reason. The commands treat a false result
// as a bad command line, before they touch the registry.
bool ParseKeyArgument(const std::string& text, KeyPath* path, std::string* error) {
  std::string reason;
  if (ParseKeyPath(text, path, &reason)) return true;
  *error = "invalid key name \"" + text + "\": " + reason;
  return false;
}

// query

void ShowValue(const RegValue& value) {
  // The default value is stored under an empty name, which would otherwise print as a blank
  // column.
  std::cout << "    " << (value.name.empty() ? "(Default)" : value.name) << "    " << TypeName(value.type) << "    "
            << ShowData(value.type, value.data) << "\n";
}

// Prints one key, or with /s the whole tree below it. Both ways read everything they need before
// printing, so a read error does not leave half a listing on standard output.
int Query(const Arguments& args) {
  if (args.positional.size() != 1) return UsageError("query takes one KEY");
  KeyPath path;
  std::string error;
  if (!ParseKeyArgument(args.positional[0], &path, &error)) return UsageError(error);
  bool oneValue = args.valueName.has_value() || args.defaultValue;
  // With /ve the wanted name stays empty, which is the name of the default value. Without /v or
  // /ve it is not used, because matches then accepts each value.
  std::string wanted = args.valueName.value_or("");
  auto matches = [&](const RegValue& value) {
    return !oneValue || strcasecmp(value.name.c_str(), wanted.c_str()) == 0;
  };

  if (args.recurse) {
    std::vector<RegKeyBlock> blocks;
    LSTATUS status = ReadTree(path, &blocks);
    if (status == ERROR_FILE_NOT_FOUND) return Failure(kNotFound);
    if (status != ERROR_SUCCESS) return Failure(ShownKeyPath(path) + ": " + ErrorText(status));
    size_t found = 0;
    for (const RegKeyBlock& block : blocks) {
      bool any = false;
      for (const RegValue& value : block.values) any = any || matches(value);
      // With a name filter, a key without a hit is passed over before its heading is printed.
      if (oneValue && !any) continue;
      std::cout << "\n" << FormatKeyPath(block.path) << "\n";
      for (const RegValue& value : block.values) {
        if (!matches(value)) continue;
        ShowValue(value);
        ++found;
      }
      // Without a filter the key itself counts as well: a key with three values adds 4 to the
      // total. With a filter only the matching values count.
      if (!oneValue) ++found;
    }
    std::cout << "\nEnd of search: " << found << " match(es) found.\n";
    // A search for a name that finds nothing is a failure for scripts, while a plain listing of a
    // tree is a success.
    return oneValue && found == 0 ? kFailed : kDone;
  }

  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExA(RootHandle(path.root), path.subkey.c_str(), 0, KEY_READ, &key);
  if (status == ERROR_FILE_NOT_FOUND) return Failure(kNotFound);
  if (status != ERROR_SUCCESS) return Failure(ErrorText(status));
  std::vector<RegValue> values;
  std::vector<std::string> subkeys;
  status = ReadValues(key, &values);
  // Subkeys are left unread when one value was asked for, so the loop that prints them at the end
  // has nothing to show.
  if (status == ERROR_SUCCESS && !oneValue) status = ReadSubkeyNames(key, &subkeys);
  // Closed before the status is looked at, so the error return below does not leak the handle.
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return Failure(ErrorText(status));
  bool any = false;
  for (const RegValue& value : values) any = any || matches(value);
  // Tested before the heading is printed, so a missing value gives the error message alone.
  if (oneValue && !any) return Failure(kNotFound);
  std::cout << "\n" << FormatKeyPath(path) << "\n";
  for (const RegValue& value : values)
    if (matches(value)) ShowValue(value);
  std::cout << "\n";
  // Directly under a root the subkey is empty, and joining with a backslash would give a path with
  // a leading one, which KeyPath does not allow.
  for (const std::string& name : subkeys) std::cout << FormatKeyPath(KeyPath{path.root, path.subkey.empty() ? name : path.subkey + "\\" + name}) << "\n";
  return kDone;
}

// add

int Add(const Arguments& args) {
  if (args.positional.size() != 1) return UsageError("add takes one KEY");
  KeyPath path;
  std::string error;
  if (!ParseKeyArgument(args.positional[0], &path, &error)) return UsageError(error);
  // Without /v or /ve the command only creates the key; /t and /d would then have no value to
  // apply to and are refused.
  bool setValue = args.valueName.has_value() || args.defaultValue;
  if (!setValue && (args.type || args.data)) return UsageError("/t and /d need /v NAME or /ve");
  uint32_t type = REG_SZ;
  if (args.type && !ParseTypeName(*args.type, &type)) return UsageError("unknown type \"" + *args.type + "\"");
  std::vector<uint8_t> data;
  std::string reason;
  // The type and data are checked before the key is created, so a bad number or type name leaves
  // the registry as it was. The default separator is the two characters backslash and 0, not a NUL
  // byte.
  if (setValue && !ParseData(type, args.data.value_or(""), args.separator.value_or("\\0"), &data, &reason))
    return UsageError(reason);

  HKEY key = nullptr;
  DWORD disposition = 0;
  // RegCreateKeyExA opens the key if it exists and creates it otherwise, so adding a value to a
  // missing key needs no separate step.
  LSTATUS status = RegCreateKeyExA(RootHandle(path.root), path.subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_ALL_ACCESS, nullptr, &key, &disposition);
  if (status != ERROR_SUCCESS) return Failure("cannot create " + ShownKeyPath(path) + ": " + ErrorText(status));
  if (setValue) {
    std::string name = args.valueName.value_or("");
    DWORD size = 0;
    // With null type and data pointers the query only tests whether the value exists. The user is
    // asked only if it does and /f was not given.
    if (!args.force && RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS &&
        !Confirm("Value " + (name.empty() ? std::string("(Default)") : name) + " exists, overwrite")) {
      RegCloseKey(key);
      return Failure("The operation was cancelled.");
    }
    // Without a value to set, status keeps the success of the key creation and the checks below
    // pass.
    status = RegSetValueExA(key, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
  }
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return Failure("cannot set the value: " + ErrorText(status));
  return Completed();
}

// delete

int Delete(const Arguments& args) {
  // There are three modes: one value (/v or /ve), all values of the key (/va), or, with none of
  // these, the key and everything below it. The last one is handled first and returns on its own.
  if (args.positional.size() != 1) return UsageError("delete takes one KEY");
  KeyPath path;
  std::string error;
  if (!ParseKeyArgument(args.positional[0], &path, &error)) return UsageError(error);
  HKEY root = RootHandle(path.root);
  bool oneValue = args.valueName.has_value() || args.defaultValue;

  if (!oneValue && !args.allValues) {
    if (path.subkey.empty()) return Failure("a root key cannot be deleted");
    HKEY probe = nullptr;
    // The key is opened just to learn whether it can be reached, so the user is not asked about a
    // key that does not exist.
    LSTATUS status = RegOpenKeyExA(root, path.subkey.c_str(), 0, KEY_READ, &probe);
    if (status == ERROR_FILE_NOT_FOUND) return Failure(kNotFound);
    if (status != ERROR_SUCCESS) return Failure(ErrorText(status));
    RegCloseKey(probe);
    if (!args.force && !Confirm("Permanently delete the registry key " + FormatKeyPath(path)))
      return Failure("The operation was cancelled.");
    // The transaction starts after the answer, so it is not held open while the user thinks. If
    // DeleteTree fails part way, the rollback discards the deletions already made.
    status = ztq::platform::BeginRegistryTransaction();
    if (status == ERROR_SUCCESS) status = DeleteTree(root, path.subkey);
    if (status == ERROR_SUCCESS) {
      status = ztq::platform::CommitRegistryTransaction();
    } else {
      ztq::platform::RollbackRegistryTransaction();
    }
    if (status != ERROR_SUCCESS) return Failure("cannot delete " + ShownKeyPath(path) + ": " + ErrorText(status));
    return Completed();
  }

  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExA(root, path.subkey.c_str(), 0, KEY_ALL_ACCESS, &key);
  if (status == ERROR_FILE_NOT_FOUND) return Failure(kNotFound);
  if (status != ERROR_SUCCESS) return Failure(ErrorText(status));
  if (oneValue) {
    std::string name = args.valueName.value_or("");
    DWORD size = 0;
    // A missing value leaves ERROR_FILE_NOT_FOUND in status, which skips both the question and the
    // deletion and becomes the not-found message after the key is closed.
    status = RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, &size);
    if (status == ERROR_SUCCESS && !args.force &&
        !Confirm("Delete the registry value " + (name.empty() ? std::string("(Default)") : name))) {
      RegCloseKey(key);
      return Failure("The operation was cancelled.");
    }
    if (status == ERROR_SUCCESS) status = RegDeleteValueA(key, name.c_str());
  } else {
    if (!args.force && !Confirm("Delete all values under the registry key " + FormatKeyPath(path))) {
      RegCloseKey(key);
      return Failure("The operation was cancelled.");
    }
    std::vector<RegValue> values;
    status = ztq::platform::BeginRegistryTransaction();
    // The values are collected before the first one is deleted, because deleting during an
    // enumeration would shift the indexes still to be visited.
    if (status == ERROR_SUCCESS) status = ReadValues(key, &values);
    for (const RegValue& value : values) {
      // The first failure ends the loop with status set, which leads to the rollback below, so
      // values deleted before it are restored.
      if (status != ERROR_SUCCESS) break;
      status = RegDeleteValueA(key, value.name.c_str());
    }
    if (status == ERROR_SUCCESS) {
      status = ztq::platform::CommitRegistryTransaction();
    } else {
      ztq::platform::RollbackRegistryTransaction();
    }
  }
  RegCloseKey(key);
  if (status == ERROR_FILE_NOT_FOUND) return Failure(kNotFound);
  if (status != ERROR_SUCCESS) return Failure(ErrorText(status));
  return Completed();
}

// import and export

int Import(const Arguments& args) {
  if (args.positional.size() != 1) return UsageError("import takes one FILE");
  const std::string& file = args.positional[0];
  std::ifstream in(file, std::ios::binary);
  if (!in) return Failure("cannot read " + file);
  // Reads the file's bytes unchanged, with no line-end or whitespace handling, and leaves their
  // interpretation to ParseRegFile.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  RegDocument document;
  RegFileError error;
  // The whole file is parsed before anything is applied, so a mistake in its last line is found
  // while the registry is still untouched.
  if (!ParseRegFile(text, &document, &error))
    return Failure(file + ":" + std::to_string(error.line) + ": " + error.message + " (nothing was imported)");
  if (!ApplyDocument(document, &error)) {
    std::string where = error.line > 0 ? file + ":" + std::to_string(error.line) + ": " : file + ": ";
    return Failure(where + error.message + " (nothing was imported)");
  }
  return Completed();
}

// Works in stages: ask about an existing file, read the tree, format it in memory, write it beside
// the target and rename it. The target is replaced only by the last step, so a failure before that
// leaves an existing export as it was.
int Export(const Arguments& args) {
  if (args.positional.size() != 2) return UsageError("export takes a KEY and a FILE");
  KeyPath path;
  std::string error;
  if (!ParseKeyArgument(args.positional[0], &path, &error)) return UsageError(error);
  const std::string& file = args.positional[1];
  if (!args.overwriteFile && access(file.c_str(), F_OK) == 0 && !Confirm("File " + file + " already exists. Overwrite"))
    return Failure("The operation was cancelled.");

  RegDocument document;
  // One read transaction: the export is one consistent picture of the tree.
  LSTATUS status = ztq::platform::BeginRegistryTransaction(false);
  if (status == ERROR_SUCCESS) status = ReadTree(path, &document.keys);
  // Rolling back is right after a successful read too: nothing was written, so it simply ends the
  // transaction.
  ztq::platform::RollbackRegistryTransaction();
  if (status == ERROR_FILE_NOT_FOUND) return Failure(kNotFound);
  if (status != ERROR_SUCCESS) return Failure(ShownKeyPath(path) + ": " + ErrorText(status) + " (nothing was written)");
  std::string text;
  std::string reason;
  // Formatting can fail, so it is finished before a file is opened.
  if (!FormatRegFile(document, &text, &reason)) return Failure(reason);
  std::string temporary = file + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // The flush pushes the buffered bytes out so that a write error, such as a full disk, shows in
    // the stream's state. The end of the block then closes the file before it is renamed.
    out.flush();
    if (!out) {
      std::remove(temporary.c_str());
      return Failure("cannot write " + file);
    }
  }
  // The temporary file is in the target's own directory, so the rename stays on one file system
  // and replaces an old file in one step.
  if (std::rename(temporary.c_str(), file.c_str()) != 0) {
    std::remove(temporary.c_str());
    return Failure("cannot write " + file);
  }
  return Completed();
}

}  // namespace

// Takes out the options that belong to the tool itself, wherever they stand in the line, and
// leaves the command word and its arguments in words. So "ztq-reg query HKLM --prefix /srv/a"
// works like the form with the prefix first.
int main(int argc, char** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (word == "--help" || word == "-h" || word == "/?" || word == "-?") {
      std::cout << kUsageText;
      return kDone;
    }
    if (word == "--version") {
      std::cout << ztq::VersionLine("ztq-reg") << "\n";
      return kDone;
    }
    if (word == "--prefix" || word.rfind("--prefix=", 0) == 0) {
      std::string directory;
      if (word == "--prefix") {
        if (i + 1 >= argc) return UsageError("--prefix needs a directory");
        directory = argv[++i];
      } else {
        // 9 is the length of "--prefix=", so "--prefix=/srv/a" gives "/srv/a". An empty rest is
        // refused below, as it is for the two-word form.
        directory = word.substr(9);
      }
      if (directory.empty()) return UsageError("--prefix needs a directory");
      // The environment variable carries the choice of machine to the registry calls, so it has to
      // be set before a command runs.
      setenv("ZTQ_PREFIX", directory.c_str(), 1);
      continue;
    }
    words.push_back(word);
  }
  if (words.empty()) return UsageError("no command given");
  // This must be a copy, because the erase that follows would change what a reference to the first
  // element refers to.
  std::string command = words.front();
  words.erase(words.begin());
  Arguments args;
  std::string error;
  // The switches are parsed before the command word is looked at, so a switch error is reported
  // first even if the command is unknown too.
  if (!ParseArguments(words, &args, &error)) return UsageError(error);
  if (strcasecmp(command.c_str(), "query") == 0) return Query(args);
  if (strcasecmp(command.c_str(), "add") == 0) return Add(args);
  if (strcasecmp(command.c_str(), "delete") == 0) return Delete(args);
  if (strcasecmp(command.c_str(), "import") == 0) return Import(args);
  if (strcasecmp(command.c_str(), "export") == 0) return Export(args);
  return UsageError("unknown command \"" + command + "\"");
}
