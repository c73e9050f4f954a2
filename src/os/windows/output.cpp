// The Windows forms of the direct writes to standard output and standard
// error, and of the clock.
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "os/os.h"
#include "os/windows/internal.h"

namespace {

// A message, its line ends as CR LF, for one write: at most twice the bytes.
constexpr std::size_t kLineCapacity = 2 * kMaxMessageBytes;

// Writes all of count bytes with WriteFile, again after a short write: a
// disk that fills takes part of a write, and only the next one names the
// cause. Returns 0 or the error number.
int WriteAll(HANDLE handle, const char* bytes, std::size_t count) {
  while (count > 0) {
    DWORD written = 0;
    SetLastError(ERROR_SUCCESS);
    if (!WriteFile(handle, bytes, static_cast<DWORD>(count), &written, nullptr)) {
      return ErrnoOfFailedCall(EIO);
    }
    if (written == 0) return EIO;
    bytes += written;
    count -= written;
  }
  return 0;
}

}  // namespace

// One write of the text with CR LF line ends, as the runtime's text mode
// would write it, but in one piece. On a console, the UTF-8 text goes out as
// the characters it encodes: the console would take the bytes in its own
// code page and garble every name outside ASCII.
// Short texts (the progress line, its erasure) are converted on the stack:
// the console's control handler erases from a thread of its own.
void OsWriteStderr(const char* bytes, std::size_t count) {
  static char long_text[kLineCapacity];
  static wchar_t long_wide[kLineCapacity];
  char short_text[512];
  wchar_t short_wide[512];
  const bool is_short = 2 * count <= sizeof short_text;
  char* text = is_short ? short_text : long_text;
  wchar_t* wide = is_short ? short_wide : long_wide;
  const std::size_t capacity = is_short ? sizeof short_text : sizeof long_text;
  std::size_t length = 0;
  for (std::size_t i = 0; i < count && length + 2 <= capacity; ++i) {
    if (bytes[i] == '\n') text[length++] = '\r';
    text[length++] = bytes[i];
  }
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(2));
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    const int units = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(length), wide,
                                          static_cast<int>(capacity));
    DWORD written = 0;
    if (units > 0) WriteConsoleW(handle, wide, static_cast<DWORD>(units), &written, nullptr);
    return;
  }
  (void)WriteAll(handle, text, length);
}

// The table in pieces of a buffer on the stack, its line ends as CR LF, as
// the runtime's text mode would write them: the console's control handler
// may write the finished rows from a thread of its own.
int OsWriteStdout(const char* bytes, std::size_t count) {
  const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  char piece[8192];
  std::size_t length = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (length + 2 > sizeof piece) {
      const int error_number = WriteAll(handle, piece, length);
      if (error_number != 0) return error_number;
      length = 0;
    }
    if (bytes[i] == '\n') piece[length++] = '\r';
    piece[length++] = bytes[i];
  }
  return WriteAll(handle, piece, length);
}

bool OsWriteStdoutNow(const char* bytes, std::size_t count) {
  return OsWriteStdout(bytes, count) == 0;
}

// A pipe on Windows keeps no write whole against a signal: the console's
// handler runs on a thread of its own and waits for the write instead.
bool OsStdoutWaitsOnReader() { return false; }
std::size_t OsStdoutRoom() { return SIZE_MAX; }
std::size_t OsWaitStdoutRoom(std::size_t) { return SIZE_MAX; }

int OsCloseStdout() { return _close(1) == 0 ? 0 : errno; }

uint64_t OsClockNanoseconds() {
  LARGE_INTEGER frequency;
  LARGE_INTEGER now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  const uint64_t ticks = static_cast<uint64_t>(now.QuadPart);
  const uint64_t per_second = static_cast<uint64_t>(frequency.QuadPart);
  return ticks / per_second * 1000000000u + ticks % per_second * 1000000000u / per_second;
}
