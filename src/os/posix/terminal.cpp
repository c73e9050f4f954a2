// The POSIX forms of the terminal queries, and the signals that end or stop
// a process at a terminal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "os/os.h"
#include "os/posix/internal.h"

bool OsStderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

// A background job that writes to the terminal draws over the shell's
// prompt, and with `stty tostop` is stopped for it. A terminal that is not
// the controlling one (ENOTTY: `setsid slicesum ... &` at a shell) belongs
// to someone else's session, whose prompt the line would draw over as well.
bool OsStderrInForeground() {
  const pid_t foreground = tcgetpgrp(STDERR_FILENO);
  return foreground != -1 && foreground == getpgrp();
}

int OsStderrColumns() {
  struct winsize size;
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

// Every terminal in use takes the escape; TERM=dumb says this one may not.
bool OsStderrClearsLines() {
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

namespace {

bool (*on_ending)() = nullptr;
// The ending signal whose end waits for the main flow's write, or 0.
volatile sig_atomic_t deferred_signal = 0;
void (*on_stopped)() = nullptr;
void (*on_resumed)() = nullptr;

// The terminal of standard error opened once more, without waiting (its own
// open file description: standard error's, shared with the shell and
// others, stays as it was), or -1.
int terminal_now = -1;

// Every signal whose default action ends the process, but for SIGPIPE
// (a reader that went away: the write's own error, or the quiet end every
// filter has) and those a fault raises (SIGSEGV, SIGBUS, SIGILL, ...): a
// timer (SIGALRM, SIGVTALRM, SIGPROF), a limit (SIGXCPU, SIGXFSZ), the
// user's (SIGUSR1, SIGUSR2, the real-time signals), a power failure. Left
// at their default they would end the process in the middle of a write of
// the table, which the kernel cuts at a page boundary.
constexpr int kEndingSignals[] = {
    SIGINT,    SIGTERM,   SIGHUP,  SIGQUIT, SIGALRM, SIGUSR1,
    SIGUSR2,   SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// The ending signals caught, for the wait for room in a pipe.
sigset_t caught;

void Catch(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

// Reset to the default action on entry (SA_RESETHAND), so the signal raised
// again ends the process as it would have without the handler. A second
// ending signal while the first waits for the main flow ends it at once.
// Caught without SA_RESTART: a write that waits on a reader who takes
// nothing (a stuck socket, a terminal stopped by flow control) returns to
// the main flow, which then ends the run instead of waiting on.
void OnEndingSignal(int signal_number) {
  const int saved_errno = errno;
  if (deferred_signal != 0 || on_ending()) raise(signal_number);
  deferred_signal = signal_number;
  errno = saved_errno;
}

void OnStopSignal(int signal_number) {
  const int saved_errno = errno;
  on_stopped();
  // Stop as the default action would, here: the handler runs with the
  // signal blocked, so it is let through for the raise.
  signal(signal_number, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, signal_number);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(signal_number);
  // Running again (SIGCONT).
  Catch(signal_number, OnStopSignal, SA_RESTART);
  on_resumed();
  errno = saved_errno;
}

bool Ignored(int signal_number) {
  struct sigaction current;
  return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

void OsCatchSignals(bool (*ending)(), void (*stopped)(), void (*resumed)()) {
  on_ending = ending;
  on_stopped = stopped;
  on_resumed = resumed;
  if (terminal_now < 0 && isatty(STDERR_FILENO)) {
    const char* name = ttyname(STDERR_FILENO);
    if (name != nullptr) terminal_now = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  }
  PosixOpenStdoutTerminalNow();
  sigemptyset(&caught);
  const auto catch_ending = [](int signal_number) {
    if (Ignored(signal_number)) return;
    Catch(signal_number, OnEndingSignal, SA_RESETHAND);
    sigaddset(&caught, signal_number);
  };
  for (const int signal_number : kEndingSignals) catch_ending(signal_number);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    catch_ending(signal_number);
  }
#endif
  if (stopped != nullptr && !Ignored(SIGTSTP)) Catch(SIGTSTP, OnStopSignal, SA_RESTART);
}

bool PosixEndPending() { return deferred_signal != 0; }

bool PosixWaitWritable(int fd, int timeout_ms) {
  // The ending signals are let in only inside the wait itself (ppoll);
  // without ppoll the wait wakes to look every 100 ms.
  sigset_t before;
  sigprocmask(SIG_BLOCK, &caught, &before);
  if (deferred_signal == 0) {
    struct pollfd out = {fd, POLLOUT, 0};
#if defined(__linux__)
    const struct timespec limit = {timeout_ms / 1000, timeout_ms % 1000 * 1000000L};
    (void)ppoll(&out, 1, timeout_ms < 0 ? nullptr : &limit, &before);
#else
    sigprocmask(SIG_SETMASK, &before, nullptr);
    (void)poll(&out, 1, timeout_ms < 0 || timeout_ms > 100 ? 100 : timeout_ms);
    sigprocmask(SIG_BLOCK, &caught, nullptr);
#endif
  }
  const bool go_on = deferred_signal == 0;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return go_on;
}

void OsEndAsSignalled() {
  // The handler's SA_RESETHAND left the default action in place.
  if (deferred_signal != 0) raise(deferred_signal);
  // No signal is waiting (the table was taken by a handler that is ending
  // the process): nothing is left to do.
  for (;;) pause();
}

void OsWriteTerminalNow(const char* bytes, std::size_t count) {
  if (terminal_now < 0) return;
  const int saved_errno = errno;
  while (count > 0) {
    const ssize_t n = write(terminal_now, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EAGAIN: the terminal takes nothing now
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  errno = saved_errno;
}
