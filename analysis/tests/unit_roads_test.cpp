// Every road on which a job's lengths change units gives the numbers of the one units switch: a
// switch and back, a job of the other unit system loaded, merged or imported at a layer offset, and
// an old-format job (hundredths of a database unit). Each road is compared, length by length, with
// the same job converted once by the switch (or, for the old format, with each length times 100):
// elements of every kind (polygons and routing paths with arcs, leads and plunge points), D codes
// and tools, step-and-repeat steps, the frame and the other job values, blank-out areas, the
// settings' lengths (the design rules among them and the NC feed rate), the analyses' prepared
// polygons, the markers and the design-rules violations of the last check.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "analysis/analysis_support.h"
#include "analysis/drc_violations.h"
#include "formats/nc_writer.h"
#include "geometry/layer_poly_set.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/model_hooks.h"
#include "model/nc_tools.h"
#include "model/poly_ops.h"
#include "model/routing_path.h"
#include "model/tests/job_file_support.h"
#include "model/undo.h"
#include "view/blankouts.h"
#include "view/point_navigation.h"
#include "view/transform_tools.h"

namespace {

// One length of the job; a radius is derived from points that round on their own, so the times-100
// oracle allows it the rounding of its ends. A length typed by users gets the switch's rounding
// correction, which snaps a value beside a round ten to it: there and back it may move by one. A
// direction or a count is no length: it never scales.
enum class KIND { LENGTH, RADIUS, CORRECTED, FLAG };
struct LENGTH {
  std::string what;
  double value;
  KIND kind = KIND::LENGTH;
};
using LENGTHS = std::vector<LENGTH>;

enum SECTION : unsigned {
  ELEMENTS = 1,   // every record of the element tables
  DCODES = 2,     // the apertures' sizes
  TOOLS = 4,      // the defined tools' sizes (a merge brings only the tools of its paths)
  JOB = 8,        // frame, grid step, marked position, carried distance, blank-out areas
  CACHE = 16,     // the analyses' prepared polygons
  SETTINGS = 32,  // the settings block's lengths
  MARKERS = 64,   // the view's markers with their correction polygons
  RESULTS = 128,  // the last check's violations
  TABLES = DCODES | TOOLS,
  ALL = 255,
};

void add(LENGTHS& out, const std::string& what, double v, KIND kind = KIND::LENGTH) { out.push_back({what, v, kind}); }

void list_outline(LENGTHS& out, const std::string& where, const lPOLY& p) {
  for (int32_t i = 0; i < p.used;) {
    if (p.points[i] == NO_POINT) {
      add(out, where + " arc centre x", p.points[i + 1]);
      add(out, where + " arc centre y", p.points[i + 2]);
      add(out, where + " arc radius", p.points[i + 3], KIND::RADIUS);
      add(out, where + " arc direction", p.points[i + 4] & SEG_CCW, KIND::FLAG);
      add(out, where + " arc end x", p.points[i + 5]);
      add(out, where + " arc end y", p.points[i + 6]);
      i += ARC_ENTRY_WORDS;
    } else {
      add(out, where + " x", p.points[i]);
      add(out, where + " y", p.points[i + 1]);
      i += 2;
    }
  }
}

void list_group(LENGTHS& out, const std::string& where, const lPOLYGROUP& g) {
  int n = 0;
  for (const lPOLY* p = g.polygons; p; p = p->next) list_outline(out, where + " outline " + std::to_string(n++), *p);
}

void list_segment(LENGTHS& out, const std::string& where, const lSEG& s) {
  const POINT_PAIR e = travel_ends(s);
  add(out, where + " x1", e.x1), add(out, where + " y1", e.y1), add(out, where + " x2", e.x2),
      add(out, where + " y2", e.y2);
  if (s.is_arc()) add(out, where + " radius", s.r, KIND::RADIUS);
}

void list_record(LENGTHS& out, const std::string& where, uint8_t type, EL_REC* r) {
  switch (type) {
    case EL_PAD: {
      auto* p = static_cast<PAD_REC*>(r);
      add(out, where + " pad x", p->x), add(out, where + " pad y", p->y);
      break;
    }
    case EL_TRACE: {
      auto* t = static_cast<TRACE_REC*>(r);
      add(out, where + " trace x1", t->x1), add(out, where + " trace y1", t->y1);
      add(out, where + " trace x2", t->x2), add(out, where + " trace y2", t->y2);
      break;
    }
    case EL_ARC: {
      const ARC_WORDS& w = static_cast<ARC_REC*>(r)->arc;
      add(out, where + " arc cx", w.cx), add(out, where + " arc cy", w.cy);
      add(out, where + " arc x1", w.x1, KIND::RADIUS), add(out, where + " arc y1", w.y1, KIND::RADIUS);
      add(out, where + " arc x2", w.x2, KIND::RADIUS), add(out, where + " arc y2", w.y2, KIND::RADIUS);
      add(out, where + " arc radius", w.radius, KIND::RADIUS);
      add(out, where + " arc direction", w.quadrants & QUAD_REVERSED, KIND::FLAG);
      break;
    }
    case EL_POLYGON: list_group(out, where + " polygon", static_cast<POLY_REC*>(r)->group); break;
    case EL_PATH: {
      auto* p = static_cast<pkPOLY_D*>(r);
      list_outline(out, where + " path line", *p->line);
      add(out, where + " path compensation", p->flags, KIND::FLAG);
      list_segment(out, where + " path lead-in", p->lead_in);
      list_segment(out, where + " path lead-out", p->lead_out);
      add(out, where + " path entry x", p->entry.x), add(out, where + " path entry y", p->entry.y);
      add(out, where + " path length", p->length());
      break;
    }
    default: break;
  }
}

void list_buckets(LENGTHS& out, const std::string& where, const BUCKET_HEAD* head) {
  int n = 0;
  for (const EL_BUCKET* b = head->first; b; b = b->next, ++n) {
    const std::string at = where + " bucket " + std::to_string(n);
    if (b->type <= EL_PATH) {
      int k = 0;
      for (EL_REC* r = b->first; r; r = r->next) list_record(out, at + " record " + std::to_string(k++), b->type, r);
    } else if (const SR_BLOCK* blk = b->sr_block()) {
      add(out, at + " step x", blk->params.step_x), add(out, at + " step y", blk->params.step_y);
      add(out, at + " repeats", blk->params.nx * 1000 + blk->params.ny, KIND::FLAG);
      list_buckets(out, at, blk);
    } else if (const TEXT_BLOCK* t = b->text_block()) {
      add(out, at + " text height", t->spec.height);
      add(out, at + " text spacing x", t->spec.spacing_x), add(out, at + " text spacing y", t->spec.spacing_y);
      add(out, at + " text origin x", t->spec.origin_x), add(out, at + " text origin y", t->spec.origin_y);
      list_buckets(out, at, t);
    }
  }
}

// The job's lengths, section by section in a fixed order; layers are named from first_layer on.
LENGTHS lengths(unsigned sections, int first_layer = 1) {
  LENGTHS out;
  const int highest = std::max(element_dbs[0].highest, element_dbs[1].highest);
  if (sections & ELEMENTS)
    for (int t = 0; t < 2; ++t)
      for (int l = first_layer; l <= element_dbs[t].highest; ++l)
        for (const SUBLAYER* s = element_dbs[t].layers[l].first; s; s = s->next)
          list_buckets(out,
                       "table " + std::to_string(t) + " layer " + std::to_string(l - first_layer + 1) + " level " +
                           std::to_string(s->ordinal),
                       s);
  if (sections & DCODES) {
    DCODE_ITER it;
    while (it.next()) {
      const std::string d = "D" + std::to_string(it.record->dcode);
      add(out, d + " size", it.record->shape.first_size), add(out, d + " second size", it.record->shape.second_size);
    }
  }
  if (sections & TOOLS)
    for (int t = 1; t <= 255; ++t)
      if (nc_tool_table.type[t] != TOOL_UNDEFINED) add(out, "T" + std::to_string(t) + " size", nc_tool_table.size[t]);
  if (sections & JOB) {
    const lRECT& f = job_display.frame;
    add(out, "frame x1", f.xmin), add(out, "frame y1", f.ymin), add(out, "frame x2", f.xmax),
        add(out, "frame y2", f.ymax);
    add(out, "grid x", job_display.grid_step.x), add(out, "grid y", job_display.grid_step.y);
    add(out, "marked x", job_display.marked_position.x), add(out, "marked y", job_display.marked_position.y);
    add(out, "carried distance", job_carried_words[0]);
    for (const lRECT& r : job_display.blankouts) {
      add(out, "blank-out x1", r.xmin), add(out, "blank-out y1", r.ymin);
      add(out, "blank-out x2", r.xmax), add(out, "blank-out y2", r.ymax);
    }
  }
  if (sections & CACHE)
    for (int l = first_layer; l <= highest; ++l) {
      if (!layer_has_elements(l)) continue;
      lRECT box;
      get_cached_layer_polygons(l)->get_bbox(box);
      const std::string at = "prepared layer " + std::to_string(l - first_layer + 1);
      add(out, at + " x1", box.xmin), add(out, at + " y1", box.ymin);
      add(out, at + " x2", box.xmax), add(out, at + " y2", box.ymax);
    }
  if (sections & SETTINGS)
    for (int i = 0; i < settings_length_member_count; ++i) {
      const SETTINGS_LENGTH_MEMBER& m = settings_length_members[i];
      const std::string at = "settings " + std::to_string(m.offset);
      if (m.kind == LENGTH_KIND::SCALED_DOUBLE) {
        add(out, at, settings_block.real(m.offset));
        continue;
      }
      const int words = m.kind == LENGTH_KIND::RECT ? 4 : m.kind == LENGTH_KIND::POINT ? 2 : 1;
      const KIND kind = m.kind == LENGTH_KIND::CORRECTED_INT ? KIND::CORRECTED : KIND::LENGTH;
      for (int w = 0; w < words; ++w)
        add(out, at + "+" + std::to_string(4 * w), settings_block.word(m.offset + 4 * w), kind);
    }
  if (sections & SETTINGS) add(out, "NC feed rate", nc_output_options.feed_rate);
  if ((sections & MARKERS) && marker_set)
    for (const MARKER& m : marker_set->markers) {
      const POINT_PAIR e = m.ends();
      add(out, "marker x1", e.x1), add(out, "marker y1", e.y1), add(out, "marker x2", e.x2),
          add(out, "marker y2", e.y2);
      for (const lPOLYGROUP& g : m.polygons) list_group(out, "marker polygon", g);
    }
  if (sections & RESULTS)
    for (const CDRCViolation& v : drc_violations.records) {
      add(out, "violation x1", v.x1), add(out, "violation y1", v.y1), add(out, "violation x2", v.x2),
          add(out, "violation y2", v.y2), add(out, "violation distance", v.distance);
      add(out, "violation x3", v.x3), add(out, "violation y3", v.y3), add(out, "violation x4", v.x4),
          add(out, "violation y4", v.y4), add(out, "violation layer", v.board_layer, KIND::FLAG);
    }
  return out;
}

LENGTHS operator+(LENGTHS a, const LENGTHS& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The region of a G03 half circle: (0.8, 0.8) inch to (1.2, 0.8), counter-clockwise about
// (1.2, 1.0) to (1.2, 1.2), then (0.8, 1.2).
lPOLY* region_with_arc(int32_t dx = 0) {
  // An arc entry's head describes the edge that leaves its vertex.
  const int32_t w[] = {800000 + dx,  800000,  NO_POINT,     1200000 + dx, 1000000,     200000, 3,
                       1200000 + dx, 800000,  NO_POINT,     1200000 + dx, 1000000,     200000, 3,
                       1400000 + dx, 1000000, 1200000 + dx, 1200000,      800000 + dx, 1200000};
  auto* p = new lPOLY();
  p->set_points(w, static_cast<int32_t>(std::size(w)), 0);
  p->recompute_bounds();
  return p;
}

class UnitRoads : public JobFileTest {
 protected:
  void SetUp() override { install_transform_tool_hooks(); }
  void TearDown() override {
    marker_set.reset();
    remove_all_blankouts();
    set_blankouts_shown(false);
    clear_layer_poly_cache();
    clear_drc_violations();
    nc_output_options.feed_rate = saved_feed_rate;
    model_hooks::rescale_view_values = saved_view_hook;
    undo_hooks::reset_all();
    JobFileTest::TearDown();
  }

  // A new inch job with the settings' defaults (the design rules among them), a marker with its
  // correction polygon, and the analyses' cache empty.
  static void new_session() {
    clear_database(true, false);
    if (job_metric) set_units(UNIT_INCH, false);
    settings_block.reset_defaults();
    settings_block.word(SB_AUTO_SNAP) = 3001;  // one that the switch corrects on its way
    marker_set = std::make_unique<MARKER_SET>();
    MARKER m;
    m.x1 = 123457, m.y1 = -98765, m.x2 = 5000, m.y2 = 7001;
    m.polygons.emplace_back(lPOLY(lRECT{10001, 20000, 30000, 40003}));
    marker_set->markers.push_back(m);
    clear_layer_poly_cache();
    nc_output_options.feed_rate = 37.5;
    clear_drc_violations();
    drc_violations.records.push_back({10003, 20001, 30007, 40009, 5003, 60001, -70003, 80007, 90001, 2, 1, 3});
  }
  static void metric_session() {
    new_session();
    set_units(UNIT_MM, false);
  }

  // The rich job of the job file tests, a polygon with an arc, a compensated routing path along the
  // same outline with an arc lead, the job values and blank-out areas.
  static void build_job(bool with_paths) {
    build_rich_job();
    if (!with_paths) delete_layer_elements(3);
    find_or_create_bucket({0, 6, 1}, EL_POLYGON, NO_APERTURE);
    lPOLYGROUP* g = make_polygroup(region_with_arc());
    add_polygon_record(g);
    if (with_paths) {
      nc_tool_table.set({6, 93751, TOOL_ROUT});
      auto* path = new pkPOLY_D(region_with_arc(1000001), 6);
      path->set_compensation(COMPENSATION_RIGHT);
      ASSERT_TRUE(path->set_lead(LEAD_ARC, 2.5, {2000001, 800000}, {1950001, 740003}));
      find_or_create_bucket({0, 7, 1}, EL_PATH, 6);
      add_path_record(path);
    }
    current_element = {};
    job_display.frame = {-10001, 5003, 2500007, 1900001};
    job_display.grid_step = {1001, 2503};
    job_display.marked_position = {123457, -98765};
    job_display.position_marked = true;
    job_carried_words[0] = 12347;
    add_blankout_area({100001, 200003, 300007, 400009});
    set_blankouts_shown(true);
  }
  static void delete_layer_elements(int layer) {
    for (int t = 0; t < 2; ++t) {
      element_dbs[t].layers[layer].delete_all(false);
      element_dbs[t].update_highest();
    }
  }

  // The job built in inches (or, with to_metric, switched to mm once it was) saved as a job file.
  std::string saved_job(const char* name, bool with_paths, bool to_metric) {
    new_session();
    build_job(with_paths);
    if (to_metric) set_units(UNIT_MM, false);
    return saved(name);
  }
  std::string saved(const char* name) {
    const std::string p = path(name);
    EXPECT_TRUE(save_job_file(p, 12, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
    return p;
  }

  // The same file in the old format: without the file-flags record every coordinate is read as
  // hundredths of a database unit.
  std::string old_format_copy(const std::string& from, const char* name) {
    std::string bytes = read_test_file(from);
    size_t at = header_text(12).size();
    // The layer records and the plotter resolution come first, each with its length word.
    while (at + 5 <= bytes.size() && static_cast<uint8_t>(bytes[at]) != TAG_FILE_FLAGS)
      at += 5 + FILE_READER(bytes.substr(at + 1, 4)).u32();
    EXPECT_LT(at, bytes.size());
    bytes.erase(at, 9);
    const std::string p = path(name);
    write_test_file(p, bytes);
    return p;
  }

  decltype(model_hooks::rescale_view_values) saved_view_hook = model_hooks::rescale_view_values;
  double saved_feed_rate = nc_output_options.feed_rate;
};

// Compares each length: exactly where the road and the reference convert once; there and back a
// corrected length may move by one and a double by its last bit; with the oracle factor the
// reference's lengths are multiplied by it, and a radius (or an arc's end, which the rounded radius
// follows) may differ by the rounding of its ends.
void expect_same_lengths(const char* road, const LENGTHS& got, const LENGTHS& reference, double factor, bool back) {
  ASSERT_EQ(got.size(), reference.size()) << road;
  int reported = 0;
  for (size_t i = 0; i < got.size() && reported < 10; ++i) {
    const LENGTH& g = got[i];
    const LENGTH& r = reference[i];
    const double want = r.kind == KIND::FLAG ? r.value : r.value * factor;
    double slack = factor != 1 && r.kind == KIND::RADIUS ? factor : 0;
    if (back) slack = r.kind == KIND::CORRECTED ? 1 : std::fabs(want) * 1e-12;
    if (g.what != r.what || std::fabs(g.value - want) > slack) {
      ADD_FAILURE() << road << ": " << g.what << " = " << g.value << ", converted once: " << r.what << " = " << want;
      ++reported;
    }
  }
}

}  // namespace

TEST_F(UnitRoads, EveryRoadGivesTheLengthsOfTheOneUnitsSwitch) {
  const std::string inch = saved_job("inch.bin", true, false);
  const std::string metric = saved_job("metric.bin", true, true);
  const std::string old_inch = old_format_copy(saved_job("plain.bin", false, false), "old.bin");
  const std::string plain = path("plain.bin");

  // Fills the analyses' cache before every conversion: a stale record would show as a length of the
  // old units.
  const auto prepared = [] { lengths(CACHE); };
  const auto load = [](const std::string& p) {
    clear_database(true, false);
    EXPECT_TRUE(load_job_file(p, false));
  };
  struct ROAD {
    const char* name;
    std::function<LENGTHS()> road, reference;
    double oracle_factor = 1;
    bool there_and_back = false;
  };
  // A session in the file's units, or in the other ones.
  const auto session = [](bool metric) { metric ? metric_session() : new_session(); };
  // A job file loaded in a session of its own units: its elements and job values as it holds them;
  // the settings and markers of a session of the other units converted once by the switch.
  const auto loaded_reference = [&](const std::string& file, bool file_metric) {
    return [&, file, file_metric] {
      session(file_metric);
      load(file);
      const LENGTHS job = lengths(ELEMENTS | TABLES | JOB | CACHE);
      session(!file_metric);
      set_units(file_metric ? UNIT_MM : UNIT_INCH, false);
      return job + lengths(SETTINGS | MARKERS | RESULTS);
    };
  };
  // A job file loaded in a session of its own units, then switched once.
  const auto switched_reference = [&](const std::string& file, bool file_metric) {
    return [&, file, file_metric] {
      session(file_metric);
      load(file);
      prepared();
      set_units(file_metric ? UNIT_INCH : UNIT_MM, false);
      return lengths(ELEMENTS | TABLES | CACHE);
    };
  };
  // The old-format file's job as the same file in this program's format holds it.
  const auto plain_reference = [&](unsigned sections) {
    return [&, sections] {
      new_session();
      load(plain);
      return lengths(sections);
    };
  };
  const ROAD roads[] = {
      {"a switch and back",
       [&] {
         new_session();
         build_job(true);
         prepared();
         set_units(UNIT_MM, false);
         prepared();
         set_units(UNIT_INCH, false);
         return lengths(ALL);
       },
       [&] {
         new_session();
         build_job(true);
         return lengths(ALL);
       },
       1, true},
      {"an inch job loaded with the settings in mm",
       [&] {
         metric_session();
         load(inch);
         return lengths(ALL);
       },
       loaded_reference(inch, false)},
      {"a metric job loaded with the settings in inches",
       [&] {
         new_session();
         load(metric);
         return lengths(ALL);
       },
       loaded_reference(metric, true)},
      {"an inch job merged into a metric job",
       [&] {
         metric_session();
         prepared();
         EXPECT_TRUE(import_job_file(inch, 1, 0, 0, false, false));
         return lengths(ELEMENTS | TABLES | CACHE);
       },
       switched_reference(inch, false)},
      {"an inch job imported at layer 11 of a metric job",
       [&] {
         metric_session();
         EXPECT_TRUE(import_job_file(inch, 11, 0, 0, false, false));
         return lengths(ELEMENTS | TABLES | CACHE, 11);
       },
       switched_reference(inch, false)},
      {"a metric job merged into an inch job",
       [&] {
         new_session();
         EXPECT_TRUE(import_job_file(metric, 1, 0, 0, false, false));
         return lengths(ELEMENTS | TABLES | CACHE);
       },
       switched_reference(metric, true)},
      {"an old-format job loaded",
       [&] {
         new_session();
         load(old_inch);
         return lengths(ELEMENTS | TABLES | JOB);
       },
       plain_reference(ELEMENTS | TABLES | JOB), 100},
      {"an old-format job merged",
       [&] {
         new_session();
         EXPECT_TRUE(import_job_file(old_inch, 1, 0, 0, false, false));
         return lengths(ELEMENTS | DCODES);
       },
       plain_reference(ELEMENTS | DCODES), 100},
  };
  for (const ROAD& r : roads) {
    const LENGTHS reference = r.reference();
    const LENGTHS got = r.road();
    expect_same_lengths(r.name, got, reference, r.oracle_factor, r.there_and_back);
  }
}

// The lengths that the switch converts for the layers above the model: the NC feed rate (inch per
// minute in an inch job, millimetre per second in a metric one) and the last check's violations.
TEST_F(UnitRoads, ASwitchConvertsTheFeedRateAndTheViolationsWithTheData) {
  new_session();
  build_job(false);
  set_units(UNIT_MM, false);
  EXPECT_DOUBLE_EQ(nc_output_options.feed_rate, 37.5 * 0.4233333333333333);
  ASSERT_EQ(drc_violations.records.size(), 1u);
  const CDRCViolation& v = drc_violations.records[0];
  EXPECT_EQ(v.x1, 25408);   // 10003 * 2.54 = 25407.62
  EXPECT_EQ(v.x3, 152403);  // 60001 * 2.54 = 152402.54
  EXPECT_EQ(v.y3, -177808);
  EXPECT_EQ(v.distance, 12708);  // 5003 * 2.54 = 12707.62
  EXPECT_EQ(v.board_layer, 2);
  EXPECT_EQ(v.code, 3);
}
