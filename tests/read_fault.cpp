// Preloaded into slicesum by the command-line tests to inject read faults.
// Reads are counted on the input alone, the first file the program opens
// (libraries read files of their own: libdeflate reads /proc/self/auxv on
// 32-bit Arm). With SLICESUM_FAIL_READ=N in the environment, the Nth read()
// of the input fails with EIO. With SLICESUM_FAULT_LOG=PATH, closing the descriptor whose read
// failed appends "closed" to PATH, so a test can see the input was closed.
// With SLICESUM_READ_DELAY_MS=N, every read() first sleeps N milliseconds,
// so that a small file makes a run of a few seconds, and a read that must
// not wait (preadv2 with RWF_NOWAIT) says it would. SLICESUM_NOWAIT=wait
// makes every such read say so; SLICESUM_NOWAIT=unsupported makes the first
// fail as on a file system without it (EOPNOTSUPP). Such a read and the
// read() after it are counted as one read.
// With SLICESUM_CHANGE_AT_READ=N, just before the Nth read() the file
// SLICESUM_CHANGE_PATH is changed as SLICESUM_CHANGE says: "append" adds a
// byte, "rewrite" writes its bytes over with their complements (same size; a block
// device's through its node),
// "truncate" cuts it to half, "replace" renames SLICESUM_CHANGE_SOURCE over
// it, "rename" moves the file itself to the path with ".moved" added,
// "chmod" makes it readable by its owner alone, "chown" and "chgrp" give it
// another owner or group (as root), "rewrite-quietly" rewrites
// it as "rewrite" does, then sets its modification time back and gives it a
// second link, so that only its change time and link count tell, and
// "mmap-quietly" rewrites it through a shared mapping (which raises no
// inotify event) and sets its times back, so that only its change time
// tells; "rewrite-nanosecond" and "rewrite-second" rewrite it, set its
// modification time one nanosecond or one second off and give it a second
// link, and "truncate-quietly" cuts it
// to half, sets its times back and gives it a second link, so that only
// the modification time's nanoseconds or seconds, or the size, tell
// without a watch;
// "open-for-writing" opens it for writing and closes it again, writing
// nothing, "rename-and-open-for-writing" does both, in that order;
// "access-time" sets its access time back a day, "xattr" sets an
// extended attribute, "touch-itself" sets both times to what they are
// (touch -r f f): each moves the change time alone; "overflow" makes more
// events than the watch's queue holds (SLICESUM_CHANGE_COUNT), none a
// write; "mq-send" sends a message to the queue whose file the path is. So a test changes a file at
// a known point of a run, with no timing. With SLICESUM_KILL_AT_READ=N, the Nth read() is not made:
// the process sends itself SIGTERM instead, as a user who gives up might (SLICESUM_KILL_SIGNAL=HUP,
// IO, KILL, USR1, ALRM, RTMIN+3, RTMAX, ...: that signal instead). With
// SLICESUM_STDOUT_WRITE_MAX=N, each write() to standard output takes at most N bytes, as a pipe to
// a slow reader does, and with SLICESUM_KILL_AT_STDOUT_WRITE=K the process sends itself that signal
// right after the Kth such write put its bytes out: a signal in the middle of a write of the table.
// With SLICESUM_STDOUT_LOG=PATH, the bytes each write() to standard output put out are appended to
// PATH, a line each. (The C library's declarations name their parameters with reserved names,
// hence the NOLINT markers on the definitions that stand in for them.)
// With SLICESUM_FAIL_INOTIFY=1, inotify_init1() fails as it does past the
// user's limit (EMFILE); with SLICESUM_FAIL_INOTIFY=add, inotify_add_watch()
// fails as it does past the user's watches (ENOSPC). With SLICESUM_FAIL_LATE_FSTAT=1, every fstat()
// after the first read() fails with EIO; with SLICESUM_FAIL_FSTAT=1, every fstat() of the input.
// With SLICESUM_FAIL_MALLOC_FROM=N, malloc() of N bytes or more fails (not
// in a build with AddressSanitizer).
// With SLICESUM_PHYS_PAGES=N the system says it has N pages of memory (sysconf), so that a small
// file is large against it, and with SLICESUM_FAIL_MMAP=N the Nth mapping of the input and all
// after it fail (ENODEV, as on a file system that cannot map).
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <mqueue.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

long reads_seen = 0;
int failed_fd = -1;
int input_fd = -1;

// The first descriptor opened is the input's.
int NoteOpen(int fd) {
  if (input_fd < 0 && fd >= 0) input_fd = fd;
  return fd;
}

template <class Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

void ChangeFile() {
  const char* how = std::getenv("SLICESUM_CHANGE");
  const char* path = std::getenv("SLICESUM_CHANGE_PATH");
  if (how == nullptr || path == nullptr) return;
  if (std::strcmp(how, "replace") == 0) {
    const char* source = std::getenv("SLICESUM_CHANGE_SOURCE");
    if (source != nullptr) (void)rename(source, path);
    return;
  }
  if (std::strcmp(how, "rename") == 0) {
    (void)rename(path, (std::string(path) + ".moved").c_str());
    return;
  }
  if (std::strcmp(how, "chmod") == 0) {
    (void)chmod(path, 0600);
    return;
  }
  if (std::strcmp(how, "chown") == 0 || std::strcmp(how, "chgrp") == 0) {
    const bool owner = how[2] == 'o';
    (void)chown(path, owner ? 4321 : static_cast<uid_t>(-1), owner ? static_cast<gid_t>(-1) : 4321);
    return;
  }
  // What moves only the change time: the access time set back a day, an
  // extended attribute set, both times set to what they are (touch -r f f).
  if (std::strcmp(how, "access-time") == 0 || std::strcmp(how, "touch-itself") == 0) {
    struct stat now;
    if (stat(path, &now) != 0) std::abort();
    timespec times[2] = {now.st_atim, now.st_mtim};
    if (how[0] == 'a') {
      times[0].tv_sec -= 86400;
      times[1].tv_nsec = UTIME_OMIT;
    }
    if (utimensat(AT_FDCWD, path, times, 0) != 0) std::abort();
    return;
  }
  // More events than the watch's queue holds (the system's
  // max_queued_events, SLICESUM_CHANGE_COUNT of them in pairs), of which
  // none is a write: an open for writing closed again, then the file
  // renamed away and back, each time.
  if (std::strcmp(how, "overflow") == 0) {
    const std::string moved = std::string(path) + ".moved";
    const long pairs = std::atol(std::getenv("SLICESUM_CHANGE_COUNT")) / 2 + 100;
    for (long i = 0; i < pairs; ++i) {
      const int writer = open(path, O_WRONLY);
      if (writer < 0) std::abort();
      close(writer);
      if (rename(path, moved.c_str()) != 0 || rename(moved.c_str(), path) != 0) std::abort();
    }
    return;
  }
  // A message sent to the POSIX message queue whose file the path is.
  if (std::strcmp(how, "mq-send") == 0) {
    const char* name = std::strrchr(path, '/');
    const mqd_t queue = mq_open(name, O_WRONLY);
    if (queue == static_cast<mqd_t>(-1) || mq_send(queue, "x", 1, 0) != 0) std::abort();
    mq_close(queue);
    return;
  }
  if (std::strcmp(how, "xattr") == 0) {
    if (setxattr(path, "user.slicesum-test", "1", 1, 0) != 0) std::abort();
    return;
  }
  if (std::strcmp(how, "rename-and-open-for-writing") == 0) {
    const std::string moved = std::string(path) + ".moved";
    (void)rename(path, moved.c_str());
    const int writer = open(moved.c_str(), O_WRONLY);
    if (writer >= 0) close(writer);
    return;
  }
  if (std::strcmp(how, "open-for-writing") == 0) {
    const int writer = open(path, O_WRONLY);
    if (writer >= 0) close(writer);
    return;
  }
  const int fd = open(path, O_RDWR);
  if (fd < 0) return;
  struct stat before;
  if (fstat(fd, &before) != 0) std::abort();
  off_t size = before.st_size;
  // A block device (rewritten through its node): the device's size.
  uint64_t device_size = 0;
  if (S_ISBLK(before.st_mode) && ioctl(fd, BLKGETSIZE64, &device_size) == 0) {
    size = static_cast<off_t>(device_size);
  }
  const bool nanosecond = std::strcmp(how, "rewrite-nanosecond") == 0;
  const bool second = std::strcmp(how, "rewrite-second") == 0;
  const bool truncate_quietly = std::strcmp(how, "truncate-quietly") == 0;
  const bool quietly = std::strcmp(how, "rewrite-quietly") == 0 || truncate_quietly;
  if (std::strcmp(how, "append") == 0) {
    if (pwrite(fd, "+", 1, size) != 1) std::abort();
  } else if (std::strcmp(how, "truncate") == 0 || truncate_quietly) {
    if (ftruncate(fd, size / 2) != 0) std::abort();
  } else if (std::strcmp(how, "rewrite") == 0 || quietly || nanosecond || second) {
    unsigned char bytes[4096];
    for (off_t at = 0; at < size; at += static_cast<off_t>(sizeof bytes)) {
      const ssize_t n = pread(fd, bytes, sizeof bytes, at);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(~bytes[i]);
      if (pwrite(fd, bytes, static_cast<size_t>(n), at) != n) std::abort();
    }
  }
  if (std::strcmp(how, "mmap-quietly") == 0) {
    void* mapped =
        mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) std::abort();
    auto* bytes = static_cast<unsigned char*>(mapped);
    for (off_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(~bytes[i]);
    if (msync(mapped, static_cast<size_t>(size), MS_SYNC) != 0) std::abort();
    munmap(mapped, static_cast<size_t>(size));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    if (futimens(fd, times) != 0) std::abort();
  }
  if (quietly || nanosecond || second) {
    timespec times[2] = {before.st_atim, before.st_mtim};
    if (nanosecond) times[1].tv_nsec ^= 1;
    if (second) times[1].tv_sec += 1;
    if (futimens(fd, times) != 0) std::abort();
    if (link(path, (std::string(path) + ".link").c_str()) != 0) std::abort();
  }
  close(fd);  // this library's own, which passes it on
}

}  // namespace

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int inotify_init1(int flags) {
  using InitFn = int (*)(int);
  static const InitFn real_init = Next<InitFn>("inotify_init1");
  const char* failing = std::getenv("SLICESUM_FAIL_INOTIFY");
  if (failing != nullptr && std::strcmp(failing, "add") != 0) {
    errno = EMFILE;
    return -1;
  }
  return real_init(flags);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int inotify_add_watch(int watch, const char* path, uint32_t mask) {
  using AddFn = int (*)(int, const char*, uint32_t);
  static const AddFn real_add = Next<AddFn>("inotify_add_watch");
  const char* failing = std::getenv("SLICESUM_FAIL_INOTIFY");
  if (failing != nullptr && std::strcmp(failing, "add") == 0) {
    errno = ENOSPC;
    return -1;
  }
  return real_add(watch, path, mask);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" long sysconf(int name) {
  using SysconfFn = long (*)(int);
  static const SysconfFn real_sysconf = Next<SysconfFn>("sysconf");
  const char* pages = std::getenv("SLICESUM_PHYS_PAGES");
  if (name == _SC_PHYS_PAGES && pages != nullptr) return std::atol(pages);
  return real_sysconf(name);
}

long mappings_seen = 0;

bool FailsMapping(int fd) {
  if (fd != input_fd) return false;
  const char* from = std::getenv("SLICESUM_FAIL_MMAP");
  if (from == nullptr || ++mappings_seen < std::atol(from)) return false;
  errno = ENODEV;
  return true;
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" void* mmap(void* address, size_t length, int protection, int flags, int fd,
                      off_t offset) {
  using MmapFn = void* (*)(void*, size_t, int, int, int, off_t);
  static const MmapFn real_mmap = Next<MmapFn>("mmap");
  if (FailsMapping(fd)) return MAP_FAILED;
  return real_mmap(address, length, protection, flags, fd, offset);
}

// Where off_t is 32 bits, the program's calls are to mmap64.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" void* mmap64(void* address, size_t length, int protection, int flags, int fd,
                        off64_t offset) {
  using MmapFn = void* (*)(void*, size_t, int, int, int, off64_t);
  static const MmapFn real_mmap = Next<MmapFn>("mmap64");
  if (FailsMapping(fd)) return MAP_FAILED;
  return real_mmap(address, length, protection, flags, fd, offset);
}

// Not under AddressSanitizer, whose allocator owns every block: one from
// glibc's would be freed into it.
#if !defined(__SANITIZE_ADDRESS__)
// glibc's own allocator, which the one here stands in front of.
extern "C" void* __libc_malloc(size_t size);  // NOLINT(bugprone-reserved-identifier)

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" void* malloc(size_t size) {
  const char* from = std::getenv("SLICESUM_FAIL_MALLOC_FROM");
  if (from != nullptr && size >= static_cast<size_t>(std::atol(from))) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}
#endif

// The C library's fstat() is fstat64() where off_t is 64 bits.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int fstat64(int fd, struct stat64* status) {
  using FstatFn = int (*)(int, struct stat64*);
  static const FstatFn real_fstat = Next<FstatFn>("fstat64");
  if ((reads_seen > 0 && std::getenv("SLICESUM_FAIL_LATE_FSTAT") != nullptr) ||
      (fd == input_fd && std::getenv("SLICESUM_FAIL_FSTAT") != nullptr)) {
    errno = EIO;
    return -1;
  }
  return real_fstat(fd, status);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int open(const char* path, int flags, ...) {
  using OpenFn = int (*)(const char*, int, ...);
  static const OpenFn real_open = Next<OpenFn>("open");
  va_list args;
  va_start(args, flags);
  const mode_t mode = static_cast<mode_t>(va_arg(args, int));
  va_end(args);
  return NoteOpen(real_open(path, flags, mode));
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int open64(const char* path, int flags, ...) {
  using OpenFn = int (*)(const char*, int, ...);
  static const OpenFn real_open = Next<OpenFn>("open64");
  va_list args;
  va_start(args, flags);
  const mode_t mode = static_cast<mode_t>(va_arg(args, int));
  va_end(args);
  return NoteOpen(real_open(path, flags, mode));
}

namespace {

// SLICESUM_KILL_SIGNAL's signal, SIGTERM without it. By name: the numbers
// differ between architectures (MIPS's SIGIO is not x86's), and the tests
// run this library's architecture under qemu.
int SignalToSend() {
  const char* name = std::getenv("SLICESUM_KILL_SIGNAL");
  if (name == nullptr) return SIGTERM;
  const struct {
    const char* name;
    int number;
  } signals[] = {
      {"HUP", SIGHUP},   {"IO", SIGIO},     {"KILL", SIGKILL},     {"USR1", SIGUSR1},
      {"USR2", SIGUSR2}, {"ALRM", SIGALRM}, {"VTALRM", SIGVTALRM}, {"PROF", SIGPROF},
      {"XCPU", SIGXCPU}, {"XFSZ", SIGXFSZ}, {"PWR", SIGPWR},       {"INT", SIGINT},
  };
  for (const auto& s : signals) {
    if (std::strcmp(name, s.name) == 0) return s.number;
  }
  // RTMIN+K: a real-time signal; RTMAX the last of them.
  if (std::strncmp(name, "RTMIN+", 6) == 0) return SIGRTMIN + std::atoi(name + 6);
  if (std::strcmp(name, "RTMAX") == 0) return SIGRTMAX;
  return SIGTERM;
}

// A read that must not wait (preadv2 with RWF_NOWAIT) and the read() the
// program makes after it when it would have waited are one read: counted
// once, its fault injected once.
bool nowait_refused = false;

// Counts a read of the input and injects what the settings say for it.
// False when the read is to fail (EIO, errno set).
bool CountRead(int fd) {
  ++reads_seen;
  const char* change_at = std::getenv("SLICESUM_CHANGE_AT_READ");
  if (change_at != nullptr && reads_seen == std::atol(change_at)) ChangeFile();
  const char* kill_at = std::getenv("SLICESUM_KILL_AT_READ");
  if (kill_at != nullptr && reads_seen == std::atol(kill_at)) {
    raise(SignalToSend());
  }
  const char* fail_at = std::getenv("SLICESUM_FAIL_READ");
  if (fail_at != nullptr && reads_seen == std::atol(fail_at)) {
    failed_fd = fd;
    errno = EIO;
    return false;
  }
  return true;
}

void DelayRead() {
  const char* delay = std::getenv("SLICESUM_READ_DELAY_MS");
  if (delay != nullptr) {
    const long ms = std::atol(delay);
    timespec pause{ms / 1000, ms % 1000 * 1000000};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
  }
}

template <class PreadFn>
ssize_t Preadv2(PreadFn real_preadv2, int fd, const iovec* pieces, int count, off_t offset,
                int flags) {
  if (fd != input_fd) return real_preadv2(fd, pieces, count, offset, flags);
  if (!CountRead(fd)) return -1;
  if ((flags & RWF_NOWAIT) == 0) {
    DelayRead();
    return real_preadv2(fd, pieces, count, offset, flags);
  }
  // A slow read (SLICESUM_READ_DELAY_MS) or SLICESUM_NOWAIT=wait: one that
  // would wait; SLICESUM_NOWAIT=unsupported: a file system without it.
  const char* nowait = std::getenv("SLICESUM_NOWAIT");
  if (nowait != nullptr && std::strcmp(nowait, "unsupported") == 0) {
    nowait_refused = true;
    errno = EOPNOTSUPP;
    return -1;
  }
  if (std::getenv("SLICESUM_READ_DELAY_MS") != nullptr ||
      (nowait != nullptr && std::strcmp(nowait, "wait") == 0)) {
    nowait_refused = true;
    errno = EAGAIN;
    return -1;
  }
  const ssize_t n = real_preadv2(fd, pieces, count, offset, flags);
  nowait_refused = n < 0 && (errno == EAGAIN || errno == EOPNOTSUPP);
  return n;
}

}  // namespace

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  using ReadFn = ssize_t (*)(int, void*, size_t);
  static const ReadFn real_read = Next<ReadFn>("read");
  if (fd != input_fd) return real_read(fd, buffer, count);
  if (nowait_refused) {
    nowait_refused = false;
  } else if (!CountRead(fd)) {
    return -1;
  }
  DelayRead();
  return real_read(fd, buffer, count);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t preadv2(int fd, const iovec* pieces, int count, off_t offset, int flags) {
  using PreadFn = ssize_t (*)(int, const iovec*, int, off_t, int);
  static const PreadFn real_preadv2 = Next<PreadFn>("preadv2");
  return Preadv2(real_preadv2, fd, pieces, count, offset, flags);
}

// What preadv2 is with 64-bit file offsets on 32-bit systems.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t preadv64v2(int fd, const iovec* pieces, int count, off64_t offset, int flags) {
  using PreadFn = ssize_t (*)(int, const iovec*, int, off64_t, int);
  static const PreadFn real_preadv2 = Next<PreadFn>("preadv64v2");
  return Preadv2(real_preadv2, fd, pieces, count, offset, flags);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
  using WriteFn = ssize_t (*)(int, const void*, size_t);
  static const WriteFn real_write = Next<WriteFn>("write");
  static long stdout_writes = 0;
  if (fd != STDOUT_FILENO) return real_write(fd, buffer, count);
  const char* most = std::getenv("SLICESUM_STDOUT_WRITE_MAX");
  if (most != nullptr && count > static_cast<size_t>(std::atol(most))) {
    count = static_cast<size_t>(std::atol(most));
  }
  const ssize_t written = real_write(fd, buffer, count);
  const int saved_errno = errno;
  const char* log = std::getenv("SLICESUM_STDOUT_LOG");
  if (log != nullptr && written > 0) {
    FILE* out = std::fopen(log, "a");
    if (out != nullptr) {
      std::fprintf(out, "%zd\n", written);
      std::fclose(out);
    }
  }
  const char* kill_at = std::getenv("SLICESUM_KILL_AT_STDOUT_WRITE");
  if (kill_at != nullptr && ++stdout_writes == std::atol(kill_at)) raise(SignalToSend());
  errno = saved_errno;
  return written;
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int close(int fd) {
  using CloseFn = int (*)(int);
  static const CloseFn real_close = Next<CloseFn>("close");
  const char* log = std::getenv("SLICESUM_FAULT_LOG");
  if (fd == failed_fd && log != nullptr) {
    const int out = open(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out >= 0) {
      static const char kClosed[] = "closed\n";
      if (write(out, kClosed, std::strlen(kClosed)) < 0) std::abort();
      real_close(out);
    }
  }
  return real_close(fd);
}
