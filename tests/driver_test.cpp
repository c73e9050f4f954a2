// The driver's pieces: the part-size text test and its conversion, the hex
// rendering of digests, and the report's rows.
#include "driver/driver.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PartSize, TextTest) {
  const struct {
    const char* text;
    int ok;
  } cases[] = {
      {"0", 1},  {"1", 1},     {"65536", 1},    {"18446744073709551616", 1},
      {"", 0},   {"00", 0},    {"007", 0},      {"+5", 0},
      {"-5", 0}, {"1e3", 0},   {"0x10", 0},     {" 5", 0},
      {"5 ", 0}, {"1 000", 0}, {"\xd9\xa1", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPartSizeText(c.text), c.ok) << "'" << c.text << "'";
}

TEST(PartSize, ConversionUpToTheLargest64BitValue) {
  const struct {
    const char* text;
    int too_big;
    uint64_t value;
  } cases[] = {
      {"0", 0, 0},
      {"65536", 0, 65536},
      {"4294967296", 0, 4294967296u},
      {"18446744073709551615", 0, UINT64_MAX},
      {"18446744073709551616", 1, 0},
      {"18446744073709551620", 1, 0},
      {"99999999999999999999", 1, 0},
      {"184467440737095516150", 1, 0},
  };
  for (const auto& c : cases) {
    uint64_t value = 12345;
    EXPECT_EQ(ParsePartSize(c.text, &value), c.too_big) << c.text;
    if (!c.too_big) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(HexEncode, LowercaseHighNibbleFirstWithNul) {
  const uint8_t bytes[] = {0x00, 0x09, 0x0a, 0xf0, 0x9f, 0xff};
  char out[2 * sizeof bytes + 2];
  out[sizeof out - 1] = 'X';
  HexEncode(out, bytes, sizeof bytes);
  EXPECT_STREQ(out, "00090af09fff");
  EXPECT_EQ(out[sizeof out - 1], 'X');
}

TEST(PrintRow, HeaderOnceAndFieldsThatWidenInsteadOfCutting) {
  const char* md5 = "d41d8cd98f00b204e9800998ecf8427e";
  const char* sha1 = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
  row_number = 1;
  testing::internal::CaptureStdout();
  PrintRow(0, 0, md5, sha1);
  PrintRow(123456789012u, 0xcbf43926, md5, sha1);
  row_number = 100;
  PrintRow(UINT64_MAX, 0xffffffff, md5, sha1);
  const std::string out = testing::internal::GetCapturedStdout();
  row_number = 1;

  EXPECT_EQ(out,
            " #        Size   CRC-32                        MD5/SHA-1\n"
            " 1           0 00000000 d41d8cd98f00b204e9800998ecf8427e\n"
            "                da39a3ee5e6b4b0d3255bfef95601890afd80709\n"
            " 2 123456789012 cbf43926 d41d8cd98f00b204e9800998ecf8427e\n"
            "                da39a3ee5e6b4b0d3255bfef95601890afd80709\n"
            "100 18446744073709551615 ffffffff d41d8cd98f00b204e9800998ecf8427e\n"
            "                da39a3ee5e6b4b0d3255bfef95601890afd80709\n");
}

}  // namespace
