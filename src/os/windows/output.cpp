// The Windows forms of the direct writes to standard error, and of the clock.
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "os/os.h"

// Through the runtime's descriptor, which is in text mode: every "\n" goes
// out as CR LF, as from the runtime's own streams.
void OsWriteStderr(const char* bytes, std::size_t count) {
  while (count > 0) {
    const unsigned piece = count > 0x40000000u ? 0x40000000u : static_cast<unsigned>(count);
    const int n = _write(2, bytes, piece);
    if (n <= 0) return;
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
}

int OsWriteErrorNumber(int error_number) { return error_number; }

uint64_t OsClockNanoseconds() {
  LARGE_INTEGER frequency;
  LARGE_INTEGER now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  const uint64_t ticks = static_cast<uint64_t>(now.QuadPart);
  const uint64_t per_second = static_cast<uint64_t>(frequency.QuadPart);
  return ticks / per_second * 1000000000u + ticks % per_second * 1000000000u / per_second;
}
