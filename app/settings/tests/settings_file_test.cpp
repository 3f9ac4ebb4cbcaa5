/*
 * Checks how the settings block travels between its file, the process-wide settings_block and the
 * live options of other subsystems. A load reads the file, puts unusable fields back to their
 * defaults and applies the rest; a save copies live records into the block and replaces the file.
 * The restart tests change live state, save, reset every process state and load again, so that
 * only the file can carry a value across. A load has to come before the first save, because a save
 * before it, or after a delete, writes nothing.
 */
#include "app/settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "app/settings/colours.h"
#include "app/settings/tests/settings_fixture.h"
#include "edit/layer_panel_logic.h"
#include "formats/bitmap_import.h"
#include "formats/dpf_writer.h"
#include "formats/export_driver.h"
#include "formats/hpgl_reader.h"
#include "formats/import_options_pages.h"
#include "formats/nc_writer.h"
#include "formats/netlist_import.h"
#include "model/job_file.h"
#include "model/layers.h"
#include "model/settings_block.h"
#include "model/undo.h"
#include "model/units.h"
#include "platform/headless/headless_ui.h"
#include "utility/le_codec.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/text_units.h"

namespace {

constexpr const char* PROGRAM = "lumoradlx";

// Holds the exact bytes that a save of untouched defaults must give, so a changed default or a
// moved field needs a new golden file.
std::string golden_defaults() { return read_test_file(std::string(SETTINGS_TEST_DATA) + "/lumoradlx_default.cfg"); }

std::string block_text(const SETTINGS_BLOCK& block) {
  // The bytes include zeros, so the string is built from the range and not from a terminated
  // pointer.
  const std::vector<uint8_t> bytes = block.to_bytes();
  return std::string(bytes.begin(), bytes.end());
}

// A block that differs from the defaults in a field near the start, one past 1100 and the last one.
SETTINGS_BLOCK changed_block() {
  SETTINGS_BLOCK b;
  // The defaults of these three fields are 250000, 3000 and 1, so each one shows by itself whether
  // its part of a file was taken or defaulted.
  b.word(SB_TEXT_HEIGHT) = 123456;
  b.word(1100) = 777;
  b.word(1472) = 0;
  return b;
}

class SettingsFile : public SettingsFixture {
 protected:
  std::string path() const { return config_folder() + "lumoradlx.cfg"; }
  void write_file(const std::string& bytes) {
    // In a fresh home the folder does not exist until something is saved, so a test that plants a
    // file has to create it first.
    create_folders(config_folder().c_str());
    write_test_file(path(), bytes);
  }
  // Loads the bytes as the start-up does and returns the block they gave.
  SETTINGS_BLOCK load(const std::string& bytes, bool* accepted = nullptr) {
    // settings_block is not reset here, so loops over several files do that themselves before each
    // load. The block is returned by value, and a later load does not change the copy.
    write_file(bytes);
    const bool read = settings_file(SETTINGS_FILE_LOAD, PROGRAM);
    if (accepted) *accepted = read;
    return settings_block;
  }
};

TEST_F(SettingsFile, FreshStartSavesTheGoldenDefaultsInTheConfigFolderOnly) {
  EXPECT_FALSE(settings_file(SETTINGS_FILE_SAVE, PROGRAM)) << "a save before the load writes nothing";
  // A settings file in the current directory is never looked at.
  const TEST_FOLDER current;
  write_test_file(current / "lumoradlx.cfg", block_text(changed_block()));
  set_current_folder((current.path() + "/").c_str());
  // With no file the load returns false, yet it still sets the path and opens the way for the save
  // below. A text height of 250000 instead of 123456 proves that the file in the current directory
  // was not read.
  EXPECT_FALSE(settings_file(SETTINGS_FILE_LOAD, PROGRAM));
  EXPECT_EQ(settings_block.word(SB_TEXT_HEIGHT), 250000);
  EXPECT_EQ(settings_file_path(), path());
  ASSERT_TRUE(settings_file(SETTINGS_FILE_SAVE, PROGRAM));
  const std::string saved = read_test_file(path());
  ASSERT_EQ(saved.size(), SETTINGS_BLOCK_BYTES);
  // Compared inside EXPECT_TRUE so that a mismatch does not print two binary files.
  EXPECT_TRUE(saved == golden_defaults());
  // The home folder may hold nothing but .config, so a stray file written beside it would fail
  // here.
  EXPECT_EQ(home_.names(), std::set<std::string>{".config"});

  const TEST_FOLDER config;
  // The variable takes the place of ~/.config only; the Quenterra folder below it stays. It
  // remains set until the end of the scope, so this check comes last.
  const ENV_SCOPE xdg("XDG_CONFIG_HOME", config.path().c_str());
  EXPECT_EQ(settings_file_name(PROGRAM), config.path() + "/Quenterra/lumoradlx.cfg");
}

TEST_F(SettingsFile, HeaderAndSizeEdgeCases) {
  const std::string changed = block_text(changed_block());
  // Patches a copy, so each case starts from the same complete file. The cases use the header
  // words at 4 (magic), 8 (not checked), 12 (version) and 16 (size).
  auto with_u32 = [&](size_t at, uint32_t v) {
    std::string s = changed;
    le::put_u32(reinterpret_cast<uint8_t*>(s.data() + at), v);
    return s;
  };
  struct CASE {
    const char* name;
    std::string bytes;
    bool accepted;
    int32_t text_height;  // a field at 32
    int32_t word_1100;    // a field that a cut at 1102 loses
    int32_t last_byte;    // the field at 1472
  };
  // Both the size word and the real length limit what is taken, and a field that does not fit
  // whole keeps its default. A cut at 1102 leaves two bytes of the field at 1100, so it stays
  // 3000, while the text height at 32 is still read. Twenty bytes are a complete header with an
  // empty body and are accepted; nineteen are not. Bytes past the end of the block are ignored.
  const CASE cases[] = {
      {"complete", changed, true, 123456, 777, 0},
      {"20 bytes", changed.substr(0, 20), true, 250000, 3000, 1},
      {"size word 2000, longer file", with_u32(16, 2000) + std::string(600, '\xFF'), true, 123456, 777, 0},
      {"size word 1102", with_u32(16, 1102), true, 123456, 3000, 1},
      {"cut inside a field", changed.substr(0, 1102), true, 123456, 3000, 1},
      {"version 34", with_u32(12, 34), false, 250000, 3000, 1},
      {"foreign magic", with_u32(4, 0x12345678), false, 250000, 3000, 1},
      {"shorter than the header", changed.substr(0, 19), false, 250000, 3000, 1},
      {"third word not checked", with_u32(8, 99), true, 123456, 777, 0},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a value taken in one case could pass for a result of the next.
    settings_block.reset_defaults();
    bool accepted = false;
    const SETTINGS_BLOCK b = load(c.bytes, &accepted);
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(b.word(SB_TEXT_HEIGHT), c.text_height);
    EXPECT_EQ(b.word(1100), c.word_1100);
    EXPECT_EQ(b.word(1472), c.last_byte);
    EXPECT_EQ(b.word(12), 35) << "the block always carries its own version";
  }
  // A version-34 file is replaced by a version-35 block at exit.
  load(with_u32(12, 34));
  ASSERT_TRUE(settings_file(SETTINGS_FILE_SAVE, PROGRAM));
  // The temporary string lives until the end of the full expression, so the pointer into it is
  // still valid while get_u32 reads.
  EXPECT_EQ(le::get_u32(reinterpret_cast<const uint8_t*>(read_test_file(path()).data()) + 12), 35u);
}

TEST_F(SettingsFile, EnumeratedFieldsOutsideTheirRangeTakeTheirDefaults) {
  struct CASE {
    uint16_t offset;
    uint8_t stored;
  };
  // The display unit allows 0 to 3, so 7 and 0xFF both fail. The messages mode is signed and
  // allows -1 to 2: 3 is one too high, and 0xFE reads as -2, one too low. Layer colour indexes run
  // from 0 to 15, which makes 16 the first bad one.
  const CASE cases[] = {
      {SB_DISPLAY_UNIT, 7},
      {SB_DISPLAY_UNIT, 0xFF},
      {SB_TEXT_FONT, 8},
      {428, 4},
      {SB_MESSAGES_MODE, 3},
      {SB_MESSAGES_MODE, 0xFE},
      {821, 3},
      {417, 9},
      {SB_LAYER_COLOUR_INDEX + 9, 16},
      {SB_LAYER_COLOUR_INDEX + 255, 0xFF},
      {1224, 2},
      {553, 4},  // DPF units: 3 is millimetres
  };
  // A fresh block supplies the expected values, so the table needs no defaults of its own.
  const SETTINGS_BLOCK defaults;
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.offset);
    settings_block.reset_defaults();
    std::string bytes = block_text(changed_block());
    bytes[c.offset] = static_cast<char>(c.stored);
    const SETTINGS_BLOCK b = load(bytes);
    EXPECT_EQ(b.word(c.offset), defaults.word(c.offset));
    EXPECT_EQ(b.word(SB_TEXT_HEIGHT), 123456) << "the rest of the file is still taken";
  }
  // Values inside the range are kept, the ends included.
  settings_block.reset_defaults();
  std::string bytes = block_text(changed_block());
  bytes[SB_DISPLAY_UNIT] = 3;
  // The byte 0xFF that the display unit rejects is valid here, where it reads as -1.
  bytes[SB_MESSAGES_MODE] = static_cast<char>(0xFF);
  bytes[SB_LAYER_COLOUR_INDEX + 9] = 15;
  const SETTINGS_BLOCK b = load(bytes);
  EXPECT_EQ(b.word(SB_DISPLAY_UNIT), 3);
  EXPECT_EQ(b.word(SB_MESSAGES_MODE), -1);
  EXPECT_EQ(b.word(SB_LAYER_COLOUR_INDEX + 9), 15);
}

TEST_F(SettingsFile, RandomBodiesLeaveEveryEnumeratedFieldUsable) {
  // A fixed seed gives the same files on each run, so a failing round can be repeated.
  std::mt19937 random(12345);
  // With a valid header the random body gets past the header checks and reaches the checks of the
  // single fields.
  std::string header = block_text(SETTINGS_BLOCK()).substr(0, SETTINGS_HEADER_BYTES);
  for (int round = 0; round < 50; ++round) {
    std::string bytes = round % 5 == 0 ? std::string() : header;  // some without a header at all
    // Lengths run from 0 to 39 bytes past a full block. A length below the header size adds
    // nothing, so those rounds load the bare header, or an empty file when the header was left
    // out.
    const size_t length = random() % (SETTINGS_BLOCK_BYTES + 40);
    while (bytes.size() < length) bytes += static_cast<char>(random());
    settings_block.reset_defaults();
    load(bytes);
    // Zero means that the load has left no enumerated field out of range.
    EXPECT_EQ(reset_out_of_range_settings(settings_block), 0);
    EXPECT_GE(display_unit, 0);
    EXPECT_LE(display_unit, 3);
    EXPECT_GE(messages_mode, -1);
    EXPECT_LE(messages_mode, 2);
    for (int layer = 0; layer < 256; ++layer) {
      EXPECT_LT(saved_layer_colour(layer), 16);
      // The index from the file subscripts the colour table, so it has to be in range before it is
      // applied to a layer.
      EXPECT_EQ(layer_color(layer), job_display.colours[layer_attrs[layer].colour]);
    }
  }
}

TEST_F(SettingsFile, LiveCopiesRoundTrip) {
  settings_file(SETTINGS_FILE_LOAD, PROGRAM);
  // The records other subsystems own, copied in at save.
  netlist_params = {0x1234, 0x0001, 42, 4242};
  // The carried block is raw bytes: the little-endian words at bytes 0 and 2 come back as option
  // words 0 and 1. 0xBEEF has its top bit set, so a sign-extended read would show.
  le::put_u16(job_carried_block, 0xBEEF);
  le::put_u16(job_carried_block + 2, 0x0102);
  NC_FORMAT nc;
  nc.dialect = 2;
  nc.nc_flags = 0x95;
  nc.format = {0x05, 3, 3};
  nc.first_new_dcode = 601;
  nc.zero_set = 1;
  nc.modes_line = 0;
  nc.top_m_code = 71;
  nc.bottom_m_code = 72;
  nc.feed_on = 1;
  nc.excellon_format = 1;
  nc.feed_rate = 12.5;
  nc.sieb_meyer_format = 9;  // not kept by the block
  nc_output_options = nc;
  // The fields the block itself holds and the load applies.
  settings_block.word(SB_UNDO_LIMIT) = 100000;
  settings_block.word(SB_MESSAGES_MODE) = MESSAGES_BATCH;
  display_unit = UNIT_MM;  // the live unit, which the save copies in
  // The four frame fields lie 4 bytes apart and get 10, 20, 30 and 40. The checks on xmin and ymax
  // therefore pin both ends of their order.
  for (int i = 0; i < 4; ++i) settings_block.word(static_cast<uint16_t>(SB_DEFAULT_FRAME + 4 * i)) = 10 * (i + 1);
  // Saved colours take 4 bytes each, so colour 3 starts 12 bytes in. The layer colour indexes take
  // one byte each, so layer 5 is simply at +5.
  settings_block.word(SB_SAVED_COLOURS + 4 * 3) = 0x123456;
  settings_block.word(SB_LAYER_COLOUR_INDEX + 5) = 7;
  ASSERT_TRUE(settings_file(SETTINGS_FILE_SAVE, PROGRAM));

  reset_process_states();
  ASSERT_TRUE(settings_file(SETTINGS_FILE_LOAD, PROGRAM));
  EXPECT_EQ(netlist_params, (TLK_PARAM_BLOCK{0x1234, 0x0081, 42, 4242})) << "bit 7 of the second word forced";
  EXPECT_EQ(job_file_option_word(0), 0xBEEF);
  EXPECT_EQ(job_file_option_word(1), 0x0102);
  nc.sieb_meyer_format = 0;
  // Compares the bytes of the double, so the feed rate has to return exactly and not just nearly.
  EXPECT_EQ(std::memcmp(&nc_output_options.feed_rate, &nc.feed_rate, sizeof nc.feed_rate), 0);
  EXPECT_TRUE(nc_output_options.dialect == nc.dialect && nc_output_options.nc_flags == nc.nc_flags &&
              nc_output_options.format == nc.format && nc_output_options.first_new_dcode == nc.first_new_dcode &&
              nc_output_options.zero_set == nc.zero_set && nc_output_options.modes_line == nc.modes_line &&
              nc_output_options.top_m_code == nc.top_m_code && nc_output_options.bottom_m_code == nc.bottom_m_code &&
              nc_output_options.feed_on == nc.feed_on && nc_output_options.excellon_format == nc.excellon_format &&
              nc_output_options.sieb_meyer_format == 0);
  EXPECT_EQ(undo_memory.limit, 100000u);
  EXPECT_EQ(messages_mode, MESSAGES_BATCH);
  EXPECT_EQ(display_unit, UNIT_MM);
  EXPECT_TRUE(job_metric) << "the unit is switched without converting anything";
  // The block already holds lengths in the saved unit. Converting them on load, by the 2.54
  // between inches and millimetres, would turn 250000 into 635000.
  EXPECT_EQ(settings_block.word(SB_TEXT_HEIGHT), 250000);
  EXPECT_EQ(job_display.frame.xmin, 10);
  EXPECT_EQ(job_display.frame.ymax, 40);
  EXPECT_EQ(job_display.colours[3], 0x123456u);
  EXPECT_EQ(layer_attrs[5].colour, 7);
  // A reset layer must look up the saved index again instead of falling back to a fixed colour.
  reset_layer_attr(5);
  EXPECT_EQ(layer_attrs[5].colour, 7) << "a reset layer takes its saved colour";
}

// The netlist import options and the layer panel's switches survive a restart. The confirmation
// bits have two writers, the menu and the panel's "don't ask again", both on the block's bits.
TEST_F(SettingsFile, ImportOptionsAndLayerPanelSwitchesSurviveARestart) {
  settings_file(SETTINGS_FILE_LOAD, PROGRAM);
  EXPECT_EQ(netlist_import_flags, NETLIST_ADD_FEATURE) << "the default";
  netlist_import_flags = 0x02;
  layer_panel_settings.layer_list_shortcuts = 1;
  // Set with |= because the word also holds the other confirmation bits, which must not change.
  settings_block.word(1126) |= CONFIRM_LAYER_DRAG;  // Drag And Drop Layers ticked in the menu
  ASSERT_TRUE(settings_file(SETTINGS_FILE_SAVE, PROGRAM));

  reset_process_states();
  ASSERT_TRUE(settings_file(SETTINGS_FILE_LOAD, PROGRAM));
  EXPECT_EQ(netlist_import_flags, 0x02);
  EXPECT_EQ(layer_panel_settings.layer_list_shortcuts, 1);
  EXPECT_EQ(settings_block.word(1126), CONFIRM_LAYER_DRAG) << "the menu's bit reaches the panel";

  // One writer clears its bit and the other sets a different one before a single save. If either
  // worked on a copy of the whole word, the drag bit would come back or 0x01 would be lost.
  settings_block.word(1126) &= ~CONFIRM_LAYER_DRAG;  // "don't ask again" in the panel
  settings_block.word(1126) |= 0x01;                 // Delete Selected ticked in the menu meanwhile
  ASSERT_TRUE(settings_file(SETTINGS_FILE_SAVE, PROGRAM));
  reset_process_states();
  ASSERT_TRUE(settings_file(SETTINGS_FILE_LOAD, PROGRAM));
  EXPECT_EQ(settings_block.word(1126), 0x01);
}

// The HPGL and bitmap import pages store into the readers' live options: they start at the block's
// defaults, and what a page confirmed comes back after a restart.
TEST_F(SettingsFile, HpglAndBitmapImportOptionsStartAtTheBlocksDefaultsAndSurviveARestart) {
  settings_file(SETTINGS_FILE_LOAD, PROGRAM);
  EXPECT_EQ(hpgl_import_options.first_dcode, 101);
  EXPECT_EQ(hpgl_import_options.flags, 0x1A);
  EXPECT_EQ(bitmap_import_options.flags, 0) << "copper pixels are the lighter ones";
  EXPECT_EQ(bitmap_import_options.threshold, 20.0);
  // Starts from the live options, so the values this test does not set are stored back as they
  // were.
  IMPORT_PAGE_VALUES pages = load_import_page_values();
  pages.hpgl_first_dcode = 300;
  // The page hands over only these three bits. Storing them must merge with the live flags, since
  // a plain assignment would clear the pen aperture bit.
  pages.hpgl_flags = HPGL_IGNORE_IP | HPGL_MAKE_PADS | HPGL_IGNORE_FILLS;
  pages.bitmap_import_flags = BITMAP_DARKER;
  pages.bitmap_white_threshold = 62.5;
  store_import_page_values(pages);
  ASSERT_TRUE(settings_file(SETTINGS_FILE_SAVE, PROGRAM));

  reset_process_states();
  ASSERT_TRUE(settings_file(SETTINGS_FILE_LOAD, PROGRAM));
  EXPECT_EQ(hpgl_import_options.first_dcode, 300);
  // Pen apertures are the reader's own bit, kept from the defaults.
  EXPECT_EQ(hpgl_import_options.flags, HPGL_IGNORE_IP | HPGL_MAKE_PADS | HPGL_IGNORE_FILLS | HPGL_DEFINE_PEN_APERTURES);
  EXPECT_EQ(bitmap_import_options.flags, BITMAP_DARKER);
  EXPECT_EQ(bitmap_import_options.threshold, 62.5);
  // Checks the other direction as well: the page has to show what the restart brought back, not
  // its defaults.
  const IMPORT_PAGE_VALUES shown = load_import_page_values();
  EXPECT_EQ(shown.hpgl_first_dcode, 300u);
  EXPECT_EQ(shown.bitmap_white_threshold, 62.5);
}

// The export options live in the block: a restart brings them back and the units switch rescales
// the three lengths in place. The DPF options travel with the block, millimetres (stored as 3) too.
TEST_F(SettingsFile, ExportOptionsSurviveARestartAndFollowTheUnitsSwitch) {
  settings_file(SETTINGS_FILE_LOAD, PROGRAM);
  export_settings.knockout_dimension() = 100000;
  export_settings.small_limit() = 2000;
  export_settings.large_limit() = 300000;
  export_settings.set_gerber_format({0x07, 3, 4});
  export_settings.coding() = 1;
  export_settings.mda_options() = MDA_MILS;
  export_settings.rs274x_options(1) = RS274X_LAYER_NAME;
  dpf_options = {DPF_UNITS_MM, DPF_NETLIST};
  ASSERT_TRUE(settings_file(SETTINGS_FILE_SAVE, PROGRAM));

  reset_process_states();
  // Confirms that the reset really dropped the 100000, without which the later checks would prove
  // nothing about the file.
  ASSERT_EQ(export_settings.knockout_dimension(), 200000);
  ASSERT_TRUE(settings_file(SETTINGS_FILE_LOAD, PROGRAM));
  const NUMBER_FORMAT format = export_settings.gerber_format();
  EXPECT_EQ(format.flags, 0x07);
  EXPECT_EQ(format.integer_digits, 3);
  EXPECT_EQ(format.decimal_digits, 4);
  EXPECT_EQ(export_settings.coding(), 1);
  EXPECT_EQ(export_settings.mda_options(), MDA_MILS);
  EXPECT_EQ(export_settings.rs274x_options(1), RS274X_LAYER_NAME);
  EXPECT_EQ(dpf_options.dpf_units, DPF_UNITS_MM);
  EXPECT_EQ(dpf_options.dpf_flags, DPF_NETLIST);

  // Each switch is saved and read back: the lengths come back in the unit system they were saved in.
  const struct {
    int unit;
    int32_t knockout, small, large;
  } switches[] = {{UNIT_MM, 254000, 5080, 762000}, {UNIT_INCH, 100000, 2000, 300000}};
  for (const auto& s : switches) {
    set_units(s.unit, false);  // no job: nothing but the settings converts
    // Saving and loading must not rescale a second time, which would make 645160 of the 254000.
    ASSERT_TRUE(settings_file(SETTINGS_FILE_SAVE, PROGRAM));
    reset_process_states();
    ASSERT_TRUE(settings_file(SETTINGS_FILE_LOAD, PROGRAM));
    EXPECT_EQ(display_unit, s.unit);
    EXPECT_EQ(export_settings.knockout_dimension(), s.knockout) << s.unit;
    EXPECT_EQ(export_settings.small_limit(), s.small) << s.unit;
    EXPECT_EQ(export_settings.large_limit(), s.large) << s.unit;
  }
}

TEST_F(SettingsFile, FailedSaveWarnsAndKeepsTheOldFile) {
  settings_file(SETTINGS_FILE_LOAD, PROGRAM);
  ASSERT_TRUE(settings_file(SETTINGS_FILE_SAVE, PROGRAM));
  const std::string old = read_test_file(path());
  // The block now differs from the saved file, so a save that got through would change the file
  // and fail the comparison with old.
  settings_block.word(SB_TEXT_HEIGHT) = 99;

  auto expect_warning_and_old_file = [&](const char* how) {
    SCOPED_TRACE(how);
    // Clears earlier message boxes, so the single box counted below belongs to this save.
    platform::headless_ui().reset();
    EXPECT_FALSE(settings_file(SETTINGS_FILE_SAVE, PROGRAM));
    // The assertion guards the access to the first box. On failure it leaves only this lambda, and
    // the test goes on with its next case.
    ASSERT_EQ(platform::headless_ui().boxes().size(), 1u);
    EXPECT_NE(platform::headless_ui().boxes()[0].text.find("Can't save configuration file '" + path() + "'"),
              std::string::npos);
    EXPECT_TRUE(read_test_file(path()) == old);
    EXPECT_EQ(std::filesystem::directory_iterator(config_folder())->path().filename(), "lumoradlx.cfg");
  };
  {
    // A block is far larger than 100 bytes, so the write fails part of the way through. The braces
    // lift the limit before the next case.
    const FILE_SIZE_LIMIT full_disk(100);
    expect_warning_and_old_file("full disk");
  }
  // Root ignores folder permissions, so the case would not fail for it. Mode 0555 forbids new
  // files in the folder but not writing to an existing one, so the save fails only because it
  // builds a new file there first. The mode is put back so that the folder can be removed
  // afterwards.
  if (geteuid() != 0) {
    ::chmod(config_folder().c_str(), 0555);
    expect_warning_and_old_file("read-only folder");
    ::chmod(config_folder().c_str(), 0700);
  }
  platform::headless_ui().reset();
}

TEST_F(SettingsFile, DeleteRemovesTheFileAndForgetsThePath) {
  settings_file(SETTINGS_FILE_LOAD, PROGRAM);
  ASSERT_TRUE(settings_file(SETTINGS_FILE_SAVE, PROGRAM));
  EXPECT_TRUE(settings_file(SETTINGS_FILE_DELETE, PROGRAM));
  // With the path forgotten, a later save such as the one at exit must not bring the deleted
  // settings back.
  EXPECT_TRUE(settings_file_path().empty());
  EXPECT_FALSE(std::filesystem::exists(path()));
  EXPECT_FALSE(settings_file(SETTINGS_FILE_SAVE, PROGRAM)) << "nothing is saved after a delete";
  EXPECT_FALSE(std::filesystem::exists(path()));
}

}  // namespace
