// The POSIX forms of the direct writes to standard error, and of the clock.
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "os/os.h"

void OsWriteStderr(const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t n = write(STDERR_FILENO, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
}

int OsWriteErrorNumber(int error_number) { return error_number; }

uint64_t OsClockNanoseconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}
