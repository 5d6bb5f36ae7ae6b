// Runs one Windows command line and prints the whole of its exit code: a
// Unix exit status, which is all that `wine PROGRAM` hands back, keeps only
// its low 8 bits (3010 would read 194). For the installer's tests.
//
//   exit_code "COMMAND LINE"   runs COMMAND LINE as given (so that NSIS's
//                              unquoted `_?=DIR` reaches the uninstaller as
//                              typed), waits for it and prints
//                              "exit code N"; exit 0, or 1 when it could not
//                              be started.
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: exit_code \"COMMAND LINE\"\n");
    return 2;
  }
  std::string commandLine = argv[1];
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    std::fprintf(stderr, "exit_code: cannot start %s (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::printf("exit code %lu\n", code);
  return 0;
}
