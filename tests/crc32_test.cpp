// The CRC-32 engine behind crcutil_interface::CRC: the parameters it accepts
// and the CRC-32/ISO-HDLC values and chaining the driver relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "crc/crcutil_interface.h"

namespace {

using crcutil_interface::CRC;

// The defaults are the parameter set the tests expect Create to accept, and the refusal test
// departs from them one field at a time.
struct CreateArgs {
  // The polynomial in its bit-reversed form: 0x04C11DB7 read from the lowest bit up.
  uint64_t poly_lo = 0xEDB88320;
  uint64_t poly_hi = 0;
  uint32_t degree = 32;
  bool canonical = true;
  uint64_t roll_lo = 0;
  uint64_t roll_hi = 0;
  uint32_t roll_bytes = 0;
  bool use_instruction = false;
};

CRC* CreateWith(const CreateArgs& a, const void** allocated = nullptr) {
  return CRC::Create(a.poly_lo, a.poly_hi, a.degree, a.canonical, a.roll_lo, a.roll_hi,
                     a.roll_bytes, a.use_instruction, allocated);
}

// Pads to eight digits, so 0x1a becomes "0000001a". A bit set above the low 32 makes the text
// longer and fails the comparison; the buffer holds all sixteen digits and the NUL.
std::string Hex32(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%08llx", static_cast<unsigned long long>(value));
  return text;
}

class Crc32Test : public ::testing::Test {
 protected:
  void SetUp() override { engine_ = CreateWith(CreateArgs{}); }
  void TearDown() override {
    // TearDown runs even after a test stopped at its null check, so the engine may be missing
    // here.
    if (engine_ != nullptr) engine_->Release();
  }

  // Starts from 0 and hands each result to the next Extend: "123456789" in pieces of 7 goes in as
  // 7 bytes, then 2. The piece must not be 0, or the loop would never advance.
  uint64_t Of(const std::string& data, std::size_t piece) const {
    uint64_t value = 0;
    for (std::size_t offset = 0; offset < data.size(); offset += piece) {
      const std::size_t n = std::min(piece, data.size() - offset);
      engine_->Extend(data.data() + offset, static_cast<uint32_t>(n), &value);
    }
    return value;
  }

  CRC* engine_ = nullptr;
};

TEST_F(Crc32Test, KnownValuesInAnySplitWithHighHalfZero) {
  const struct {
    std::string data;
    const char* crc;
  } cases[] = {
      {"123456789", "cbf43926"},
      {"abc", "352441c2"},
      {"The quick brown fox jumps over the lazy dog", "414fa339"},
      {std::string(65536, '\0'), "d7978eeb"},
      {std::string(1000000, 'a'), "dc25bfbc"},
  };
  ASSERT_NE(engine_, nullptr);
  for (const auto& c : cases) {
    // The last size feeds the message whole; no message in the table is empty, so no piece is 0.
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{65536}, c.data.size()}) {
      EXPECT_EQ(Hex32(Of(c.data, piece)), c.crc)
          << "length " << c.data.size() << ", pieces of " << piece;
    }
  }
}

TEST_F(Crc32Test, EmptyInputKeepsTheValue) {
  ASSERT_NE(engine_, nullptr);
  uint64_t value = 0;
  engine_->Extend("x", 0, &value);
  EXPECT_EQ(value, 0u);
  // A finished CRC must come back as it was, not only the starting 0, since callers chain from it.
  value = 0xcbf43926;
  engine_->Extend("x", 0, &value);
  EXPECT_EQ(value, 0xcbf43926u);
}

TEST_F(Crc32Test, HighHalfIsLeftAlone) {
  ASSERT_NE(engine_, nullptr);
  uint64_t lo = 0;
  // A nonzero mark, so that clearing the high half would show as well as writing to it.
  uint64_t hi = 0x1234;
  engine_->Extend("123456789", 9, &lo, &hi);
  EXPECT_EQ(lo, 0xcbf43926u);
  EXPECT_EQ(hi, 0x1234u);
}

TEST(Crc32Create, ReportsItsMemoryBlock) {
  const void* block = nullptr;
  CRC* engine = CreateWith(CreateArgs{}, &block);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(block, static_cast<const void*>(engine));
  engine->Release();
}

TEST(Crc32Create, RefusesEveryOtherParameterSet) {
  const struct {
    const char* what;
    // Lambdas without captures convert to this plain function pointer. Each one changes fresh
    // defaults, so a refusal comes down to that single field.
    void (*change)(CreateArgs*);
  } changes[] = {
      {"CRC-32C polynomial", [](CreateArgs* a) { a->poly_lo = 0x82F63B78; }},
      {"high polynomial half", [](CreateArgs* a) { a->poly_hi = 1; }},
      {"degree 64", [](CreateArgs* a) { a->degree = 64; }},
      {"no conditioning", [](CreateArgs* a) { a->canonical = false; }},
      {"rolling start low", [](CreateArgs* a) { a->roll_lo = 1; }},
      {"rolling start high", [](CreateArgs* a) { a->roll_hi = 1; }},
      {"rolling window", [](CreateArgs* a) { a->roll_bytes = 4; }},
      {"CRC32 instruction", [](CreateArgs* a) { a->use_instruction = true; }},
  };
  for (const auto& c : changes) {
    CreateArgs args;
    c.change(&args);
    EXPECT_EQ(CreateWith(args), nullptr) << c.what;
  }
}

}  // namespace
