/*
 * Checks colour sets as they move between the current colours, the settings block, the built-in
 * set and a text file. Building a COLOR_SET copies one of these sources, and apply writes the copy
 * to a target, returning whether anything changed. The file tests read into a separate set and
 * apply it as a second step, so they can show that reading alone alters nothing. The last test
 * follows saved values on to the layers, where the installed hooks decide what a reset layer
 * takes.
 */
#include "app/settings/colours.h"

#include <gtest/gtest.h>

#include "app/settings/tests/settings_fixture.h"
#include "model/job_file.h"
#include "model/layers.h"
#include "model/settings_block.h"
#include "utility/numbered_messages.h"

namespace {

class Colours : public SettingsFixture {
 protected:
  // A current set unlike the built-in one in every colour and many layers.
  void vary_current_set() {
    // Colour 0 becomes 0x010203 and colour 16 becomes 0x112233. The three bytes differ, so swapped
    // components would show in the file text.
    for (int i = 0; i < COLOUR_COUNT; ++i) job_display.colours[i] = 0x010203u * static_cast<COLORREF>(i + 1);
    // Gives indices 1 to 15: layer 1 gets 2 and layer 255 gets 1, the values the file text is
    // checked for.
    for (int l = 1; l < 256; ++l) layer_attrs[l].set_colour(l % 15 + 1);
  }
  std::string file() const { return home_ / "colours.txt"; }
};

TEST_F(Colours, FileRoundTripIsExact) {
  vary_current_set();
  const COLOR_SET written(COLORS_CURRENT);
  ASSERT_TRUE(written.write_file(file().c_str()));
  const std::string text = read_test_file(file());
  // A colour line lists the low byte first, so 0x010203 is written as 0x03, 0x02, 0x01.
  EXPECT_EQ(text.substr(0, 51), "Quenterra default colors V1\r\n00: 0x03  0x02  0x01\r\n");
  EXPECT_NE(text.find("\r\n16: 0x33  0x22  0x11\r\n1: 2\r\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 8), "255: 1\r\n");

  // The current colours must differ from the file first, or the apply below would have nothing to
  // change and return false.
  COLOR_SET(COLORS_BUILTIN).apply(APPLY_CURRENT);
  const COLOR_SET read = COLOR_SET::read_file(file().c_str());
  ASSERT_TRUE(read.is_read());
  EXPECT_TRUE(read == written);
  EXPECT_TRUE(read.apply(APPLY_CURRENT));
  EXPECT_TRUE(COLOR_SET(COLORS_CURRENT) == written);
  EXPECT_FALSE(read.apply(APPLY_CURRENT)) << "applying an equal set changes nothing";
}

TEST_F(Colours, PartialAndMalformedFiles) {
  const std::string header = "Quenterra default colors V1\n";
  std::string five;
  for (int i = 0; i < 5; ++i) five += "0" + std::to_string(i) + ": 0xAA  0xBB  0xCC\n";
  std::string all_colours = five;
  // Entries 5 to 16 complete the palette, so the layer cases below fail on their layer lines and
  // not for want of colours.
  for (int i = 5; i < 17; ++i) all_colours += std::to_string(i) + ": 0x00  0x00  0x01\n";
  struct CASE {
    const char* name;
    std::string text;
    bool read;
    int changed_colours;  // colours 0 .. n-1 became 0xCCBBAA
  };
  const CASE cases[] = {
      {"header and five colour lines", header + five, true, 5},
      {"blank lines and CR LF", "\r\n" + header + "\r\n  \r\n" + five, true, 5},
      {"any header version", "Quenterra default colors V7\n" + five, true, 5},
      {"no header: nothing read", five, true, 0},
      {"colour lines out of order", header + "01: 0xAA  0xBB  0xCC\n", false, 0},
      {"component above a byte", header + "00: 0x100  0xBB  0xCC\n", false, 0},
      {"three fields", header + "00: 0xAA  0xBB\n", false, 0},
      {"layer index 16", header + all_colours + "1: 3\n2: 16\n", false, 0},
      {"layer 2 skipped", header + all_colours + "1: 3\n3: 4\n", false, 0},
      {"negative index", header + all_colours + "1: -1\n", false, 0},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    // An accepted case has applied its colours, so each case starts again from the same varied
    // set.
    vary_current_set();
    const COLOR_SET before(COLORS_CURRENT);
    write_test_file(file(), c.text);
    // Cleared so that an error 187 found below comes from this read.
    last_error_number = 0;
    const COLOR_SET read = COLOR_SET::read_file(file().c_str());
    EXPECT_EQ(read.is_read(), c.read);
    EXPECT_EQ(last_error_number, c.read ? 0 : 187);
    EXPECT_TRUE(COLOR_SET(COLORS_CURRENT) == before) << "reading applies nothing";
    if (!c.read) continue;
    read.apply(APPLY_CURRENT);
    // Entries the file doesn't mention keep their current value: after five lines, colours 0 to 4
    // are 0xCCBBAA and 5 to 16 are as before.
    for (int i = 0; i < COLOUR_COUNT; ++i)
      EXPECT_EQ(job_display.colours[i], i < c.changed_colours ? 0xCCBBAAu : before.colors[i]) << i;
    for (int l = 1; l < 256; ++l) EXPECT_EQ(layer_attrs[l].colour, before.layer_index[l]);
  }
  last_error_number = 0;
  EXPECT_FALSE(COLOR_SET::read_file((home_ / "missing.txt").c_str()).is_read());
  EXPECT_EQ(last_error_number, 187);
}

TEST_F(Colours, SourcesTargetsAndFactoryRestore) {
  // The settings block's defaults are the built-in set.
  EXPECT_TRUE(COLOR_SET(COLORS_SAVED) == COLOR_SET(COLORS_BUILTIN));
  const COLOR_SET table_only(COLORS_BUILTIN_TABLE);
  for (int l = 0; l < 256; ++l) ASSERT_EQ(table_only.layer_index[l], 0);

  COLOR_SET custom(COLORS_BUILTIN);
  custom.colors[2] = 0xABCDEF;
  custom.layer_index[9] = 3;
  custom.apply(APPLY_SAVED_TABLE);
  // Each colour takes four bytes of the block, so colour 2 lies at offset 8; layer indices take
  // one byte each.
  EXPECT_EQ(settings_block.word(SB_SAVED_COLOURS + 8), 0xABCDEF);
  EXPECT_EQ(settings_block.word(SB_LAYER_COLOUR_INDEX + 9), 10) << "target 4 leaves the indices";
  custom.apply(APPLY_SAVED);
  EXPECT_EQ(saved_layer_colour(9), 3);
  EXPECT_TRUE(COLOR_SET(COLORS_SAVED_TABLE).apply(APPLY_CURRENT_TABLE));
  EXPECT_EQ(job_display.colours[2], 0xABCDEFu);

  // Restore From Factory Settings: the built-in set saved as default, then applied.
  COLOR_SET(COLORS_BUILTIN).apply(APPLY_SAVED);
  COLOR_SET(COLORS_SAVED).apply(APPLY_CURRENT);
  EXPECT_EQ(layer_attrs[9].colour, 10);
  EXPECT_EQ(layer_color(9), 0x00FF00u);

  // A reset layer takes its saved default index.
  install_colour_hooks();
  // Layer 9 is still on 10 while its saved index becomes 3, so the reset shows which of the two it
  // uses.
  custom.apply(APPLY_SAVED);
  reset_layer_attr(9);
  EXPECT_EQ(layer_attrs[9].colour, 3);
}

}  // namespace
