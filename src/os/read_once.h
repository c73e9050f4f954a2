// The one call each system's file layer gives the shared chunk loop.
#ifndef SLICESUM_OS_READ_ONCE_H
#define SLICESUM_OS_READ_ONCE_H

#include <cstdint>

// One read of at most count bytes, retried when a signal interrupts it
// before any byte arrived. Returns the bytes read (0 at the end), or -1 with
// errno set.
int64_t OsReadOnce(int fd, void* buffer, uint32_t count);

// For each system's change guard: one read past a sized input's end. 1 when
// a byte follows, 0 when none, -1 (errno set) when the read fails.
int OsBytePastEnd(int fd);

#endif
