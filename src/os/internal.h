// What the layer's own files share beneath os.h.
#ifndef SLICESUM_OS_INTERNAL_H
#define SLICESUM_OS_INTERNAL_H

// For each system's change guard: one read past a sized input's end. 1 when
// a byte follows, 0 when none, -1 (errno set) when the read fails.
int OsBytePastEnd(int fd);

#endif
