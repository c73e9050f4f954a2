// Linked into a test build of the Windows program in place of the layer's
// read call, to change the input at a known read, as the preloaded fault
// library does on Linux. With SLICESUM_CHANGE_AT_READ=N, just before the Nth
// read the file SLICESUM_CHANGE_PATH is rewritten in place (every byte
// complemented, same size) and its last-write time set to 100 ns after what
// it was: a rewrite within the same second, which stamps of whole seconds
// do not tell.
#include <windows.h>

#include <cstdlib>
#include <vector>

#include "os/windows/internal.h"

namespace {

int reads_seen = 0;

void RewriteWithinTheSameSecond(const char* path) {
  const HANDLE file =
      CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) std::abort();
  FILETIME written;
  LARGE_INTEGER size;
  if (!GetFileTime(file, nullptr, nullptr, &written) || !GetFileSizeEx(file, &size)) std::abort();
  std::vector<unsigned char> bytes(static_cast<std::size_t>(size.QuadPart));
  DWORD done = 0;
  if (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr)) std::abort();
  for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(~byte);
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) ||
      !WriteFile(file, bytes.data(), done, &done, nullptr)) {
    std::abort();
  }
  ULARGE_INTEGER ticks;
  ticks.LowPart = written.dwLowDateTime;
  ticks.HighPart = written.dwHighDateTime;
  ticks.QuadPart += 1;
  written.dwLowDateTime = ticks.LowPart;
  written.dwHighDateTime = ticks.HighPart;
  if (!SetFileTime(file, nullptr, nullptr, &written)) std::abort();
  CloseHandle(file);
}

}  // namespace

int64_t WindowsReadFile(int fd, void* buffer, uint32_t count) {
  ++reads_seen;
  const char* change_at = std::getenv("SLICESUM_CHANGE_AT_READ");
  const char* path = std::getenv("SLICESUM_CHANGE_PATH");
  if (change_at != nullptr && path != nullptr && reads_seen == std::atoi(change_at)) {
    RewriteWithinTheSameSecond(path);
  }
  return WindowsReadHandle(fd, buffer, count);
}
