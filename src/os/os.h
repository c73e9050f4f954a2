// The operating-system layer: the few services the driver needs of the
// system, one header for every system. Each system's forms live in a folder
// of their own (posix/, windows/), which CMake chooses; a new system is a new
// folder.
#ifndef SLICESUM_OS_OS_H
#define SLICESUM_OS_OS_H

#include <cstdint>

// ---- The input file.

// Gets the status of the file at path, so that a path that cannot be
// examined is reported as that, before any open. Returns 0, or -1 with errno
// set.
int OsCheckPath(const char* path);

// Opens the input for reading only, bytes untranslated; returns a
// descriptor, or -1 with errno set.
int OsOpenInput(const char* path);

// What an open input is, as far as the part plan cares.
enum OsInputKind {
  kOsInputSized,     // a regular file or a block device: its size is known
  kOsInputZeroSize,  // a regular file whose status says 0 bytes: empty, or a
                     // file that does not report its size; read to its end
  kOsInputUnsized,   // a pipe, FIFO, socket, character device, or a file of a
                     // pseudo file system (/proc, /sys): read to its end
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
// set: EISDIR for a directory, which some systems open but which is no
// stream of bytes.
int OsInspectInput(int fd, OsInputKind* kind, uint64_t* size, OsFileStamp* stamp);

// 1 when the open file's size, modification time or change time now differ
// from stamp, else 0; 0 too when the stamp is not valid or the status cannot
// be got. A change time moved by a change of the link count alone (another
// file renamed over the path, the file deleted) is no change of the bytes.
int OsInputChanged(int fd, const OsFileStamp* stamp);

// Tells the system the input will be read once, front to back, so it can
// read ahead further. Advice only: nothing fails when the system ignores it.
void OsAdviseSequentialRead(int fd);

// Tells the system that [offset, offset + length) of the input will not be
// read again, so its cached pages can go at once. Advice only.
void OsDropCachedPages(int fd, uint64_t offset, uint64_t length);

// The machine's physical memory in bytes, or 0 when unknown.
uint64_t OsPhysicalMemoryBytes();

// Reads until count bytes have arrived or the input ends, so that fewer than
// count bytes means end of file. Returns the bytes read, or -1 with errno set.
int64_t OsReadChunk(int fd, void* buffer, uint32_t count);

void OsCloseInput(int fd);

// The system's text for an error number.
const char* OsErrorText(int error_number);

// ---- Standard error as a terminal, for the progress line.

// True when standard error is a terminal (isatty; _isatty on Windows).
bool OsStderrIsTerminal();

// The width of the terminal on standard error in columns, or 0 when unknown.
int OsStderrColumns();

// True when the terminal on standard error takes "\033[K" (clear to the end
// of the line). Where it does not, a line is erased by writing spaces over it.
bool OsStderrClearsLines();

// True when this process may write to the terminal on standard error now:
// it is in the terminal's foreground process group, not a background job.
bool OsStderrInForeground();

#endif
