// The settings block: its byte layout, defaults, file acceptance and the slices job files carry.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "model/settings_block.h"
#include "model/tests/model_test_support.h"
#include "model/undo.h"
#include "model/units.h"
#include "utility/exceptions.h"

namespace {

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

double le_f64(const std::vector<uint8_t>& b, size_t at) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(b[at + i]) << (8 * i);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

}  // namespace

TEST(SettingsBlock, DefaultBytesAtTheirOffsets) {
  SETTINGS_BLOCK block;
  std::vector<uint8_t> b = block.to_bytes();
  ASSERT_EQ(b.size(), 1476u);
  // The header.
  EXPECT_EQ(le32(b, 0), 0xC96B28F9u);
  EXPECT_EQ(le32(b, 4), 0x17AAD29Fu);
  EXPECT_EQ(le32(b, 8), 0u);
  EXPECT_EQ(le32(b, 12), 35u);
  EXPECT_EQ(le32(b, 16), 1476u);
  // A sample of fields of every width, read straight from the bytes.
  EXPECT_EQ(le32(b, 32), 250000u);
  EXPECT_EQ(le_f64(b, 48), 11.25);
  EXPECT_EQ(b[57], 9);
  EXPECT_EQ(b[100], 0x42);
  EXPECT_EQ(b[180] | b[181] << 8, 0x8008);
  EXPECT_EQ(le32(b, 388), UNDO_DEFAULT_LIMIT);
  EXPECT_EQ(b[416], 0);  // no question when an edit outgrows the undo limit
  EXPECT_EQ(b[394], 0x0B);
  EXPECT_EQ(le32(b, 444 + 8), 20000000u);
  EXPECT_EQ(static_cast<int8_t>(b[460]), 1);
  EXPECT_EQ(le32(b, 468), 0xFF00FFu);      // first DRC colour
  EXPECT_EQ(le32(b, 304 + 4), 0x8F0000u);  // built-in colour 1
  EXPECT_EQ(le32(b, 608), 0x303030u);      // built-in colour 16
  EXPECT_EQ(b[844 + 1], 10);               // layer 1 takes cycle[1]
  EXPECT_EQ(b[844 + 8], 14);               // layer 8 takes cycle[0]
  EXPECT_EQ(static_cast<int32_t>(le32(b, 636 + 16)), -10000);
  EXPECT_EQ(le_f64(b, 1432), 4.0);
  EXPECT_EQ(le32(b, 1440), 1u);
  EXPECT_EQ(b[1472], 1);
  // Bytes between the fields stay zero (20..27, 1473..1475).
  for (size_t i : {20u, 27u, 121u, 123u, 1473u, 1475u}) EXPECT_EQ(b[i], 0) << i;
}

TEST(SettingsBlock, FileBytesAcceptedOnlyWithMagicsAndVersion) {
  SETTINGS_BLOCK source;
  source.word(SB_AUTO_SNAP) = 4321;
  source.real(1464) = 0.25;
  std::vector<uint8_t> bytes = source.to_bytes();

  SETTINGS_BLOCK loaded;
  ASSERT_TRUE(loaded.load_file_bytes(bytes.data(), bytes.size()));
  EXPECT_TRUE(loaded == source);

  struct CASE {
    size_t at;
    uint8_t value;
  };
  for (const CASE& c : {CASE{0, 0}, CASE{4, 0}, CASE{12, 34}}) {
    std::vector<uint8_t> bad = bytes;
    bad[c.at] = c.value;
    SETTINGS_BLOCK b;
    EXPECT_FALSE(b.load_file_bytes(bad.data(), bad.size())) << c.at;
    EXPECT_TRUE(b == SETTINGS_BLOCK());
  }
}

TEST(SettingsBlock, ShortAndOversizedFilesKeepTheRestAtDefaults) {
  SETTINGS_BLOCK source;
  source.word(SB_AUTO_SNAP) = 777;     // offset 96
  source.word(SB_MESSAGES_MODE) = -1;  // offset 460
  std::vector<uint8_t> bytes = source.to_bytes();

  // Only the header: nothing read.
  SETTINGS_BLOCK header_only;
  ASSERT_TRUE(header_only.load_file_bytes(bytes.data(), 20));
  EXPECT_TRUE(header_only == SETTINGS_BLOCK());

  // A size word of 200: fields up to byte 200 are read, the rest keeps its defaults.
  bytes[16] = 200, bytes[17] = 0;
  SETTINGS_BLOCK partial;
  ASSERT_TRUE(partial.load_file_bytes(bytes.data(), bytes.size()));
  EXPECT_EQ(partial.word(SB_AUTO_SNAP), 777);
  EXPECT_EQ(partial.word(SB_MESSAGES_MODE), 1);

  // A size word of 2000 reads the 1456 body bytes and ignores the excess.
  bytes[16] = 2000 & 0xFF, bytes[17] = 2000 >> 8;
  bytes.resize(2000, 0xEE);
  SETTINGS_BLOCK longer;
  ASSERT_TRUE(longer.load_file_bytes(bytes.data(), bytes.size()));
  EXPECT_EQ(longer.word(SB_MESSAGES_MODE), -1);
}

TEST(SettingsBlock, SlicesWriteAndReadOnlyWholeFields) {
  SETTINGS_BLOCK b;
  uint8_t slice[12];
  b.write_bytes(SB_DRILL_IMPORT, slice, sizeof slice);                         // 116..127
  const uint8_t expected[12] = {0, 0, 0x02, 2, 4, 0, 0, 0, 0xF5, 0x01, 0, 0};  // 501 at 124
  EXPECT_EQ(0, std::memcmp(slice, expected, sizeof slice));

  // A slice that cuts a field in two leaves that field alone.
  uint8_t cut[6] = {1, 2, 3, 4, 5, 6};
  b.read_bytes(94, cut, sizeof cut);  // 94, 95 belong to the margin at 92; 96..99 the auto-snap
  EXPECT_EQ(b.word(92), 0);
  EXPECT_EQ(b.word(SB_AUTO_SNAP), 0x06050403);
  // Signed bytes come back signed.
  uint8_t unit = 0xFF;
  b.read_bytes(SB_MESSAGES_MODE, &unit, 1);
  EXPECT_EQ(b.word(SB_MESSAGES_MODE), -1);
  EXPECT_THROW(b.word(97), QTR_EXCEPTION);  // not the start of a field
  settings_block.reset_defaults();
}

using SettingsBlockUnits = JobTest;

TEST_F(SettingsBlockUnits, BlockLengthsFollowTheUnitsSwitch) {
  settings_block.word(SB_AUTO_SNAP) = 3000;
  set_units(UNIT_MM, false);
  ASSERT_TRUE(job_metric);
  // 3000 database units of an inch job (3 mils) are 76.2 um: 7620 units of a metric job.
  EXPECT_EQ(settings_block.word(SB_AUTO_SNAP), 7620);
  // The default frame converts as a rectangle; the unit value at 1432 is left alone.
  EXPECT_EQ(settings_block.word(SB_DEFAULT_FRAME + 8), 50800000);
  EXPECT_EQ(settings_block.real(1432), 4.0);
  settings_block.reset_defaults();
}
