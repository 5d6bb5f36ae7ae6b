/* Preloaded into ztq-snmpd by the end-to-end tests: while the file named by
   ZTQ_TEST_SHMGET_FAIL_WHILE exists, making a shared-memory segment of
   ZTQ_TEST_SHMGET_FAIL_SIZE bytes fails as it does when the system's segment
   ids are all taken. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

int shmget(key_t key, size_t size, int flags) {
  static int (*real)(key_t, size_t, int);
  if (real == NULL) *(void**)&real = dlsym(RTLD_NEXT, "shmget");
  const char* failSize = getenv("ZTQ_TEST_SHMGET_FAIL_SIZE");
  const char* failWhile = getenv("ZTQ_TEST_SHMGET_FAIL_WHILE");
  if (failSize != NULL && failWhile != NULL && (flags & IPC_CREAT) != 0 && size == strtoul(failSize, NULL, 10) &&
      access(failWhile, F_OK) == 0) {
    errno = ENOSPC;
    return -1;
  }
  return real(key, size, flags);
}
