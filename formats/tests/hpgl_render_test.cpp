// HPGL plots against an independent renderer: the plots that Debian's plotting tools wrote and the
// hand-made ones for each command group, imported and drawn from the job (pads, traces and arcs at
// their aperture widths, polygons and clear levels, sampled at every pixel centre), against hp2xx's
// picture of the same window with the same pen widths. Pixels may differ only along edges. Plots that must draw alike
// (an encoded polyline and its plain twin, a file the converter reads and its plain twin) are compared with each other
// the same way.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "formats/hpgl_reader.h"
#include "formats/import_commands.h"
#include "formats/tests/gerber_test_support.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/units.h"
#include "platform/headless/headless_ui.h"
#include "utility/numbered_messages.h"
#include "utility/str_printf.h"
#include "utility/testing/test_files.h"

namespace {

constexpr double UNITS_PER_PLOTTER_UNIT = 2500;  // a metric job
constexpr int DPI = 150;
constexpr double PIXELS_PER_PLOTTER_UNIT = DPI / 25.4 / 40.0;

struct BITMAP {
  int width = 0, height = 0;
  std::vector<uint8_t> dark;
  bool at(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && dark[y * width + x]; }
  size_t count() const { return static_cast<size_t>(std::count(dark.begin(), dark.end(), 1)); }
};

bool hp2xx_installed() { return std::system("command -v hp2xx >/dev/null 2>&1") == 0; }

// The plot's window in plotter units.
struct WINDOW {
  double x0, y0, x1, y1;
};

using EDITS = std::vector<std::pair<std::string, std::string>>;

// hp2xx's picture of the window: P4 bitmap, true size. hp2xx draws a copy of the plot with every
// pen at our 0.3 mm after the first IN (its -p option would also override the plot's own PW widths)
// and the case's edits made (every occurrence of a text replaced).
BITMAP hp2xx_picture(const std::string& plot, const EDITS& edits, const WINDOW& w, const TEST_FOLDER& folder) {
  std::string text = read_test_file(plot);
  const size_t in = text.find("IN;");
  text.insert(in == std::string::npos ? 0 : in + 3, "PW0.3;");
  for (const auto& [from, to] : edits)
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  const std::string copy = folder / "plot.hpgl", out = folder / "picture.pbm";
  write_test_file(copy, text);
  const std::string command =
      str_printf("hp2xx -q -m pbm -t -d %d -x %g -X %g -y %g -Y %g -f '%s' '%s' >/dev/null 2>&1", DPI, w.x0, w.x1, w.y0,
                 w.y1, out.c_str(), copy.c_str());
  BITMAP b;
  if (std::system(command.c_str()) != 0) return b;
  const std::string file = read_test_file(out);
  size_t at = 3;
  if (file.compare(0, 3, "P4\n") != 0 || std::sscanf(file.c_str() + at, "%d %d", &b.width, &b.height) != 2) return b;
  at = file.find('\n', at) + 1;
  const int stride = (b.width + 7) / 8;
  b.dark.assign(static_cast<size_t>(b.width) * b.height, 0);
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x)
      b.dark[y * b.width + x] = (static_cast<uint8_t>(file[at + y * stride + x / 8]) >> (7 - x % 8)) & 1;
  return b;
}

struct STROKE {
  double x1, y1, x2, y2, half;  // pixels
};

using PIXEL_OUTLINE = std::vector<std::pair<double, double>>;

// What one polarity level of the job draws (or clears), in pixels.
struct LEVEL {
  bool clear = false;
  std::vector<STROKE> strokes;
  std::vector<std::vector<PIXEL_OUTLINE>> polygons;  // each an outer outline and its holes
};

// The job's levels in drawing order: pads, traces and arcs (as short chords) as strokes, polygons
// by their vertices, in pixels of a picture whose column 0 and last row start at the window's
// corner.
std::vector<LEVEL> job_levels(const WINDOW& w, int height, double dx, double dy) {
  std::vector<LEVEL> levels;
  const double s = PIXELS_PER_PLOTTER_UNIT / UNITS_PER_PLOTTER_UNIT;
  auto px = [&](double x) { return (x - w.x0 * UNITS_PER_PLOTTER_UNIT) * s + dx; };
  auto py = [&](double y) { return height - ((y - w.y0 * UNITS_PER_PLOTTER_UNIT) * s) + dy; };
  for (int l = 1; l <= MAX_LAYER; ++l)
    for (const SUBLAYER* sub = element_dbs[0].layers[l].first; sub; sub = sub->next) {
      LEVEL& level = levels.emplace_back();
      level.clear = sub->is_clear();
      std::vector<STROKE>& strokes = level.strokes;
      for (const EL_BUCKET* b = sub->first; b; b = b->next) {
        const double half = aperture_at(b->aperture).shape.first_size / 2.0 * s;
        for (const EL_REC* r = b->first; r; r = r->next) {
          if (b->type == EL_POLYGON) {
            std::vector<PIXEL_OUTLINE>& group = level.polygons.emplace_back();
            for (const lPOLY* p = static_cast<const POLY_REC*>(r)->group.polygons; p; p = p->next) {
              PIXEL_OUTLINE& o = group.emplace_back();
              for (int32_t i = 0; i < p->used; i += p->is_arc_entry(i) ? ARC_ENTRY_WORDS : 2) {
                const lPOINT v = p->vertex_point(i);
                o.emplace_back(px(v.x), py(v.y));
              }
            }
          } else if (b->type == EL_PAD) {
            auto* p = static_cast<const PAD_REC*>(r);
            strokes.push_back({px(p->x), py(p->y), px(p->x), py(p->y), half});
          } else if (b->type == EL_TRACE) {
            auto* t = static_cast<const TRACE_REC*>(r);
            strokes.push_back({px(t->x1), py(t->y1), px(t->x2), py(t->y2), half});
          } else if (b->type == EL_ARC) {
            // Stored clockwise from the start to the end, both relative to the centre.
            const ARC_WORDS& a = static_cast<const ARC_REC*>(r)->arc;
            const double a1 = std::atan2(a.y1, a.x1), a2 = std::atan2(a.y2, a.x2), radius = std::hypot(a.x1, a.y1);
            double sweep = std::fmod(a1 - a2 + 4 * std::numbers::pi, 2 * std::numbers::pi);
            if ((a.quadrants & 31) == 31 || sweep == 0) sweep = 2 * std::numbers::pi;
            const int n = 720;
            for (int i = 0; i < n; ++i) {
              const double t0 = a1 - sweep * i / n, t1 = a1 - sweep * (i + 1) / n;
              strokes.push_back({px(a.cx + radius * std::cos(t0)), py(a.cy + radius * std::sin(t0)),
                                 px(a.cx + radius * std::cos(t1)), py(a.cy + radius * std::sin(t1)), half});
            }
          }
        }
      }
    }
  return levels;
}

// Regions in plotter units as one level of polygons, in the pixels of job_levels.
std::vector<LEVEL> region_levels(const std::vector<WINDOW>& regions, const WINDOW& w, int height, double dx,
                                 double dy) {
  std::vector<LEVEL> levels(1);
  const double s = PIXELS_PER_PLOTTER_UNIT;
  auto px = [&](double x) { return (x - w.x0) * s + dx; };
  auto py = [&](double y) { return height - (y - w.y0) * s + dy; };
  for (const WINDOW& r : regions)
    levels[0].polygons.push_back(
        {{{px(r.x0), py(r.y0)}, {px(r.x1), py(r.y0)}, {px(r.x1), py(r.y1)}, {px(r.x0), py(r.y1)}}});
  return levels;
}

// The top left corner of what the levels draw, in pixels.
std::pair<double, double> top_left(const std::vector<LEVEL>& levels) {
  double x = INFINITY, y = INFINITY;
  for (const LEVEL& level : levels) {
    if (level.clear) continue;
    for (const STROKE& s : level.strokes) {
      x = std::min({x, s.x1 - s.half, s.x2 - s.half});
      y = std::min({y, s.y1 - s.half, s.y2 - s.half});
    }
    for (const std::vector<PIXEL_OUTLINE>& group : level.polygons)
      for (const auto& [px, py] : group.front()) x = std::min(x, px), y = std::min(y, py);
  }
  return {x, y};
}

// Even-odd fill of the outlines at pixel centres.
void paint_polygon(BITMAP& b, const std::vector<PIXEL_OUTLINE>& outlines, uint8_t value) {
  std::vector<double> xs;
  for (int y = 0; y < b.height; ++y) {
    const double cy = y + 0.5;
    xs.clear();
    for (const PIXEL_OUTLINE& o : outlines)
      for (size_t i = 0, j = o.size() - 1; i < o.size(); j = i++) {
        const auto [x1, y1] = o[j];
        const auto [x2, y2] = o[i];
        if ((y1 > cy) != (y2 > cy)) xs.push_back(x1 + (x2 - x1) * (cy - y1) / (y2 - y1));
      }
    std::sort(xs.begin(), xs.end());
    for (size_t k = 0; k + 1 < xs.size(); k += 2)
      for (int x = std::max(0, static_cast<int>(std::ceil(xs[k] - 0.5))); x < b.width && x + 0.5 <= xs[k + 1]; ++x)
        b.dark[y * b.width + x] = value;
  }
}

void paint_strokes(BITMAP& b, const std::vector<STROKE>& strokes, uint8_t value) {
  const int width = b.width, height = b.height;
  for (const STROKE& s : strokes) {
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min(s.x1, s.x2) - s.half)));
    const int x1 = std::min(width - 1, static_cast<int>(std::ceil(std::max(s.x1, s.x2) + s.half)));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min(s.y1, s.y2) - s.half)));
    const int y1 = std::min(height - 1, static_cast<int>(std::ceil(std::max(s.y1, s.y2) + s.half)));
    const double dx = s.x2 - s.x1, dy = s.y2 - s.y1, len2 = dx * dx + dy * dy;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const double cx = x + 0.5, cy = y + 0.5;
        const double t = len2 == 0 ? 0 : std::clamp(((cx - s.x1) * dx + (cy - s.y1) * dy) / len2, 0.0, 1.0);
        if (std::hypot(cx - s.x1 - t * dx, cy - s.y1 - t * dy) <= s.half) b.dark[y * width + x] = value;
      }
  }
}

BITMAP paint(const std::vector<LEVEL>& levels, int width, int height) {
  BITMAP b{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height, 0)};
  for (const LEVEL& level : levels) {
    const uint8_t value = level.clear ? 0 : 1;
    for (const std::vector<PIXEL_OUTLINE>& group : level.polygons) paint_polygon(b, group, value);
    paint_strokes(b, level.strokes, value);
  }
  return b;
}

bool near_edge(const BITMAP& b, int x, int y) {
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i)
      if (b.at(x + i, y + j) != b.at(x, y)) return true;
  return false;
}

// Pixels that differ away from every edge of either picture (a pixel on an edge may go either way,
// and an edge one pixel off is still the same drawing), outside the pixels the mask leaves out.
size_t differing_off_edges(const BITMAP& a, const BITMAP& b, const BITMAP* mask = nullptr) {
  size_t wrong = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (a.at(x, y) != b.at(x, y) && !near_edge(a, x, y) && !near_edge(b, x, y) && !(mask && mask->at(x, y))) ++wrong;
  return wrong;
}

class HpglRenderTest : public GerberTest {
 protected:
  void SetUp() override {
    set_unit_globals(UNIT_MM);
    platform::headless_ui().reset();
    // The reference renders scale as the plots say (no forced isotropic scaling).
    hpgl_import_options.flags = HPGL_DEFINE_PEN_APERTURES;
    hpgl_import_options.first_dcode = 10;
  }
  void TearDown() override {
    import_kind = IMPORT_GERBER;
    hpgl_import_options = HPGL_IMPORT_OPTIONS();
    GerberTest::TearDown();
  }

  static std::string plot_path(const char* name) { return std::string(FORMATS_TEST_DATA) + "/hpgl/" + name; }

  void import_plot(const std::string& path) {
    import_kind = IMPORT_HPGL;
    last_error_number = 0;
    ASSERT_TRUE(import_file_by_name(path.c_str()));
    ASSERT_EQ(last_error_number, 0);
  }

  // The job drawn at the offset (pixels) that best matches the picture. hp2xx widens or narrows the
  // window it is given to the drawing's extent by rules of its own, so the top left corners of the
  // two drawings are put together first.
  static BITMAP best_match(const BITMAP& picture, const WINDOW& w, const std::vector<WINDOW>& skipped, size_t& wrong) {
    const auto [ours_x, ours_y] = top_left(job_levels(w, picture.height, 0, 0));
    int picture_x = picture.width, picture_y = picture.height;
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x)
        if (picture.at(x, y)) picture_x = std::min(picture_x, x), picture_y = std::min(picture_y, y);
    const int shift_x = static_cast<int>(std::lround(picture_x - ours_x)),
              shift_y = static_cast<int>(std::lround(picture_y - ours_y));
    BITMAP best;
    wrong = SIZE_MAX;
    for (int dy = shift_y - 2; dy <= shift_y + 2; ++dy)
      for (int dx = shift_x - 2; dx <= shift_x + 2; ++dx) {
        BITMAP ours = paint(job_levels(w, picture.height, dx, dy), picture.width, picture.height);
        const BITMAP mask = paint(region_levels(skipped, w, picture.height, dx, dy), picture.width, picture.height);
        const size_t n = differing_off_edges(ours, picture, &mask);
        if (n < wrong) wrong = n, best = std::move(ours);
      }
    return best;
  }
};

TEST_F(HpglRenderTest, PlotsMatchHp2xxButForEdges) {
  if (!hp2xx_installed()) GTEST_SKIP() << "hp2xx is not installed";
  // Where hp2xx draws otherwise by a choice of its own, its copy of the plot is edited to what ours
  // draws, or the region is left out of the comparison; the reason says which and why.
  struct CASE {
    const char* name;
    WINDOW window;
    EDITS hp2xx_edits = {};
    std::vector<WINDOW> skipped = {};
    const char* reason = "";
  } cases[] = {
      {"graph_v1.hpgl", {0, 0, 8200, 8200}},
      {"graph_v2.hpgl",
       {0, 0, 8200, 8200},
       // 0.0832 % and 0.0958 % of the 287.367 mm diagonal from P1 to P2.
       {{"WU1;", "WU0;"}, {"PW0.0832;", "PW0.2391;"}, {"PW0.0958;", "PW0.2753;"}},
       {},
       "the widths are relative (WU1), a percentage of the P1-P2 diagonal; hp2xx takes them against a size of "
       "its own and draws lines three times as wide: its copy gets them in mm"},
      {"scaling.hpgl", {500, 500, 7000, 3500}},
      {"pens.hpgl",
       {0, 0, 3000, 2500},
       {{"PW7,1;", ""}},
       {},
       "a PW outside 0.1 to 5 mm keeps the pen's width in ours (no 7 mm aperture from a stray width); hp2xx "
       "draws it"},
      {"gnuplot.hpgl",
       {0, 0, 10000, 7500},
       {{"IN;", "IN;IP0,0,10365,7962;"}},
       {},
       "the plot scales into P1 and P2 as IN leaves them, and hp2xx's are a sheet of its own, much larger than "
       "our A4: it is given ours"},
      {"pstoedit.hpgl",
       {1000, 1000, 7000, 7000},
       {{"PW0;", ""}},
       {},
       "PW0 is the thinnest line in hp2xx; ours keeps the pen's width (no aperture of size 0)"},
      {"arcs.hpgl",
       {0, 0, 6000, 4000},
       {},
       {{2450, 2450, 3550, 3550}},
       "hp2xx draws a circle as the chords of the CT deviation, as a pen would; ours stays a true circle, an arc "
       "record (the chords are for polygon-mode circles and wedges, compared here in the EW wedge)"},
      {"rects.hpgl", {0, 0, 6500, 3500}},
      {"polygons.hpgl",
       {500, 500, 5500, 3500},
       {},
       {{950, 950, 3050, 3050}},
       "hp2xx fills a polygon with sub-polygons by a rule of its own (the inner square alone); FP fills even-odd, "
       "the ring, as ours does (the reader tests check that fill)"},
  };
  TEST_FOLDER pictures;
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(c.reason);
    const BITMAP picture = hp2xx_picture(plot_path(c.name), c.hp2xx_edits, c.window, pictures);
    ASSERT_GT(picture.width, 0);
    import_plot(plot_path(c.name));
    size_t wrong = 0;
    const BITMAP ours = best_match(picture, c.window, c.skipped, wrong);
    EXPECT_GT(picture.count(), 100u);
    // Covered areas agree: what differs lies along edges only.
    EXPECT_EQ(wrong, 0u) << "pixels away from any edge differ; dark: ours " << ours.count() << ", hp2xx "
                         << picture.count();
    clear_database(true, false);
  }
}

TEST_F(HpglRenderTest, TwinsThroughTheConverterDrawAsTheirPlainTwins) {
  const WINDOW window{0, 0, 6000, 4000};
  const int width = static_cast<int>(6000 * PIXELS_PER_PLOTTER_UNIT),
            height = static_cast<int>(4000 * PIXELS_PER_PLOTTER_UNIT);
  for (const auto& [plain, other] : {std::pair{"pe_twin_plain.hpgl", "pe_twin_encoded.hpgl"},
                                     std::pair{"la_twin_plain.hpgl", "la_twin_unsupported.hpgl"}}) {
    SCOPED_TRACE(other);
    import_plot(plot_path(plain));
    const BITMAP a = paint(job_levels(window, height, 0, 0), width, height);
    clear_database(true, false);
    import_plot(plot_path(other));
    const BITMAP b = paint(job_levels(window, height, 0, 0), width, height);
    clear_database(true, false);
    EXPECT_GT(a.count(), 100u);
    EXPECT_EQ(differing_off_edges(a, b), 0u) << "dark: plain " << a.count() << ", twin " << b.count();
  }
}

TEST_F(HpglRenderTest, FillRulesMatchHp2xxInBothRoads) {
  if (!hp2xx_installed()) GTEST_SKIP() << "hp2xx is not installed";
  // Two crossing squares, a square in a square turning the same way, and one turning the other way,
  // each filled on its own. hp2xx takes the pen-up move between sub-polygons as an edge of the
  // polygon and does not close a sub-polygon itself: with two sub-polygons each closed by its last
  // point, that move runs there and back and changes nothing, so hp2xx's picture is the true one.
  const std::string shapes[] = {
      "PA1000,1000;PM0;PD3000,1000,3000,3000,1000,3000,1000,1000;PM1;PU2000,2000;PD4000,2000,4000,4000,2000,4000,"
      "2000,2000;PM2;",
      "PA5000,1000;PM0;PD8000,1000,8000,4000,5000,4000,5000,1000;PM1;PU6000,2000;PD7000,2000,7000,3000,6000,3000,"
      "6000,2000;PM2;",
      "PA9000,1000;PM0;PD12000,1000,12000,4000,9000,4000,9000,1000;PM1;PU10000,2000;PD10000,3000,11000,3000,11000,"
      "2000,10000,2000;PM2;",
  };
  const WINDOW window{0, 0, 13000, 5000};
  // Where the non-zero rule fills what even-odd leaves empty: the overlap of the crossing squares
  // and the inner square turning with its outer one.
  const std::vector<WINDOW> nonzero_only = {{2000, 2000, 3000, 3000}, {6000, 2000, 7000, 3000}};
  TEST_FOLDER folder;
  for (const int rule : {0, 1}) {
    std::string plot;
    for (const std::string& shape : shapes) plot += shape + "FP" + std::to_string(rule) + ";";
    for (const bool converted : {false, true}) {
      SCOPED_TRACE(str_printf("FP%d, %s", rule, converted ? "through the converter" : "read directly"));
      // LA is HP-GL/2: the reader hands the file to the converter; hp2xx ignores it.
      const std::string path = folder / (converted ? "converted.hpgl" : "direct.hpgl");
      write_test_file(path, std::string("IN;") + (converted ? "LA1,4;" : "") + "SP1;FT1;" + plot);
      const BITMAP picture = hp2xx_picture(path, {}, window, folder);
      ASSERT_GT(picture.width, 0);
      import_plot(path);
      size_t wrong = 0;
      // hp2xx fills by even-odd whatever FP asks: under FP1 the regions only that rule fills are
      // left out of the comparison, and checked to be filled in ours instead.
      const BITMAP ours = best_match(picture, window, rule == 1 ? nonzero_only : std::vector<WINDOW>{}, wrong);
      EXPECT_EQ(wrong, 0u) << "dark: ours " << ours.count() << ", hp2xx " << picture.count();
      const BITMAP ours_plain = paint(job_levels(window, picture.height, 0, 0), picture.width, picture.height);
      for (const WINDOW& w : nonzero_only) {
        const int x = static_cast<int>((w.x0 + w.x1) / 2 * PIXELS_PER_PLOTTER_UNIT);
        const int y = picture.height - static_cast<int>((w.y0 + w.y1) / 2 * PIXELS_PER_PLOTTER_UNIT);
        EXPECT_EQ(ours_plain.at(x, y), rule == 1) << w.x0 << "," << w.y0;
      }
      clear_database(true, false);
    }
  }
}

}  // namespace
