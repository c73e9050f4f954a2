// The change guard on Windows.
//
// What it compares: the file's stamps at 100 ns (size, last-write and change
// times, links, file index) at the start and at the end, and for a sized
// input one read past its end. The change time moves with every change of
// the file, a write whose last-write time was put back included, but also
// with a rename or a new link, which leave the bytes alone. Where the
// guard watches (a pass of more than one read), the folder's change
// notifications tell the two apart: NTFS (and Wine) report a write to the
// file as FILE_ACTION_MODIFIED under its name, a rename as
// RENAMED_OLD_NAME/RENAMED_NEW_NAME, a link or a delete as ADDED or
// REMOVED; so a moved change time is a change only when the file's own
// name was reported modified. The name is followed through renames. Without
// a watch (it could not be had, or its buffer overflowed), a moved change
// time is explained only by a new link count or by the path no longer
// naming the open file (a rename). Windows has nothing that tells of an
// open for writing without holding the opener up, so no writer is probed.
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cwchar>

#include "os/internal.h"
#include "os/os.h"
#include "os/windows/internal.h"

namespace {

// What the status of the open file said.
struct Stamp {
  bool regular = false;
  uint64_t size = 0;
  int64_t modified = 0;  // 100 ns ticks
  int64_t changed = 0;
  uint64_t links = 0;
  uint64_t identity = 0;  // the file's index on its volume
};

bool StampOf(HANDLE handle, Stamp* stamp) {
  FILE_STANDARD_INFO standard;
  FILE_BASIC_INFO basic;
  BY_HANDLE_FILE_INFORMATION identity;
  if (!GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) ||
      !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandle(handle, &identity)) {
    return false;
  }
  stamp->regular = !standard.Directory;
  stamp->size = static_cast<uint64_t>(standard.EndOfFile.QuadPart);
  stamp->modified = basic.LastWriteTime.QuadPart;
  stamp->changed = basic.ChangeTime.QuadPart;
  stamp->links = standard.NumberOfLinks;
  stamp->identity = static_cast<uint64_t>(identity.nFileIndexHigh) << 32 | identity.nFileIndexLow;
  return true;
}

// Room for a name of the longest path, and the folder's notifications.
constexpr int kNameCapacity = 32768;
constexpr DWORD kNoticeBytes = 64 * 1024;  // the most a network folder takes

struct FolderWatch {
  HANDLE folder = INVALID_HANDLE_VALUE;
  HANDLE event = nullptr;
  OVERLAPPED pending{};
  bool lost = false;            // overflowed or failed: the stamps decide alone
  bool modified = false;        // the file's name was reported modified
  wchar_t name[kNameCapacity];  // the file's name in the folder, as it is now
  DWORD name_length = 0;        // in characters
  alignas(DWORD) uint8_t notices[kNoticeBytes];
};

struct Guard {
  bool sized = false;
  bool stamped = false;
  Stamp start;
  bool watching = false;
  FolderWatch watch;
};

Guard guard;

bool SameName(const wchar_t* a, DWORD a_length, const wchar_t* b, DWORD b_length) {
  if (a_length != b_length) return false;
  for (DWORD i = 0; i < a_length; ++i) {
    if (towupper(a[i]) != towupper(b[i])) return false;
  }
  return true;
}

bool AskForNotices(FolderWatch* watch) {
  ResetEvent(watch->event);
  watch->pending = OVERLAPPED();
  watch->pending.hEvent = watch->event;
  return ReadDirectoryChangesW(
             watch->folder, watch->notices, kNoticeBytes, FALSE,
             FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE,
             nullptr, &watch->pending, nullptr) != 0;
}

// The file's name and its folder, from the full form of the name opened.
bool StartWatch(FolderWatch* watch) {
  static wchar_t folder[kNameCapacity + 8];
  const DWORD length = GetFullPathNameW(WindowsInputPath(), kNameCapacity, folder, nullptr);
  if (length == 0 || length >= kNameCapacity) return false;
  DWORD cut = length;
  while (cut > 0 && folder[cut - 1] != L'\\' && folder[cut - 1] != L'/') --cut;
  if (cut == 0 || cut == length) return false;
  watch->name_length = length - cut;
  std::wmemcpy(watch->name, folder + cut, watch->name_length);
  folder[cut] = L'\0';
  watch->folder = CreateFileW(
      folder, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  if (watch->folder == INVALID_HANDLE_VALUE) return false;
  watch->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (watch->event != nullptr && AskForNotices(watch)) return true;
  if (watch->event != nullptr) CloseHandle(watch->event);
  CloseHandle(watch->folder);
  watch->folder = INVALID_HANDLE_VALUE;
  watch->event = nullptr;
  return false;
}

// What one batch of notices says of the file's name.
void TakeNotices(FolderWatch* watch, DWORD bytes) {
  bool old_name_was_ours = false;
  for (DWORD at = 0; at < bytes;) {
    const auto* notice = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(watch->notices + at);
    const DWORD length = notice->FileNameLength / sizeof(wchar_t);
    const bool ours = SameName(notice->FileName, length, watch->name, watch->name_length);
    switch (notice->Action) {
      case FILE_ACTION_MODIFIED:
        if (ours) watch->modified = true;
        break;
      case FILE_ACTION_RENAMED_OLD_NAME:
        old_name_was_ours = ours;
        break;
      case FILE_ACTION_RENAMED_NEW_NAME:
        if (old_name_was_ours && length < kNameCapacity) {
          std::wmemcpy(watch->name, notice->FileName, length);
          watch->name_length = length;
        }
        old_name_was_ours = false;
        break;
      default:
        break;
    }
    if (notice->NextEntryOffset == 0) break;
    at += notice->NextEntryOffset;
  }
}

// Takes every notice that has come; with wait_ms, waits that long for one
// more batch (the system may pass a change on a little after it).
void Drain(FolderWatch* watch, DWORD wait_ms) {
  while (!watch->lost) {
    DWORD bytes = 0;
    if (!GetOverlappedResult(watch->folder, &watch->pending, &bytes, FALSE)) {
      if (GetLastError() != ERROR_IO_INCOMPLETE) {
        watch->lost = true;
        return;
      }
      if (wait_ms == 0 || WaitForSingleObject(watch->event, wait_ms) != WAIT_OBJECT_0) return;
      wait_ms = 0;
      continue;
    }
    if (bytes == 0) {
      watch->lost = true;  // more changes than the buffer held
      return;
    }
    TakeNotices(watch, bytes);
    if (!AskForNotices(watch)) watch->lost = true;
  }
}

void EndWatch(FolderWatch* watch) {
  if (watch->folder == INVALID_HANDLE_VALUE) return;
  DWORD bytes = 0;
  if (CancelIoEx(watch->folder, &watch->pending) || GetLastError() != ERROR_NOT_FOUND) {
    (void)GetOverlappedResult(watch->folder, &watch->pending, &bytes, TRUE);
  }
  CloseHandle(watch->event);
  CloseHandle(watch->folder);
  watch->folder = INVALID_HANDLE_VALUE;
  watch->event = nullptr;
}

// Whether the path opened still names the open file: not after the file
// was renamed, nor after another file was moved over the path.
bool PathStillNamesFile(HANDLE open_file) {
  const HANDLE named =
      CreateFileW(WindowsInputPath(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION a;
  BY_HANDLE_FILE_INFORMATION b;
  const bool same = GetFileInformationByHandle(open_file, &a) &&
                    GetFileInformationByHandle(named, &b) &&
                    a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                    a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
  CloseHandle(named);
  return same;
}

// What explains a moved change time and leaves the bytes alone. With the
// folder watched, anything but a write reported under the file's name;
// without, a new link count (another file renamed over the path, the file
// deleted) or a rename (the path no longer names the file), which the
// stamps cannot tell from a rewrite whose time was put back.
bool ChangeTimeExplained(const Stamp& start, const Stamp& now, HANDLE open_file) {
  if (guard.watching && !guard.watch.lost) return !guard.watch.modified;
  return now.links != start.links || !PathStillNamesFile(open_file);
}

}  // namespace

void OsGuardBegin(int fd, OsInputKind kind, bool watch_writes) {
  OsGuardEnd();
  guard.sized = kind == kOsInputSized;
  guard.stamped = false;
  guard.watching = false;
  guard.watch.lost = false;
  guard.watch.modified = false;
  // A disk or volume has a size but no stamps of a file.
  if (kind == kOsInputUnsized || WindowsInputIsDisk()) return;
  Stamp start;
  if (!StampOf(WindowsHandleOf(fd), &start) || !start.regular) return;
  guard.stamped = true;
  guard.start = start;
  if (watch_writes) guard.watching = StartWatch(&guard.watch);
}

OsVerdict OsGuardVerdict(int fd) {
  if (guard.sized) {
    const int more = OsBytePastEnd(fd);
    if (more < 0) return kOsVerdictFailed;
    if (more > 0) return kOsChanged;
  }
  if (!guard.stamped) return kOsUnchanged;
  const HANDLE handle = WindowsHandleOf(fd);
  Stamp now;
  SetLastError(ERROR_SUCCESS);
  if (!StampOf(handle, &now)) {
    errno = ErrnoOfFailedCall(EIO);
    return kOsVerdictFailed;
  }
  const Stamp& start = guard.start;
  if (now.size != start.size || now.identity != start.identity || now.modified != start.modified) {
    return kOsChanged;
  }
  if (guard.watching) Drain(&guard.watch, 0);
  if (guard.watching && guard.watch.modified) return kOsChanged;
  if (now.changed == start.changed) return kOsUnchanged;
  // The change time moved: give the watch a moment for what caused it.
  if (guard.watching) Drain(&guard.watch, 200);
  return ChangeTimeExplained(start, now, handle) ? kOsUnchanged : kOsChanged;
}

void OsGuardEnd() {
  if (guard.watching) EndWatch(&guard.watch);
  guard.watching = false;
}
