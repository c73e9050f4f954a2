// The fused updates against their definition, Md5Update then Sha1Update on
// the portable reference: what the engines' contracts define of both
// contexts (chaining words, counters, the pending bytes; not the stale bytes
// behind them, which nothing reads) and the schedule window after a
// compression, over random states, pending bytes, lengths and addresses;
// and the CRC-32 folded into the loop against the program's CRC engine. The
// program's --digest-kernel decides which kernel runs.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "crc/crcutil_interface.h"
#include "digest/crc32_fold.h"
#include "digest_test_support.h"

namespace {

struct Contexts {
  Md5Context md5;
  Sha1Context sha1;
};

// A context pair in the middle of some message: random chaining values,
// counters and buffer bytes (stale ones included), with pending bytes
// md5_pending and sha1_pending.
Contexts RandomContexts(std::mt19937* random, uint32_t md5_pending, uint32_t sha1_pending) {
  Contexts c;
  for (uint32_t& word : c.md5.state) word = static_cast<uint32_t>((*random)());
  for (uint32_t& word : c.sha1.state) word = static_cast<uint32_t>((*random)());
  for (uint8_t& byte : c.md5.buffer) byte = static_cast<uint8_t>((*random)());
  for (uint8_t& byte : c.sha1.buffer) byte = static_cast<uint8_t>((*random)());
  for (uint32_t& word : c.md5.block) word = static_cast<uint32_t>((*random)());
  c.md5.count_lo = (static_cast<uint32_t>((*random)()) & 0x1fffffc0) | md5_pending;
  c.md5.count_hi = static_cast<uint32_t>((*random)());
  c.sha1.count_lo = (static_cast<uint32_t>((*random)()) & 0xfffffe00) | sha1_pending << 3;
  c.sha1.count_hi = static_cast<uint32_t>((*random)());
  return c;
}

// What the contracts define of a pair of contexts between calls.
void ExpectSameContract(const Contexts& got, const Contexts& want) {
  EXPECT_EQ(got.md5.count_lo, want.md5.count_lo);
  EXPECT_EQ(got.md5.count_hi, want.md5.count_hi);
  EXPECT_EQ(std::memcmp(got.md5.state, want.md5.state, sizeof want.md5.state), 0) << "MD5 state";
  const std::size_t md5_pending = want.md5.count_lo & 63;
  EXPECT_EQ(std::memcmp(got.md5.buffer, want.md5.buffer, md5_pending), 0) << "MD5 pending bytes";
  EXPECT_EQ(got.sha1.count_lo, want.sha1.count_lo);
  EXPECT_EQ(got.sha1.count_hi, want.sha1.count_hi);
  EXPECT_EQ(std::memcmp(got.sha1.state, want.sha1.state, sizeof want.sha1.state), 0)
      << "SHA-1 state";
  const std::size_t sha1_pending = (want.sha1.count_lo >> 3) & 63;
  EXPECT_EQ(std::memcmp(got.sha1.buffer, want.sha1.buffer, sha1_pending), 0)
      << "SHA-1 pending bytes";
}

TEST(Md5Sha1, FusedUpdateLeavesWhatThePlainUpdatesLeave) {
  const char* under_test = DigestActiveKernel().name;
  std::mt19937 random(20261222);
  // Room for the longest update at every offset, with random bytes.
  static uint8_t storage[3 + 65536 + 200];
  for (uint8_t& byte : storage) byte = static_cast<uint8_t>(random());

  for (int round = 0; round < 4000; ++round) {
    const uint32_t md5_pending = static_cast<uint32_t>(random() % 64);
    // One round in eight leaves the counts apart: the plain updates' path.
    const uint32_t sha1_pending =
        round % 8 == 7 ? static_cast<uint32_t>(random() % 64) : md5_pending;
    uint32_t length;
    switch (round % 4) {
      case 0:
        length = static_cast<uint32_t>(random() % 130);
        break;  // around one block
      case 1:
        length = static_cast<uint32_t>(random() % (20 * 64));
        break;
      case 2:
        length = 64 - md5_pending + 64 * static_cast<uint32_t>(random() % 4);
        break;
      default:
        length = round % 16 == 3 ? 65536 : 65536 - static_cast<uint32_t>(random() % 64);
    }
    const uint8_t* data = storage + random() % 4;  // odd addresses too
    const Contexts start = RandomContexts(&random, md5_pending, sha1_pending);

    DigestSelectKernel("portable");
    Contexts expected = start;
    Md5Update(&expected.md5, data, length);
    Sha1Update(&expected.sha1, data, length);
    uint32_t expected_schedule[16];
    std::memcpy(expected_schedule, sha1_schedule, sizeof expected_schedule);

    DigestSelectKernel(under_test);
    std::memset(sha1_schedule, 0, sizeof sha1_schedule);
    Contexts fused = start;
    Md5Sha1Update(&fused.md5, &fused.sha1, data, length);

    SCOPED_TRACE(::testing::Message() << "round " << round << ", pending " << md5_pending << "/"
                                      << sha1_pending << ", length " << length);
    ExpectSameContract(fused, expected);
    if (HasFailure()) return;
    if (sha1_pending + length >= 64) {  // a block was compressed
      ASSERT_EQ(std::memcmp(sha1_schedule, expected_schedule, sizeof expected_schedule), 0)
          << "schedule window";
    }
  }
  DigestSelectKernel(under_test);
}

// The CRC-32 of count bytes continued from crc, by the program's engine.
uint32_t EngineCrc(uint32_t crc, const uint8_t* data, uint32_t count) {
  static crcutil_interface::CRC* engine = CreateCrc32Engine();
  uint64_t value = crc;
  engine->Extend(data, count, &value);
  return static_cast<uint32_t>(value);
}

// One update with the CRC, and the engine over what the loop left: the
// contexts as the plain updates leave them, and the CRC-32 of all the bytes.
TEST(Md5Sha1Crc32, UpdateLeavesThePlainUpdatesAndTheCrcOfEveryByte) {
  // A copy: choosing the portable kernel below overwrites the active one.
  const DigestKernel kernel = DigestActiveKernel();
  const bool has_crc_loop = kernel.md5_sha1_crc32 != nullptr;
  std::mt19937 random(20261224);
  static uint8_t storage[3 + 65536 + 200];
  for (uint8_t& byte : storage) byte = static_cast<uint8_t>(random());

  for (int round = 0; round < 3000; ++round) {
    // Most rounds with nothing pending, the loop's case; some with the
    // contexts inside a block, where the engine takes every byte.
    const uint32_t pending = round % 5 == 4 ? 1 + static_cast<uint32_t>(random() % 63) : 0;
    uint32_t length;
    switch (round % 4) {
      case 0:
        length = static_cast<uint32_t>(random() % 300);  // none to a few blocks
        break;
      case 1:
        length = 64 * static_cast<uint32_t>(1 + random() % 40);  // whole blocks only
        break;
      case 2:
        length = static_cast<uint32_t>(random() % (40 * 64));
        break;
      default:
        length = round % 16 == 3 ? 65536 : 65536 - static_cast<uint32_t>(random() % 64);
    }
    const uint8_t* data = storage + random() % 4;  // odd addresses too
    const uint32_t crc_in = round % 3 == 0 ? 0 : static_cast<uint32_t>(random());
    const Contexts start = RandomContexts(&random, pending, pending);

    const Contexts before = start;
    Contexts expected = start;
    DigestSelectKernel("portable");
    Md5Update(&expected.md5, data, length);
    Sha1Update(&expected.sha1, data, length);
    uint32_t expected_schedule[16];
    std::memcpy(expected_schedule, sha1_schedule, sizeof expected_schedule);
    const uint32_t expected_crc = EngineCrc(crc_in, data, length);

    DigestSelectKernel(kernel.name);
    std::memset(sha1_schedule, 0, sizeof sha1_schedule);
    Contexts got = start;
    uint32_t crc = crc_in;
    const uint32_t folded = Md5Sha1Crc32Update(&got.md5, &got.sha1, &crc, data, length);
    const uint32_t wanted_fold = has_crc_loop && pending == 0 ? length / 64 * 64 : 0;
    crc = EngineCrc(crc, data + folded, length - folded);

    SCOPED_TRACE(::testing::Message() << "round " << round << ", pending " << pending << ", length "
                                      << length << ", crc in " << crc_in);
    ASSERT_EQ(folded, wanted_fold) << "bytes the loop took";
    ASSERT_EQ(crc, expected_crc);
    ExpectSameContract(got, expected);
    if (HasFailure()) return;
    if (before.sha1.count_lo != expected.sha1.count_lo && pending + length >= 64) {
      ASSERT_EQ(std::memcmp(sha1_schedule, expected_schedule, sizeof expected_schedule), 0)
          << "schedule window";
    }
  }
}

// Whole messages cut into updates as the hashing pass cuts them (chunks,
// parts ending inside a block, a part's tail, then a fresh part): the CRC of
// each part as the engine gives it over the part alone.
TEST(Md5Sha1Crc32, PartsCutAnywhereGiveTheirCrc) {
  std::mt19937 random(1224);
  std::vector<uint8_t> message(5 * 65536 + 777);
  for (uint8_t& byte : message) byte = static_cast<uint8_t>(random());
  for (int round = 0; round < 60; ++round) {
    std::size_t offset = 0;
    while (offset < message.size()) {
      const std::size_t left = message.size() - offset;
      std::size_t part;
      switch (random() % 4) {
        case 0:
          part = random() % 200;
          break;
        case 1:
          part = 64 * (random() % 1100) + random() % 3;
          break;
        case 2:
          part = 65536 + random() % 130 - 65;
          break;
        default:
          part = left;
      }
      if (part > left) part = left;
      Md5Context md5;
      Sha1Context sha1;
      Md5Init(&md5);
      Sha1Init(&sha1);
      uint64_t crc = 0;
      // The pass's reads: whole chunks, then the part's tail.
      for (std::size_t done = 0; done < part;) {
        const uint32_t n = static_cast<uint32_t>(part - done < 65536 ? part - done : 65536);
        const uint8_t* chunk = message.data() + offset + done;
        uint32_t crc32 = static_cast<uint32_t>(crc);
        const uint32_t folded = Md5Sha1Crc32Update(&md5, &sha1, &crc32, chunk, n);
        crc = EngineCrc(crc32, chunk + folded, n - folded);
        done += n;
      }
      const uint8_t* bytes = message.data() + offset;
      ASSERT_EQ(crc, EngineCrc(0, bytes, static_cast<uint32_t>(part)))
          << "round " << round << ", part of " << part << " at " << offset;
      uint8_t md5_digest[16];
      uint8_t sha1_digest[20];
      Md5Final(md5_digest, &md5);
      Sha1Final(sha1_digest, &sha1);
      Md5Context md5_alone;
      Sha1Context sha1_alone;
      Md5Init(&md5_alone);
      Sha1Init(&sha1_alone);
      Md5Update(&md5_alone, bytes, static_cast<uint32_t>(part));
      Sha1Update(&sha1_alone, bytes, static_cast<uint32_t>(part));
      uint8_t md5_want[16];
      uint8_t sha1_want[20];
      Md5Final(md5_want, &md5_alone);
      Sha1Final(sha1_want, &sha1_alone);
      ASSERT_EQ(std::memcmp(md5_digest, md5_want, 16), 0) << "MD5, part of " << part;
      ASSERT_EQ(std::memcmp(sha1_digest, sha1_want, 20), 0) << "SHA-1, part of " << part;
      offset += part;
    }
  }
}

// The folding constants against plain long division by P in the ordinary
// bit order (x^32 + x^26 + ... + 1), reflected afterwards.
TEST(Crc32Fold, RemaindersOfPowersOfXMatchLongDivision) {
  const uint64_t p = 0x104C11DB7;
  for (uint32_t n : {0u, 1u, 31u, 32u, 33u, 127u, 191u, 511u, 575u, 1000u}) {
    uint64_t r = 1;
    for (uint32_t i = 0; i < n; ++i) {
      r <<= 1;
      if ((r >> 32) != 0) r ^= p;
    }
    uint32_t reflected = 0;
    for (int bit = 0; bit < 32; ++bit) {
      if ((r >> bit & 1) != 0) reflected |= 1u << (31 - bit);
    }
    EXPECT_EQ(crc32_fold::XPowerMod(n), reflected) << "x^" << n;
  }
}

}  // namespace
