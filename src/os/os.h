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
  kOsInputUnsized,   // a pipe, FIFO, stream socket, character device, or a
                     // file of a pseudo file system (/proc, /sys): read to
                     // its end
  // Sockets that are no stream of bytes, refused: a read of a datagram or
  // packet socket takes one message and the system drops what did not fit,
  // and a listening socket holds connections, not bytes.
  kOsInputMessageSocket,
  kOsInputListeningSocket,
};

// Stores the kind of the open input and, for a sized one, its size in bytes
// (a block device's from the device). Returns 0, or -1 with errno set:
// EISDIR for a directory, which some systems open but which is no stream of
// bytes.
int OsInspectInput(int fd, OsInputKind* kind, uint64_t* size);

// True when standard output is the open input itself: the same regular file
// (`slicesum f >> f`), or the same block device under any node: the table
// would be written into the bytes it is made of. Files on two file systems
// are never one, whatever their inode numbers; a character device
// (/dev/null) is never the input.
bool OsStdoutIsInput(int fd);

// ---- The change guard: whether the input stayed the file it was while the
// pass read it. Rows of bytes that changed under the pass match no version
// of the file, and a success would be a lie. The guard holds no other
// program up, whatever state this one is in (running, stopped, blocked in
// a read or a write), and no signal is evidence to it. One guard a run, in
// each system's change_guard.cpp.

enum OsVerdict {
  kOsUnchanged,
  kOsChanged,         // the bytes may differ from those read
  kOsOpenForWriting,  // another process held the file open for writing at
                      // the start or at the end of the pass, or opened it
                      // for writing and closed it during the pass: it may
                      // have changed the bytes without a trace (a shared
                      // mapping whose pages were dirty already)
  kOsVerdictFailed,   // errno says why
};

// Begins guarding the open input, of the kind OsInspectInput found, before
// the pass's first read. A regular file's stamp is taken, and where the
// system can, the guard asks whether a writer has it open and, with
// watch_writes, watches it for writes, renames and writers that come and
// go (Linux: inotify; Windows: the folder's change notifications). A watch
// costs up to milliseconds to end, more than a whole pass of one read, which
// has no gap between reads to watch; the stamps are compared either way.
void OsGuardBegin(int fd, OsInputKind kind, bool watch_writes);

// During the pass, before each read: takes in what the watch has seen so
// far and judges it while the names it tells of still name what they named
// (Windows: the folder's notices). Nothing where the watch keeps its own
// record (Linux). Costs nothing when nothing came.
void OsGuardDrain();

// The verdict after the pass's last read (and after the table is out: for
// a sized input the guard reads once more, which may wait). Changed wins
// over open for writing.
OsVerdict OsGuardVerdict(int fd);

// Ends what the guard holds; on every way out of the run, again harmlessly.
void OsGuardEnd();

// Tells the system the input will be read once, front to back, so it can
// read ahead further. Advice only: nothing fails when the system ignores it.
void OsAdviseSequentialRead(int fd);

// Tells the system that [offset, offset + length) of the input will not be
// read again, so its cached pages can go at once. Advice only.
void OsDropCachedPages(int fd, uint64_t offset, uint64_t length);

// The unit of OsCachedUnits: 4 KiB of the input, whatever the system's page.
constexpr uint32_t kOsCacheUnit = 4096;

// Which units of [offset, offset + length) of the input are in the page
// cache now, without reading any and without touching the cache: bit k % 8
// of bits[k / 8] for unit k (a unit of a larger page is as its page is).
// offset is a multiple of 4 MiB. False where the system cannot tell.
bool OsCachedUnits(int fd, uint64_t offset, uint32_t length, uint8_t* bits);

// The machine's physical memory in bytes, or 0 when unknown.
uint64_t OsPhysicalMemoryBytes();

// One read of at most count bytes, which may wait for them: it is retried
// when a signal interrupts it before any byte arrived, and on an input that
// is non-blocking (an inherited socket) it waits for bytes. It may bring
// fewer than count bytes before the end (a pipe gives what it has, a network
// file system what came); only 0 is the end. Returns the bytes read, or -1
// with errno set.
int64_t OsReadOnce(int fd, void* buffer, uint32_t count);

// What OsReadIfReady returns for a read that would have to wait.
constexpr int64_t kOsReadWouldWait = -2;

// One read of at most count bytes, made only if it need not wait: of a
// regular file or a block device the bytes in the page cache (Linux:
// RWF_NOWAIT, at the file position, which it moves on as a read does), of a
// pipe, socket, terminal or character device what is there now (poll).
// Returns as OsReadOnce does, or kOsReadWouldWait, with nothing read, when
// the read would wait or the system cannot tell (Windows, FUSE, NFS, an old
// kernel, a pseudo-file).
int64_t OsReadIfReady(int fd, void* buffer, uint32_t count);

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
// fails. A non-blocking output (a socket handed over so, whose flag is not
// this program's to change) is waited for, as a blocking one waits. Returns
// 0, or the error number of the failure, named by its cause (a reader that
// went away is EPIPE, a full disk ENOSPC). For an output that waits on its
// reader (OsStdoutWaitsOnReader), an ending signal whose end waits for the
// main flow stops it as soon as the rest is more than the output takes at
// once: it then returns 0 with bytes left unwritten. Async-signal-safe.
int OsWriteStdout(const char* bytes, std::size_t count);

// For a signal handler: writes count bytes to standard output as far as it
// takes them without waiting, and no further. True when all went out.
// Async-signal-safe.
bool OsWriteStdoutNow(const char* bytes, std::size_t count);

// Closes standard output, where some file systems first report a failed
// write (NFS, FUSE, a disk over its quota). Returns 0 or the error number.
int OsCloseStdout();

// True when standard output waits on its reader (POSIX): a pipe or FIFO, a
// socket or a terminal. The table goes to it in pieces of whole rows, each
// no longer than what the output takes at once then (OsStdoutRoom), so
// that a signal can end the run between two pieces, even with the reader
// stuck, and cut no row. False for files and devices, which take every
// write at once, and on Windows. Called once, before anything is written:
// it also looks at what standard output is.
bool OsStdoutWaitsOnReader();

// How many bytes standard output takes now, in one write, whole and
// without waiting: a pipe's PIPE_BUF when it has room for that (POLLOUT),
// a socket's free send buffer (SO_SNDBUF less what SIOCOUTQ says waits in
// it) up to PIPE_BUF, PIPE_BUF at a terminal that takes bytes, which no system says how
// many; 0 when it takes none now. Async-signal-safe.
std::size_t OsStdoutRoom();

// Waits until standard output takes bytes at once, and returns what it
// takes then (OsStdoutRoom), or SIZE_MAX when it has failed or lost its
// reader (the write then says which). Returns 0 at once, and without
// waiting, when an ending signal has come whose end waits for the main
// flow (OsCatchSignals): the next write must not begin.
std::size_t OsWaitStdoutRoom(std::size_t bytes);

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
