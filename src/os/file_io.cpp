// POSIX and Windows forms of the driver's file services.
#include "os/file_io.h"

#include <cerrno>
#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef _WIN32

int OsGetFileSize(const char* path, uint64_t* size) {
  struct _stat64 status;
  if (_stat64(path, &status) != 0) return -1;
  *size = static_cast<uint64_t>(status.st_size);
  return 0;
}

int OsOpenReadOnly(const char* path) { return _open(path, _O_RDONLY | _O_BINARY); }

// The Windows cache manager detects sequential reads by itself.
void OsAdviseSequential(int) {}

static int ReadOnce(int fd, void* buffer, uint32_t count) { return _read(fd, buffer, count); }

void OsClose(int fd) { _close(fd); }

#else

int OsGetFileSize(const char* path, uint64_t* size) {
  struct stat status;
  if (stat(path, &status) != 0) return -1;
  *size = static_cast<uint64_t>(status.st_size);
  return 0;
}

int OsOpenReadOnly(const char* path) {
#ifdef O_CLOEXEC
  return open(path, O_RDONLY | O_CLOEXEC);
#else
  return open(path, O_RDONLY);
#endif
}

void OsAdviseSequential(int fd) {
#ifdef POSIX_FADV_SEQUENTIAL
  // The result is advice's too: a pipe, for one, refuses it harmlessly.
  (void)posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#else
  (void)fd;
#endif
}

static ssize_t ReadOnce(int fd, void* buffer, uint32_t count) {
  ssize_t n;
  do {
    n = read(fd, buffer, count);
  } while (n < 0 && errno == EINTR);
  return n;
}

void OsClose(int fd) { close(fd); }

#endif

// A single read may stop short of the count before the end (pipes, network
// file systems, signals); only a read of 0 bytes marks the end.
int64_t OsReadChunk(int fd, void* buffer, uint32_t count) {
  uint32_t done = 0;
  while (done < count) {
    const auto n = ReadOnce(fd, static_cast<char*>(buffer) + done, count - done);
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  return done;
}

void OsReportError(const char* path) { std::perror(path); }
