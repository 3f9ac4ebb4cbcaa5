// NC drill and rout programs against independent renderers: every Excellon file at hand imported and
// written again as Excellon, both drawn by gerbv on one window; and the public drill cases drawn
// from the job (holes, slots and tool-wide routs sampled at every pixel centre) against the
// renders of their SVG pictures. Each comparison skips where its renderer is not installed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "formats/import_dispatcher.h"
#include "formats/nc_writer.h"
#include "formats/tests/png_image.h"
#include "geometry/segment.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/nc_tools.h"
#include "model/routing_path.h"
#include "model/units.h"
#include "platform/headless/headless_ui.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/str_printf.h"
#include "utility/testing/test_files.h"

namespace {

using png_test::IMAGE;

bool installed(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// Empties the job and the recorded messages before and after each file.
struct FRESH_JOB {
  FRESH_JOB() { reset(); }
  ~FRESH_JOB() { reset(); }
  static void reset() {
    clear_database(true, false);
    for (int l = 1; l <= MAX_LAYER; ++l) layer_attrs[l].cfg.state &= static_cast<uint8_t>(~LAYER_MARKED);
    platform::headless_ui().reset();
    last_error_number = 0;
  }
};

// Imports the file by its guessed kind; false (with the first message) when it did not import cleanly.
bool import_cleanly(const std::string& path, std::string& why) {
  CFile_List list;
  list.names = {path};
  const bool ok = import_file_list_guessed(list);
  const auto& boxes = platform::headless_ui().boxes();
  if (ok && last_error_number == 0 && boxes.empty()) return true;
  why = boxes.empty() ? "import failed" : boxes.front().text;
  return false;
}

// ---- gerbv: original against our Excellon --------------------------------------------------------

// Every Excellon program at hand, by path below the test data folder: the public cases, the drill
// files pcb-rnd wrote for boards drawn for these tests, gerbv's rewrites of them, and hand-made ones.
std::vector<std::string> excellon_files() {
  std::vector<std::string> names;
  for (const char* set : {"nc", "nc_boards"}) {
    const std::filesystem::path root = std::filesystem::path(FORMATS_TEST_DATA) / set;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      const std::string ext = entry.path().extension().string();
      if (entry.is_regular_file() && (ext == ".drl" || ext == ".cnc"))
        names.push_back(std::filesystem::relative(entry.path(), FORMATS_TEST_DATA).string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// What gerbv does not draw, so that part of a picture says nothing of our reader and writer: both
// pictures lack it alike, and the rest of the file is still compared.
const std::map<std::string, std::string> gerbv_cannot_draw = {
    {"nc_boards/slots.plated.cnc", "gerbv draws no rout (G00 ... M15 ... M17): the slots are missing"},
    {"nc_boards/slots.unplated.cnc", "gerbv draws no rout (G00 ... M15 ... M17): the slots are missing"},
    {"nc_boards/slots_10um.plated.cnc", "gerbv draws no rout (G00 ... M15 ... M17): the slots are missing"},
    {"nc_boards/slots_10um.unplated.cnc", "gerbv draws no rout (G00 ... M15 ... M17): the slots are missing"},
};

// Files that would show nothing of our reader and writer: compared with their SVG pictures instead.
const std::map<std::string, std::string> gerbv_not_compared = {
    {"nc/arc-route.drl", "gerbv draws no rout, and draws a modal rout move (no G01 word) as a hole"},
    {"nc/linear-route.drl", "gerbv draws no rout, and draws a modal rout move (no G01 word) as a hole"},
};

struct WINDOW {
  double x = 0, y = 0, w = 0, h = 0;  // inches
  int dpi = 0;
};

// The job's extent with a margin, at about 1000 pixels along the longer side.
WINDOW job_window() {
  lRECT box = lRECT::empty();
  layers_bounding_box(LAYER_SET(true), box, true, false);
  const double per_inch = job_metric ? 2540000.0 : 1000000.0;
  const double bw = (static_cast<double>(box.xmax) - box.xmin) / per_inch;
  const double bh = (static_cast<double>(box.ymax) - box.ymin) / per_inch;
  const double margin = 0.05 + 0.05 * std::max(bw, bh);
  WINDOW w;
  w.x = box.xmin / per_inch - margin;
  w.y = box.ymin / per_inch - margin;
  w.w = bw + 2 * margin;
  w.h = bh + 2 * margin;
  w.dpi = static_cast<int>(std::min(1000.0, 1000.0 / std::max(w.w, w.h)));
  return w;
}

std::string gerbv_png(const WINDOW& w, const std::string& drill, const std::string& png) {
  return str_printf("gerbv -x png -B 0 -D %d -W %.4fx%.4f -O %.4fx%.4f -f '#FFFFFF' -b '#000000' -o '%s' '%s'", w.dpi,
                    w.w, w.h, w.x, w.y, png.c_str(), drill.c_str());
}

// Pixels whose darkness differs, each picture cut at half its own brightest grey; -1 when the
// pictures do not match in size.
long differing_pixels(const IMAGE& a, const IMAGE& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  const int cut_a = std::max(1, *std::max_element(a.grey.begin(), a.grey.end()) / 2 + 1);
  const int cut_b = std::max(1, *std::max_element(b.grey.begin(), b.grey.end()) / 2 + 1);
  long differ = 0;
  for (size_t i = 0; i < a.grey.size(); ++i) differ += (a.grey[i] >= cut_a) != (b.grey[i] >= cut_b);
  return differ;
}

size_t dark_pixels(const IMAGE& image) {
  return static_cast<size_t>(std::count_if(image.grey.begin(), image.grey.end(), [](uint8_t g) { return g >= 128; }));
}

}  // namespace

// Every Excellon file at hand, imported and written again as Excellon with its tool table and units
// line: gerbv draws our file as it draws the original (at most 0.1 % of the pixels differ).
TEST(NcRender, ExcellonFilesLookTheSameAfterImportAndExport) {
  if (!installed("gerbv")) GTEST_SKIP() << "gerbv is not installed";
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  const NC_FORMAT saved_output = nc_output_options;
  struct RESTORE {
    const NC_FORMAT& saved;
    ~RESTORE() { nc_output_options = saved; }
  } restore{saved_output};
  TEST_FOLDER folder;
  int compared = 0;
  for (const std::string& name : excellon_files()) {
    SCOPED_TRACE(name);
    if (gerbv_not_compared.count(name)) {
      std::printf("not compared: %s: %s\n", name.c_str(), gerbv_not_compared.at(name).c_str());
      continue;
    }
    FRESH_JOB job;
    const std::string original = std::string(FORMATS_TEST_DATA) + "/" + name;
    std::string why;
    ASSERT_TRUE(import_cleanly(original, why)) << why;
    if (gerbv_cannot_draw.count(name))
      std::printf("partly compared: %s: %s\n", name.c_str(), gerbv_cannot_draw.at(name).c_str());
    const WINDOW window = job_window();
    // Our Excellon in the job's unit, 2.4 inch or 3.3 metric with trailing zeros omitted.
    nc_output_options = NC_FORMAT();
    nc_output_options.dialect = 0;
    nc_output_options.nc_flags = NCO_TOOL_PARAMETERS | NCO_UNITS_LINE;
    nc_output_options.format =
        job_metric ? COORD_FORMAT{CF_ABSOLUTE | CF_METRIC, 3, 3} : COORD_FORMAT{CF_ABSOLUTE, 2, 4};
    const std::string exported = folder / "exported.drl";
    ASSERT_TRUE(export_nc_file(exported, LAYER_SET(true))) << status_line_text;

    const std::string original_png = folder / "original.png", exported_png = folder / "exported.png";
    ASSERT_EQ(std::system((gerbv_png(window, original, original_png) + " >/dev/null 2>&1").c_str()), 0);
    ASSERT_EQ(std::system((gerbv_png(window, exported, exported_png) + " >/dev/null 2>&1").c_str()), 0);
    IMAGE a, b;
    ASSERT_TRUE(png_test::decode_png(read_test_file(original_png), a));
    ASSERT_TRUE(png_test::decode_png(read_test_file(exported_png), b));
    const long differ = differing_pixels(a, b);
    ASSERT_GE(differ, 0) << "the pictures differ in size";
    EXPECT_LE(static_cast<size_t>(differ), a.grey.size() / 1000)
        << differ << " of " << a.grey.size() << " pixels differ; our file:\n"
        << read_test_file(exported);
    EXPECT_GT(dark_pixels(a), 100u) << "the original shows nothing to compare";
    ++compared;
  }
  EXPECT_GE(compared, 20);
}

// ---- The public drill cases against their SVG pictures ----------------------------------------

namespace {

// One stroke of the drawing: a disc, a segment or a clockwise arc with a pen of the half width.
struct STROKE {
  double x1, y1, x2, y2;  // a disc is a segment of zero length
  double cx = 0, cy = 0, r = 0;
  bool arc = false;
  double half_width;
};

constexpr double PI = 3.14159265358979323846;

double angle_of(double x, double y, double cx, double cy) { return std::atan2(y - cy, x - cx); }

// The counter-clockwise sweep from angle a to angle b, in [0, 2 pi).
double ccw_sweep(double a, double b) {
  double s = std::fmod(b - a, 2 * PI);
  return s < 0 ? s + 2 * PI : s;
}

// The distance from (px, py) to the stroke's centre line.
double centre_line_distance(const STROKE& s, double px, double py) {
  if (s.arc) {
    const double a1 = angle_of(s.x1, s.y1, s.cx, s.cy), a2 = angle_of(s.x2, s.y2, s.cx, s.cy);
    const double sweep = ccw_sweep(a2, a1), full = sweep == 0 ? 2 * PI : sweep;
    if (ccw_sweep(a2, angle_of(px, py, s.cx, s.cy)) <= full) return std::fabs(std::hypot(px - s.cx, py - s.cy) - s.r);
    return std::min(std::hypot(px - s.x1, py - s.y1), std::hypot(px - s.x2, py - s.y2));
  }
  const double dx = s.x2 - s.x1, dy = s.y2 - s.y1, len2 = dx * dx + dy * dy;
  const double t = len2 == 0 ? 0 : std::clamp(((px - s.x1) * dx + (py - s.y1) * dy) / len2, 0.0, 1.0);
  return std::hypot(px - s.x1 - t * dx, py - s.y1 - t * dy);
}

// How far inside the drawing the point lies (negative outside): the largest margin of any stroke.
double depth_inside(const std::vector<STROKE>& strokes, double px, double py) {
  double depth = -1e300;
  for (const STROKE& s : strokes) depth = std::max(depth, s.half_width - centre_line_distance(s, px, py));
  return depth;
}

// The holes, slots and routing paths of the job as strokes, in database units.
std::vector<STROKE> job_strokes() {
  std::vector<STROKE> strokes;
  for (int l = 1; l <= MAX_LAYER; ++l) {
    for (const SUBLAYER* sub = element_dbs[0].layers[l].first; sub; sub = sub->next) {
      for (const EL_BUCKET* b = sub->first; b; b = b->next) {
        const double half = aperture_at(b->aperture).shape.first_size / 2.0;
        for (const EL_REC* r = b->first; r; r = r->next) {
          if (b->type == EL_PAD) {
            auto* p = static_cast<const PAD_REC*>(r);
            strokes.push_back({double(p->x), double(p->y), double(p->x), double(p->y), 0, 0, 0, false, half});
          } else if (b->type == EL_TRACE) {
            auto* t = static_cast<const TRACE_REC*>(r);
            strokes.push_back({double(t->x1), double(t->y1), double(t->x2), double(t->y2), 0, 0, 0, false, half});
          } else if (b->type == EL_PATH) {
            auto* path = static_cast<const pkPOLY_D*>(r);
            const double tool_half = nc_tool_table.size[path->tool] / 2.0;
            int32_t index = 0;
            for (int32_t e = 0; e < path->line->edge_count(); ++e) {
              lSEG seg;
              path->line->next_normalized_segment(seg, index);
              // A normalised arc runs clockwise from its start to its end, both relative to the centre.
              const double dx = seg.is_arc() ? seg.cx : 0, dy = seg.is_arc() ? seg.cy : 0;
              strokes.push_back({seg.x1 + dx, seg.y1 + dy, seg.x2 + dx, seg.y2 + dy, double(seg.cx), double(seg.cy),
                                 double(seg.r), seg.is_arc(), tool_half});
            }
          }
        }
      }
    }
  }
  return strokes;
}

// The drawing's extent, found by walking every stroke's centre line finely.
void stroke_extent(const std::vector<STROKE>& strokes, double& xmin, double& ymin, double& xmax, double& ymax) {
  xmin = ymin = 1e300;
  xmax = ymax = -1e300;
  auto take = [&](double x, double y, double h) {
    xmin = std::min(xmin, x - h), xmax = std::max(xmax, x + h);
    ymin = std::min(ymin, y - h), ymax = std::max(ymax, y + h);
  };
  for (const STROKE& s : strokes) {
    if (!s.arc) {
      take(s.x1, s.y1, s.half_width), take(s.x2, s.y2, s.half_width);
      continue;
    }
    const double a1 = angle_of(s.x1, s.y1, s.cx, s.cy), a2 = angle_of(s.x2, s.y2, s.cx, s.cy);
    const double sweep = -ccw_sweep(a2, a1);
    for (int k = 0; k <= 3600; ++k) {
      const double a = a1 + sweep * k / 3600;
      take(s.cx + s.r * std::cos(a), s.cy + s.r * std::sin(a), s.half_width);
    }
  }
}

// The viewBox of an SVG picture: x, y, width, height.
bool svg_view_box(const std::string& svg, double box[4]) {
  const size_t at = svg.find("viewBox=\"");
  return at != std::string::npos &&
         std::sscanf(svg.c_str() + at + 9, "%lf %lf %lf %lf", &box[0], &box[1], &box[2], &box[3]) == 4;
}

}  // namespace

// hit, slot, linear-route and arc-route: the job's holes, slots and tool-wide routs sampled at every
// pixel centre match rsvg-convert's render of the SVG picture but for pixels on an edge.
TEST(NcRender, PublicDrillCasesMatchTheirSvgPictures) {
  if (!installed("rsvg-convert")) GTEST_SKIP() << "rsvg-convert is not installed";
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  TEST_FOLDER folder;
  constexpr double dpi = 400;
  for (const char* name : {"hit", "slot", "linear-route", "arc-route"}) {
    SCOPED_TRACE(name);
    FRESH_JOB job;
    std::string why;
    ASSERT_TRUE(import_cleanly(std::string(FORMATS_TEST_DATA) + "/nc/" + name + ".drl", why)) << why;
    const std::vector<STROKE> strokes = job_strokes();
    ASSERT_FALSE(strokes.empty());
    // The SVG pictures count in mils; the job in database units.
    const double per_mil = job_metric ? 2540.0 : 1000.0;
    double xmin, ymin, xmax, ymax;
    stroke_extent(strokes, xmin, ymin, xmax, ymax);
    const std::string svg_path = std::string(FORMATS_TEST_DATA) + "/nc/" + name + ".svg";
    double box[4];
    ASSERT_TRUE(svg_view_box(read_test_file(svg_path), box));
    // The picture's box is the drawing's extent.
    EXPECT_NEAR((xmax - xmin) / per_mil, box[2], 1.0);
    EXPECT_NEAR((ymax - ymin) / per_mil, box[3], 1.0);

    const int width = static_cast<int>(std::lround(box[2] / 1000 * dpi)),
              height = static_cast<int>(std::lround(box[3] / 1000 * dpi));
    const std::string png = folder / (std::string(name) + ".png");
    const std::string command =
        str_printf("rsvg-convert -w %d -h %d -b black -o '%s' '%s'", width, height, png.c_str(), svg_path.c_str());
    ASSERT_EQ(std::system(command.c_str()), 0);
    IMAGE picture;
    ASSERT_TRUE(png_test::decode_png(read_test_file(png), picture));
    ASSERT_EQ(picture.width, static_cast<uint32_t>(width));
    ASSERT_EQ(picture.height, static_cast<uint32_t>(height));
    const int cut = std::max(1, *std::max_element(picture.grey.begin(), picture.grey.end()) / 2 + 1);
    const double pixel = 1000 / dpi * per_mil;  // database units per pixel
    size_t dark = 0, wrong = 0;
    for (int row = 0; row < height; ++row) {
      for (int col = 0; col < width; ++col) {
        // The pixel centre in the job: the picture's top left is the drawing's xmin, ymax.
        const double x = xmin + (col + 0.5) * pixel, y = ymax - (row + 0.5) * pixel;
        const double depth = depth_inside(strokes, x, y);
        const bool ours = depth >= 0, theirs = picture.grey[row * width + col] >= cut;
        dark += theirs;
        // A pixel within one pixel of an edge may go either way.
        if (ours != theirs && std::fabs(depth) > pixel) ++wrong;
      }
    }
    EXPECT_GT(dark, picture.grey.size() / 10);
    EXPECT_EQ(wrong, 0u) << "pixels away from any edge differ";
  }
}
