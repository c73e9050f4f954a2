// The Windows forms of the file services, on the system's own calls: the
// name opened as UTF-16 (long paths included), devices and disks told apart
// by their handles, the stamps at their full resolution, and disks read in
// whole, aligned sectors.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <winioctl.h>

#include <cerrno>
#include <cstring>
#include <cwchar>

#include "os/internal.h"
#include "os/os.h"
#include "os/sector_reader.h"
#include "os/windows/internal.h"

namespace {

// Room for the longest path the system takes (32,767 UTF-16 units), its
// \\?\UNC\ prefix and the terminating NUL.
constexpr int kPathCapacity = 32768 + 8;
wchar_t wide_path[kPathCapacity];

// The open input, as far as reading it goes: a disk or volume is read in
// whole, aligned sectors through the reader.
bool reads_sectors = false;
alignas(kSectorAlignment) uint8_t sector_block[kSectorBlock];
SectorReader sector_reader;

// True for a name in the device namespace that names the device itself, not
// a file on it: \\.\C:, \\.\PhysicalDrive0, \\?\Volume{...}.
bool NamesADevice(const wchar_t* name) {
  const bool device_namespace = name[0] == L'\\' && name[1] == L'\\' &&
                                (name[2] == L'.' || name[2] == L'?') && name[3] == L'\\';
  if (!device_namespace) return false;
  for (const wchar_t* p = name + 4; *p != L'\0'; ++p) {
    if (*p == L'\\' || *p == L'/') return false;
  }
  return name[4] != L'\0';
}

bool opened_a_device_name = false;

// The name as the wide calls take it. A path whose full form (the current
// folder put in front of a relative name) reaches MAX_PATH characters works
// only in its \\?\ form (unless the system has long paths turned on, which
// the manifest asks for but a policy decides), and that form takes only a
// full path with backslashes, which GetFullPathNameW makes. A short name in
// a deep folder is such a path too. Returns 0, or the error number.
int WidePath(const char* path) {
  // The arguments arrive in the process code page (UTF-8 under the
  // manifest, the ANSI page on older systems).
  SetLastError(ERROR_SUCCESS);
  const int length = MultiByteToWideChar(CP_ACP, 0, path, -1, wide_path, kPathCapacity);
  if (length == 0) {
    return GetLastError() == ERROR_INSUFFICIENT_BUFFER ? ENAMETOOLONG : ErrnoOfFailedCall(EINVAL);
  }
  if (std::wcsncmp(wide_path, L"\\\\?\\", 4) == 0 || std::wcsncmp(wide_path, L"\\\\.\\", 4) == 0) {
    return 0;
  }
  static wchar_t full[kPathCapacity];
  // An empty or blank name has no full form, and the call says nothing of
  // why: it names no file, as on other systems.
  SetLastError(ERROR_SUCCESS);
  const DWORD full_length = GetFullPathNameW(wide_path, kPathCapacity, full, nullptr);
  if (full_length == 0) return ErrnoOfFailedCall(ENOENT);
  if (full_length >= kPathCapacity - 8) return ENAMETOOLONG;
  if (full_length < MAX_PATH) return 0;
  const bool unc = full[0] == L'\\' && full[1] == L'\\';
  std::wcscpy(wide_path, unc ? L"\\\\?\\UNC\\" : L"\\\\?\\");
  std::wcscat(wide_path, unc ? full + 2 : full);
  return 0;
}

// A disk's or volume's size, from the device.
bool DeviceSize(HANDLE handle, uint64_t* size) {
  GET_LENGTH_INFORMATION length;
  DWORD returned = 0;
  if (!DeviceIoControl(handle, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length,
                       &returned, nullptr)) {
    return false;
  }
  *size = static_cast<uint64_t>(length.Length.QuadPart);
  return true;
}

}  // namespace

HANDLE WindowsHandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool WindowsInputIsDisk() { return reads_sectors; }

// The open reports what is wrong with a name (devices, long paths and
// trailing backslashes have no status by path), so there is nothing to ask
// before it.
int OsCheckPath(const char*) { return 0; }

// Others may keep the file open for reading and writing, and rename or
// replace it: a hashing tool must not lock a file another program is using
// (a download's final rename, an editor's save by rename), and the change
// check sees their writes. The backup flag lets a directory open, so that
// it is reported as one.
int OsOpenInput(const char* path) {
  const int path_error = WidePath(path);
  if (path_error != 0) {
    errno = path_error;
    return -1;
  }
  opened_a_device_name = NamesADevice(wide_path);
  SetLastError(ERROR_SUCCESS);
  const HANDLE handle =
      WindowsOpenFile(wide_path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = ErrnoOfFailedCall(ENOENT);
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    const int error_number = errno;
    CloseHandle(handle);
    errno = error_number;
  }
  return fd;
}

// Consoles, devices such as NUL and COM1, and pipes have no size; a regular
// file has its own; a disk or volume the device's; a directory is none of
// them.
int OsInspectInput(int fd, OsInputKind* kind, uint64_t* size) {
  const HANDLE handle = WindowsHandleOf(fd);
  *size = 0;
  reads_sectors = false;
  const DWORD type = GetFileType(handle);
  if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
    *kind = kOsInputUnsized;
    return 0;
  }
  FILE_STANDARD_INFO standard;
  if (!opened_a_device_name &&
      GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard)) {
    if (standard.Directory) {
      errno = EISDIR;
      return -1;
    }
    *size = static_cast<uint64_t>(standard.EndOfFile.QuadPart);
    *kind = *size == 0 ? kOsInputZeroSize : kOsInputSized;
    return 0;
  }
  if (DeviceSize(handle, size)) {
    *kind = kOsInputSized;
    reads_sectors = true;
    sector_reader = SectorReaderOver(sector_block);
    return 0;
  }
  *kind = kOsInputUnsized;
  return 0;
}

namespace {

// Whether two handles name one file when a volume gives no serial to tell
// them by: by their final paths where both have one; else (Wine gives a
// handle it inherited from a Unix program neither a serial nor a path) by
// their times to 100 ns as well, which two files with one index and one
// size on two volumes share only when made in one tick.
bool SameFileWithoutVolume(HANDLE input, HANDLE output) {
  static wchar_t input_path[kPathCapacity];
  static wchar_t output_path[kPathCapacity];
  const DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
  const DWORD input_length = GetFinalPathNameByHandleW(input, input_path, kPathCapacity, flags);
  const DWORD output_length = GetFinalPathNameByHandleW(output, output_path, kPathCapacity, flags);
  if (input_length != 0 && input_length < kPathCapacity && output_length != 0 &&
      output_length < kPathCapacity) {
    return input_length == output_length &&
           std::wmemcmp(input_path, output_path, input_length) == 0;
  }
  FILE_BASIC_INFO input_times;
  FILE_BASIC_INFO output_times;
  return GetFileInformationByHandleEx(input, FileBasicInfo, &input_times, sizeof input_times) &&
         GetFileInformationByHandleEx(output, FileBasicInfo, &output_times, sizeof output_times) &&
         input_times.CreationTime.QuadPart == output_times.CreationTime.QuadPart &&
         input_times.LastWriteTime.QuadPart == output_times.LastWriteTime.QuadPart &&
         input_times.ChangeTime.QuadPart == output_times.ChangeTime.QuadPart;
}

}  // namespace

// By the file's ID (FileIdInfo, which a handle opened for writing alone may
// ask too, where the older query wants the right to read attributes), its
// size, and the volume where both handles have one; where one has none
// (Wine's handles inherited from a Unix program), by more than the ID,
// which another volume may give another file (SameFileWithoutVolume).
bool OsStdoutIsInput(int fd) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE ||
      GetFileType(output) != FILE_TYPE_DISK || reads_sectors) {
    return false;
  }
  const HANDLE input = WindowsHandleOf(fd);
  FILE_ID_INFO input_id;
  FILE_ID_INFO output_id;
  FILE_STANDARD_INFO input_size;
  FILE_STANDARD_INFO output_size;
  if (!GetFileInformationByHandleEx(input, FileIdInfo, &input_id, sizeof input_id) ||
      !GetFileInformationByHandleEx(output, FileIdInfo, &output_id, sizeof output_id) ||
      !GetFileInformationByHandleEx(input, FileStandardInfo, &input_size, sizeof input_size) ||
      !GetFileInformationByHandleEx(output, FileStandardInfo, &output_size, sizeof output_size)) {
    return false;
  }
  if (input_size.Directory ||
      std::memcmp(&input_id.FileId, &output_id.FileId, sizeof input_id.FileId) != 0 ||
      input_size.EndOfFile.QuadPart != output_size.EndOfFile.QuadPart) {
    return false;
  }
  if (input_id.VolumeSerialNumber != 0 && output_id.VolumeSerialNumber != 0) {
    return input_id.VolumeSerialNumber == output_id.VolumeSerialNumber;
  }
  return SameFileWithoutVolume(input, output);
}

// The Windows cache manager detects sequential reads by itself (and the
// open asked for them), and reads ahead and trims its cache by its own
// rules.
void OsAdviseSequentialRead(int) {}
void OsDropCachedPages(int, uint64_t, uint64_t) {}
bool OsCachedUnits(int, uint64_t, uint32_t, uint8_t*) { return false; }
uint64_t OsPhysicalMemoryBytes() { return 0; }

int64_t WindowsReadHandle(int fd, void* buffer, uint32_t count) {
  DWORD read = 0;
  SetLastError(ERROR_SUCCESS);
  if (ReadFile(WindowsHandleOf(fd), buffer, count, &read, nullptr)) return read;
  const DWORD error = GetLastError();
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
  errno = ErrnoOfFailedCall(EIO);
  return -1;
}

int64_t OsReadOnce(int fd, void* buffer, uint32_t count) {
  if (reads_sectors) return SectorReadOnce(&sector_reader, WindowsReadFile, fd, buffer, count);
  return WindowsReadFile(fd, buffer, count);
}

// Nothing tells beforehand whether a ReadFile will wait: every read may.
int64_t OsReadIfReady(int, void*, uint32_t) { return kOsReadWouldWait; }

void OsCloseInput(int fd) {
  _close(fd);
  reads_sectors = false;
}
