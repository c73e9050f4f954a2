// The Windows forms of the terminal queries, on the console API.
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "os/os.h"

bool OsStderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

int OsStderrColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

// The console takes escapes only once a program turns them on, and only on
// Windows 10 and later; spaces work on every console, so nothing is turned on.
bool OsStderrClearsLines() { return false; }

// A console has no background jobs.
bool OsStderrInForeground() { return true; }

namespace {

bool (*on_console_ending)() = nullptr;

// Runs on a thread of its own when Ctrl-C, Ctrl-Break or closing the console
// is about to end the process. While the main flow writes rows, the end
// waits for that write, which ends on a row, for up to five seconds
// (Windows ends a closed console's process after five seconds anyway); the
// main flow then waits for the end. The process then ends with the status
// Windows' own handler gives, STATUS_CONTROL_C_EXIT, not a success: Wine's
// own handler would end it with 0.
BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  // By the clock: a Sleep(1) may last a timer tick, some 15 ms.
  const ULONGLONG deadline = GetTickCount64() + 5000;
  while (!on_console_ending() && GetTickCount64() < deadline) Sleep(1);
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace

void OsEndAsSignalled() {
  for (;;) Sleep(INFINITE);
}

// A console stops no process, so stopped and resumed are never called.
void OsCatchSignals(bool (*ending)(), void (*)(), void (*)()) {
  on_console_ending = ending;
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

// The console's own flow control (a selection, Pause) holds its writers;
// there is no write that would not wait.
void OsWriteTerminalNow(const char* bytes, std::size_t count) { OsWriteStderr(bytes, count); }
