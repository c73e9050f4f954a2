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
// "rewrite-link" rewrites it as "rewrite" does and gives it a link;
// "quiet-rewrite" alone rewrites it with its time put back, "rename-then-new"
// renames it and makes a new file at its name,
// "move-out-then-quiet-rewrite" moves it to SLICESUM_CHANGE_TARGET (another
// folder) and rewrites it quietly there, "handshake" makes the file of its
// name and ".ready" and waits for the test to make one of ".go" (what it
// did meanwhile is the change), "overflow-then-quiet-rewrite" makes and
// deletes thousands of files beside it, more notices than the folder's
// buffer holds, then rewrites it quietly, "attributes" makes it read-only
// (its change time moves, its bytes stay). With
// SLICESUM_HANDSHAKE_AGAIN_AT_READ=M, just before the Mth read (after the
// guard's drain there) a second handshake waits the same way, on ".ready2"
// and ".go2". A change that the system refuses ends the program with
// status 3. With SLICESUM_FAIL_READ=N, the Nth read fails (EIO, or the
// system's error SLICESUM_FAIL_READ_CODE).
//
// With SLICESUM_SHORT_PATHS=1, an open of a name whose full path reaches
// MAX_PATH characters fails with ERROR_PATH_NOT_FOUND unless the name is
// in the \\?\ form. With SLICESUM_CHDIR=PATH, the program starts in that
// folder (Wine cannot start a program in a folder that deep).
#include <windows.h>

#include <cerrno>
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

// A setting of the environment as the wide calls take it (names beyond the
// ANSI code page), or empty.
std::wstring Setting(const wchar_t* name) {
  static wchar_t value[32768];
  if (GetEnvironmentVariableW(name, value, 32768) == 0) return L"";
  return value;
}

// Writes every byte over with its complement; the last-write time then
// goes 100 ns on, or back to what it was.
void Rewrite(const std::wstring& path, bool time_back) {
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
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

bool Move(const std::wstring& from, const std::wstring& to, DWORD flags = 0) {
  return MoveFileExW(from.c_str(), to.c_str(), flags) != 0;
}

// A new file at path, of other bytes.
void NewFile(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD done = 0;
  Must(file != INVALID_HANDLE_VALUE && WriteFile(file, "new", 3, &done, nullptr));
  CloseHandle(file);
}

// Makes path + ".ready" + round and waits for the test to make path +
// ".go" + round.
void Handshake(const std::wstring& path, const std::wstring& round) {
  NewFile(path + L".ready" + round);
  for (int waited = 0;
       GetFileAttributesW((path + L".go" + round).c_str()) == INVALID_FILE_ATTRIBUTES; ++waited) {
    Must(waited < 6000);
    Sleep(10);
  }
}

void ChangeFile(const std::wstring& path) {
  std::string how = std::getenv("SLICESUM_CHANGE") != nullptr ? std::getenv("SLICESUM_CHANGE") : "";
  const std::string quietly = "quiet-rewrite-";
  if (how.compare(0, quietly.size(), quietly) == 0) {
    Rewrite(path, true);
    how = how.substr(quietly.size());
  }
  const std::wstring moved = path + L".moved";
  const std::wstring link = path + L".link";
  const std::wstring target = Setting(L"SLICESUM_CHANGE_TARGET");
  if (how.empty() || how == "rewrite") {
    Rewrite(path, false);
  } else if (how == "quiet-rewrite") {
    Rewrite(path, true);
  } else if (how == "rename") {
    Must(Move(path, moved));
  } else if (how == "rename-then-new") {
    Must(Move(path, moved));
    NewFile(path);
  } else if (how == "rename-then-quiet-rewrite") {
    Must(Move(path, moved));
    Rewrite(moved, true);
  } else if (how == "move-out-then-quiet-rewrite") {
    Must(!target.empty() && Move(path, target));
    Rewrite(target, true);
  } else if (how == "rename-and-back") {
    Must(Move(path, moved));
    Must(Move(moved, path));
  } else if (how == "rename-other-link") {
    Must(Move(link, link + L"2"));
  } else if (how == "link") {
    Must(CreateHardLinkW(link.c_str(), path.c_str(), nullptr));
  } else if (how == "rewrite-link") {
    Rewrite(path, false);
    Must(CreateHardLinkW(link.c_str(), path.c_str(), nullptr));
  } else if (how == "delete") {
    Must(DeleteFileW(path.c_str()));
  } else if (how == "handshake") {
    // What Windows code cannot do under Wine (delete a file that is open
    // and make a new one at its name), the test does from Linux meanwhile.
    Handshake(path, L"");
  } else if (how == "directory") {
    Must(Move(path, moved));
    Must(CreateDirectoryW(path.c_str(), nullptr));
  } else if (how == "replace") {
    const std::wstring source = Setting(L"SLICESUM_CHANGE_SOURCE");
    Must(!source.empty() && Move(source, path, MOVEFILE_REPLACE_EXISTING));
  } else if (how == "attributes") {
    Must(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY) != 0);
  } else if (how == "overflow-then-quiet-rewrite") {
    // More notices than the folder's buffer holds: files made and deleted
    // beside it, each under a long name.
    const std::wstring folder = path.substr(0, path.find_last_of(L"\\/") + 1);
    for (int i = 0; i < 3000; ++i) {
      const std::wstring name = folder + L"overflow-of-the-notice-buffer-" + std::to_wstring(i);
      NewFile(name);
      Must(DeleteFileW(name.c_str()));
    }
    Rewrite(path, true);
  } else {
    std::exit(3);
  }
}

}  // namespace

int64_t WindowsReadFile(int fd, void* buffer, uint32_t count) {
  ++reads_seen;
  const char* change_at = std::getenv("SLICESUM_CHANGE_AT_READ");
  const std::wstring path = Setting(L"SLICESUM_CHANGE_PATH");
  if (change_at != nullptr && !path.empty() && reads_seen == std::atoi(change_at)) {
    ChangeFile(path);
  }
  const char* again_at = std::getenv("SLICESUM_HANDSHAKE_AGAIN_AT_READ");
  if (again_at != nullptr && !path.empty() && reads_seen == std::atoi(again_at)) {
    Handshake(path, L"2");
  }
  const char* fail_at = std::getenv("SLICESUM_FAIL_READ");
  if (fail_at != nullptr && reads_seen == std::atoi(fail_at)) {
    const char* code = std::getenv("SLICESUM_FAIL_READ_CODE");
    errno = code != nullptr ? ErrnoOfSystemError(static_cast<DWORD>(std::strtoul(code, nullptr, 0)))
                            : EIO;
    return -1;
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
