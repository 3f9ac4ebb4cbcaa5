// Our Extended Gerber rendered by an independent renderer (gerbv) against the job's own geometry
// sampled at every pixel centre. Skipped where gerbv is not installed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "formats/export_driver.h"
#include "formats/import_dispatcher.h"
#include "formats/tests/export_render_window.h"
#include "formats/tests/png_image.h"
#include "formats/tests/public_gerber_files.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/poly_ops.h"
#include "model/settings_block.h"
#include "model/units.h"
#include "platform/headless/headless_ui.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/str_printf.h"
#include "utility/testing/test_files.h"

namespace {

using png_test::decode_png;
using png_test::IMAGE;

// The board in inches, as the oracle sees it.
bool dark_at(double x, double y) {
  // Distance from the point to the segment a-b, compared with the pen radius r. Clamping t to 0..1
  // gives the round ends. The two ends must differ, or the division is by zero. For the track
  // below, (2.75, 0.24) gives t = 0.5 and a distance of 0.04, which is inside 0.05.
  auto capsule = [](double px, double py, double ax, double ay, double bx, double by, double r) {
    const double dx = bx - ax, dy = by - ay;
    double t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
    t = std::fmax(0, std::fmin(1, t));
    return std::hypot(px - ax - t * dx, py - ay - t * dy) <= r;
  };
  // The hole is tested with strict comparisons, so points exactly on its edge still count as
  // copper.
  const bool square = x >= 0 && x <= 1.5 && y >= 0 && y <= 1.5 && !(x > 0.5 && x < 1.0 && y > 0.5 && y < 1.0);
  const bool track = capsule(x, y, 2.0, 0.2, 3.5, 0.2, 0.05);
  const double r = std::hypot(x - 2.75, y - 1.2);
  // The right half of a circle of radius 0.5 about (2.75, 1.2), drawn with a pen of radius 0.05.
  // The two discs are the round pen ends at the top, y = 1.7, and the bottom, y = 0.7.
  const bool ring = (x >= 2.75 && std::fabs(r - 0.5) <= 0.05) || std::hypot(x - 2.75, y - 1.7) <= 0.05 ||
                    std::hypot(x - 2.75, y - 0.7) <= 0.05;
  const bool rect = std::fabs(x - 0.75) <= 0.15 && std::fabs(y - 2.5) <= 0.1;
  const bool disc = std::hypot(x - 2.5, y - 2.5) <= 0.125;
  // Radii are half the diameters given in build_board: 0.3 outside and 0.2 inside become 0.15 and
  // 0.1, and the 0.05 cut becomes 0.025 either side of x = 3.5.
  const double t = std::hypot(x - 3.5, y - 2.5);
  const bool thermal = t >= 0.1 && t <= 0.15 && std::fabs(x - 3.5) > 0.025;  // two cuts, up and down
  return square || track || ring || rect || disc || thermal;
}

// Puts the shapes of dark_at into the job, in units of 1000000 per inch, so 100000 is the 0.1 inch
// pen whose radius dark_at writes as 0.05. A shape changed here must be changed there too.
void build_board() {
  // Defines an aperture and returns its index in the table, because buckets are looked up by that
  // index and not by the D code.
  auto ap = [](int32_t d, uint8_t type, int32_t w, int32_t h) {
    APERTURE_SHAPE s(type, w);
    s.second_size = h;
    set_dcode_shape(d, s);
    return dcode_index(d);
  };
  const uint32_t d10 = ap(10, SHAPE_ROUND, 100000, 0), d11 = ap(11, SHAPE_RECT, 300000, 200000),
                 d12 = ap(12, SHAPE_ROUND, 250000, 0);
  APERTURE_SHAPE thermal;
  set_thermal_aperture({300000, 200000, 50000, 90.0, 2}, thermal);
  set_dcode_shape(13, thermal);
  // The add calls take only geometry, so each must follow the find_or_create_bucket call that
  // chooses its layer, element type and aperture.
  find_or_create_bucket({0, 1, 1}, EL_PAD, dcode_index(13));
  add_pad_record(3500000, 2500000);
  find_or_create_bucket({0, 1, 1}, EL_TRACE, d10);
  add_trace_record(2000000, 200000, 3500000, 200000);
  lSEG half;
  // The end points are relative to the centre: the arc starts at (2750000, 1700000), ends at
  // (2750000, 700000) and passes through the right-hand side.
  half.x1 = 0, half.y1 = 500000, half.x2 = 0, half.y2 = -500000, half.cx = 2750000, half.cy = 1200000, half.r = 500000;
  half.flags = SEG_ARC | SEG_NORMALIZED;
  // Needs the end points and flags set above, and must come before the segment is packed into arc
  // words.
  half.compute_quadrant_mask();
  ARC_WORDS w;
  set_arc_words(w, half);
  find_or_create_bucket({0, 1, 1}, EL_ARC, d10);
  add_arc_record(w);
  find_or_create_bucket({0, 1, 1}, EL_PAD, d11);
  add_pad_record(750000, 2500000);
  find_or_create_bucket({0, 1, 1}, EL_PAD, d12);
  add_pad_record(2500000, 2500000);
  // The outline runs counter-clockwise and the hole, linked behind it through next, runs
  // clockwise.
  lPOLY* outer = make_poly({{0, 0}, {1500000, 0}, {1500000, 1500000}, {0, 1500000}});
  outer->next = make_poly({{500000, 500000}, {500000, 1000000}, {1000000, 1000000}, {1000000, 500000}});
  // The polygon is added without a bucket call, so its layer and ordinal are set by hand to match
  // the {0, 1, 1} used for the other elements.
  current_el_handle.layer = 1;
  current_el_handle.ordinal = 1;
  target_database = 0;
  add_polygon_element(new_polygroup(outer, NO_NET), nullptr);
  target_database = 2;
  // This mark is global state that outlives the function, so the test that calls build_board has
  // to take it off again.
  layer_attrs[1].cfg.state |= LAYER_MARKED;
}

}  // namespace

TEST(GerberRender, GerbvDrawsWhatTheJobHolds) {
  if (std::system("command -v gerbv >/dev/null 2>&1") != 0) GTEST_SKIP() << "gerbv is not installed";
  // A destructor does the clean-up because a failing ASSERT returns from the test at once, and the
  // job, settings and marks are globals that later tests would inherit.
  struct CLEANUP {
    ~CLEANUP() {
      clear_database(true, false);
      settings_block.reset_defaults();
      layer_attrs[1].cfg.state &= static_cast<uint8_t>(~LAYER_MARKED);
      platform::headless_ui().reset();
    }
  } cleanup;
  build_board();
  export_settings.rs274x_options(0) = 0;
  TEST_FOLDER folder;
  const struct {
    uint8_t options;
    uint8_t flags;
  } cases[] = {
      {0, 0x0B},                                                     // holes as clear levels, multi-quadrant arcs
      {EXPORT_STRIPS | EXPORT_LINE_ENDS | EXPORT_TWO_DIGITS, 0x03},  // holes cut open, quadrant arcs
      {EXPORT_BOTH_XY, 0x08 | 0x04 | 0x02},                          // metric, trailing zeros
  };
  // Both values repeat what the gerbv command says in -D and -O. With -W 4x3.25 they give 4 * 400
  // = 1600 by 3.25 * 400 = 1300 pixels, the size asserted below.
  constexpr double dpi = 400, origin = -0.25;
  for (const auto& c : cases) {
    export_settings.export_options() = c.options;
    export_settings.set_gerber_format(NUMBER_FORMAT{c.flags, 3, 5});
    const std::string gbr = folder / "board.gbr", png = folder / "board.png";
    ASSERT_TRUE(export_files(gbr, EXPORT_EXTENDED));
    // White on black makes copper bright in the picture, and a border of 0 keeps gerbv from adding
    // a margin that would shift the pixels against the window.
    const std::string command = "gerbv -x png -B 0 -D 400 -W 4x3.25 -O -0.25x-0.25 -f '#FFFFFF' -b '#000000' -o '" +
                                png + "' '" + gbr + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    IMAGE image;
    ASSERT_TRUE(decode_png(read_test_file(png), image));
    ASSERT_EQ(image.width, 1600u);
    ASSERT_EQ(image.height, 1300u);
    size_t wrong = 0, dark = 0;
    for (uint32_t row = 0; row < image.height; ++row) {
      for (uint32_t col = 0; col < image.width; ++col) {
        // Row 0 is the top of the picture while y grows upwards, so the row is flipped. The half
        // pixel moves to the centre: column 0 is x = -0.24875 and row 0 is y = 2.99875.
        const double x = origin + (col + 0.5) / dpi, y = origin + (image.height - row - 0.5) / dpi;
        const bool rendered = image.grey[row * image.width + col] >= 128;
        dark += rendered;
        wrong += rendered != dark_at(x, y);
      }
    }
    // The square alone is 2 square inches, or 320000 pixels at 400 dpi, so a nearly empty picture
    // cannot reach this count.
    EXPECT_GT(dark, 100000u);
    // One pixel in a thousand may differ, 2080 of 2080000, which leaves room for rounding along
    // the edges of the shapes.
    EXPECT_LE(wrong, image.grey.size() / 1000) << "options " << int(c.options) << ", format " << int(c.flags);
  }
}

namespace {

// Originals that gerbv itself draws wrongly, so that a comparison would say nothing of our reader and
// writer: the file and the reason.
const std::map<std::string, std::string> gerbv_cannot_render = [] {
  // Built once at program start. insert keeps an entry that is already there, so a reason from the
  // shared list wins over the one added here.
  auto files = files_gerbv_draws_wrongly();
  files.insert({"gerber-regions/example_flash_rectangle.gbr",
                "a picture of 150 x 124 pixels: gerbv's translucent edges alone pass 0.1 % (0.04 % at 6000 dpi)"});
  return files;
}();

// Deriving from the window lets one object be filled by mark_layers_and_window and then handed to
// gerbv_command for both pictures.
struct RENDER_CASE : RENDER_WINDOW {
  std::string name, original, exported, original_png, exported_png;
};

}  // namespace

// Every public Gerber file that imports cleanly, exported again as Extended Gerber: gerbv draws the
// export as it draws the original.
TEST(GerberRender, PublicFilesLookTheSameAfterImportAndExport) {
  if (std::system("command -v gerbv >/dev/null 2>&1") != 0) GTEST_SKIP() << "gerbv is not installed";
  struct CLEANUP {
    ~CLEANUP() {
      clear_database(true, false);
      settings_block.reset_defaults();
      // An import may use more layers than the first, so the marks are cleared on all of them.
      for (int l = 1; l <= MAX_LAYER; ++l) layer_attrs[l].cfg.state &= static_cast<uint8_t>(~LAYER_MARKED);
      platform::headless_ui().reset();
      last_error_number = 0;
    }
  } cleanup;
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  TEST_FOLDER folder;
  export_settings.rs274x_options(0) = RS274X_ENVIRONMENT | RS274X_STEP_REPEAT | RS274X_THERMAL_PRIMITIVE;
  std::vector<RENDER_CASE> cases;
  std::vector<std::string> not_imported;
  // Numbers the output files, since the names of the public files contain folder separators. It
  // grows only for files that reach the export.
  int serial = 0;
  for (const std::string& name : public_gerber_files()) {
    if (gerbv_cannot_render.count(name)) {
      std::printf("not compared: %s: %s\n", name.c_str(), gerbv_cannot_render.at(name).c_str());
      continue;
    }
    // The job, marks, error number and message boxes are reset before each file, so that the
    // checks after the import see only what this file caused.
    clear_database(true, false);
    for (int l = 1; l <= MAX_LAYER; ++l) layer_attrs[l].cfg.state &= static_cast<uint8_t>(~LAYER_MARKED);
    last_error_number = 0;
    CFile_List list;
    list.names = {std::string(FORMATS_TEST_DATA) + "/" + name};
    platform::headless_ui().reset();
    const bool ok = import_file_list_guessed(list);
    std::string undefined;
    DCODE_ITER it;
    // Collects apertures that are used but have no shape. They count as an unclean import even
    // when the reader reported nothing.
    while (it.next())
      if (it.record->used() && it.record->shape.type == SHAPE_UNDEFINED)
        undefined += str_printf(" D%d", it.record->dcode);
    if (!ok || last_error_number != 0 || !platform::headless_ui().boxes().empty() || !undefined.empty()) {
      const auto& boxes = platform::headless_ui().boxes();
      not_imported.push_back(name + (boxes.empty() ? std::string() : ": " + boxes.front().text) +
                             (undefined.empty() ? std::string() : ": undefined apertures" + undefined));
      continue;
    }
    RENDER_CASE c;
    c.name = name;
    c.original = list.names[0];
    // At most 1000 dots per inch and about 1000 pixels along the longer side; both pictures at the
    // same resolution.
    if (!mark_layers_and_window(c)) continue;
    // Gives f000, f001 and so on as the common stem of the export and both pictures.
    const std::string stem = str_printf("f%03d", serial++);
    c.exported = folder / (stem + ".gbr");
    c.original_png = folder / (stem + "-original.png");
    c.exported_png = folder / (stem + "-exported.png");
    // Set for each file, because the metric bit follows the unit of the job just imported.
    export_settings.set_gerber_format(
        NUMBER_FORMAT{static_cast<uint8_t>(0x0B | (job_metric ? OUTPUT_METRIC : 0)), 3, 5});
    // EXPECT lets the remaining files run after a failure, and the check below keeps an export
    // that was never written out of the renders.
    EXPECT_TRUE(export_files(c.exported, EXPORT_EXTENDED)) << name << ": " << status_line_text;
    if (std::filesystem::exists(c.exported)) cases.push_back(c);
  }
  for (const std::string& name : not_imported) std::printf("not imported cleanly: %s\n", name.c_str());
  std::fflush(stdout);
  // Without this the test would pass when no file at all had been compared.
  ASSERT_FALSE(cases.empty());

  // The renders run side by side.
  std::string script;
  for (const RENDER_CASE& c : cases) {
    // The closing true hides a failed render from xargs, which would otherwise fail the whole run.
    // Failures show up later as missing pictures.
    script += gerbv_command(c, c.original, c.original_png) + " >/dev/null 2>&1; true\n";
    script += gerbv_command(c, c.exported, c.exported_png) + " >/dev/null 2>&1; true\n";
  }
  write_test_file(folder / "renders.sh", script);
  // Turning line ends into NUL bytes makes xargs -0 pass each line, quotes included, as one
  // argument to its own sh -c, with up to 8 running at a time.
  const std::string run = "tr '\\n' '\\0' < '" + folder / "renders.sh" + "' | xargs -0 -P 8 -n 1 sh -c";
  ASSERT_EQ(std::system(run.c_str()), 0);

  for (const RENDER_CASE& c : cases) {
    IMAGE a, b;
    // An original that gerbv cannot draw is only reported. A missing picture of the export is not
    // excused and fails at the decoding below.
    if (!std::filesystem::exists(c.original_png)) {
      std::printf("gerbv does not render the original: %s\n", c.name.c_str());
      continue;
    }
    ASSERT_TRUE(decode_png(read_test_file(c.original_png), a)) << c.name;
    ASSERT_TRUE(decode_png(read_test_file(c.exported_png), b)) << c.name;
    ASSERT_EQ(a.width, b.width) << c.name;
    ASSERT_EQ(a.height, b.height) << c.name;
    // gerbv draws some shapes translucent: each picture is cut at half its own brightest grey.
    const int cut_a = std::max(1, *std::max_element(a.grey.begin(), a.grey.end()) / 2 + 1);
    // A brightest grey of 255 gives a cut of 128, and one of 100 gives 51. In an all-black picture
    // the cut is 1, so no pixel counts as drawn.
    const int cut_b = std::max(1, *std::max_element(b.grey.begin(), b.grey.end()) / 2 + 1);
    size_t differ = 0;
    for (size_t i = 0; i < a.grey.size(); ++i) differ += (a.grey[i] >= cut_a) != (b.grey[i] >= cut_b);
    EXPECT_LE(differ, a.grey.size() / 1000) << c.name << ": " << differ << " of " << a.grey.size() << " pixels differ";
  }
}

// Regions lying in the holes of other regions, the pour first as CAD tools write it: gerbv draws
// the export, with holes as clear levels and with holes cut open, as it draws the original, at 600 dpi
// on one window.
TEST(GerberRender, RegionsInHolesKeepTheirCopper) {
  if (std::system("command -v gerbv >/dev/null 2>&1") != 0) GTEST_SKIP() << "gerbv is not installed";
  struct CLEANUP {
    ~CLEANUP() {
      clear_database(true, false);
      settings_block.reset_defaults();
      layer_attrs[1].cfg.state &= static_cast<uint8_t>(~LAYER_MARKED);
      platform::headless_ui().reset();
      last_error_number = 0;
    }
  } cleanup;
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  TEST_FOLDER folder;
  export_settings.rs274x_options(0) = 0;
  export_settings.set_gerber_format(NUMBER_FORMAT{0x0B, 2, 5});
  // Only the window part is used. 5.5 inches at 600 dpi is 3300 pixels a side, 10890000 in all, so
  // up to 10890 may differ.
  RENDER_CASE window;
  window.x = window.y = -0.25;
  window.w = window.h = 5.5;
  window.dpi = 600;
  for (const char* name : {"island-in-hole", "nested-three-deep", "islands-in-several-holes", "interlocked-rings"}) {
    clear_database(true, false);
    CFile_List list;
    list.names = {std::string(FORMATS_TEST_DATA) + "/export-islands/" + name + ".gbr"};
    ASSERT_TRUE(import_file_list_guessed(list)) << name;
    layer_attrs[1].cfg.state |= LAYER_MARKED;
    const std::string original_png = folder / (std::string(name) + ".png");
    // The original is drawn once per file, and both exports below are compared with this one
    // picture.
    ASSERT_EQ(std::system((gerbv_command(window, list.names[0], original_png) + " >/dev/null 2>&1").c_str()), 0);
    IMAGE original;
    ASSERT_TRUE(decode_png(read_test_file(original_png), original)) << name;
    // Both values are spelled as uint8_t because a braced list in a range-for needs a single type.
    for (const uint8_t options : {uint8_t{0}, uint8_t{EXPORT_STRIPS}}) {
      export_settings.export_options() = options;
      // Both passes write to the same two file names, so each picture is decoded before the next
      // export replaces it.
      const std::string gbr = folder / "export.gbr", png = folder / "export.png";
      ASSERT_TRUE(export_files(gbr, EXPORT_EXTENDED)) << name << ": " << status_line_text;
      ASSERT_EQ(std::system((gerbv_command(window, gbr, png) + " >/dev/null 2>&1").c_str()), 0);
      IMAGE exported;
      ASSERT_TRUE(decode_png(read_test_file(png), exported)) << name;
      // Has to stop the test on a mismatch, since the loop below indexes both pictures by the size
      // of the first.
      ASSERT_EQ(original.grey.size(), exported.grey.size()) << name;
      size_t differ = 0;
      for (size_t i = 0; i < original.grey.size(); ++i)
        differ += (original.grey[i] >= 128) != (exported.grey[i] >= 128);
      EXPECT_LE(differ, original.grey.size() / 1000) << name << ", options " << int(options) << ": " << differ << " of "
                                                     << original.grey.size() << " pixels differ";
    }
  }
}
