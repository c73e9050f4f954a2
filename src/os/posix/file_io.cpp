// The POSIX forms of the file services (Linux, with the BSDs' and macOS's
// block-device sizes beside Linux's).
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#if defined(__linux__)
#include <linux/fs.h>
#include <sys/vfs.h>
#elif defined(__APPLE__) || defined(__FreeBSD__) || defined(__DragonFly__)
#include <sys/disk.h>
#elif defined(__NetBSD__) || defined(__OpenBSD__)
#include <sys/disklabel.h>
#include <sys/dkio.h>
#endif

#include "os/internal.h"
#include "os/os.h"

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

// How OsReadIfReady tells whether a read of the open input would wait.
enum Readiness {
  kCannotTell,   // every read may wait
  kAskTheCache,  // a regular file or a block device: RWF_NOWAIT
  kAskForBytes,  // a pipe, socket, terminal or character device: poll
};
Readiness readiness = kCannotTell;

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

// A socket is read like a pipe only when it is a connected stream. What the
// system cannot tell is taken for a stream, whose reads say the rest.
OsInputKind SocketKind(int fd) {
  int type = SOCK_STREAM;
  socklen_t length = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type != SOCK_STREAM) {
    return kOsInputMessageSocket;
  }
#ifdef SO_ACCEPTCONN
  int listening = 0;
  length = sizeof listening;
  if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening != 0) {
    return kOsInputListeningSocket;
  }
#endif
  return kOsInputUnsized;
}

}  // namespace

int OsInspectInput(int fd, OsInputKind* kind, uint64_t* size) {
  struct stat status;
  *size = 0;
  if (fstat(fd, &status) != 0) return -1;
  if (S_ISDIR(status.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  // A pseudo-file makes its bytes up as it is read, and whether that waits
  // (/proc/kmsg) nothing tells beforehand.
  readiness = kCannotTell;
  if (S_ISREG(status.st_mode) && !OnPseudoFileSystem(fd)) {
    *size = static_cast<uint64_t>(status.st_size);
    *kind = *size == 0 ? kOsInputZeroSize : kOsInputSized;
    readiness = kAskTheCache;
  } else if (S_ISBLK(status.st_mode)) {
    *kind = kOsInputSized;
    if (BlockDeviceSize(fd, size) != 0) return -1;
    readiness = kAskTheCache;
  } else if (S_ISSOCK(status.st_mode)) {
    *kind = SocketKind(fd);
    readiness = kAskForBytes;
  } else {
    *kind = kOsInputUnsized;
    if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode)) readiness = kAskForBytes;
  }
  return 0;
}

bool OsStdoutIsInput(int fd) {
  // Standard output was closed, and the open took its number.
  if (fd == STDOUT_FILENO) return false;
  struct stat input;
  struct stat output;
  if (fstat(fd, &input) != 0 || fstat(STDOUT_FILENO, &output) != 0) return false;
  // One device has one device number, whatever node names it.
  if (S_ISBLK(input.st_mode) && S_ISBLK(output.st_mode)) return input.st_rdev == output.st_rdev;
  return S_ISREG(input.st_mode) && S_ISREG(output.st_mode) && input.st_dev == output.st_dev &&
         input.st_ino == output.st_ino;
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

bool OsCachedUnits(int fd, uint64_t offset, uint32_t length, uint8_t* bits) {
#if defined(__linux__)
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0 || page > (4 << 20) || length == 0) return false;
  const uint64_t page_size = static_cast<uint64_t>(page);
  const uint64_t mapped = (length + page_size - 1) / page_size * page_size;
  // A mapping reads nothing until it is touched, and mincore touches
  // nothing: it only says which pages are there.
  void* view = mmap(nullptr, mapped, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(offset));
  if (view == MAP_FAILED) return false;
  // One byte a page: 1,024 for 4 MiB of 4 KiB pages.
  unsigned char resident[1024];
  const uint64_t pages = mapped / page_size;
  const bool told = pages <= sizeof resident && mincore(view, mapped, resident) == 0;
  munmap(view, mapped);
  if (!told) return false;
  const uint32_t units = (length + kOsCacheUnit - 1) / kOsCacheUnit;
  for (uint32_t k = 0; k < units; ++k) {
    const uint64_t in_page = static_cast<uint64_t>(k) * kOsCacheUnit / page_size;
    const uint8_t bit = static_cast<uint8_t>(1u << (k % 8));
    if ((resident[in_page] & 1) != 0) {
      bits[k / 8] |= bit;
    } else {
      bits[k / 8] &= static_cast<uint8_t>(~bit);
    }
  }
  return true;
#else
  (void)fd;
  (void)offset;
  (void)length;
  (void)bits;
  return false;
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

// An inherited socket may be non-blocking (a socket unit's, shared with
// whoever handed it over, so the flag is not ours to change): a read with
// nothing there yet waits for bytes, as a blocking read would.
int64_t OsReadOnce(int fd, void* buffer, uint32_t count) {
  for (;;) {
    const ssize_t n = read(fd, buffer, count);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    struct pollfd ready = {fd, POLLIN, 0};
    if (poll(&ready, 1, -1) < 0 && errno != EINTR) return -1;
  }
}

int64_t OsReadIfReady(int fd, void* buffer, uint32_t count) {
  if (readiness == kAskForBytes) {
    struct pollfd ready = {fd, POLLIN, 0};
    // Readable, at its end or failed: the read says which without waiting.
    if (poll(&ready, 1, 0) <= 0) return kOsReadWouldWait;
    return OsReadOnce(fd, buffer, count);
  }
#if defined(RWF_NOWAIT)
  if (readiness == kAskTheCache) {
    struct iovec into = {buffer, count};
    for (;;) {
      // At the file position (-1), which it moves on as read() does.
      const ssize_t n = preadv2(fd, &into, 1, -1, RWF_NOWAIT);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return kOsReadWouldWait;
      // A kernel or file system without it (FUSE, NFS, before Linux 4.14):
      // from here on every read may wait. Any other error is the read's.
      if (errno != EOPNOTSUPP && errno != EINVAL && errno != ENOSYS) return -1;
      readiness = kCannotTell;
      break;
    }
  }
#endif
  return kOsReadWouldWait;
}

void OsCloseInput(int fd) { close(fd); }

const char* OsErrorText(int error_number) { return std::strerror(error_number); }
