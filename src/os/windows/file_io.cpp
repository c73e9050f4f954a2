// The Windows forms of the file services, on the C runtime's calls.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "os/os.h"
#include "os/read_once.h"

int OsCheckPath(const char* path) {
  struct _stat64 status;
  return _stat64(path, &status) == 0 ? 0 : -1;
}

int OsOpenInput(const char* path) { return _open(path, _O_RDONLY | _O_BINARY); }

// A directory already fails at the open here; consoles and pipes have no size.
int OsInspectInput(int fd, OsInputKind* kind, uint64_t* size, OsFileStamp* stamp) {
  struct _stat64 status;
  if (_fstat64(fd, &status) != 0) return -1;
  *stamp = OsFileStamp();
  *size = 0;
  if ((status.st_mode & _S_IFMT) != _S_IFREG) {
    *kind = kOsInputUnsized;
    return 0;
  }
  *size = static_cast<uint64_t>(status.st_size);
  *kind = *size == 0 ? kOsInputZeroSize : kOsInputSized;
  *stamp = {true, *size, status.st_mtime, 0, status.st_ctime, 0, 0, 0, -1};
  return 0;
}

int OsInputChanged(int fd, const OsFileStamp* stamp) {
  struct _stat64 status;
  if (!stamp->valid) return 0;
  if (_fstat64(fd, &status) != 0) return -1;
  return static_cast<uint64_t>(status.st_size) != stamp->size ||
         status.st_mtime != stamp->modified_seconds || status.st_ctime != stamp->changed_seconds;
}

void OsWatchWrites(int, OsFileStamp*) {}
void OsEndWatch(OsFileStamp*) {}

// The Windows cache manager detects sequential reads by itself, and reads
// ahead and trims its cache by its own rules.
void OsAdviseSequentialRead(int) {}
void OsDropCachedPages(int, uint64_t, uint64_t) {}
uint64_t OsPhysicalMemoryBytes() { return 0; }

// The runtime retries interrupted reads itself.
int64_t OsReadOnce(int fd, void* buffer, uint32_t count) { return _read(fd, buffer, count); }

void OsCloseInput(int fd) { _close(fd); }
