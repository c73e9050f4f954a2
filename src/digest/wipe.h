// Clearing memory that the compiler may not drop as a dead store.
#ifndef SLICESUM_DIGEST_WIPE_H
#define SLICESUM_DIGEST_WIPE_H

#include <cstddef>
#include <cstring>

// A context usually dies right after its final call, so a plain memset there
// is a dead store that optimisers remove; the barrier keeps it.
inline void WipeMemory(void* memory, std::size_t count) {
#if defined(__GNUC__) || defined(__clang__)
  std::memset(memory, 0, count);
  __asm__ __volatile__("" : : "r"(memory) : "memory");
#else
  volatile unsigned char* bytes = static_cast<volatile unsigned char*>(memory);
  while (count--) *bytes++ = 0;
#endif
}

#endif
