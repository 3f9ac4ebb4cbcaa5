// camtool outline against an independent renderer: each public Gerber layer that imports cleanly is
// built as one positive polygon set by camtool outline, filled with the geometry library's scan-line
// fill at the pixel centres of gerbv's picture of the original file, and compared pixel by pixel.
// Skipped where gerbv is not installed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "formats/import_commands.h"
#include "formats/import_dispatcher.h"
#include "formats/tests/png_image.h"
#include "formats/tests/public_gerber_files.h"
#include "geometry/poly_text.h"
#include "geometry/scanline_fill.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "platform/headless/headless_ui.h"
#include "tools/tests/camtool_test_support.h"
#include "tools/tests/gerbv_reference.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/str_printf.h"
#include "utility/testing/test_files.h"

namespace {

using png_test::decode_png;
using png_test::IMAGE;

// Files that gerbv itself draws wrongly, so that a comparison would say nothing of our outlines.
const std::map<std::string, std::string> gerbv_cannot_render = [] {
  auto files = files_gerbv_draws_wrongly();
  files.insert({"gerber-features/macros/clear-with-multiple-exposures.gbr",
                "gerbv clears the whole pad under a macro with clearing primitives flashed clear"});
  files.insert({"gerber-format-examples/2-13-1_Two_square_boxes.gbr",
                "lines of 0.01 mm, thinner than a pixel: gerbv draws every line at least a pixel wide"});
  files.insert({"gerber-regions/example_two_square_boxes.gbr",
                "lines of 0.01 mm, thinner than a pixel: gerbv draws every line at least a pixel wide"});
  return files;
}();

// The picture the scan-line fill paints: rows from the top, as in the PNG.
struct RASTER {
  const WINDOW* window = nullptr;
  std::vector<uint8_t> dark;
};
RASTER* raster_target = nullptr;

bool paint_span(int32_t y, int32_t x1, int32_t x2) {
  const WINDOW& w = *raster_target->window;
  const int64_t half = w.pitch / 2;
  const int64_t row = (y - w.y0 - half) / w.pitch;
  // The pixel centres x0 + half + c * pitch within [x1, x2].
  const int64_t first = std::max<int64_t>(0, (x1 - w.x0 - half + w.pitch - 1) / w.pitch);
  const int64_t last = std::min<int64_t>(w.width - 1, (x2 - w.x0 - half) / w.pitch);
  if (row < 0 || row >= w.height || x2 - w.x0 - half < 0) return false;
  uint8_t* line = raster_target->dark.data() + (w.height - 1 - row) * w.width;
  for (int64_t c = first; c <= last; ++c) line[c] = 1;
  return false;
}

// Fills every group at the pixel centres of the window: the rows of each group start at the first
// pixel centre in its box, so every group is sampled on the picture's own rows.
std::vector<uint8_t> rasterise(const POLYGROUP_LIST& groups, const WINDOW& w) {
  RASTER raster{&w, std::vector<uint8_t>(static_cast<size_t>(w.width) * w.height, 0)};
  raster_target = &raster;
  SetFillParams(static_cast<int32_t>(w.pitch), paint_span);
  const int64_t half = w.pitch / 2;
  for (const lPOLYGROUP* g = groups.first; g; g = g->next) {
    if (!g->polygons) continue;
    const lRECT& box = g->polygons->box;
    const int64_t below = std::max<int64_t>(0, (box.ymin - w.y0 - half + w.pitch - 1) / w.pitch);
    lRECT clip;
    clip.xmin = static_cast<int32_t>(w.x0);
    clip.xmax = static_cast<int32_t>(w.x0 + static_cast<int64_t>(w.width) * w.pitch);
    clip.ymin = static_cast<int32_t>(w.y0 + half + below * w.pitch);
    clip.ymax = static_cast<int32_t>(w.y0 + half + (static_cast<int64_t>(w.height) - 1) * w.pitch);
    FillPolygonStrokes(*g, clip);
  }
  SetFillParams(1, nullptr);
  raster_target = nullptr;
  return raster.dark;
}

struct RENDER_CASE {
  std::string name, path, polygons, png;
  WINDOW window;
};

}  // namespace

TEST(CamtoolOutlineRender, PublicLayersLookAsGerbvDrawsThem) {
  if (std::system("command -v gerbv >/dev/null 2>&1") != 0) GTEST_SKIP() << "gerbv is not installed";
  struct CLEANUP {
    ~CLEANUP() {
      clear_database(true, false);
      platform::headless_ui().reset();
      last_error_number = 0;
    }
  } cleanup;
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  TEST_FOLDER folder;
  std::vector<RENDER_CASE> cases;
  int serial = 0;
  for (const std::string& name : public_gerber_files()) {
    if (gerbv_cannot_render.count(name)) {
      std::printf("not compared: %s: %s\n", name.c_str(), gerbv_cannot_render.at(name).c_str());
      continue;
    }
    RENDER_CASE c;
    c.name = name;
    c.path = std::string(FORMATS_TEST_DATA) + "/" + name;
    if (!comparison_window(name, c.path, c.window)) continue;
    const std::string stem = str_printf("f%03d", serial++);
    c.polygons = folder / (stem + ".txt");
    c.png = folder / (stem + ".png");
    const CAMTOOL_RESULT r = camtool_run({"outline", "--layer", "1", "--out", c.polygons, c.path});
    ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    cases.push_back(c);
  }
  std::fflush(stdout);
  ASSERT_GT(cases.size(), 50u);

  // The renders run side by side.
  std::string script;
  for (const RENDER_CASE& c : cases) script += gerbv_command(c.window, c.path, c.png) + " >/dev/null 2>&1; true\n";
  write_test_file(folder / "renders.sh", script);
  const std::string run = "tr '\\n' '\\0' < '" + folder / "renders.sh" + "' | xargs -0 -P 3 -n 1 sh -c";
  ASSERT_EQ(std::system(run.c_str()), 0);

  for (const RENDER_CASE& c : cases) {
    IMAGE image;
    if (!std::filesystem::exists(c.png)) {
      ADD_FAILURE() << "gerbv does not render " << c.name;
      continue;
    }
    ASSERT_TRUE(decode_png(read_test_file(c.png), image)) << c.name;
    ASSERT_EQ(image.width, c.window.width) << c.name;
    ASSERT_EQ(image.height, c.window.height) << c.name;
    POLYGROUP_LIST groups;
    std::string error;
    ASSERT_TRUE(read_polygon_text(read_test_file(c.polygons), groups, error)) << c.name << ": " << error;
    const std::vector<uint8_t> ours = rasterise(groups, c.window);
    // gerbv draws some shapes translucent: its picture is cut at half its brightest grey.
    const int cut = std::max(1, *std::max_element(image.grey.begin(), image.grey.end()) / 2 + 1);
    std::vector<uint8_t> theirs(image.grey.size());
    for (size_t i = 0; i < theirs.size(); ++i) theirs[i] = image.grey[i] >= cut;
    const size_t differ = pixels_differing_beyond_edges(ours, theirs, c.window.width, c.window.height);
    EXPECT_LE(differ, ours.size() / 1000) << c.name << ": " << differ << " of " << ours.size() << " pixels differ";
  }
}
