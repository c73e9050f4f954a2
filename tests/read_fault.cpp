// Preloaded into slicesum by the command-line tests to inject read faults:
// with SLICESUM_FAIL_READ=N in the environment, the Nth call of read() fails
// with EIO. With SLICESUM_FAULT_LOG=PATH, closing the descriptor whose read
// failed appends "closed" to PATH, so a test can see the input was closed.
// With SLICESUM_READ_DELAY_MS=N, every read() first sleeps N milliseconds,
// so that a small file makes a run of a few seconds.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

long reads_seen = 0;
int failed_fd = -1;

template <class Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  using ReadFn = ssize_t (*)(int, void*, size_t);
  static const ReadFn real_read = Next<ReadFn>("read");
  const char* fail_at = std::getenv("SLICESUM_FAIL_READ");
  if (fail_at != nullptr && ++reads_seen == std::atol(fail_at)) {
    failed_fd = fd;
    errno = EIO;
    return -1;
  }
  const char* delay = std::getenv("SLICESUM_READ_DELAY_MS");
  if (delay != nullptr) {
    const long ms = std::atol(delay);
    timespec pause{ms / 1000, ms % 1000 * 1000000};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
  }
  return real_read(fd, buffer, count);
}

extern "C" int close(int fd) {
  using CloseFn = int (*)(int);
  static const CloseFn real_close = Next<CloseFn>("close");
  const char* log = std::getenv("SLICESUM_FAULT_LOG");
  if (fd == failed_fd && log != nullptr) {
    const int out = open(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out >= 0) {
      static const char kClosed[] = "closed\n";
      (void)write(out, kClosed, std::strlen(kClosed));
      real_close(out);
    }
  }
  return real_close(fd);
}
