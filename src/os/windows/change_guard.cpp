// The change guard on Windows.
//
// What it compares: the file's stamps at 100 ns (size, last-write and change
// times, links, file index) at the start and at the end, and for a sized
// input one read past its end. The change time moves with every change of
// the file, a write whose last-write time was put back included, but also
// with a rename or a new link, which leave the bytes alone. Where the guard
// watches (a pass of more than one read), the folder's change notifications
// tell the two apart: NTFS (and Wine) report a write to the file as
// FILE_ACTION_MODIFIED under its name, a rename as RENAMED_OLD_NAME and
// RENAMED_NEW_NAME, a link or a delete as ADDED or REMOVED; so a moved
// change time is a change only when the file's own name was reported
// modified.
//
// The watch works from the open file, not from the name it was given: the
// folder and the file's name in it come from the handle
// (GetFinalPathNameByHandleW: links followed, the long name, in the case the
// file system keeps), so a short name, a link to another folder or a name in
// other case changes nothing. Notices are taken in order and compared as the
// file system compares names (CompareStringOrdinal, ignoring case); a name
// that differs from the file's only in case may be a twin in a folder whose
// names are case-sensitive, and is the file's only when it opens as the
// file (by ID). The name is followed through renames; once it leaves the
// folder (moved elsewhere, removed, another file renamed over it), later
// notices under it are another file's, and the watch no longer vouches for
// the file: the verdict falls back to the stamps, where a moved change time
// is a change unless a new link count explains it (a false alarm at worst).
// So does a watch whose notices overflowed. Without a watch at all (it could
// not be had), a moved change time is also explained by the path no longer
// naming the open file (a rename). (ReadDirectoryChangesExW's notices carry
// the file's ID from Windows 10 1709 on, but Wine has no such call, so no
// test here could run that path: the names serve both.) Windows has
// nothing that tells of an open for writing without holding the opener up,
// so no writer is probed.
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
  bool lost = false;                      // overflowed or failed
  bool left = false;                      // the file's name went out of the folder
  bool modified = false;                  // a write under the file's name was reported
  bool renaming = false;                  // the last notice was the file's RENAMED_OLD_NAME
  BY_HANDLE_FILE_INFORMATION identity{};  // the open file's volume and index
  wchar_t path[kNameCapacity + 8];        // the folder, with its backslash, then a name
  DWORD folder_length = 0;                // in characters
  wchar_t name[kNameCapacity];            // the file's name in the folder, as it is now
  DWORD name_length = 0;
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

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// Whether name, in the watched folder, opens as the open file now. A name
// that cannot be opened tells nothing, and counts as the file's.
bool OpensAsTheFile(FolderWatch* watch, const wchar_t* name, DWORD length) {
  if (watch->folder_length + length >= kNameCapacity) return true;
  std::wmemcpy(watch->path + watch->folder_length, name, length);
  watch->path[watch->folder_length + length] = L'\0';
  const HANDLE named =
      CreateFileW(watch->path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return true;
  BY_HANDLE_FILE_INFORMATION found;
  const bool same = !GetFileInformationByHandle(named, &found) || SameFile(found, watch->identity);
  CloseHandle(named);
  return same;
}

// Whether a notice's name is the file's: the same name as the file system
// compares names, and where only the case differs, one that opens as the
// file.
bool NamesTheFile(FolderWatch* watch, const wchar_t* name, DWORD length) {
  if (CompareStringOrdinal(name, static_cast<int>(length), watch->name,
                           static_cast<int>(watch->name_length), TRUE) != CSTR_EQUAL) {
    return false;
  }
  return std::wmemcmp(name, watch->name, length) == 0 || OpensAsTheFile(watch, name, length);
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

// The folder and the file's name in it, from the open file's final path:
// \\?\C:\folder\name, \\?\UNC\server\share\folder\name.
bool StartWatch(FolderWatch* watch, HANDLE open_file) {
  if (!GetFileInformationByHandle(open_file, &watch->identity)) return false;
  const DWORD length = GetFinalPathNameByHandleW(open_file, watch->path, kNameCapacity,
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= kNameCapacity) return false;
  DWORD cut = length;
  while (cut > 0 && watch->path[cut - 1] != L'\\') --cut;
  if (cut == 0 || cut == length) return false;
  watch->name_length = length - cut;
  std::wmemcpy(watch->name, watch->path + cut, watch->name_length);
  watch->folder_length = cut;
  // The folder opens by its name without the last backslash, but for a
  // volume's root (\\?\C:\).
  const bool root = cut >= 2 && watch->path[cut - 2] == L':';
  watch->path[root ? cut : cut - 1] = L'\0';
  watch->folder = CreateFileW(
      watch->path, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  watch->path[cut - 1] = L'\\';
  watch->path[cut] = L'\0';
  if (watch->folder == INVALID_HANDLE_VALUE) return false;
  watch->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (watch->event != nullptr && AskForNotices(watch)) return true;
  if (watch->event != nullptr) CloseHandle(watch->event);
  CloseHandle(watch->folder);
  watch->folder = INVALID_HANDLE_VALUE;
  watch->event = nullptr;
  return false;
}

// What one batch of notices says of the file, in their order.
void TakeNotices(FolderWatch* watch, DWORD bytes) {
  for (DWORD at = 0; at < bytes && !watch->left;) {
    const auto* notice = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(watch->notices + at);
    const DWORD length = notice->FileNameLength / sizeof(wchar_t);
    const bool ours = NamesTheFile(watch, notice->FileName, length);
    const bool renaming = watch->renaming;
    watch->renaming = false;
    switch (notice->Action) {
      case FILE_ACTION_MODIFIED:
        if (ours) watch->modified = true;
        break;
      case FILE_ACTION_REMOVED:
        if (ours) watch->left = true;
        break;
      case FILE_ACTION_RENAMED_OLD_NAME:
        watch->renaming = ours;
        break;
      case FILE_ACTION_RENAMED_NEW_NAME:
        if (renaming && length < kNameCapacity) {
          std::wmemcpy(watch->name, notice->FileName, length);
          watch->name_length = length;
        } else if (ours) {
          watch->left = true;  // another file renamed over the name
        }
        break;
      default:
        break;
    }
    // The old name with no new one in the folder: moved out.
    if (renaming && notice->Action != FILE_ACTION_RENAMED_NEW_NAME) watch->left = true;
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
  // A rename's old name whose new one never came: moved out.
  if (watch->renaming) watch->left = true;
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
                    GetFileInformationByHandle(named, &b) && SameFile(a, b);
  CloseHandle(named);
  return same;
}

// What explains a moved change time and leaves the bytes alone. Never a
// write reported under the file's name, whatever else happened to it (a
// notice may come only in the wait for it). With the folder watched,
// anything else. Once the watch cannot vouch (its notices overflowed, the
// file left the folder), a new link count alone (the file deleted, another
// file renamed over its name): a move or a rename then is a change, a false
// alarm at worst. Without a watch, a new link count or a rename (the path
// no longer names the file), which the stamps cannot tell from a rewrite
// whose time was put back.
bool ChangeTimeExplained(const Stamp& start, const Stamp& now, HANDLE open_file) {
  if (guard.watching && guard.watch.modified) return false;
  if (guard.watching && !guard.watch.lost && !guard.watch.left) return true;
  if (now.links != start.links) return true;
  return !guard.watching && !PathStillNamesFile(open_file);
}

}  // namespace

void OsGuardBegin(int fd, OsInputKind kind, bool watch_writes) {
  OsGuardEnd();
  guard.sized = kind == kOsInputSized;
  guard.stamped = false;
  guard.watching = false;
  guard.watch.lost = false;
  guard.watch.left = false;
  guard.watch.modified = false;
  guard.watch.renaming = false;
  // A disk or volume has a size but no stamps of a file.
  if (kind == kOsInputUnsized || WindowsInputIsDisk()) return;
  Stamp start;
  if (!StampOf(WindowsHandleOf(fd), &start) || !start.regular) return;
  guard.stamped = true;
  guard.start = start;
  if (watch_writes) guard.watching = StartWatch(&guard.watch, WindowsHandleOf(fd));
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
