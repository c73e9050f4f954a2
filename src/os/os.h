// The operating-system layer: the few services the driver needs of the
// system, one header for every system. Each system's forms live in a folder
// of their own (posix/, windows/), which CMake chooses; a new system is a new
// folder.
#ifndef SLICESUM_OS_OS_H
#define SLICESUM_OS_OS_H

#include <cstddef>
#include <cstdint>

// ---- The input file.

// Gets the status of the file at path, so that a path that cannot be
// examined is reported as that, before any open. Returns 0, or -1 with errno
// set. Where the open itself is the better judge (Windows: devices, long
// paths), it only returns 0.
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
// file changed while it was read; and, where the system can, a watch on the
// open file that sees every write to it.
struct OsFileStamp {
  bool valid;  // false where the input is no ordinary file
  uint64_t size;
  int64_t modified_seconds;
  long modified_nanoseconds;
  int64_t changed_seconds;
  long changed_nanoseconds;
  uint64_t links;
  uint64_t identity;  // the file's number on its volume, where the system has one
  int watch;          // the write watch (Linux inotify), or -1 where none could be had
};

// Stores the kind of the open input, for a sized one its size in bytes (a
// block device's from the device), and its stamp, without a watch. Returns
// 0, or -1 with errno set: EISDIR for a directory, which some systems open
// but which is no stream of bytes.
int OsInspectInput(int fd, OsInputKind* kind, uint64_t* size, OsFileStamp* stamp);

// Starts watching the open file of a valid stamp for writes, where the
// system can (Linux: inotify, given /proc); without a watch the stamp is
// checked alone. A watch is cheap to keep but costs up to milliseconds to
// end (the kernel waits for its readers), more than a whole run on a small
// file.
void OsWatchWrites(int fd, OsFileStamp* stamp);

// Whether the open file changed since its stamp was taken: 1 when the watch
// saw a write, or its size or modification time differ; where there is no
// watch, also when its change time differs, unless the link count changed
// with it (another file renamed over the path, the file deleted). 0 when
// unchanged or when the stamp is not valid; -1 with errno set when its status
// cannot be got.
int OsInputChanged(int fd, const OsFileStamp* stamp);

// Ends the write watch, if the stamp has one.
void OsEndWatch(OsFileStamp* stamp);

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

// The system's text for an error number (errno, or what the layer stored
// in errno for an error of the system's own that has none).
const char* OsErrorText(int error_number);

// ---- Standard output and standard error.

// Writes count bytes to standard error, in one write where the system takes
// it so (a message of parallel runs stays whole); nothing reports a failure,
// as there is nowhere left to report it. On a Windows console the UTF-8 text
// is shown as the characters it encodes.
void OsWriteStderr(const char* bytes, std::size_t count);

// The error number of a failed write to standard output: errno, or what the
// system's own error says where the runtime words it badly (a reader that
// went away is EPIPE).
int OsWriteErrorNumber(int error_number);

// ---- Standard error as a terminal, for the progress line.

// True when standard error is a terminal (isatty; _isatty on Windows).
bool OsStderrIsTerminal();

// The width of the terminal on standard error in columns, or 0 when unknown.
int OsStderrColumns();

// True when the terminal on standard error takes "\033[K" (clear to the end
// of the line). Where it does not, a line is erased by writing spaces over it.
bool OsStderrClearsLines();

// True when this process may write to the terminal on standard error now:
// that terminal is its controlling terminal and it is in the terminal's
// foreground process group, not a background job or a process of another
// session.
bool OsStderrInForeground();

// From here on, the signals that end a process at a terminal (interrupt,
// termination, hang-up, quit) call erase and then end it as they would have
// (the status stays the signal's); the stop signal calls erase, stops it,
// and calls resumed once it runs again. Both run in a signal handler: they
// may only do async-signal-safe work. Signals the process was started to
// ignore stay ignored.
void OsCatchTerminalSignals(void (*erase)(), void (*resumed)());

// ---- Time.

// A monotonic clock, in nanoseconds from an arbitrary start.
uint64_t OsClockNanoseconds();

#endif
