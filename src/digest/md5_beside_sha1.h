// How the kernels with SHA-1 on vector instructions lay MD5's sixteen groups
// of four steps beside SHA-1's twenty groups of four: every fourth MD5 group
// gets two SHA-1 groups after it, the others one, so both chains advance
// together and the out-of-order core always has SHA-1 work at hand while MD5
// waits. Included by a processor family's kernel file only, after it has
// defined SLICESUM_SHA_TARGET, the target attribute its SHA-1 code needs
// (no template can carry an attribute); the SHA-1 state type the templates
// take has a member template Group<G>() for SHA-1's group G.
#ifndef SLICESUM_DIGEST_MD5_BESIDE_SHA1_H
#define SLICESUM_DIGEST_MD5_BESIDE_SHA1_H

#ifndef SLICESUM_SHA_TARGET
#error "a kernel file defines SLICESUM_SHA_TARGET before it includes digest/md5_beside_sha1.h"
#endif

#include <cstddef>
#include <cstdint>
#include <utility>

#include "digest/md5_rounds.h"
#include "digest/words.h"

namespace md5_beside_sha1 {

// The SHA-1 groups that follow MD5 group g.
constexpr int Sha1GroupsAfter(int g) { return g % 4 == 0 ? 2 : 1; }
constexpr int FirstSha1GroupAfter(int g) { return g + (g + 3) / 4; }

// SHA-1's twenty groups alone, in order.
template <class Sha1, std::size_t... G>
SLICESUM_SHA_TARGET SLICESUM_INLINE void Sha1Groups(Sha1& sha1, std::index_sequence<G...>) {
  (sha1.template Group<static_cast<int>(G)>(), ...);
}

// MD5 group G, then the SHA-1 groups laid after it.
template <int G, class Sha1>
SLICESUM_SHA_TARGET SLICESUM_INLINE void Md5GroupAndSha1(uint32_t (&md5)[4], Sha1& sha1,
                                                         const uint8_t* block) {
  md5_rounds::Group<G>(md5, block);
  sha1.template Group<FirstSha1GroupAfter(G)>();
  if constexpr (Sha1GroupsAfter(G) == 2) sha1.template Group<FirstSha1GroupAfter(G) + 1>();
}

// One block of both: all sixteen MD5 groups with all twenty of SHA-1.
template <class Sha1, std::size_t... G>
SLICESUM_SHA_TARGET SLICESUM_INLINE void Block(uint32_t (&md5)[4], Sha1& sha1, const uint8_t* block,
                                               std::index_sequence<G...>) {
  (Md5GroupAndSha1<static_cast<int>(G)>(md5, sha1, block), ...);
}

}  // namespace md5_beside_sha1

#endif
