// The few operating-system services the driver needs: a file's size, a
// read-only untranslated open, chunk reads, close, and the system's error text.
#ifndef SLICESUM_OS_FILE_IO_H
#define SLICESUM_OS_FILE_IO_H

#include <cinttypes>
#include <cstdint>

// printf conversion for a uint64_t: the Windows runtime's I64 modifier there,
// PRIu64 elsewhere and under MinGW's own C99 printf; the digits are the same.
#if defined(_WIN32) && !(defined(__USE_MINGW_ANSI_STDIO) && __USE_MINGW_ANSI_STDIO)
#define SLICESUM_PRIu64 "I64u"
#else
#define SLICESUM_PRIu64 PRIu64
#endif

// Stores the file's 64-bit size; returns 0, or -1 with errno set.
int OsGetFileSize(const char* path, uint64_t* size);

// Opens for reading only, bytes untranslated; returns a descriptor, or -1 with errno set.
int OsOpenReadOnly(const char* path);

// What an open input is, as far as the part plan cares.
enum OsInputKind {
  kOsInputSized,      // a regular file or a block device: its size is known
  kOsInputZeroSize,   // a regular file whose status says 0 bytes: empty, or a
                      // file that does not report its size; read to its end
  kOsInputUnsized,    // a pipe, FIFO, socket, character device, or a file of a
                      // pseudo file system (/proc, /sys): read to its end
  kOsInputDirectory,  // not readable as bytes
};

// What the status of an open regular file said, to tell later whether the
// file changed while it was read.
struct OsFileStamp {
  bool valid;  // false where the input is no ordinary file
  uint64_t size;
  int64_t modified_seconds;
  long modified_nanoseconds;
  int64_t changed_seconds;
  long changed_nanoseconds;
  uint64_t links;
};

// Stores the kind of the open input, for a sized one its size in bytes (a
// block device's from the device), and its stamp. Returns 0, or -1 with errno
// set.
int OsInspectInput(int fd, OsInputKind* kind, uint64_t* size, OsFileStamp* stamp);

// 1 when the open file's size, modification time or change time now differ
// from stamp, else 0; 0 too when the stamp is not valid or the status cannot
// be got. A change time moved by a change of the link count alone (another
// file renamed over the path, the file deleted) is no change of the bytes.
int OsInputChanged(int fd, const OsFileStamp* stamp);

// Tells the system the file will be read once, front to back, so it can read
// ahead further. Advice only: nothing fails when the system ignores it.
void OsAdviseSequential(int fd);

// Asks the system to start reading [offset, offset + length) of the input
// into its cache now, without waiting for it. Advice only.
void OsReadAhead(int fd, uint64_t offset, uint64_t length);

// Tells the system that [offset, offset + length) of the input will not be
// read again, so its cached pages can go at once. Advice only.
void OsDropCached(int fd, uint64_t offset, uint64_t length);

// The machine's physical memory in bytes, or 0 when unknown.
uint64_t OsPhysicalMemory();

// Reads until count bytes have arrived or the input ends, so that fewer than
// count bytes means end of file. Returns the bytes read, or -1 with errno set.
int64_t OsReadChunk(int fd, void* buffer, uint32_t count);

void OsClose(int fd);

// The system's text for an error number.
const char* OsErrorText(int error_number);

#endif
