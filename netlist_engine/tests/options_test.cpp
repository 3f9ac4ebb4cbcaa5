/*
 * Checks the two ways of filling the parameter block: a macro string of Key=value items and the
 * two option pages. The string changes the words of a block filled beforehand, while the pages are
 * loaded from a block and saved back to it. The pages can also write their state as a macro
 * string, which is parsed again to show that both ways agree. Base filenames are checked inside a
 * temporary folder, since that check touches the disk.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "netlist_engine/options.h"
#include "netlist_engine/trellick.h"
#include "utility/testing/test_files.h"

namespace {

struct MACRO_CASE {
  const char* macro;
  uint8_t units;
  bool accepted;
  uint16_t options, export_word;  // expected after the string, starting from the block below
  int32_t separation, plane_size;
};

// Both words start with a bit set, so a case shows what an item leaves alone as well as what it
// changes.
TLK_PARAM_BLOCK start_block() { return {0x0400, 0x0008, 500, 3000}; }

}  // namespace

TEST(TrellickMacro, ItemsByPrefixWithTheirValueForms) {
  const MACRO_CASE cases[] = {
      {"MinNetSeparation=2.26", 0, true, 0x0400, 0x0008, 23, 3000},
      {"MinNetSeparation=2.25", 0, true, 0x0400, 0x0008, 22, 3000},  // a tie goes to the even neighbour
      {"MinNetSep=35.5, MinPlane=600", 1, true, 0x0400, 0x0008, 36, 600},
      {"MinPlaneSize=300", 0, true, 0x0400, 0x0008, 500, 3000},
      {"MinPlaneSize=0", 0, false, 0x0400, 0x0008, 500, 3000},
      {"MinPlaneSize=x", 0, false, 0x0400, 0x0008, 500, 3000},
      {"IdentifyMidpoints=M", 0, true, 0x0601, 0x0008, 500, 3000},
      {"IdentifyMidpoints=N", 0, true, 0x0401, 0x0008, 500, 3000},
      {"IdentifyMidpoints=Q", 0, false, 0x0400, 0x0008, 500, 3000},
      {"Adjacency=S", 0, true, 0x0508, 0x0008, 500, 3000},
      {"Adjacency=ShieldedN, Adjacency=t", 0, true, 0x0408, 0x0008, 500, 3000},
      {"Obrounds=Outside", 0, true, 0x0400, 0x0208, 500, 3000},
      {"Format2=yes, Format2=no", 0, true, 0x0400, 0x0008, 500, 3000},
      {"Format4=Y, Format2=, PhaseTest=True", 0, false, 0x0400, 0x0009, 500, 3000},  // stops at the bad item
      {"Unknown=7, =3, NetCount=T", 0, true, 0x0402, 0x0008, 500, 3000},
      {"AddTestPointsAlso=False, Combine=n", 0, true, 0x0410, 0x000C, 500, 3000},
      {"DrillMidAny=anything, IPCSoldermask=, IPC=T", 0, true, 0x0400, 0x0028, 500, 3000},
      {"StepAndRepeat=T, Export=T, PadstackMid=T, PadstackR=T", 0, true, 0x0400, 0x1898, 500, 3000},
  };
  for (const MACRO_CASE& c : cases) {
    TLK_PARAM_BLOCK block = start_block();
    std::string base;
    const MACRO_RESULT r = parse_macro_string(c.macro, block, UNIT_LIMITS::for_units(c.units), base);
    EXPECT_EQ(r.accepted, c.accepted) << c.macro;
    EXPECT_EQ(block.options, c.options) << c.macro;
    EXPECT_EQ(block.export_word, c.export_word) << c.macro;
    EXPECT_EQ(block.min_net_separation, c.separation) << c.macro;
    EXPECT_EQ(block.min_plane_size, c.plane_size) << c.macro;
  }
}

TEST(TrellickMacro, RejectedValueNamesTheFullKey) {
  TLK_PARAM_BLOCK block{};
  std::string base;
  // Form fits Format2 and Format4 alike; the result names Format2, in full and not as typed.
  const MACRO_RESULT r = parse_macro_string("Form=", block, UNIT_LIMITS::for_units(0), base);
  EXPECT_FALSE(r.accepted);
  EXPECT_EQ(r.rejected_key, "Format2");
}

TEST(TrellickMacro, MainProgramStringClearsItsBitsOnly) {
  // Starting from full words and comparing them whole shows a bit cleared by mistake. Combine=True
  // clears 0x0010, because that bit has the opposite sense: Combine=n sets it.
  TLK_PARAM_BLOCK block{0xFFFF, 0xFFFF, 500, 3000};
  std::string base;
  ASSERT_TRUE(parse_macro_string("Combine=True, Export=False, NetCount=False, IdentifyMidpoints=False, "
                                 "Adjacency=False, PhaseTest=False",
                                 block, UNIT_LIMITS::for_units(0), base)
                  .accepted);
  EXPECT_EQ(block.options, 0xFFFF & ~(0x0002 | 0x0001 | 0x0200 | 0x0008 | 0x0080 | 0x0100 | 0x0004 | 0x0010));
  EXPECT_EQ(block.export_word, 0xFFFF & ~0x0080);
}

// The comma inside the parentheses does not end the item but the one after them does, so NetCount
// is still read. The parentheses and .net are removed from the name.
TEST(TrellickMacro, BaseFilenameLosesItsExtensionAndKeepsParenthesisedCommas) {
  TLK_PARAM_BLOCK block{};
  std::string base = "job";
  ASSERT_TRUE(
      parse_macro_string("BaseFilename=(out/a, b.net), NetCount=T", block, UNIT_LIMITS::for_units(0), base).accepted);
  EXPECT_EQ(base, "out/a, b");
  EXPECT_EQ(block.options, TLK_OPT_NET_COUNT_REPORT);
}

TEST(TrellickOptionPages, SaveWritesTheWordsFromScratchAndTheEffectiveText) {
  const UNIT_LIMITS inch = UNIT_LIMITS::for_units(0);
  // The block carries bits that the pages do not keep, the export file bit among them. Saving
  // builds both words anew, so these must be gone afterwards.
  TLK_PARAM_BLOCK block{TLK_OPT_ADJACENCY | TLK_OPT_SHIELDED_NO_BLOBS | TLK_OPT_MIDPOINTS | TLK_OPT_MIDPOINTS_MASK |
                            TLK_OPT_WRITE_EXPORT_FILES,
                        TLK_EXP_FORMAT2 | TLK_EXP_OBROUND_OUTSIDE | TLK_EXP_CLEARED_BY_PAGE | TLK_EXP_STEP_AND_REPEAT,
                        225, 3000};
  EXTRACT_OPTIONS_PAGE extract;
  EXPORT_OPTIONS_PAGE exp;
  // With an empty base name the page falls back on the job's name.
  extract.load(block, inch, "", "jobs/board", false);
  exp.load(block, false);
  EXPECT_EQ(extract.base_filename, "jobs/board");
  EXPECT_EQ(extract.midpoints, 2);
  EXPECT_EQ(extract.shield, 1);
  // 225 and 3000 tenths of a mil show as 22.5 and 300.
  EXPECT_DOUBLE_EQ(extract.separation, 22.5);
  EXPECT_EQ(extract.plane_size, 300);
  EXPECT_FALSE(exp.step_and_repeat);
  EXPECT_EQ(extract.plane_size_label(inch), "Minimum Plane Si&ze (mils)");
  std::string base;
  extract.save(block, inch, base);
  exp.save(block);
  EXPECT_EQ(block.options, TLK_OPT_ADJACENCY | TLK_OPT_SHIELDED_NO_BLOBS | TLK_OPT_MIDPOINTS | TLK_OPT_MIDPOINTS_MASK);
  EXPECT_EQ(block.export_word, TLK_EXP_FORMAT2 | TLK_EXP_OBROUND_OUTSIDE);
  EXPECT_EQ(block.min_net_separation, 225);
  std::string text;
  extract.append_effective(text);
  exp.append_effective(text);
  EXPECT_EQ(text,
            "BaseFilename=jobs/board, CombineLayers=True, NetCountReport=False, AdjacencyData=ShieldedNoBlobs, "
            "IdentifyMidpoints=Mask, MinNetSeparation=22.5, MinPlaneSize=300, PhaseTestData=False, "
            "PadstackMidpoint=False, PadstackRound=False, Format2=True, Format4=False, IPC356A=False, "
            "AddTestPointsAlso=True, Obrounds=Outside");
  // Read back, the text gives the same words.
  TLK_PARAM_BLOCK again{};
  std::string base_again;
  // The second block starts at zero, so its bits come from the text alone, and 22.5 returns to
  // 225.
  ASSERT_TRUE(parse_macro_string(text.c_str(), again, inch, base_again).accepted);
  EXPECT_EQ(again.options, block.options);
  EXPECT_EQ(again.export_word, block.export_word);
  EXPECT_EQ(again.min_net_separation, block.min_net_separation);
}

TEST(TrellickOptionPages, IndividualLayersDisableAndClearTheTesterOptions) {
  EXTRACT_OPTIONS_PAGE page;
  page.load({TLK_OPT_INDIVIDUAL_LAYERS | TLK_OPT_NET_COUNT_REPORT | TLK_OPT_ADJACENCY, 0, 500, 3000},
            UNIT_LIMITS::for_units(0), "b", "", false);
  EXPECT_FALSE(page.tester_options_enabled());
  EXPECT_FALSE(page.separation_enabled());
  TLK_PARAM_BLOCK block{};
  std::string base;
  // The report and adjacency bits loaded above do not survive the save, since individual layers
  // turn those options off.
  page.save(block, UNIT_LIMITS::for_units(0), base);
  EXPECT_EQ(block.options, TLK_OPT_INDIVIDUAL_LAYERS);
}

TEST(TrellickOptionPages, BaseFilenameValidation) {
  TEST_FOLDER folder;
  const std::string dir = folder.path();
  const std::string tail = ".\n\nPlease enter a valid base output filename.";
  EXPECT_EQ(base_filename_problem(""), "Your base output filename is empty");
  // Nothing is left of .net once the extension is cut off, so it counts as empty.
  EXPECT_EQ(base_filename_problem(".net"), "Your base output filename is empty");
  EXPECT_EQ(base_filename_problem(dir),
            "Your base output filename is a directory.\nIt needs to be a name inside the directory");
  // A good name has its missing folders created as a side effect, and they stay after the check.
  EXPECT_EQ(base_filename_problem(dir + "/new/deeper/board.net"), "");
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/new/deeper"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/new/deeper/board"));  // the probe file is removed again
  EXPECT_EQ(invalid_base_filename_text("Your base output filename is empty"),
            "Your base output filename is empty" + tail);
  EXTRACT_OPTIONS_PAGE page;
  page.load({TLK_OPT_INDIVIDUAL_LAYERS, 0, 500, 3000}, UNIT_LIMITS::for_units(0), dir + "/b", "", false);
  page.separation = 0.5;  // below 1.0 mil, though the edit is disabled
  EXPECT_EQ(page.validate(UNIT_LIMITS::for_units(0)), "Please enter a number between 1 and 3000.");
  page.separation = 3000;
  // A separation of 3000 still passes, so the message now concerns the plane size, one above its
  // limit.
  page.plane_size = 30001;
  EXPECT_EQ(page.validate(UNIT_LIMITS::for_units(0)), "Please enter an integer between 1 and 30000.");
  page.plane_size = 30000;
  EXPECT_EQ(page.validate(UNIT_LIMITS::for_units(0)), "");
  // Loading again restores valid numbers, so the directory is the one thing left to refuse.
  page.load({0, 0, 500, 3000}, UNIT_LIMITS::for_units(0), dir, "", false);
  EXPECT_EQ(page.validate(UNIT_LIMITS::for_units(0)),
            "Your base output filename is a directory.\nIt needs to be a name inside the directory" + tail);
}
