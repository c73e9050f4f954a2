// The POSIX forms of the file services (Linux, with the BSDs' and macOS's
// block-device sizes beside Linux's).
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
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

}  // namespace

int OsInspectInput(int fd, OsInputKind* kind, uint64_t* size) {
  struct stat status;
  *size = 0;
  if (fstat(fd, &status) != 0) return -1;
  if (S_ISDIR(status.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  if (S_ISREG(status.st_mode) && !OnPseudoFileSystem(fd)) {
    *size = static_cast<uint64_t>(status.st_size);
    *kind = *size == 0 ? kOsInputZeroSize : kOsInputSized;
  } else if (S_ISBLK(status.st_mode)) {
    *kind = kOsInputSized;
    if (BlockDeviceSize(fd, size) != 0) return -1;
  } else {
    *kind = kOsInputUnsized;
  }
  return 0;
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

void OsCloseInput(int fd) { close(fd); }

const char* OsErrorText(int error_number) { return std::strerror(error_number); }
