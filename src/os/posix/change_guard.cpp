// The change guard on POSIX systems, with Linux's watch and writer probe.
//
// What it compares: the stamps of the open file (size, modification and
// change times to the nanosecond, links, mode, owner, group) at the start
// and at the end, and for a sized input one read past its end. What Linux
// adds (on a block device, whose node's times tell nothing of its bytes,
// the watch alone: it sees writes made through the device's node):
//   - an inotify watch on the open file (through its /proc/self/fd link, so
//     a rename of the path cannot put it on another file): every write(),
//     whatever the writer does to the stamps afterwards, every rename of
//     the file, and every close of a descriptor that was open for writing;
//   - a probe for a writer, at the start and at the end: a read lease,
//     which the kernel refuses while any descriptor (a shared writable
//     mapping included) is open for writing, taken and given up again in
//     the next call. No lease is held across the pass, so no opener ever
//     waits for this process, whatever state it is in; the break signal
//     (SIGIO) is ignored, since a lease given up at once needs no notice,
//     and nothing here takes a signal as evidence.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#if defined(__linux__)
#include <sys/inotify.h>
#endif

#include "os/internal.h"
#include "os/os.h"

#if defined(__APPLE__)
#define SLICESUM_MTIME(s) (s).st_mtimespec
#define SLICESUM_CTIME(s) (s).st_ctimespec
#else
#define SLICESUM_MTIME(s) (s).st_mtim
#define SLICESUM_CTIME(s) (s).st_ctim
#endif

namespace {

// What the status of the open file said.
struct Stamp {
  uint64_t size;
  int64_t modified_seconds;
  long modified_nanoseconds;
  int64_t changed_seconds;
  long changed_nanoseconds;
  uint64_t links;
  uint32_t mode;   // type and permissions, owner and group: what else moves
  uint32_t owner;  // the change time, and leaves the bytes alone
  uint32_t group;
};

Stamp StampOf(const struct stat& status) {
  return {static_cast<uint64_t>(status.st_size),
          static_cast<int64_t>(SLICESUM_MTIME(status).tv_sec),
          static_cast<long>(SLICESUM_MTIME(status).tv_nsec),
          static_cast<int64_t>(SLICESUM_CTIME(status).tv_sec),
          static_cast<long>(SLICESUM_CTIME(status).tv_nsec),
          static_cast<uint64_t>(status.st_nlink),
          static_cast<uint32_t>(status.st_mode),
          static_cast<uint32_t>(status.st_uid),
          static_cast<uint32_t>(status.st_gid)};
}

// What a writer probe found.
enum Writers { kWritersUnknown, kNoWriter, kWriterOpen };

struct Guard {
  bool sized = false;    // read once past the end at the verdict
  bool stamped = false;  // a regular file: the stamps are compared
  Stamp start{};
  int watch = -1;  // the inotify descriptor, or -1
  // Whether a writer is probed for: not when this process itself holds the
  // file open for writing (standard error appended to it), which the probe
  // cannot tell from another process.
  bool probe_writers = false;
  Writers writers_at_start = kWritersUnknown;
};

Guard guard;

// Whether a descriptor is open for writing on the file now. The lease is
// given up in the very next call: an opener that came in between waits no
// longer than that. EACCES (another owner's file without CAP_LEASE) and
// EINVAL (a file system without leases, NFS) tell nothing.
Writers ProbeWriters(int fd) {
#if defined(__linux__)
  if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
    (void)fcntl(fd, F_SETLEASE, F_UNLCK);
    return kNoWriter;
  }
  return errno == EAGAIN ? kWriterOpen : kWritersUnknown;
#else
  (void)fd;
  return kWritersUnknown;
#endif
}

// What the watch saw since it began.
struct WatchEvents {
  bool write = false;          // or a full event queue, which may have lost one
  bool moved = false;          // the file was renamed
  bool writer_closed = false;  // a descriptor open for writing was closed
};

WatchEvents ReadWatch(int watch) {
  WatchEvents seen;
#if defined(__linux__)
  alignas(inotify_event) char events[4096];
  for (;;) {
    const ssize_t n = read(watch, events, sizeof events);
    if (n <= 0) return seen;  // EAGAIN: nothing (more) to tell
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if ((event->mask & (IN_MODIFY | IN_Q_OVERFLOW)) != 0) seen.write = true;
      if ((event->mask & IN_MOVE_SELF) != 0) seen.moved = true;
      if ((event->mask & IN_CLOSE_WRITE) != 0) seen.writer_closed = true;
      at += static_cast<ssize_t>(sizeof *event + event->len);
    }
  }
#else
  (void)watch;
  return seen;
#endif
}

int StartWatch(int fd) {
#if defined(__linux__)
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0) return -1;
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  struct stat opened;
  struct stat watched;
  if (inotify_add_watch(watch, link, IN_MODIFY | IN_MOVE_SELF | IN_CLOSE_WRITE) < 0 ||
      fstat(fd, &opened) != 0 || stat(link, &watched) != 0 || opened.st_dev != watched.st_dev ||
      opened.st_ino != watched.st_ino) {
    close(watch);
    return -1;
  }
  return watch;
#else
  (void)fd;
  return -1;
#endif
}

// Every change of the file moves its change time, a write through a shared
// mapping too (which raises no event), whatever the writer did to the
// modification time afterwards. What moves it and leaves the bytes alone: a
// new link count (a link, another file renamed over the path, the file
// deleted), and, told by the watch or the status, a rename, a chmod or a
// chown. Without a watch a rename cannot be told from a write.
bool ChangeTimeExplained(const Stamp& start, const Stamp& now, bool watched, bool moved) {
  if (now.links != start.links) return true;
  if (!watched) return false;
  return moved || now.mode != start.mode || now.owner != start.owner || now.group != start.group;
}

// Whether one of this process's own standard descriptors is open for writing
// on the file (standard output is refused before: OsStdoutIsInput).
bool OwnDescriptorWrites(const struct stat& file) {
  for (int fd = 0; fd <= 2; ++fd) {
    struct stat status;
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && fstat(fd, &status) == 0 &&
        status.st_dev == file.st_dev && status.st_ino == file.st_ino) {
      return true;
    }
  }
  return false;
}

}  // namespace

void OsGuardBegin(int fd, OsInputKind kind, bool watch_writes) {
  guard = Guard();
  guard.sized = kind == kOsInputSized;
  // A signal is no evidence here, and SIGIO's default would end the run: a
  // stray one (kill -IO, an O_ASYNC standard input) changes nothing.
  struct sigaction current;
  if (sigaction(SIGIO, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
    signal(SIGIO, SIG_IGN);
  }
  struct stat status;
  if (kind == kOsInputUnsized || fstat(fd, &status) != 0) return;
  if (S_ISBLK(status.st_mode)) {
    if (watch_writes) guard.watch = StartWatch(fd);
    return;
  }
  if (!S_ISREG(status.st_mode)) return;
  guard.stamped = true;
  guard.start = StampOf(status);
  guard.probe_writers = !OwnDescriptorWrites(status);
  if (guard.probe_writers) guard.writers_at_start = ProbeWriters(fd);
  if (watch_writes) guard.watch = StartWatch(fd);
}

// inotify keeps every event of the file until the verdict reads them.
void OsGuardDrain() {}

OsVerdict OsGuardVerdict(int fd) {
  if (guard.sized) {
    const int more = OsBytePastEnd(fd);
    if (more < 0) return kOsVerdictFailed;
    if (more > 0) return kOsChanged;
  }
  const bool watched = guard.watch >= 0;
  // A device's writes through its node.
  if (!guard.stamped) return watched && ReadWatch(guard.watch).write ? kOsChanged : kOsUnchanged;
  struct stat status;
  if (fstat(fd, &status) != 0) return kOsVerdictFailed;
  const Stamp now = StampOf(status);
  const Stamp& start = guard.start;
  if (now.size != start.size || now.modified_seconds != start.modified_seconds ||
      now.modified_nanoseconds != start.modified_nanoseconds) {
    return kOsChanged;
  }
  const WatchEvents seen = watched ? ReadWatch(guard.watch) : WatchEvents();
  if (seen.write) return kOsChanged;
  const bool change_time_moved = now.changed_seconds != start.changed_seconds ||
                                 now.changed_nanoseconds != start.changed_nanoseconds;
  if (change_time_moved && !ChangeTimeExplained(start, now, watched, seen.moved)) {
    return kOsChanged;
  }
  if (guard.writers_at_start == kWriterOpen || seen.writer_closed ||
      (guard.probe_writers && ProbeWriters(fd) == kWriterOpen)) {
    return kOsOpenForWriting;
  }
  return kOsUnchanged;
}

void OsGuardEnd() {
  if (guard.watch >= 0) close(guard.watch);
  guard.watch = -1;
}
