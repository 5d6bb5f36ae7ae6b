// A second process for the platform tests: performs one action per line read
// from standard input on its one current handle and answers one line.
//   create-event NAME auto|manual 0|1   create-mutex NAME 0|1 (initial owner)
//   open-event NAME    open-mutex NAME   set   reset   wait MS   release
//   close   section NAME SIZE   peek OFFSET   poke OFFSET VALUE   quit
//   last-error   descriptor (ZtqEventDescriptor of the handle)
// Answers: "ok LASTERROR", "fail LASTERROR", a wait result, a number, or a byte value.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/sharing/host.h"
#include "platform/win32.h"

int main() {
  HANDLE handle = nullptr;
  unsigned char* section = nullptr;
  std::string line;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command, name, mode;
    words >> command;
    auto answer = [](BOOL ok) { std::printf("%s %lu\n", ok ? "ok" : "fail", static_cast<unsigned long>(GetLastError())); };
    if (command == "create-event") {
      int initial = 0;
      words >> name >> mode >> initial;
      handle = CreateEventA(nullptr, mode == "manual", initial, name.c_str());
      answer(handle != nullptr);
    } else if (command == "open-event") {
      words >> name;
      handle = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, name.c_str());
      answer(handle != nullptr);
    } else if (command == "create-mutex") {
      int owner = 0;
      words >> name >> owner;
      handle = CreateMutexA(nullptr, owner, name.c_str());
      answer(handle != nullptr);
    } else if (command == "open-mutex") {
      words >> name;
      handle = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
      answer(handle != nullptr);
    } else if (command == "set") {
      answer(SetEvent(handle));
    } else if (command == "reset") {
      answer(ResetEvent(handle));
    } else if (command == "release") {
      answer(ReleaseMutex(handle));
    } else if (command == "wait") {
      unsigned long milliseconds = 0;
      words >> milliseconds;
      std::printf("%lu\n", static_cast<unsigned long>(WaitForSingleObject(handle, static_cast<DWORD>(milliseconds))));
    } else if (command == "close") {
      answer(CloseHandle(handle));
      handle = nullptr;
    } else if (command == "section") {
      size_t size = 0;
      words >> name >> size;
      std::string initial(size, '\0');
      for (size_t i = 0; i < size; ++i) initial[i] = static_cast<char>(i + 1);
      section = static_cast<unsigned char*>(ZtqMapSharedSection(name.c_str(), initial.data(), size));
      answer(section != nullptr);
    } else if (command == "peek") {
      size_t offset = 0;
      words >> offset;
      std::printf("%u\n", section[offset]);
    } else if (command == "poke") {
      size_t offset = 0;
      unsigned value = 0;
      words >> offset >> value;
      section[offset] = static_cast<unsigned char>(value);
      answer(TRUE);
    } else if (command == "last-error") {
      std::printf("%lu\n", static_cast<unsigned long>(GetLastError()));
    } else if (command == "descriptor") {
      std::printf("%d\n", ZtqEventDescriptor(handle));
    } else if (command == "quit") {
      return 0;
    } else {
      std::printf("unknown %s\n", command.c_str());
    }
  }
  return 0;
}
