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
// other case changes nothing. Each batch of notices is judged as it comes,
// in the drain the pass makes before each read, while the names it holds
// still name what they named: names are compared as the file system
// compares them (CompareStringOrdinal, ignoring case), and a name that
// differs from the file's only in case may be a twin in a folder whose
// names are case-sensitive, so it is the file's only when it opens as the
// file (by ID; a name that names no file, or another one, is not the
// file's; one that cannot be opened for another reason may be, the careful
// way). The folder's own path is taken again from its handle for each such
// open, as the folder may have moved. The name is followed through
// renames; once it leaves the folder (moved elsewhere, removed, another
// file renamed over it), later notices under it are another file's, and
// the watch no longer vouches for the file.
//
// A moved change time is explained only by an act on this file that the
// watch saw: a rename of its name, a name in the folder that opens as the
// file (a new link, another link renamed), or an attribute or security
// change under its name (a second watch of the folder, whose notices are
// never writes); and, once its name left the folder, by the file losing
// that link (deleted, another file renamed over it). Anything else, a
// link made in another folder, an overflow of the notices, no watch at all
// (a pass of one read, a folder that cannot be opened), is a change: the
// stamps cannot tell it from a rewrite whose time was put back through a
// link elsewhere. (ReadDirectoryChangesExW's notices carry the file's ID
// from Windows 10 1709 on, but Wine has no such call, so no test here could
// run that path: the names serve both.) Windows has nothing that tells of
// an open for writing without holding the opener up, so no writer is
// probed.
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

// One ReadDirectoryChangesW under way on the folder, for some kinds of
// change.
struct Notices {
  HANDLE folder = INVALID_HANDLE_VALUE;
  HANDLE event = nullptr;
  OVERLAPPED pending{};
  DWORD filter = 0;
  alignas(DWORD) uint8_t bytes[kNoticeBytes];
};

struct FolderWatch {
  Notices writes;                         // names, writes and sizes
  Notices metadata;                       // attributes and security, which no write reports
  bool lost = false;                      // overflowed or failed
  bool left = false;                      // the file's name went out of the folder
  bool modified = false;                  // a write under the file's name was reported
  bool renaming = false;                  // the last notice was the file's RENAMED_OLD_NAME
  bool acted = false;                     // an act on the file that leaves its bytes alone
  BY_HANDLE_FILE_INFORMATION identity{};  // the open file's volume and index
  wchar_t path[kNameCapacity + 8];        // the folder, with its backslash, then a name
  DWORD folder_length = 0;                // in characters
  wchar_t name[kNameCapacity];            // the file's name in the folder, as it is now
  DWORD name_length = 0;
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

// The folder's path as it is now, from its handle (it may have been
// renamed since), with its backslash. False when it cannot be had.
bool TakeFolderPath(FolderWatch* watch) {
  wchar_t* path = watch->path;
  const DWORD length = GetFinalPathNameByHandleW(watch->writes.folder, path, kNameCapacity,
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length + 1 >= kNameCapacity) return false;
  DWORD end = length;
  if (path[end - 1] != L'\\') path[end++] = L'\\';
  path[end] = L'\0';
  watch->folder_length = end;
  return true;
}

// What a name in the watched folder is now.
enum Named { kNamesTheFile, kNamesAnother, kNamesNothing, kCannotTell };

Named WhatNameIs(FolderWatch* watch, const wchar_t* name, DWORD length) {
  if (!TakeFolderPath(watch) || watch->folder_length + length >= kNameCapacity) return kCannotTell;
  std::wmemcpy(watch->path + watch->folder_length, name, length);
  watch->path[watch->folder_length + length] = L'\0';
  SetLastError(ERROR_SUCCESS);
  const HANDLE named =
      CreateFileW(watch->path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? kNamesNothing
                                                                          : kCannotTell;
  }
  // A lookup that ignores case (Wine's, in a folder whose names are
  // case-sensitive) finds another name when this one is gone: what it found
  // is named in its final path.
  BY_HANDLE_FILE_INFORMATION found;
  const bool told = GetFileInformationByHandle(named, &found) != 0;
  const DWORD found_length = GetFinalPathNameByHandleW(named, watch->path, kNameCapacity,
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(named);
  if (!told || found_length == 0 || found_length >= kNameCapacity) return kCannotTell;
  if (found_length < length ||
      std::wmemcmp(watch->path + found_length - length, name, length) != 0 ||
      (found_length > length && watch->path[found_length - length - 1] != L'\\')) {
    return kNamesNothing;
  }
  return SameFile(found, watch->identity) ? kNamesTheFile : kNamesAnother;
}

// Whether a notice's name is the file's: the same name as the file system
// compares names, and where only the case differs, one that opens as the
// file now, or that cannot be told from it.
bool NamesTheFile(FolderWatch* watch, const wchar_t* name, DWORD length) {
  if (CompareStringOrdinal(name, static_cast<int>(length), watch->name,
                           static_cast<int>(watch->name_length), TRUE) != CSTR_EQUAL) {
    return false;
  }
  if (std::wmemcmp(name, watch->name, length) == 0) return true;
  const Named named = WhatNameIs(watch, name, length);
  return named == kNamesTheFile || named == kCannotTell;
}

bool AskForNotices(Notices* notices) {
  ResetEvent(notices->event);
  notices->pending = OVERLAPPED();
  notices->pending.hEvent = notices->event;
  return ReadDirectoryChangesW(notices->folder, notices->bytes, kNoticeBytes, FALSE,
                               notices->filter, nullptr, &notices->pending, nullptr) != 0;
}

void EndNotices(Notices* notices) {
  if (notices->folder == INVALID_HANDLE_VALUE) return;
  DWORD bytes = 0;
  if (CancelIoEx(notices->folder, &notices->pending) || GetLastError() != ERROR_NOT_FOUND) {
    (void)GetOverlappedResult(notices->folder, &notices->pending, &bytes, TRUE);
  }
  if (notices->event != nullptr) CloseHandle(notices->event);
  CloseHandle(notices->folder);
  notices->folder = INVALID_HANDLE_VALUE;
  notices->event = nullptr;
}

// Opens the folder (path, without its last backslash but for a volume's
// root) for these notices and asks for the first batch.
bool StartNotices(Notices* notices, const wchar_t* folder_path, DWORD filter) {
  notices->filter = filter;
  notices->folder = CreateFileW(
      folder_path, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  if (notices->folder == INVALID_HANDLE_VALUE) return false;
  notices->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (notices->event != nullptr && AskForNotices(notices)) return true;
  EndNotices(notices);
  return false;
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
  const bool started = StartNotices(&watch->writes, watch->path,
                                    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE |
                                        FILE_NOTIFY_CHANGE_SIZE) &&
                       StartNotices(&watch->metadata, watch->path,
                                    FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SECURITY);
  watch->path[cut - 1] = L'\\';
  watch->path[cut] = L'\0';
  if (started) return true;
  EndNotices(&watch->writes);
  EndNotices(&watch->metadata);
  return false;
}

// What one batch of the writes' notices says of the file, in their order.
void TakeNotices(FolderWatch* watch, DWORD bytes) {
  for (DWORD at = 0; at < bytes && !watch->left;) {
    const auto* notice = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(watch->writes.bytes + at);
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
          watch->acted = true;
        } else if (ours) {
          watch->left = true;  // another file renamed over the name
        }
        break;
      default:
        break;
    }
    // Another name of the file, new in the folder or renamed there: a link.
    if (!ours && !watch->acted &&
        (notice->Action == FILE_ACTION_ADDED ||
         (notice->Action == FILE_ACTION_RENAMED_NEW_NAME && !renaming)) &&
        WhatNameIs(watch, notice->FileName, length) == kNamesTheFile) {
      watch->acted = true;
    }
    // The old name with no new one in the folder: moved out.
    if (renaming && notice->Action != FILE_ACTION_RENAMED_NEW_NAME) watch->left = true;
    if (notice->NextEntryOffset == 0) break;
    at += notice->NextEntryOffset;
  }
}

// What a batch of the metadata's notices says: an attribute or security
// change under the file's name.
void TakeMetadataNotices(FolderWatch* watch, DWORD bytes) {
  for (DWORD at = 0; at < bytes && !watch->left;) {
    const auto* notice =
        reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(watch->metadata.bytes + at);
    if (NamesTheFile(watch, notice->FileName, notice->FileNameLength / sizeof(wchar_t))) {
      watch->acted = true;
    }
    if (notice->NextEntryOffset == 0) break;
    at += notice->NextEntryOffset;
  }
}

// Takes every batch of one watch that has come; with wait_ms, waits that
// long for one more (the system may pass a change on a little after it).
void DrainNotices(FolderWatch* watch, Notices* notices, DWORD wait_ms,
                  void (*take)(FolderWatch*, DWORD)) {
  while (!watch->lost) {
    DWORD bytes = 0;
    if (!GetOverlappedResult(notices->folder, &notices->pending, &bytes, FALSE)) {
      if (GetLastError() != ERROR_IO_INCOMPLETE) {
        watch->lost = true;
        return;
      }
      if (wait_ms == 0 || WaitForSingleObject(notices->event, wait_ms) != WAIT_OBJECT_0) return;
      wait_ms = 0;
      continue;
    }
    if (bytes == 0) {
      watch->lost = true;  // more changes than the buffer held
      return;
    }
    take(watch, bytes);
    if (!AskForNotices(notices)) watch->lost = true;
  }
}

// Judges what has come of both watches. At the end (last), a rename's old
// name whose new one never came: moved out.
void Drain(FolderWatch* watch, DWORD wait_ms, bool last) {
  DrainNotices(watch, &watch->writes, wait_ms, TakeNotices);
  DrainNotices(watch, &watch->metadata, 0, TakeMetadataNotices);
  if (last && watch->renaming) watch->left = true;
}

void EndWatch(FolderWatch* watch) {
  EndNotices(&watch->writes);
  EndNotices(&watch->metadata);
}

// What explains a moved change time and leaves the bytes alone: an act on
// the file that the watch saw, and never a write reported under its name,
// whatever else happened to it (a notice may come only in the wait for
// it). Once its name left the folder, only its losing that link (deleted,
// another file renamed over it). Without a watch, or one that lost
// notices, nothing.
bool ChangeTimeExplained(const Stamp& start, const Stamp& now) {
  const FolderWatch& watch = guard.watch;
  if (!guard.watching || watch.lost || watch.modified) return false;
  if (watch.left) return now.links < start.links;
  return watch.acted;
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
  guard.watch.acted = false;
  // A disk or volume has a size but no stamps of a file.
  if (kind == kOsInputUnsized || WindowsInputIsDisk()) return;
  Stamp start;
  if (!StampOf(WindowsHandleOf(fd), &start) || !start.regular) return;
  guard.stamped = true;
  guard.start = start;
  if (watch_writes) guard.watching = StartWatch(&guard.watch, WindowsHandleOf(fd));
}

void OsGuardDrain() {
  if (guard.watching) Drain(&guard.watch, 0, false);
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
  if (guard.watching) Drain(&guard.watch, 0, false);
  if (guard.watching && guard.watch.modified) return kOsChanged;
  if (now.changed == start.changed) return kOsUnchanged;
  // The change time moved: give the watch a moment for what caused it.
  if (guard.watching) Drain(&guard.watch, 200, true);
  return ChangeTimeExplained(start, now) ? kOsUnchanged : kOsChanged;
}

void OsGuardEnd() {
  if (guard.watching) EndWatch(&guard.watch);
  guard.watching = false;
}
