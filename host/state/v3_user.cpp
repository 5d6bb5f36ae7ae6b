#include "host/state/v3_user.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/prefix/prefix.h"

namespace ztq::host {

namespace {

constexpr size_t kShortestPassPhrase = 8;  // net-snmp refuses shorter ones
const std::array<const char*, 6> kAuthProtocols = {"MD5", "SHA", "SHA-224", "SHA-256", "SHA-384", "SHA-512"};
const std::array<const char*, 2> kPrivProtocols = {"DES", "AES"};

template <size_t N>
bool OneOf(const std::string& value, const std::array<const char*, N>& choices) {
  for (const char* choice : choices)
    if (value == choice) return true;
  return false;
}

bool UsableName(const std::string& name) {
  if (name.empty() || name.size() > 32) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.')) return false;
  return true;
}

// A pass phrase that goes into a quoted word of the file as it is.
bool UsablePassPhrase(const std::string& phrase) {
  if (phrase.size() < kShortestPassPhrase) return false;
  for (char c : phrase)
    if (c == '"' || c == '\\' || c == '\n' || c == '\r' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

// One line of standard input; on a terminal, asked for without echo.
bool ReadPassPhrase(const char* prompt, std::string& phrase) {
  bool terminal = isatty(STDIN_FILENO) != 0;
  termios saved {};
  if (terminal) {
    std::fprintf(stderr, "%s", prompt);
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  bool read = static_cast<bool>(std::getline(std::cin, phrase));
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::fprintf(stderr, "\n");
  }
  if (!phrase.empty() && phrase.back() == '\r') phrase.pop_back();
  return read;
}

// Appends `text` to `path`, made private when new and, as root, given to
// the owner of the folder it is in.
bool Append(const std::string& path, const std::string& text, mode_t mode, std::string& why) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) {
    why = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat folder {};
  struct stat file {};
  std::string directory = std::filesystem::path(path).parent_path().string();
  if (geteuid() == 0 && fstat(fd, &file) == 0 && file.st_uid == 0 && stat(directory.c_str(), &folder) == 0)
    [[maybe_unused]] int ignored = fchown(fd, folder.st_uid, folder.st_gid);
  bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
  if (!written) why = "cannot write " + path + ": " + std::strerror(errno);
  close(fd);
  return written;
}

// The state folder of the prefix, made (private) when missing.
bool StateFolder(std::string& folder, std::string& why) {
  std::string prefix = platform::PrefixPath();
  folder = prefix + "/snmp";
  struct stat st {};
  if (stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    why = "the prefix " + prefix + " is not a directory (start the service once, or give --prefix)";
    return false;
  }
  if (mkdir(folder.c_str(), 0700) == 0) {
    if (geteuid() == 0) [[maybe_unused]] int ignored = chown(folder.c_str(), st.st_uid, st.st_gid);
  } else if (errno != EEXIST) {
    why = "cannot make " + folder + ": " + std::strerror(errno);
    return false;
  }
  // The folder itself, not a link to somewhere else.
  struct stat state {};
  if (lstat(folder.c_str(), &state) != 0 || !S_ISDIR(state.st_mode)) {
    why = folder + " is not a directory";
    return false;
  }
  return true;
}

// Whether the configuration has a line that gives `name` access already.
bool HasAccessLine(const std::string& config, const std::string& name) {
  std::ifstream in(config);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string directive;
    std::string user;
    words >> directive >> user;
    if ((directive == "rouser" || directive == "rwuser") && user == name) return true;
  }
  return false;
}

}  // namespace

int CreateVersion3User(const Options& options) {
  const std::string& name = *options.createV3User;
  std::string auth = options.authProtocol.value_or("SHA");
  std::string priv = options.privProtocol.value_or("AES");
  if (!UsableName(name)) {
    std::fprintf(stderr, "ztq-snmpd: %s is not a user name (letters, digits, '-', '_', '.'; at most 32)\n",
                 name.c_str());
    return 2;
  }
  if (!OneOf(auth, kAuthProtocols) || !OneOf(priv, kPrivProtocols)) {
    std::fprintf(stderr, "ztq-snmpd: -a takes MD5, SHA, SHA-224, SHA-256, SHA-384 or SHA-512; -x DES or AES\n");
    return 2;
  }
  if (options.prefix) setenv("ZTQ_PREFIX", std::filesystem::absolute(*options.prefix).c_str(), 1);
  std::string authPhrase;
  std::string privPhrase;
  if (!ReadPassPhrase("Authentication pass phrase: ", authPhrase)) authPhrase.clear();
  if (!ReadPassPhrase("Privacy pass phrase (empty: the same): ", privPhrase) || privPhrase.empty())
    privPhrase = authPhrase;
  if (!UsablePassPhrase(authPhrase) || !UsablePassPhrase(privPhrase)) {
    std::fprintf(stderr,
                 "ztq-snmpd: a pass phrase has at least %zu characters, and no quote, backslash or control "
                 "character\n",
                 kShortestPassPhrase);
    return 2;
  }
  std::string folder;
  std::string why;
  std::string line = "createUser " + name + " " + auth + " \"" + authPhrase + "\" " + priv + " \"" + privPhrase + "\"\n";
  if (!StateFolder(folder, why) || !Append(folder + "/ztq-snmpd.conf", line, 0600, why)) {
    std::fprintf(stderr, "ztq-snmpd: %s\n", why.c_str());
    return 1;
  }
  std::printf("SNMPv3 user %s (%s, %s) added to %s/ztq-snmpd.conf: it takes effect at the service's next start or "
              "reload.\n",
              name.c_str(), auth.c_str(), priv.c_str(), folder.c_str());
  if (!options.config) {
    std::printf("Give it access in the configuration, for example: rouser %s priv\n", name.c_str());
    return 0;
  }
  if (HasAccessLine(*options.config, name)) return 0;
  std::ifstream existing(*options.config, std::ios::binary | std::ios::ate);
  bool endsOpen = false;
  if (existing && existing.tellg() > 0) {
    existing.seekg(-1, std::ios::end);
    endsOpen = existing.get() != '\n';
  }
  if (!Append(*options.config, std::string(endsOpen ? "\n" : "") + "rouser " + name + " priv\n", 0640, why)) {
    std::fprintf(stderr, "ztq-snmpd: %s\n", why.c_str());
    return 1;
  }
  std::printf("Read access for %s (authPriv) added to %s.\n", name.c_str(), options.config->c_str());
  return 0;
}

}  // namespace ztq::host
