// Shared helpers for the digest engine tests: one face for both engines, and
// the ways of splitting a message into updates.
#ifndef SLICESUM_TESTS_DIGEST_TEST_SUPPORT_H
#define SLICESUM_TESTS_DIGEST_TEST_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "digest/internal.h"
#include "digest/md5.h"
#include "digest/md5_sha1.h"

struct Md5Engine {
  using Context = Md5Context;
  static constexpr std::size_t kDigestSize = 16;
  static void Init(Context* c) { Md5Init(c); }
  static void Update(Context* c, const void* d, uint32_t n) { Md5Update(c, d, n); }
  static void Final(uint8_t* digest, Context* c) { Md5Final(digest, c); }
};

struct Sha1Engine {
  using Context = Sha1Context;
  static constexpr std::size_t kDigestSize = 20;
  static void Init(Context* c) { Sha1Init(c); }
  static void Update(Context* c, const void* d, uint32_t n) { Sha1Update(c, d, n); }
  static void Final(uint8_t* digest, Context* c) { Sha1Final(digest, c); }
};

// One engine's digest fed through the fused update, beside the other
// engine's context: what the hashing pass does.
template <class Engine>
struct ViaFused {
  struct Context {
    Md5Context md5;
    Sha1Context sha1;
  };
  static constexpr std::size_t kDigestSize = Engine::kDigestSize;
  static void Init(Context* c) {
    Md5Init(&c->md5);
    Sha1Init(&c->sha1);
  }
  static void Update(Context* c, const void* d, uint32_t n) {
    Md5Sha1Update(&c->md5, &c->sha1, d, n);
  }
  static void Final(uint8_t* digest, Context* c) {
    uint8_t md5[16];
    uint8_t sha1[20];
    Md5Final(md5, &c->md5);
    Sha1Final(sha1, &c->sha1);
    std::memcpy(digest, std::is_same<Engine, Md5Engine>::value ? md5 : sha1, kDigestSize);
  }
};
using Md5ViaFused = ViaFused<Md5Engine>;
using Sha1ViaFused = ViaFused<Sha1Engine>;

// Lowercase hex, high nibble first, as the report prints digests.
inline std::string ToHex(const uint8_t* bytes, std::size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

template <class Engine>
std::string FinalHex(typename Engine::Context* context) {
  uint8_t digest[Engine::kDigestSize];
  Engine::Final(digest, context);
  return ToHex(digest, sizeof digest);
}

// Digest of data fed as updates of the given lengths (0 allowed), then one
// update with whatever is left.
template <class Engine>
std::string DigestInPieces(const std::string& data, const std::vector<std::size_t>& pieces) {
  typename Engine::Context context;
  Engine::Init(&context);
  std::size_t offset = 0;
  for (std::size_t length : pieces) {
    Engine::Update(&context, data.data() + offset, static_cast<uint32_t>(length));
    offset += length;
  }
  Engine::Update(&context, data.data() + offset, static_cast<uint32_t>(data.size() - offset));
  return FinalHex<Engine>(&context);
}

template <class Engine>
std::string DigestOf(const std::string& data) {
  return DigestInPieces<Engine>(data, {});
}

// A named way of cutting a message of a given length into update lengths.
struct Split {
  const char* name;
  std::vector<std::size_t> (*pieces)(std::size_t length);
};

inline const std::vector<Split>& Splits() {
  static const std::vector<Split> splits = {
      {"one update", [](std::size_t) { return std::vector<std::size_t>{}; }},
      {"one byte per update", [](std::size_t n) { return std::vector<std::size_t>(n, 1); }},
      {"empty updates between bytes",
       [](std::size_t n) {
         std::vector<std::size_t> p{0};
         for (std::size_t i = 0; i < n; ++i) p.insert(p.end(), {1, 0});
         return p;
       }},
      {"1 byte, then the rest (whole blocks at an odd address)",
       [](std::size_t n) { return n ? std::vector<std::size_t>{1} : std::vector<std::size_t>{}; }},
      {"63, 1, 64, 65, then the rest",
       [](std::size_t n) {
         std::vector<std::size_t> p;
         std::size_t used = 0;
         for (std::size_t length : {63, 1, 64, 65}) {
           if (used + length > n) break;
           p.push_back(length);
           used += length;
         }
         return p;
       }},
      {"driver chunks of 65536",
       [](std::size_t n) { return std::vector<std::size_t>(n / 65536, 65536); }},
  };
  return splits;
}

struct Vector {
  std::string message;
  const char* digest;
};

// The letter a repeated n times.
inline std::string As(std::size_t n) { return std::string(n, 'a'); }

#endif
