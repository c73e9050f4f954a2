// The POSIX forms of the file services (Linux, with the BSDs' and macOS's
// block-device sizes beside Linux's).
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#if defined(__linux__)
#include <linux/fs.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#elif defined(__APPLE__) || defined(__FreeBSD__) || defined(__DragonFly__)
#include <sys/disk.h>
#elif defined(__NetBSD__) || defined(__OpenBSD__)
#include <sys/disklabel.h>
#include <sys/dkio.h>
#endif

#include "os/os.h"
#include "os/read_once.h"

int OsCheckPath(const char* path) {
  struct stat status;
  return stat(path, &status) == 0 ? 0 : -1;
}

namespace {

// The names of standard input the manual gives, which open the inherited
// descriptor again through /proc or /dev/fd.
bool NamesStandardInput(const char* path) {
  return std::strcmp(path, "/dev/stdin") == 0 || std::strcmp(path, "/dev/fd/0") == 0 ||
         std::strcmp(path, "/proc/self/fd/0") == 0;
}

}  // namespace

int OsOpenInput(const char* path) {
#ifdef O_CLOEXEC
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
#else
  const int fd = open(path, O_RDONLY);
#endif
  // A socket cannot be opened again by its name in /proc (ENXIO), but
  // standard input that is one (inetd, socat, systemd's socket units) is
  // read where it was inherited, like a pipe. Other sockets keep the
  // system's reason.
  if (fd < 0 && errno == ENXIO && NamesStandardInput(path)) {
    struct stat status;
    if (fstat(STDIN_FILENO, &status) == 0 && S_ISSOCK(status.st_mode)) {
#ifdef F_DUPFD_CLOEXEC
      const int copy = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
#else
      const int copy = dup(STDIN_FILENO);
#endif
      if (copy >= 0) return copy;
    }
    errno = ENXIO;
  }
  return fd;
}

namespace {

// A block device's status reports size 0; the device itself knows its size.
int BlockDeviceSize(int fd, uint64_t* size) {
#if defined(BLKGETSIZE64)
  return ioctl(fd, BLKGETSIZE64, size);
#elif defined(DKIOCGETBLOCKCOUNT)
  uint64_t blocks = 0;
  uint32_t block_size = 0;
  if (ioctl(fd, DKIOCGETBLOCKCOUNT, &blocks) != 0) return -1;
  if (ioctl(fd, DKIOCGETBLOCKSIZE, &block_size) != 0) return -1;
  *size = blocks * block_size;
  return 0;
#elif defined(DIOCGMEDIASIZE)
  off_t bytes = 0;
  if (ioctl(fd, DIOCGMEDIASIZE, &bytes) != 0) return -1;
  *size = static_cast<uint64_t>(bytes);
  return 0;
#else
  (void)fd;
  (void)size;
  errno = ENOTSUP;
  return -1;
#endif
}

// Pseudo file systems make up a file's content when it is read and report a
// size that is not that content's: /proc says 0, /sys says 4096.
bool OnPseudoFileSystem(int fd) {
#if defined(__linux__)
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x9fa0:      // procfs
    case 0x62656572:  // sysfs
    case 0x64626720:  // debugfs
    case 0x74726163:  // tracefs
    case 0x73636673:  // securityfs
    case 0x62656570:  // configfs
    case 0x27e0eb:    // cgroup
    case 0x63677270:  // cgroup2
    case 0xde5e81e4:  // efivarfs
    case 0x6165676c:  // pstore
    case 0x19800202:  // mqueue: a queue's status and content differ
      return true;
    default:
      return false;
  }
#else
  (void)fd;
  return false;
#endif
}

// What the watch has seen since it began.
struct WatchEvents {
  bool write = false;  // or a full event queue, which may have lost one
  bool moved = false;  // the file was renamed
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
      at += static_cast<ssize_t>(sizeof *event + event->len);
    }
  }
#else
  (void)watch;
  return seen;
#endif
}

// The input's descriptor while it holds a lease, for the handler of the
// lease's break, and whether one broke.
volatile sig_atomic_t leased_fd = -1;
volatile sig_atomic_t lease_broken = 0;

#if defined(__linux__)
// Another process opens the file for writing: the run can no longer vouch
// for its rows. The lease is given up at once, so that the opener does not
// wait the break time out (45 s by default).
void OnLeaseBreak(int) {
  const int saved_errno = errno;
  lease_broken = 1;
  if (leased_fd >= 0) (void)fcntl(leased_fd, F_SETLEASE, F_UNLCK);
  errno = saved_errno;
}

int TakeLease(int fd) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnLeaseBreak;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  // The break's signal is SIGIO, which would end the process unhandled.
  if (sigaction(SIGIO, &action, nullptr) != 0) return kOsNoLease;
  leased_fd = fd;
  if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) return kOsLeaseHeld;
  leased_fd = -1;
  // EAGAIN: a descriptor is open for writing. EACCES: another owner's file,
  // without CAP_LEASE; EINVAL: a file system without leases (NFS, FUSE).
  return errno == EAGAIN ? kOsLeaseRefused : kOsNoLease;
}
#endif

}  // namespace

#if defined(__APPLE__)
#define SLICESUM_MTIME(s) (s).st_mtimespec
#define SLICESUM_CTIME(s) (s).st_ctimespec
#else
#define SLICESUM_MTIME(s) (s).st_mtim
#define SLICESUM_CTIME(s) (s).st_ctim
#endif

int OsInspectInput(int fd, OsInputKind* kind, uint64_t* size, OsFileStamp* stamp) {
  struct stat status;
  *size = 0;
  *stamp = OsFileStamp();
  stamp->watch = -1;
  if (fstat(fd, &status) != 0) return -1;
  if (S_ISDIR(status.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  if (S_ISREG(status.st_mode) && !OnPseudoFileSystem(fd)) {
    *size = static_cast<uint64_t>(status.st_size);
    *kind = *size == 0 ? kOsInputZeroSize : kOsInputSized;
    *stamp = {true,
              *size,
              static_cast<int64_t>(SLICESUM_MTIME(status).tv_sec),
              static_cast<long>(SLICESUM_MTIME(status).tv_nsec),
              static_cast<int64_t>(SLICESUM_CTIME(status).tv_sec),
              static_cast<long>(SLICESUM_CTIME(status).tv_nsec),
              static_cast<uint64_t>(status.st_nlink),
              static_cast<uint64_t>(status.st_ino),
              static_cast<uint32_t>(status.st_mode),
              static_cast<uint32_t>(status.st_uid),
              static_cast<uint32_t>(status.st_gid),
              -1,
              kOsNoLease};
  } else if (S_ISBLK(status.st_mode)) {
    *kind = kOsInputSized;
    if (BlockDeviceSize(fd, size) != 0) return -1;
  } else {
    *kind = kOsInputUnsized;
  }
  return 0;
}

int OsInputChanged(int fd, const OsFileStamp* stamp) {
  if (!stamp->valid) return 0;
  struct stat status;
  if (fstat(fd, &status) != 0) return -1;
  if (static_cast<uint64_t>(status.st_size) != stamp->size ||
      static_cast<int64_t>(SLICESUM_MTIME(status).tv_sec) != stamp->modified_seconds ||
      static_cast<long>(SLICESUM_MTIME(status).tv_nsec) != stamp->modified_nanoseconds) {
    return 1;
  }
  WatchEvents seen;
  if (stamp->watch >= 0) {
    seen = ReadWatch(stamp->watch);
    if (seen.write) return 1;
  }
  // Every change of the file moves its change time, a write through a
  // shared mapping too (which raises no event), whatever the writer did to
  // the modification time afterwards. What moves it and leaves the bytes
  // alone: a new link count (a link, another file renamed over the path, the
  // file deleted), and, seen by the watch or the status, a rename, a chmod or
  // a chown.
  const bool change_time_moved =
      static_cast<int64_t>(SLICESUM_CTIME(status).tv_sec) != stamp->changed_seconds ||
      static_cast<long>(SLICESUM_CTIME(status).tv_nsec) != stamp->changed_nanoseconds;
  if (!change_time_moved) return 0;
  if (static_cast<uint64_t>(status.st_nlink) != stamp->links) return 0;
  if (stamp->watch < 0) return 1;
  const bool explained = seen.moved || static_cast<uint32_t>(status.st_mode) != stamp->mode ||
                         static_cast<uint32_t>(status.st_uid) != stamp->owner ||
                         static_cast<uint32_t>(status.st_gid) != stamp->group;
  return explained ? 0 : 1;
}

// Linux tells of every write() to a file through inotify, whatever the
// writer does to the stamps afterwards (a modification time set back, say),
// and of its renames. The watch is on the open file itself, through its
// /proc/self/fd link, so a rename of the path cannot put it on another file;
// it is checked to be on the same file all the same.
void OsWatchWrites(int fd, OsFileStamp* stamp, bool events) {
#if defined(__linux__)
  if (!stamp->valid) return;
  stamp->lease = TakeLease(fd);
  if (!events) return;
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0) return;
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  struct stat opened;
  struct stat watched;
  if (inotify_add_watch(watch, link, IN_MODIFY | IN_MOVE_SELF) < 0 || fstat(fd, &opened) != 0 ||
      stat(link, &watched) != 0 || opened.st_dev != watched.st_dev ||
      opened.st_ino != watched.st_ino) {
    close(watch);
    return;
  }
  stamp->watch = watch;
#else
  (void)fd;
  (void)stamp;
  (void)events;
#endif
}

bool OsInputOpenForWriting(const OsFileStamp* stamp) {
  return stamp->lease == kOsLeaseRefused || (stamp->lease == kOsLeaseHeld && lease_broken != 0);
}

void OsEndWatch(OsFileStamp* stamp) {
  if (stamp->watch >= 0) close(stamp->watch);
  stamp->watch = -1;
}

void OsAdviseSequentialRead(int fd) {
#ifdef POSIX_FADV_SEQUENTIAL
  // The result is advice's too: a pipe, for one, refuses it harmlessly.
  (void)posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#else
  (void)fd;
#endif
}

void OsDropCachedPages(int fd, uint64_t offset, uint64_t length) {
#ifdef POSIX_FADV_DONTNEED
  // Advice: its result is not looked at either.
  (void)posix_fadvise(fd, static_cast<off_t>(offset), static_cast<off_t>(length),
                      POSIX_FADV_DONTNEED);
#else
  (void)fd;
  (void)offset;
  (void)length;
#endif
}

uint64_t OsPhysicalMemoryBytes() {
#if defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
#else
  return 0;
#endif
}

int64_t OsReadOnce(int fd, void* buffer, uint32_t count) {
  ssize_t n;
  do {
    n = read(fd, buffer, count);
  } while (n < 0 && errno == EINTR);
  return n;
}

void OsCloseInput(int fd) {
  leased_fd = -1;
  close(fd);
}

const char* OsErrorText(int error_number) { return std::strerror(error_number); }
