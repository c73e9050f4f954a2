// Linked into a test build of the Windows program in place of the layer's
// read and open calls, to change the input at a known read, as the
// preloaded fault library does on Linux, and to open names as Windows does
// without long paths turned on, which Wine does not.
//
// With SLICESUM_CHANGE_AT_READ=N, just before the Nth read the file
// SLICESUM_CHANGE_PATH is changed as SLICESUM_CHANGE says: "rewrite" (the
// default) writes every byte over with its complement (same size) and sets
// its last-write time to 100 ns after what it was, a rewrite within the
// same second, which stamps of whole seconds do not tell; "rename" moves it
// to the path with ".moved" added, "rename-and-back" moves it there and
// back, "rename-other-link" moves its other link (the path with ".link"
// added, which the test made) to ".link2", "link" gives it a link of that
// name, "delete" deletes it, "directory" moves it away and makes a folder
// at its name, and "replace" moves SLICESUM_CHANGE_SOURCE over it, as
// another program may while the run holds the file open. "quiet-rewrite-"
// before "rename", "link" or "delete" first rewrites it with its last-write
// time put back as it was, so that only its change time moves;
// "rename-then-quiet-rewrite" does that under the new name, and
// "rewrite-link" rewrites it as "rewrite" does and gives it a link. A change
// that the system refuses ends the program with status 3.
//
// With SLICESUM_SHORT_PATHS=1, an open of a name whose full path reaches
// MAX_PATH characters fails with ERROR_PATH_NOT_FOUND unless the name is
// in the \\?\ form. With SLICESUM_CHDIR=PATH, the program starts in that
// folder (Wine cannot start a program in a folder that deep).
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "os/windows/internal.h"

namespace {

int reads_seen = 0;

const bool in_folder = [] {
  const char* folder = std::getenv("SLICESUM_CHDIR");
  if (folder == nullptr) return false;
  static wchar_t wide[32768];
  if (MultiByteToWideChar(CP_UTF8, 0, folder, -1, wide, 32768) == 0 ||
      !SetCurrentDirectoryW(wide)) {
    std::exit(3);
  }
  return true;
}();

// Writes every byte over with its complement; the last-write time then
// goes 100 ns on, or back to what it was.
void Rewrite(const char* path, bool time_back) {
  const HANDLE file =
      CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) std::exit(3);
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
  if (!time_back) ticks.QuadPart += 1;
  written.dwLowDateTime = ticks.LowPart;
  written.dwHighDateTime = ticks.HighPart;
  if (!SetFileTime(file, nullptr, nullptr, &written)) std::abort();
  CloseHandle(file);
}

void Must(bool done) {
  if (!done) std::exit(3);
}

void ChangeFile(const char* path) {
  std::string how = std::getenv("SLICESUM_CHANGE") != nullptr ? std::getenv("SLICESUM_CHANGE") : "";
  const std::string quietly = "quiet-rewrite-";
  if (how.compare(0, quietly.size(), quietly) == 0) {
    Rewrite(path, true);
    how = how.substr(quietly.size());
  }
  const std::string moved = std::string(path) + ".moved";
  const std::string link = std::string(path) + ".link";
  if (how.empty() || how == "rewrite") {
    Rewrite(path, false);
  } else if (how == "rename") {
    Must(MoveFileExA(path, moved.c_str(), 0));
  } else if (how == "rename-then-quiet-rewrite") {
    Must(MoveFileExA(path, moved.c_str(), 0));
    Rewrite(moved.c_str(), true);
  } else if (how == "rename-and-back") {
    Must(MoveFileExA(path, moved.c_str(), 0));
    Must(MoveFileExA(moved.c_str(), path, 0));
  } else if (how == "rename-other-link") {
    Must(MoveFileExA(link.c_str(), (link + "2").c_str(), 0));
  } else if (how == "link") {
    Must(CreateHardLinkA(link.c_str(), path, nullptr));
  } else if (how == "rewrite-link") {
    Rewrite(path, false);
    Must(CreateHardLinkA(link.c_str(), path, nullptr));
  } else if (how == "delete") {
    Must(DeleteFileA(path));
  } else if (how == "directory") {
    Must(MoveFileExA(path, moved.c_str(), 0));
    Must(CreateDirectoryA(path, nullptr));
  } else if (how == "replace") {
    const char* source = std::getenv("SLICESUM_CHANGE_SOURCE");
    Must(source != nullptr && MoveFileExA(source, path, MOVEFILE_REPLACE_EXISTING));
  } else {
    std::exit(3);
  }
}

}  // namespace

int64_t WindowsReadFile(int fd, void* buffer, uint32_t count) {
  ++reads_seen;
  const char* change_at = std::getenv("SLICESUM_CHANGE_AT_READ");
  const char* path = std::getenv("SLICESUM_CHANGE_PATH");
  if (change_at != nullptr && path != nullptr && reads_seen == std::atoi(change_at)) {
    ChangeFile(path);
  }
  return WindowsReadHandle(fd, buffer, count);
}

HANDLE WindowsOpenFile(const wchar_t* path, DWORD share, DWORD flags) {
  if (std::getenv("SLICESUM_SHORT_PATHS") != nullptr && std::wcsncmp(path, L"\\\\?\\", 4) != 0) {
    wchar_t full[32768];
    const DWORD length = GetFullPathNameW(path, 32768, full, nullptr);
    if (length >= MAX_PATH) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
  }
  return CreateFileW(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, flags, nullptr);
}
