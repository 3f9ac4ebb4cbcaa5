#include "formats/import_commands.h"

#include <gtest/gtest.h>

#include "formats/gerber_reader.h"
#include "formats/tests/import_test_support.h"
#include "geometry/intersection_tests.h"
#include "model/dump.h"
#include "model/model_hooks.h"
#include "model/settings_block.h"
#include "platform/headless/headless_ui.h"
#include "utility/layer_type_names.h"
#include "utility/testing/test_files.h"

namespace {

int pads_on(int layer) {
  int n = 0;
  for (const SUBLAYER* s = element_dbs[0].layers[layer].first; s; s = s->next)
    for (const EL_BUCKET* b = s->first; b; b = b->next)
      for (const EL_REC* r = b->first; r; r = r->next) ++n;
  return n;
}

bool staging_empty() { return element_dbs[2].highest == 0 && element_dbs[3].highest == 0; }

class ImportCommands : public ImportTest {
 protected:
  TEST_FOLDER folder;
  std::string file(const std::string& name, const std::string& body) {
    const std::string path = folder / name;
    write_test_file(path, fake_gerber(body));
    return path;
  }
};

}  // namespace

TEST_F(ImportCommands, SeveralFilesGoToConsecutiveLayersWithTheSummary) {
  const std::string a = file("top.gbr", "G04 FAKE D 10 C 10000*\nG04 FAKE PAD 0 0*\n");
  const std::string b = file("bottom.gbr", "G04 FAKE D 10 C 10000*\nG04 FAKE PAD 1 1*\nG04 FAKE PAD 2 2*\n");
  const std::string c = file("inner.gbr", "G04 FAKE D 11 S 20000*\nG04 FAKE PAD 5 5*\nG04 FAKE WARN*\n");
  // With this preference the layers are named by the bare file name, which the name checks below
  // rely on. It is reset straight after the import so that it cannot influence the second half of
  // the test.
  settings_block.word(SB_PREFERENCES) |= SB_PREF_DISCARD_PATH;
  EXPECT_TRUE(import_selected_files({a, b, c}));
  settings_block.reset_defaults();
  EXPECT_EQ(pads_on(1), 1);
  EXPECT_EQ(pads_on(2), 2);
  EXPECT_EQ(pads_on(3), 1);
  EXPECT_EQ(layer_attrs[1].name, "top.gbr");
  EXPECT_EQ(layer_attrs[3].name, "inner.gbr");
  EXPECT_TRUE(staging_empty());
  // The warning comes from the WARN line in the third file. No answer is queued for it, so the box
  // takes its default and the run goes on.
  EXPECT_EQ(status_line_text, "3 files imported (with warnings)");

  // One file alone, by name: the singular, and no warning this time.
  clear_database(true, false);
  // The hook's lambda captures nothing, so the string it returns must have static storage.
  static std::string job_folder;
  job_folder = folder.path() + "/";
  import_shell_hooks::job_folder = [] { return job_folder; };
  EXPECT_TRUE(import_file_by_name(a.c_str()));
  EXPECT_EQ(status_line_text, "One file imported");
  EXPECT_EQ(layer_attrs[1].name, "top.gbr") << "a path in the job's folder is shortened";
}

TEST_F(ImportCommands, AFailedFileLeavesItsLayerAsItWasAndKeepsEarlierFiles) {
  const std::string a = file("a.gbr", "G04 FAKE D 10 C 10000*\nG04 FAKE PAD 0 0*\n");
  // D12 is defined by this file alone, so its pad count shows whether the failed file was counted.
  // The pad is read before the failure, so there is something to discard.
  const std::string b = file("b.gbr", "G04 FAKE D 12 C 10000*\nG04 FAKE PAD 1 1*\nG04 FAKE FAIL*\n");
  const std::string c = file("c.gbr", "G04 FAKE PAD 1 1*\n");
  int undo_clears = 0;
  // A lambda without captures cannot reach the local counter, so it goes through this static
  // pointer.
  static int* counter = nullptr;
  counter = &undo_clears;
  model_hooks::undo_clear = [] { ++*counter; };

  EXPECT_FALSE(import_selected_files({a, b, c}));
  EXPECT_EQ(undo_clears, 1) << "an import empties the undo history, also when it fails";
  EXPECT_EQ(pads_on(1), 1);
  EXPECT_FALSE(layer_has_elements(2));
  EXPECT_FALSE(layer_has_elements(3)) << "the run stops at the failed file";
  EXPECT_TRUE(staging_empty());
  EXPECT_EQ(last_error_number, 45);
  // Searching backwards from position 0 can only match at the start, which makes this a prefix
  // test.
  EXPECT_EQ(status_line_text.rfind("Error 45: Syntax error:", 0), 0u) << "the run says why it stopped";
  EXPECT_EQ(apertures[dcode_index(12)].pad_count, 0u) << "the failed file's elements are not counted";

  // A cancel: the same, and the layer's saved attributes come back.
  clear_database(true, false);
  const std::string d = file("d.gbr", "G04 FAKE D 10 C 10000*\nG04 FAKE PAD 1 1*\nG04 FAKE CANCEL*\n");
  layer_attrs[1].name = "before";
  layer_attrs[1].colour = 5;
  // run_import gets no path as an argument here; the file to read is named by layer 0.
  layer_attrs[0].name = d;
  EXPECT_FALSE(run_import(0, 0, nullptr, true, 0, 0));
  EXPECT_EQ(status_line_text, "Aborted") << "a cancel says no more";
  EXPECT_EQ(layer_attrs[1].name, "before");
  EXPECT_EQ(layer_attrs[1].colour, 5);
  EXPECT_EQ(highest_used_layer(), 0);
  EXPECT_TRUE(staging_empty());
}

TEST_F(ImportCommands, ALayerWithDataIsUsedOnlyWhenTheUserAgrees) {
  const std::string a = file("a.gbr", "G04 FAKE D 10 C 10000*\nG04 FAKE PAD 0 0*\n");
  ASSERT_TRUE(import_file_by_name(a.c_str()));
  const std::string before = dump_job();

  // A queued answer serves the next box only. The second import below queues nothing and so gets
  // the default, Yes.
  platform::headless_ui().queue_answer(platform::BoxAnswer::no);
  EXPECT_FALSE(import_file_by_name(a.c_str()));
  ASSERT_EQ(platform::headless_ui().boxes().size(), 1u);
  EXPECT_EQ(platform::headless_ui().boxes()[0].text, "---WARNING---\nLayer 1 already contains data.\nContinue?");
  EXPECT_EQ(dump_job(), before) << "No leaves the job as it was";

  EXPECT_TRUE(import_file_by_name(a.c_str())) << "Yes (the default) loads into the same layer";
  // One pad from each accepted import: loading into a layer with data adds to it and does not
  // replace it.
  EXPECT_EQ(pads_on(1), 2);
  EXPECT_FALSE(layer_has_elements(2));
}

// Several files go to consecutive layers named and typed for them before the run asks about a
// layer with data: what the user refuses, or what no file reached, keeps its setup.
TEST_F(ImportCommands, SeveralFilesRefusedAtALayerWithDataLeaveItsSetupAsItWas) {
  const std::string a = file("a.gbr", "G04 FAKE D 10 C 10000*\nG04 FAKE PAD 0 0*\n");
  const std::string b = file("b.gbr", "G04 FAKE D 10 C 10000*\nG04 FAKE PAD 1 1*\n");
  ASSERT_TRUE(import_file_by_name(a.c_str()));
  // Starts the second import at layer 3, which leaves layer 2 empty between two layers with data.
  // The second case below needs that gap.
  model_hooks::set_filter_layer(3, false);
  ASSERT_TRUE(import_file_by_name(b.c_str()));
  layer_attrs[1].name = "silk top";
  layer_attrs[1].cfg.type = static_cast<uint8_t>(LayerTypeFromName("SKU"));
  layer_attrs[3].name = "silk bottom";
  layer_attrs[3].cfg.type = static_cast<uint8_t>(LayerTypeFromName("SKL"));
  // In the first case layer 1 is refused before anything is loaded, so the whole job must match.
  // In the second, a.gbr goes into empty layer 2 and b.gbr is refused at layer 3, so only layer 3
  // can be compared. The order matters, because the second case fills layer 2.
  const struct {
    const char* what;
    int first_layer;
    int32_t kind;
  } cases[] = {{"drill files from a silkscreen layer", 1, IMPORT_NC},
               {"Gerber files from an empty layer into one with data", 2, IMPORT_GERBER}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = dump_job();
    // A copy, not a reference, since the import may rename and retype the layer before it asks.
    const LAYER_ATTR layer_3 = layer_attrs[3];
    model_hooks::set_filter_layer(c.first_layer, false);
    import_kind = c.kind;
    // Drops the boxes of the previous pass, so that the count below is for this import alone.
    platform::headless_ui().reset();
    platform::headless_ui().queue_answer(platform::BoxAnswer::no);
    EXPECT_FALSE(import_selected_files({a, b}));
    ASSERT_EQ(platform::headless_ui().boxes().size(), 1u);
    if (c.first_layer == 1) {
      EXPECT_EQ(dump_job(), before) << "No leaves the job as it was";
    } else {
      // The first file went into the empty layer 2 and keeps it; layer 3 was refused.
      EXPECT_EQ(pads_on(2), 1);
      EXPECT_EQ(layer_attrs[3].name, layer_3.name);
      EXPECT_EQ(layer_attrs[3].colour, layer_3.colour);
      EXPECT_EQ(LayerTypeName(layer_attrs[3].cfg.type), "SKL");
      EXPECT_EQ(layer_attrs[3].cfg.state, layer_3.cfg.state);
    }
  }
  import_kind = IMPORT_GERBER;
}

TEST_F(ImportCommands, SelfCrossingRegionIsRepairedWhenTheUserAgrees) {
  import_readers::gerber = ReadGerberFile;
  // A bow tie: two triangles of a quarter square inch meeting at (0.5, 0.5).
  const std::string path = folder / "tie.gbr";
  // With four decimals X10000 is 1 inch. The outline runs (0,0), (1,1), (1,0), (0,1) and back, so
  // its two diagonals cross at (0.5, 0.5).
  write_test_file(path,
                  "%FSLAX24Y24*%\n%MOIN*%\nG36*\nX0Y0D02*\nX10000Y10000D01*\nX10000Y0D01*\nX0Y10000D01*\n"
                  "X0Y0D01*\nG37*\nM02*\n");
  ASSERT_TRUE(import_file_by_name(path.c_str())) << status_line_text;
  ASSERT_EQ(platform::headless_ui().boxes().size(), 1u);
  EXPECT_EQ(platform::headless_ui().boxes()[0].text,
            "---WARNING---\nInput contains a self-intersecting polygon\nat location (0.5, 0.5) in layer 1.\n"
            "Do you want to auto-correct?");
  int groups = 0;
  double area = 0;
  for (const SUBLAYER* s = element_dbs[0].layers[1].first; s; s = s->next)
    for (const EL_BUCKET* b = s->first; b; b = b->next)
      for (const EL_REC* r = b->first; r; r = r->next) {
        // Must hold before the cast below, which is valid only for records of a polygon bucket.
        ASSERT_EQ(b->type, EL_POLYGON);
        const lPOLYGROUP& g = static_cast<const POLY_REC*>(r)->group;
        EXPECT_FALSE(is_self_intersecting(g, true)) << dump_job();
        area += g.area();
        ++groups;
      }
  EXPECT_EQ(groups, 2) << dump_job();
  // Coordinates are in millionths of an inch, so a square inch is 1e12 and two triangles of 0.25
  // make 0.5e12.
  EXPECT_NEAR(area, 0.5e12, 1e6);
}

TEST_F(ImportCommands, DataAfterAnEndOfProgram) {
  const struct {
    int32_t mode;
    int layer1, layer2;
  } cases[] = {{0, 1, 1}, {1, 2, 0}, {2, 1, 0}};
  const std::string a = file("a.gbr", "G04 FAKE D 10 C 10000*\nG04 FAKE PAD 0 0*\nG04 FAKE M02*\nG04 FAKE PAD 1 1*\n");
  for (const auto& c : cases) {
    clear_database(true, false);
    IMPORT_SETTINGS settings = import_settings();
    settings.end_of_program_mode = c.mode;
    store_import_settings(settings);
    // Carries the stored settings over into the global import_options before the import runs.
    ResetImportOptions(import_options, false);
    EXPECT_TRUE(import_file_by_name(a.c_str())) << c.mode;
    EXPECT_EQ(pads_on(1), c.layer1) << c.mode;
    EXPECT_EQ(pads_on(2), c.layer2) << c.mode;
  }
  settings_block.reset_defaults();
}

TEST_F(ImportCommands, MissingFilesAndLayerNames) {
  EXPECT_FALSE(import_file_by_name((folder / "none.gbr").c_str()));
  EXPECT_EQ(last_error_number, 25);
  EXPECT_EQ(highest_used_layer(), 0);

  EXPECT_FALSE(import_from_layers());
  EXPECT_EQ(last_error_number, 181);

  // Consecutive layers naming one file load it once; the same file further on loads again.
  const std::string a = file("a.gbr", "G04 FAKE D 10 C 10000*\nG04 FAKE PAD 0 0*\n");
  const std::string b = file("b.gbr", "G04 FAKE D 10 C 10000*\nG04 FAKE PAD 1 0*\n");
  // Layers 1 to 4 then name a, a, b, a, which should give 1, 0, 1 and 1 pads.
  for (int l : {1, 2, 4}) layer_attrs[l].name = a;
  layer_attrs[3].name = b;
  EXPECT_TRUE(import_from_layers());
  EXPECT_EQ(status_line_text, "Imported from layer names (1-4)");
  EXPECT_EQ(pads_on(1), 1);
  EXPECT_EQ(pads_on(2), 0);
  EXPECT_EQ(pads_on(3), 1);
  EXPECT_EQ(pads_on(4), 1);
}

TEST(ImportOptions, ResetFromTheSettingsOrToTheFactoryValues) {
  IMPORT_OPTIONS o;
  // Sets flags that differ from the defaults, so that a reset that left them alone would fail the
  // comparison.
  o.flags |= IMPF_FORMAT_FIXED | IMPF_FILE_NAME_ONLY | IMPF_D03_MODAL;
  o.coord_format = {CF_METRIC, 3, 3};
  o.zero_length_draws = 0;
  ResetImportOptions(o, true);
  EXPECT_EQ(o.flags, IMPORT_OPTIONS().flags);
  EXPECT_EQ(o.zero_length_draws, 2);
  EXPECT_EQ(o.coord_format, (COORD_FORMAT{CF_METRIC, 3, 3})) << "the factory reset keeps the formats";

  IMPORT_SETTINGS settings = import_settings();
  settings.gerber_format = {CF_ABSOLUTE, 3, 5};
  settings.d03_modal = true;
  settings.autotranscode = false;
  settings.zero_length_draws = 1;
  settings.drill_format.first_new_dcode = 5;  // out of range: the default stays
  settings.nonzero_fill = 1;
  store_import_settings(settings);
  // Set again because the factory reset cleared them; the exact comparison below shows that a
  // reset from the settings clears them too.
  o.flags |= IMPF_FORMAT_FIXED | IMPF_FILE_NAME_ONLY;
  ResetImportOptions(o, false);
  EXPECT_EQ(o.coord_format, (COORD_FORMAT{CF_ABSOLUTE, 3, 5}));
  EXPECT_EQ(o.flags, IMPF_ISOLATED_D01_IS_DRAW | IMPF_KEEP_REPEATED_FLASHES | IMPF_D03_MODAL)
      << "the settings block's defaults otherwise: every consecutive flash kept";
  EXPECT_EQ(o.zero_length_draws, 1);
  // The stored 5 was rejected and the default kept.
  EXPECT_EQ(o.nc_format.first_new_dcode, 501);
  EXPECT_EQ(o.nonzero_fill, 1) << "Self-intersecting Polygon Correction";
  settings_block.reset_defaults();
}

TEST(ImportOptions, NcZeroModesKeepTheirTwoBytesApart) {
  for (int mode = 0; mode <= 3; ++mode) {
    // The mode is spread over two bytes, so each of the four modes is set with the leading-zeros
    // flag both clear and set beforehand. A setter that only added bits would then read back
    // wrongly.
    for (uint8_t start : {uint8_t(0), uint8_t(CF_LEADING_ZEROS_OMITTED)}) {
      NC_FORMAT f;
      f.format.flags = static_cast<uint8_t>(CF_ABSOLUTE | start);
      f.nc_flags = 0x80 | 0x0C;
      set_nc_zero_mode(f, mode);
      EXPECT_EQ(nc_zero_mode(f), mode) << mode;
      EXPECT_TRUE(f.nc_flags & 0x80) << "the units flag is not touched";
      EXPECT_TRUE(f.format.flags & CF_ABSOLUTE);
    }
  }
}
