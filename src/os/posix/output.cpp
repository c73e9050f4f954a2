// The POSIX forms of the direct writes to standard output and standard
// error, and of the clock.
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "os/os.h"

namespace {

// Writes until all of count bytes are out; returns 0 or the error number.
int WriteAll(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t n = write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

void OsWriteStderr(const char* bytes, std::size_t count) {
  const int saved_errno = errno;
  (void)WriteAll(STDERR_FILENO, bytes, count);
  errno = saved_errno;
}

int OsWriteStdout(const char* bytes, std::size_t count) {
  const int saved_errno = errno;
  const int error_number = WriteAll(STDOUT_FILENO, bytes, count);
  errno = saved_errno;
  return error_number;
}

bool OsStdoutIsPipe() {
  struct stat status;
  return fstat(STDOUT_FILENO, &status) == 0 && S_ISFIFO(status.st_mode);
}

std::size_t OsPipeWholeWriteBytes() {
  const long bytes = fpathconf(STDOUT_FILENO, _PC_PIPE_BUF);
  return bytes >= 512 ? static_cast<std::size_t>(bytes) : 512;
}

bool OsStdoutHasRoom() {
  struct pollfd out = {STDOUT_FILENO, POLLOUT, 0};
  return poll(&out, 1, 0) > 0 && (out.revents & POLLOUT) != 0;
}

int OsCloseStdout() {
  // Closed once, at the end: an EINTR leaves the descriptor closed on Linux,
  // and nothing is written after it anyway.
  return close(STDOUT_FILENO) == 0 || errno == EINTR ? 0 : errno;
}

uint64_t OsClockNanoseconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}
