// The POSIX forms of the terminal queries.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "os/os.h"

bool OsStderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

// A background job that writes to the terminal draws over the shell's
// prompt, and with `stty tostop` is stopped for it.
// A terminal that is not this process's controlling terminal has no
// foreground for it, and no job control to respect.
bool OsStderrInForeground() {
  const pid_t foreground = tcgetpgrp(STDERR_FILENO);
  return foreground == -1 || foreground == getpgrp();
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
