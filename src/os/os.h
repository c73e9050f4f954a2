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
// open file that sees every write to it, and a lease that tells whether
// another process holds it open for writing.
struct OsFileStamp {
  bool valid;  // false where the input is no ordinary file
  uint64_t size;
  int64_t modified_seconds;
  long modified_nanoseconds;
  int64_t changed_seconds;
  long changed_nanoseconds;
  uint64_t links;
  uint64_t identity;  // the file's number on its volume, where the system has one
  uint32_t mode;      // type and permissions, owner and group: what else moves
  uint32_t owner;     // the change time, and leaves the bytes alone
  uint32_t group;
  int watch;  // the write watch (Linux inotify), or -1 where none could be had
  int lease;  // kOsLease...: what the lease on the open file said
};

enum OsLease {
  kOsNoLease = 0,  // none could be had (another owner's file, a file system
                   // without leases, a system without them)
  kOsLeaseHeld,    // no other descriptor was open for writing at the start
  kOsLeaseRefused  // another was: someone may be writing the file
};

// Stores the kind of the open input, for a sized one its size in bytes (a
// block device's from the device), and its stamp, without a watch. Returns
// 0, or -1 with errno set: EISDIR for a directory, which some systems open
// but which is no stream of bytes.
int OsInspectInput(int fd, OsInputKind* kind, uint64_t* size, OsFileStamp* stamp);

// Takes a read lease on the open file of a valid stamp, where the system
// can (Linux: refused while another descriptor is open for writing, broken
// when one is opened; broken, it is given up at once, so the opener does not
// wait for it), and with events, starts watching it for writes (Linux:
// inotify, given /proc); without a watch the stamp is checked alone. A
// watch is cheap to keep but costs up to milliseconds to end (the kernel
// waits for its readers), more than a whole run on a small file; a lease
// costs nothing to end.
void OsWatchWrites(int fd, OsFileStamp* stamp, bool events);

// Whether the open file changed since its stamp was taken: 1 when the watch
// saw a write, or its size or modification time differ, or its change time
// moved with nothing to explain it: with a watch, a rename (the watch saw
// the file move), a new link count, mode, owner or group; without one, a new
// link count (another file renamed over the path, the file deleted) or,
// on Windows, a rename (the path opened no longer names the file).
// 0 when unchanged or when the stamp is not valid; -1 with errno set when
// its status cannot be got.
int OsInputChanged(int fd, const OsFileStamp* stamp);

// True when another process held the file open for writing at the start
// (the lease was refused) or opened it for writing since (it was broken):
// a writer through a shared mapping changes the bytes without a trace in
// the stamps or the watch, so the rows may match no version of the file.
bool OsInputOpenForWriting(const OsFileStamp* stamp);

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

// The longest message the driver writes in one piece: one about any name
// that fits one argument of a command line (Linux: 128 KiB; Windows: 32,767
// UTF-16 units, at most three bytes of UTF-8 each) with every byte escaped
// (four bytes for one), and the rest of the line.
constexpr std::size_t kMaxMessageBytes = 4 * 131072 + 256;

// Writes count bytes (at most kMaxMessageBytes) to standard error, in one
// write where the system takes it so (a message of parallel runs stays
// whole); nothing reports a failure, as there is nowhere left to report it.
// On a Windows console the UTF-8 text is shown as the characters it encodes.
void OsWriteStderr(const char* bytes, std::size_t count);

// Writes count bytes of the table to standard output (Windows: each line
// end as CR LF), again after a short write, until all are out or a write
// fails. Returns 0, or the error number of the failure, named by its cause
// (a reader that went away is EPIPE, a full disk ENOSPC). Async-signal-safe:
// a signal handler writes the finished rows with it.
int OsWriteStdout(const char* bytes, std::size_t count);

// Closes standard output, where some file systems first report a failed
// write (NFS, FUSE, a disk over its quota). Returns 0 or the error number.
int OsCloseStdout();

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

// From here on, the signals that end a process (interrupt, termination,
// hang-up, quit; Windows: Ctrl-C, Ctrl-Break, closing the console) call
// ending and then, when it returns true, end the process as they would
// have (the status stays the signal's). When it returns false the main
// flow is in a write that must not be cut: the end waits for its
// OsEndAsSignalled (POSIX: the signal is remembered; a second one ends the
// process at once. Windows: the handler's thread tries again for up to
// five seconds). With stopped given, the stop signal calls it, stops the
// process, and calls resumed once it runs again. They run in a signal
// handler (on Windows, on a thread of its own): they may only do
// async-signal-safe work. Signals the process was started to ignore stay
// ignored.
void OsCatchSignals(bool (*ending)(), void (*stopped)(), void (*resumed)());

// For the main flow, once the write a signal's handler waited for is out:
// ends the process as that signal would have (Windows: waits for the
// handler's thread, which does).
[[noreturn]] void OsEndAsSignalled();

// Writes count bytes to the terminal of standard error without waiting: on
// a terminal stopped by flow control (Ctrl-S, a stalled ssh session) what
// does not fit is dropped. For the signal handlers, which must not hang the
// end of the process on it; async-signal-safe.
void OsWriteTerminalNow(const char* bytes, std::size_t count);

// ---- Time.

// A monotonic clock, in nanoseconds from an arbitrary start.
uint64_t OsClockNanoseconds();

#endif
