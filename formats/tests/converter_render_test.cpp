// The two conversion roads against gerbv: every public Gerber file that imports cleanly is turned
// into an ODB++ job tree and imported through the ODB++ road, and exported as DPF in inch, mil and mm
// and imported again; the Extended Gerber export of each comes out of gerbv as the original file
// does, at one window and resolution. Skipped where gerbv is not installed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "formats/dpf_writer.h"
#include "formats/export_driver.h"
#include "formats/import_commands.h"
#include "formats/import_dispatcher.h"
#include "formats/tests/export_render_window.h"
#include "formats/tests/png_image.h"
#include "formats/tests/public_gerber_files.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/settings_block.h"
#include "model/step_repeat.h"
#include "model/units.h"
#include "platform/headless/headless_ui.h"
#include "tools/testing/odb_tree_writer.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/str_printf.h"
#include "utility/testing/test_files.h"

namespace {

using png_test::decode_png;
using png_test::IMAGE;

// Originals whose pictures say nothing of the roads, with the reason.
std::map<std::string, std::string> not_compared() {
  auto files = files_gerbv_draws_wrongly();
  files.insert({"gerber-regions/example_flash_rectangle.gbr",
                "a picture of 150 x 124 pixels: gerbv's translucent edges alone pass 0.1 %"});
  return files;
}

// Files whose picture through the ODB++ road says nothing of it, with the reason.
std::map<std::string, std::string> odb_exclusions() {
  return {
      {"gerber-features/macros/clear-with-multiple-exposures.gbr",
       "gerbv draws the original's clear flash of a macro with clear primitives of its own as all clear"},
      {"gerber-features/macros/multiple-exposures.gbr",
       "the test generator writes the macro flash as its flash outline, which gerbv draws more than a pixel "
       "off the macro's own circles"},
  };
}

// Files a road does not carry, with the reason.
std::map<std::string, std::string> dpf_exclusions() {
  return {
      {"gerber-format-examples/4-11-6_Block_with_different_orientations.gbr",
       "its block apertures stay undefined, so it does not export as DPF"},
      {"gerber-format-examples/4-6-4_Nested_blocks.gbr",
       "its block apertures stay undefined, so it does not export as DPF"},
  };
}

// gerbv draws an outline primitive of more than this many vertices wrongly (its macro parameters
// run out: one of 50 vertices already loses 2 % of a disc).
constexpr int GERBV_OUTLINE_VERTICES = 49;

// The most vertices of an outline primitive in the Gerber text; 0 when it has none.
int largest_outline(const std::string& gerber) {
  static const std::regex outline(R"((^|[*%\n])4,[01],(\d+),)");
  int most = 0;
  for (auto it = std::sregex_iterator(gerber.begin(), gerber.end(), outline); it != std::sregex_iterator(); ++it)
    most = std::max(most, std::stoi((*it)[2].str()));
  return most;
}

using WINDOW = RENDER_WINDOW;

void unmark_layers() {
  for (int l = 1; l <= MAX_LAYER; ++l) layer_attrs[l].cfg.state &= static_cast<uint8_t>(~LAYER_MARKED);
}

// Marks the layers that hold elements and sets the window around them, moved by an odd part of a
// pixel. False for an empty job.
bool mark_layers_and_shifted_window(WINDOW& window) {
  if (!mark_layers_and_window(window)) return false;
  // Edges at round coordinates would otherwise fall on pixel centres, where a half-covered pixel
  // flips with any rounding of the file: the window is moved by an odd part of a pixel.
  window.x -= 0.3183 / window.dpi;
  window.y -= 0.2719 / window.dpi;
  return true;
}

bool import_guessed(const std::string& path) {
  CFile_List list;
  list.names = {path};
  return import_file_list_guessed(list);
}

// The job through the ODB++ road: written as a job tree in its own unit and imported as ODB++.
bool through_odb(const TEST_FOLDER& folder, const std::string& stem) {
  std::string error;
  const std::string tree = folder / (stem + "-odb");
  if (!write_odb_tree(tree, job_metric, error)) {
    ADD_FAILURE() << error;
    return false;
  }
  clear_database(true, false);
  const int32_t saved = import_kind;
  import_kind = IMPORT_CONVERTER_GERBER;
  ResetImportOptions(import_options, false);
  const bool ok = import_file_by_name(tree.c_str());
  import_kind = saved;
  return ok;
}

// The job through DPF in the unit: exported and imported again.
bool through_dpf(const TEST_FOLDER& folder, const std::string& stem, uint8_t units) {
  explode_blocks(0, false, true);
  WINDOW unused;
  mark_layers_and_shifted_window(unused);
  dpf_options.dpf_units = units;
  dpf_options.dpf_flags = DPF_NETLIST;
  const std::string path = folder / (stem + ".dpf");
  if (!export_files(path, EXPORT_DPF)) return false;
  clear_database(true, false);
  return import_guessed(path);
}

struct ROAD {
  const char* name;
  std::function<bool(const TEST_FOLDER&, const std::string&)> convert;
  std::map<std::string, std::string> exclusions;
};

struct RENDER_CASE {
  std::string name, road, original, exported, original_png, exported_png;
  WINDOW window;
};

// Every public file that imports cleanly, through the road and exported as Extended Gerber.
void prepare_cases(const TEST_FOLDER& folder, const ROAD& road, std::vector<RENDER_CASE>& cases) {
  const auto skipped = not_compared();
  for (const std::string& name : public_gerber_files()) {
    if (skipped.count(name) || road.exclusions.count(name)) continue;
    clear_database(true, false);
    unmark_layers();
    platform::headless_ui().reset();
    last_error_number = 0;
    RENDER_CASE c;
    c.name = name;
    c.road = road.name;
    c.original = std::string(FORMATS_TEST_DATA) + "/" + name;
    if (!import_guessed(c.original) || last_error_number != 0 || !platform::headless_ui().boxes().empty()) continue;
    bool undefined = false;
    DCODE_ITER it;
    while (it.next()) undefined |= it.record->used() && it.record->shape.type == SHAPE_UNDEFINED;
    if (undefined || highest_used_layer() == 0 || !mark_layers_and_shifted_window(c.window)) continue;
    static int serial = 0;
    const std::string stem = str_printf("%s-%03d", road.name, serial++);
    unmark_layers();
    if (!road.convert(folder, stem)) {
      ADD_FAILURE() << name << " through " << road.name << ": " << status_line_text;
      continue;
    }
    WINDOW unused;
    if (!mark_layers_and_shifted_window(unused)) {
      ADD_FAILURE() << name << " through " << road.name << ": nothing came back";
      continue;
    }
    c.exported = folder / (stem + ".gbr");
    c.original_png = folder / (stem + "-original.png");
    c.exported_png = folder / (stem + "-exported.png");
    export_settings.set_gerber_format(
        NUMBER_FORMAT{static_cast<uint8_t>(0x0B | (job_metric ? OUTPUT_METRIC : 0)), 3, 5});
    EXPECT_TRUE(export_files(c.exported, EXPORT_EXTENDED)) << name << ": " << status_line_text;
    if (!std::filesystem::exists(c.exported)) continue;
    if (const int vertices = largest_outline(read_test_file(c.exported)); vertices > GERBV_OUTLINE_VERTICES) {
      std::printf(
          "not compared through %s: %s: its export holds an outline primitive of %d vertices, which gerbv "
          "draws wrongly\n",
          road.name, name.c_str(), vertices);
      continue;
    }
    cases.push_back(c);
  }
}

// The pixels of one picture that no pixel next to them in the other has: gerbv's anti-aliased edges
// of a flashed macro and of the region that outlines it fall a pixel apart, which says nothing of the
// geometry. gerbv draws some shapes translucent: each picture is cut at half its own brightest grey.
size_t differing_pixels(const IMAGE& a, const IMAGE& b) {
  const int cut_a = std::max(1, *std::max_element(a.grey.begin(), a.grey.end()) / 2 + 1);
  const int cut_b = std::max(1, *std::max_element(b.grey.begin(), b.grey.end()) / 2 + 1);
  auto dark = [](const IMAGE& image, int cut, int64_t x, int64_t y) {
    x = std::clamp<int64_t>(x, 0, image.width - 1);
    y = std::clamp<int64_t>(y, 0, image.height - 1);
    return image.grey[static_cast<size_t>(y) * image.width + static_cast<size_t>(x)] >= cut;
  };
  auto found_near = [&](const IMAGE& image, int cut, int64_t x, int64_t y, bool value) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (dark(image, cut, x + dx, y + dy) == value) return true;
    return false;
  };
  size_t differ = 0;
  for (int64_t y = 0; y < a.height; ++y)
    for (int64_t x = 0; x < a.width; ++x) {
      const bool in_a = dark(a, cut_a, x, y), in_b = dark(b, cut_b, x, y);
      if (in_a != in_b && (!found_near(b, cut_b, x, y, in_a) || !found_near(a, cut_a, x, y, in_b))) ++differ;
    }
  return differ;
}

}  // namespace

TEST(ConverterRender, PublicFilesLookTheSameThroughOdbAndDpf) {
  if (std::system("command -v gerbv >/dev/null 2>&1") != 0) GTEST_SKIP() << "gerbv is not installed";
  struct CLEANUP {
    DPF_OPTIONS dpf = dpf_options;
    ~CLEANUP() {
      clear_database(true, false);
      settings_block.reset_defaults();
      unmark_layers();
      dpf_options = dpf;
      platform::headless_ui().reset();
      last_error_number = 0;
    }
  } cleanup;
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  TEST_FOLDER folder;
  export_settings.rs274x_options(0) = RS274X_ENVIRONMENT | RS274X_STEP_REPEAT | RS274X_THERMAL_PRIMITIVE;
  for (const auto& [name, reason] : not_compared()) std::printf("not compared: %s: %s\n", name.c_str(), reason.c_str());
  for (const auto& [name, reason] : odb_exclusions())
    std::printf("not compared through ODB++: %s: %s\n", name.c_str(), reason.c_str());
  for (const auto& [name, reason] : dpf_exclusions())
    std::printf("not compared through DPF: %s: %s\n", name.c_str(), reason.c_str());

  const ROAD roads[] = {
      {"odb", through_odb, odb_exclusions()},
      {"dpf-inch", [](const TEST_FOLDER& f, const std::string& s) { return through_dpf(f, s, DPF_UNITS_INCH); },
       dpf_exclusions()},
      {"dpf-mil", [](const TEST_FOLDER& f, const std::string& s) { return through_dpf(f, s, DPF_UNITS_MIL); },
       dpf_exclusions()},
      {"dpf-mm", [](const TEST_FOLDER& f, const std::string& s) { return through_dpf(f, s, DPF_UNITS_MM); },
       dpf_exclusions()},
  };
  std::vector<RENDER_CASE> cases;
  for (const ROAD& road : roads) prepare_cases(folder, road, cases);
  ASSERT_GT(cases.size(), 350u);

  // The renders run side by side, three at a time.
  std::string script;
  for (const RENDER_CASE& c : cases) {
    script += gerbv_command(c.window, c.original, c.original_png) + " >/dev/null 2>&1; true\n";
    script += gerbv_command(c.window, c.exported, c.exported_png) + " >/dev/null 2>&1; true\n";
  }
  write_test_file(folder / "renders.sh", script);
  const std::string run = "tr '\\n' '\\0' < '" + folder / "renders.sh" + "' | xargs -0 -P 3 -n 1 sh -c";
  ASSERT_EQ(std::system(run.c_str()), 0);

  for (const RENDER_CASE& c : cases) {
    SCOPED_TRACE(c.name + " through " + c.road);
    if (!std::filesystem::exists(c.original_png)) {
      std::printf("gerbv does not render the original: %s\n", c.name.c_str());
      continue;
    }
    IMAGE a, b;
    ASSERT_TRUE(decode_png(read_test_file(c.original_png), a));
    ASSERT_TRUE(decode_png(read_test_file(c.exported_png), b));
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    EXPECT_LE(differing_pixels(a, b), a.grey.size() / 1000);
  }
}
