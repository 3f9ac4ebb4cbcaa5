/*
 * Checks the conversions behind the import and export dialogs: which title, filter and follow-up
 * action a command leads to, and how page values are packed into stored bytes and unpacked again.
 * Most tests walk a table of cases. The import page tests write global settings, which the load
 * functions and ResetImportOptions then read, so they share a fixture that puts the defaults back.
 * The NC writer test saves and restores its own global record.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "formats/bitmap_import.h"
#include "formats/export_driver.h"
#include "formats/export_options_pages.h"
#include "formats/hpgl_reader.h"
#include "formats/import_commands.h"
#include "formats/import_options_pages.h"
#include "formats/nc_writer.h"
#include "formats/netlist_import.h"
#include "model/settings_block.h"
#include "model/tests/model_test_support.h"
#include "utility/text_units.h"

namespace {

TEST(ImportCommandTable, TitlesFiltersAndKinds) {
  const struct {
    int command;
    const char* title;
    const char* filter;
    bool several;
    int kind;
    IMPORT_OPTIONS_BUTTON options;
  } cases[] = {
      {ID_IMPORT_GERBER, "Import Gerber Files",
       "All Files (*.*)|*.*|Gerber Files (*.gb?;*.ge?;*.pho)|*.gb?;*.ge?;*.pho|Morvast Env (*.env)|*.env||", true,
       IMPORT_GERBER, IMPORT_OPTIONS_BUTTON::gerber_sheet},
      {ID_IMPORT_DRILL, "Import Drill/Rout Files",
       "All Files (*.*)|*.*|NC Files (*.dr?;*.rou;*.s&m)|*.dr?;*.rou;*.s&m||", true, IMPORT_NC,
       IMPORT_OPTIONS_BUTTON::drill_sheet},
      {ID_IMPORT_ODB, "Import Valor ODB++ Files", "Valor ODB++ files (*.tgz;*.tar)|*.tgz;*.tar|All Files (*.*)|*.*||",
       true, IMPORT_CONVERTER_GERBER, IMPORT_OPTIONS_BUTTON::from_dir},
      {ID_IMPORT_BITMAP, "Import Bitmap File", "Bitmap Files (*.bmp)|*.bmp||", false, IMPORT_BITMAP,
       IMPORT_OPTIONS_BUTTON::bitmap_options},
      {ID_IMPORT_JOB, "Import Job File", "Job Files (*.bin)|*.bin||", false, IMPORT_KIND_UNCHANGED,
       IMPORT_OPTIONS_BUTTON::job_options},
      {ID_IMPORT_NET_INFO, "Import Net Info From File",
       "All Files (*.*)|*.*|Net Files (*.f0*;*.ipc;*.net)|*.f0*;*.ipc;*.net||", false, IMPORT_KIND_UNCHANGED,
       IMPORT_OPTIONS_BUTTON::none},
      {ID_IMPORT_GUESS, "Guess and Import File", "All Files (*.*)|*.*||", false, IMPORT_KIND_UNCHANGED,
       IMPORT_OPTIONS_BUTTON::none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const IMPORT_COMMAND* row = find_import_command(c.command);
    // Has to be an ASSERT: the lines below dereference row, so a missing command must end the test
    // here.
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->title, c.title);
    EXPECT_EQ(row->several_files, c.several);
    EXPECT_EQ(row->import_kind, c.kind);
    EXPECT_EQ(row->options, c.options);
    // The filter is compared as one string, which pins the order of the entries as well as their
    // patterns. "All Files" comes first for Gerber and drill but last for ODB++.
    std::string filter;
    import_command_filter(c.command, filter);
    EXPECT_EQ(filter, c.filter);
  }
  // Directory and Zip import without a dialog of their own.
  EXPECT_EQ(find_import_command(ID_IMPORT_DIRECTORY), nullptr);
  EXPECT_EQ(find_import_command(ID_IMPORT_ZIP), nullptr);
}

// Answers plan_import's question whether a path is a job, so the cases need no files on disk. Only
// this one path counts as a job.
bool only_job_bin_is_job(const std::string& path) { return path == "/in/job.bin"; }

TEST(ImportCommandTable, WhatTheDialogsAnswerLeadsTo) {
  using K = IMPORT_ACTION_KIND;
  const struct {
    const char* name;
    int command;
    // Filled in the order: accepted, From Dir pressed, chosen paths, folder shown. The "cancel"
    // case still carries a path and a folder, and neither may lead to an import.
    IMPORT_ANSWER answer;
    K kind;
    std::vector<std::string> paths;
    // plan_import is called with the two layers 4 and 9, so the expected number shows which one an
    // action takes. Job import and netlist take 9, a guess and a job found among Gerber files take
    // 4, and the actions without a first layer leave 0.
    int first_layer;
  } cases[] = {
      {"job merges under .bin", ID_IMPORT_JOB, {true, false, {"/in/old.job"}, ""}, K::merge_job, {"/in/old.bin"}, 9},
      {"guess of a zip", ID_IMPORT_GUESS, {true, false, {"/in/all.ZIP"}, ""}, K::zip, {"/in/all.ZIP"}, 4},
      {"guess of a file", ID_IMPORT_GUESS, {true, false, {"/in/top.gbr"}, ""}, K::guess, {"/in/top.gbr"}, 4},
      {"one job among Gerber", ID_IMPORT_GERBER, {true, false, {"/in/job.bin"}, ""}, K::merge_job, {"/in/job.bin"}, 4},
      {"job with other Gerber files",
       ID_IMPORT_GERBER,
       {true, false, {"/in/job.bin", "/in/top.gbr"}, ""},
       K::file_list,
       {"/in/job.bin", "/in/top.gbr"},
       0},
      {"netlist from the first layer",
       ID_IMPORT_NETLIST,
       {true, false, {"/in/b.ipc"}, ""},
       K::netlist,
       {"/in/b.ipc"},
       9},
      {"net info imports nothing further", ID_IMPORT_NET_INFO, {true, false, {"/in/b.ipc"}, ""}, K::nothing, {}, 0},
      {"From Dir imports the folder shown", ID_IMPORT_ODB, {false, true, {}, "/in/odb/"}, K::folder, {"/in/odb/"}, 0},
      {"cancel", ID_IMPORT_ODB, {false, false, {"/in/a.tgz"}, "/in/odb/"}, K::nothing, {}, 0},
      {"From Dir belongs to ODB++ only", ID_IMPORT_GERBER, {false, true, {}, "/in/"}, K::nothing, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const IMPORT_ACTION a = plan_import(c.command, c.answer, 4, 9, only_job_bin_is_job);
    EXPECT_EQ(a.kind, c.kind);
    EXPECT_EQ(a.paths, c.paths);
    EXPECT_EQ(a.first_layer, c.first_layer);
  }
}

class DefaultFirstLayer : public JobTest {};

TEST_F(DefaultFirstLayer, LeavesOneEmptyLayerOrTakesTheEmptyCurrentLayer) {
  const uint32_t ap = round_aperture(10, 100);
  for (int layer = 1; layer <= 5; ++layer) add_pad(0, layer, layer, ap, 0, 0);
  // Layers 1 to 5 are in use, so for the occupied layer 3 the answer is 5 + 2 = 7, which leaves
  // layer 6 empty. Layer 20 holds nothing and is taken as it is.
  EXPECT_EQ(netlist_first_layer(3), 7);
  EXPECT_EQ(netlist_first_layer(20), 20);
  add_pad(1, 254, 6, ap, 0, 0);  // the selected table counts too
  // Leaving one empty layer above 254 would give 256, but the expected answer stops at 255.
  EXPECT_EQ(netlist_first_layer(3), 255);
}

TEST(NcFormatRecord, ZeroChoicesToBytesAndBack) {
  const struct {
    int choice;
    // Bits 0x0C of byte 1 and bit 0x01 of byte 2 carry the choice, and the other bits must
    // survive. In the first case 0x4D becomes 0x41 and 0x07 becomes 0x06.
    uint8_t byte1_before, byte2_before, byte1, byte2;
  } cases[] = {
      {0, 0x0C | 0x41, 0x07, 0x41, 0x06},  // trailing: 0x01 of byte 2 cleared
      {1, 0x04, 0x02, 0x00, 0x03},         // leading: set
      {2, 0x08, 0x02, 0x04, 0x03},         // all digits: 0x04 and leading
      {3, 0x04, 0x03, 0x08, 0x03},         // decimal point: byte 2 unchanged
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    NC_FORMAT_RECORD r;
    r.bytes[1] = c.byte1_before;
    r.bytes[2] = c.byte2_before;
    store_zero_choice(r, c.choice);
    EXPECT_EQ(r.bytes[1], c.byte1);
    EXPECT_EQ(r.bytes[2], c.byte2);
    // Choices 1, 2 and 3 all leave 0x03 in byte 2, so only byte 1 (0x00, 0x04 or 0x08) tells them
    // apart when reading back.
    EXPECT_EQ(zero_choice(r), c.choice);
  }
}

TEST(NumberFormatPage, DigitCombosFollowTheZeroChoiceOnImportOnly) {
  const struct {
    int choice;
    DIGIT_ENABLING import_mode;
  } cases[] = {{0, {true, false}}, {1, {false, true}}, {2, {true, true}}, {3, {false, false}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    EXPECT_EQ(digit_enabling(true, c.choice), c.import_mode);
    // With false, for export, both combos stay enabled whatever the zero choice is.
    EXPECT_EQ(digit_enabling(false, c.choice), (DIGIT_ENABLING{true, true}));
  }
}

// The tests below store into process-wide settings. Without the resets in TearDown, values such as
// the HPGL flags would leak into whichever test runs next.
struct ImportPages : public ::testing::Test {
  // Being a member, it is constructed before the test body and destroyed after TearDown, so it
  // spans the resets too.
  IMPORT_OPTIONS_SCOPE options_scope;
  void TearDown() override {
    settings_block.reset_defaults();
    hpgl_import_options = HPGL_IMPORT_OPTIONS();
    bitmap_import_options = BITMAP_IMPORT_OPTIONS();
  }
};

TEST_F(ImportPages, ConfirmedValuesReachTheReadersAndUnconfirmedOnesDoNot) {
  // The page works on a copy: changes to edited must not show in a fresh load until
  // store_import_page_values is called.
  const IMPORT_PAGE_VALUES before = load_import_page_values();
  IMPORT_PAGE_VALUES edited = before;
  edited.gerber_import_coding = 2;  // confirmed on the Gerber page ...
  edited.zero_length_draws = 2;     // "Ignore"
  edited.end_of_block = 1;
  edited.am_rotate_around = 0;
  edited.negative_layer_start = 1;
  edited.missing_d_assume_d2 = 0;
  edited.gerber_interpret_flags = GIF_D03_MODAL | GIF_KEEP_ALL_FLASHES;
  edited.hpgl_flags = 0x25;
  edited.import_first_layer = 7;
  edited.netlist_import_flags = 0x03;
  // A page closed with Cancel stores nothing.
  EXPECT_EQ(load_import_page_values(), before);

  store_import_page_values(edited);
  // Set after the store, so it changes only the expected side: the page stored 0x25, and the load
  // has to return that with this bit set.
  edited.hpgl_flags |= HPGL_DEFINE_PEN_APERTURES;  // the reader's own bit survives the page
  EXPECT_EQ(load_import_page_values(), edited);
  // ... is what the NC page shows next, as both edit one coding byte.
  EXPECT_EQ(load_import_page_values().gerber_import_coding, 2);
  EXPECT_EQ(import_first_layer, 7);
  // Carries the stored page values over into import_options, so it has to run after the store and
  // before the checks below.
  ResetImportOptions(import_options, false);
  EXPECT_EQ(import_options.character_coding, 2);
  EXPECT_EQ(import_options.zero_length_draws, ZERO_LENGTH_IGNORE);
  EXPECT_EQ(import_options.end_of_block, END_OF_BLOCK_NEWLINE);
  EXPECT_EQ(import_options.macro_rotation_centre, ROTATION_CENTRE_PRIMITIVE);
  EXPECT_EQ(import_options.negative_layer_start, 1);
  EXPECT_EQ(import_options.missing_d_is_move, 0);
  // The mask also takes in IMPF_ISOLATED_D01_IS_DRAW, which was not ticked, so the check proves
  // both that the two chosen flags arrive and that the third stays clear.
  EXPECT_EQ(import_options.flags & (IMPF_D03_MODAL | IMPF_KEEP_REPEATED_FLASHES | IMPF_ISOLATED_D01_IS_DRAW),
            IMPF_D03_MODAL | IMPF_KEEP_REPEATED_FLASHES);
}

TEST_F(ImportPages, MakePadsIsTheReadersMakePads) {
  IMPORT_PAGE_VALUES v = load_import_page_values();
  for (uint8_t page : {0, 1, 2}) {
    v.zero_length_draws = page;
    store_import_page_values(v);
    ResetImportOptions(import_options, false);
    // The page and the reader count in opposite directions: page choice 0 is stored as 2, 1 stays
    // 1, and 2 becomes 0. Loading must turn the value round again.
    EXPECT_EQ(import_options.zero_length_draws, 2 - page);
    EXPECT_EQ(load_import_page_values().zero_length_draws, page);
  }
}

TEST_F(ImportPages, UntickedAutoloadKeepsTheApertureFileChoices) {
  IMPORT_PAGE_VALUES v = load_import_page_values();
  v.autoload_apertures = 0;
  // These flags matter only while autoload is on, yet they are stored with it off, so that ticking
  // the box again brings the earlier choices back.
  v.aperture_auto_flags = AAF_SAME_UNITS | AAF_GERBER_UNITS | AAF_COMMENTS;
  store_import_page_values(v);
  EXPECT_EQ(load_import_page_values().aperture_auto_flags, AAF_SAME_UNITS | AAF_GERBER_UNITS | AAF_COMMENTS);
}

TEST(ExportDialog, TypingANameSwitchesToCombined) {
  // The method keeps the name it started with. Only a name that is neither empty nor equal to it
  // sets combined to 1, so the first two calls below leave it at 0.
  EXPORT_METHOD m{"board.gbr", 0};
  m.file_name_changed("board.gbr");
  EXPECT_EQ(m.combined, 0);
  m.file_name_changed("");
  EXPECT_EQ(m.combined, 0);
  m.file_name_changed("panel.gbr");
  EXPECT_EQ(m.combined, 1);
  m.combined = 0;  // "Layer by layer" chosen afterwards is respected
  EXPECT_EQ(m.combined, 0);
}

TEST(ExportDialog, TitlesAndFilters) {
  const struct {
    int command;
    const char* title;
    const char* filter;
  } cases[] = {
      {ID_EXPORT_BASIC, "Export Basic Gerber Files", "All Files (*.*)|*.*||"},
      {ID_EXPORT_DRILL, "Export Drill Files", "All Files (*.*)|*.*|Drill files (*.dr?)|*.dr?||"},
      {ID_EXPORT_DPF, "Export Barco DPF Files", "Barco DPF files (*.dpf)|*.dpf|All Files (*.*)|*.*||"},
      {ID_EXPORT_HPGL, "Export Cutter Code (HPGL)", "All Files (*.*)|*.*||"},
  };
  for (const auto& c : cases) {
    const EXPORT_COMMAND* row = find_export_command(c.command);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->title, c.title);
    std::string filter;
    export_command_filter(c.command, filter);
    EXPECT_EQ(filter, c.filter);
  }
}

TEST(ExportPages, DpfMmIsStoredAsThree) {
  const struct {
    uint8_t stored;
    int index;
    // The units byte skips 2: index 2 is written as 3. The stray bytes 2 and 7 are also shown as
    // index 2, so loading and storing them turns them into 3.
    uint8_t stored_back;
  } cases[] = {{0, 0, 0}, {1, 1, 1}, {3, 2, 3}, {2, 2, 3}, {7, 2, 3}};
  for (const auto& c : cases) {
    EXPECT_EQ(dpf_units_index(c.stored), c.index);
    EXPECT_EQ(dpf_units_byte(c.index), c.stored_back);
  }
}

TEST(ExportPages, FieldsPageKeepsOmitG74G75OutsideBasicGerber) {
  // EXPORT_NO_FINAL_MOVE is absent here, and because that bit is stored inverted, final_move must
  // load as true.
  const uint8_t stored = EXPORT_OMIT_G74_G75 | EXPORT_TWO_DIGITS;
  EXPORT_FIELDS_VALUES v = load_export_fields(stored, 2);
  EXPECT_TRUE(v.omit_g74_g75);
  EXPECT_TRUE(v.two_digits);
  EXPECT_TRUE(v.final_move);
  EXPECT_EQ(v.flash_style, 2);
  v.omit_g74_g75 = false;
  v.final_move = false;  // "X0Y0D02 before end of plot" unticked
  // These commands do not show the G74/G75 box, so the false in v is ignored and the stored bit is
  // kept. For Basic Gerber the box is shown and the same v clears the bit.
  for (int command : {ID_EXPORT_EXTENDED, ID_EXPORT_MDA}) {
    EXPECT_FALSE(fields_show_omit_g74_g75(command));
    EXPECT_EQ(store_export_fields(v, command, stored), stored | EXPORT_NO_FINAL_MOVE);
  }
  EXPECT_TRUE(fields_show_omit_g74_g75(ID_EXPORT_BASIC));
  EXPECT_EQ(store_export_fields(v, ID_EXPORT_BASIC, stored), EXPORT_TWO_DIGITS | EXPORT_NO_FINAL_MOVE);
}

TEST(ExportPages, RRepeatIsTheInverseOfNoRepeats) {
  EXPECT_TRUE(r_repeat_ticked(0x61));
  // Bit 0x80 means "no repeats", so unticking sets it: 0x61 becomes 0xE1. The lower seven bits
  // must pass through unchanged.
  EXPECT_EQ(store_r_repeat(0x61, false), 0xE1);
  EXPECT_FALSE(r_repeat_ticked(0xE1));
  EXPECT_EQ(store_r_repeat(0xE1, true), 0x61);
}

TEST(ExportPages, SiebMeyerFeedInMetresPerMinute) {
  char shown[32];
  // 50 mm/sec is 50 * 60 / 1000 = 3 m/min. Printing ten significant digits keeps a tiny binary
  // rounding error out of the comparison.
  std::snprintf(shown, sizeof shown, "%.10g", sam_feed_shown(50.0, true));
  EXPECT_STREQ(shown, "3");
  EXPECT_DOUBLE_EQ(sam_feed_stored(3.0, true), 50.0);
  EXPECT_DOUBLE_EQ(sam_feed_shown(50.0, false), 50.0);
  EXPECT_STREQ(sam_feed_unit(true), "m/min");
  EXPECT_STREQ(excellon_feed_unit(true), "mm/sec");
  EXPECT_STREQ(excellon_feed_unit(false), "inch/min");
}

TEST(ExportPages, DistancesWithAUnitOrInTheDisplayUnit) {
  // An inch holds 1,000,000 units, so "1 mm" is 1000000 / 25.4, rounded to 39370. A bare number is
  // read in the display unit, inches here. "2000 in" would still fit an int32_t, but is refused as
  // out of range.
  const struct {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {
      {"0.2", true, 200000}, {"1 mm", true, 39370}, {"5mil", true, 5000},  {"0", true, 0},
      {"-1", false, 0},      {"abc", false, 0},     {"2000 in", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A marker no case expects: a refused text has to leave the caller's value untouched.
    int32_t value = -7;
    EXPECT_EQ(read_page_distance(c.text, value), c.ok);
    EXPECT_EQ(value, c.ok ? c.value : -7);
  }
}

TEST(ExportPages, ExtraMCommandsAreDigitsAndEmptyForNone) {
  EXPECT_EQ(m_command_text(0), "");
  EXPECT_EQ(m_command_text(47), "47");
  EXPECT_EQ(read_m_command(""), 0u);
  EXPECT_EQ(read_m_command("47"), 47u);
  // Nine of the eleven digits are taken. Nine digits always fit in 32 bits, while ten may not.
  EXPECT_EQ(read_m_command("99999999999"), 999999999u);  // stops before it wraps
}

TEST(ExportPages, NcRecordRoundTripThroughTheWriterOptions) {
  // The writer options are global. The checks below are EXPECTs, which carry on after a failure,
  // so the restore at the end is still reached.
  const NC_FORMAT saved = nc_output_options;
  NC_EXPORT_VALUES v = load_nc_export_values();
  v.flags = store_r_repeat(v.flags, false);
  v.zero_set_offset = 1;
  v.extra_m_top = 12;
  v.feed_rate = 80.0;
  store_nc_export_values(v);
  EXPECT_EQ(load_nc_export_values(), v);
  EXPECT_EQ(nc_output_options.nc_flags & NCO_NO_R_REPEATS, NCO_NO_R_REPEATS);
  nc_output_options = saved;
}

}  // namespace
