// The POSIX forms of the direct writes to standard output and standard
// error, and of the clock.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#if defined(__linux__)
#include <linux/sockios.h>
#endif

#include "os/os.h"
#include "os/posix/internal.h"

namespace {

// What standard output is, as far as its writes care: a file or a device
// takes every write at once; the others wait on a reader.
enum StdoutKind { kStdoutPlain, kStdoutPipe, kStdoutSocket, kStdoutTerminal };
StdoutKind stdout_kind = kStdoutPlain;
// What a pipe takes whole (PIPE_BUF); also the piece at a terminal.
std::size_t pipe_whole = 512;
// Standard output's terminal opened once more, without waiting (an open
// file description of its own: the shared one's flags stay as they are),
// for the handler of an ending signal, which must not hang on a terminal
// stopped by flow control; or -1.
int terminal_now = -1;

// Writes until all of count bytes are out, waiting for room in an output
// that is non-blocking; stops, for an output that waits on its reader,
// once an ending signal waits for the main flow and the rest is more than
// the output takes at once. Returns 0 or the error number.
int WriteAll(int fd, const char* bytes, std::size_t count) {
  const bool waits_on_reader = fd == STDOUT_FILENO && stdout_kind != kStdoutPlain;
  while (count > 0) {
    if (waits_on_reader && PosixEndPending() && OsStdoutRoom() < count) return 0;
    const ssize_t n = write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!PosixWaitWritable(fd, -1)) return 0;
      continue;
    }
    if (n < 0) return errno;
    if (n == 0) return EIO;
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  return 0;
}

// The free room of standard output's send buffer; pipe_whole where the
// system does not say.
std::size_t SocketRoom() {
#if defined(SIOCOUTQ)
  int buffer = 0;
  socklen_t length = sizeof buffer;
  int queued = 0;
  if (getsockopt(STDOUT_FILENO, SOL_SOCKET, SO_SNDBUF, &buffer, &length) == 0 &&
      ioctl(STDOUT_FILENO, SIOCOUTQ, &queued) == 0) {
    return buffer > queued ? static_cast<std::size_t>(buffer - queued) : 0;
  }
#endif
  return pipe_whole;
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

bool OsWriteStdoutNow(const char* bytes, std::size_t count) {
  const int saved_errno = errno;
  while (count > 0) {
    ssize_t n = 0;
    if (stdout_kind == kStdoutSocket) {
      // A reader gone is the end of these writes, not a SIGPIPE in place
      // of the signal that ends the run.
      n = send(STDOUT_FILENO, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL);
    } else {
      n = write(stdout_kind == kStdoutTerminal && terminal_now >= 0 ? terminal_now : STDOUT_FILENO,
                bytes, count);
    }
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EAGAIN: it takes nothing more now
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  errno = saved_errno;
  return count == 0;
}

bool OsStdoutWaitsOnReader() {
  struct stat status;
  stdout_kind = kStdoutPlain;
  if (fstat(STDOUT_FILENO, &status) != 0) return false;
  if (S_ISFIFO(status.st_mode)) {
    stdout_kind = kStdoutPipe;
  } else if (S_ISSOCK(status.st_mode)) {
    stdout_kind = kStdoutSocket;
  } else if (S_ISCHR(status.st_mode) && isatty(STDOUT_FILENO)) {
    stdout_kind = kStdoutTerminal;
  }
  const long bytes = fpathconf(STDOUT_FILENO, _PC_PIPE_BUF);
  pipe_whole = bytes >= 512 ? static_cast<std::size_t>(bytes) : 512;
  return stdout_kind != kStdoutPlain;
}

void PosixOpenStdoutTerminalNow() {
  if (stdout_kind != kStdoutTerminal || terminal_now >= 0) return;
  const char* name = ttyname(STDOUT_FILENO);
  if (name != nullptr) terminal_now = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

std::size_t OsStdoutRoom() {
  if (stdout_kind == kStdoutPlain) return SIZE_MAX;
  // POLLOUT alone: a pipe whose reader has gone reports its room beside an
  // error event, and a write there would end the run by SIGPIPE, in place
  // of the signal whose handler asks (the main flow's write says why,
  // OsWaitStdoutRoom).
  struct pollfd out = {STDOUT_FILENO, POLLOUT, 0};
  if (poll(&out, 1, 0) <= 0 || out.revents != POLLOUT) return 0;
  if (stdout_kind != kStdoutSocket) return pipe_whole;
  // The free room a socket reports counts the bookkeeping of what it
  // holds, so a piece as long as that may still wait partway, and a
  // signal then cuts its row: a piece no longer than a pipe's, sent when
  // the socket reports writable, is taken whole.
  const std::size_t room = SocketRoom();
  return room < pipe_whole ? room : pipe_whole;
}

std::size_t OsWaitStdoutRoom(std::size_t bytes) {
  for (;;) {
    if (PosixEndPending()) return 0;
    const std::size_t room = OsStdoutRoom();
    if (room >= bytes) return room;
    struct pollfd out = {STDOUT_FILENO, POLLOUT, 0};
    (void)poll(&out, 1, 0);
    // A pipe that failed or lost its reader: the write says which.
    if ((out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return SIZE_MAX;
    // A socket whose room, though it takes a write, is still short of the
    // piece: looked at again shortly.
    if (!PosixWaitWritable(STDOUT_FILENO, (out.revents & POLLOUT) != 0 ? 10 : -1)) return 0;
  }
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
