// The POSIX forms of the terminal queries, and the signals that end or stop
// a process at a terminal.
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "os/os.h"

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

void (*on_signal_erase)() = nullptr;
void (*on_signal_resumed)() = nullptr;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void Catch(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

// Reset to the default action on entry (SA_RESETHAND), so the signal raised
// again ends the process as it would have without the handler.
void OnEndingSignal(int signal_number) {
  const int saved_errno = errno;
  on_signal_erase();
  raise(signal_number);
  errno = saved_errno;
}

void OnStopSignal(int signal_number) {
  const int saved_errno = errno;
  on_signal_erase();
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
  on_signal_resumed();
  errno = saved_errno;
}

bool Ignored(int signal_number) {
  struct sigaction current;
  return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

void OsCatchTerminalSignals(void (*erase)(), void (*resumed)()) {
  on_signal_erase = erase;
  on_signal_resumed = resumed;
  for (const int signal_number : kEndingSignals) {
    if (!Ignored(signal_number)) Catch(signal_number, OnEndingSignal, SA_RESETHAND | SA_RESTART);
  }
  if (!Ignored(SIGTSTP)) Catch(SIGTSTP, OnStopSignal, SA_RESTART);
}
