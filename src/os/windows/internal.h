// What the Windows files of the layer share: the system's error codes as
// error numbers, and the read and the open (their own file, so that a test
// program can put its own in their place).
#ifndef SLICESUM_OS_WINDOWS_INTERNAL_H
#define SLICESUM_OS_WINDOWS_INTERNAL_H

#include <windows.h>

#include <cstdint>

// Error numbers from here up carry a system error code that the C runtime
// has no number for; OsErrorText gives the system's own text for them.
constexpr int kSystemErrorBase = 0x100000;

// The C runtime's error number for a system error code, as its own calls
// would set it, except where its choice misleads: a name too long is
// ENAMETOOLONG (the runtime says ENOENT), a pipe whose reader has gone is
// EPIPE. Codes it has no number for come back as kSystemErrorBase + code.
int ErrnoOfSystemError(DWORD code);

// The error number of the system call that has just failed, from its code
// (each such call is preceded by SetLastError(ERROR_SUCCESS)); when the
// call set none, as GetFullPathNameW does not for an empty or blank name,
// fallback: no message takes a code that no call set.
int ErrnoOfFailedCall(int fallback);

// The handle behind the input's descriptor.
HANDLE WindowsHandleOf(int fd);
// Whether the input is a disk or volume, read in whole sectors.
bool WindowsInputIsDisk();

// One ReadFile of at most count bytes from the input's handle. Returns the
// bytes read, 0 at the end (a pipe whose writer has gone included), or -1
// with errno set.
int64_t WindowsReadHandle(int fd, void* buffer, uint32_t count);
// The read the layer makes: WindowsReadHandle, or a test program's stand-in.
int64_t WindowsReadFile(int fd, void* buffer, uint32_t count);
// The open of the input for reading: CreateFileW with these share mode and
// flags, or a test program's stand-in. INVALID_HANDLE_VALUE on failure, the
// reason in GetLastError.
HANDLE WindowsOpenFile(const wchar_t* path, DWORD share, DWORD flags);

#endif
