#pragma once
// Shared helpers of the reader tests: a fixture that reads Gerber text or files into layer 1 of a new
// inch job and brings the job back afterwards, and listings of what was read (elements, apertures
// with their primitives) for exact comparisons and golden files.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/gerber_reader.h"
#include "formats/import_options.h"
#include "formats/reader_sink.h"
#include "model/commit.h"
#include "model/custom_apertures.h"
#include "model/dcode_table.h"
#include "model/dump.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/transcode.h"
#include "model/units.h"
#include "platform/headless/headless_ui.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/str_printf.h"
#include "utility/testing/test_files.h"

inline std::string test_data(const std::string& name) { return std::string(FORMATS_TEST_DATA) + "/" + name; }

class GerberTest : public ::testing::Test {
 protected:
  void TearDown() override {
    set_unit_globals(UNIT_INCH);
    clear_database(true, false);
    transcode_begin(nullptr);  // the counts of a run that did not begin one
  }

  // Reads a file into layer 1; the staged elements are committed when the read succeeds.
  bool read_file(const std::string& path) {
    current_import_file = IMPORT_FILE();
    current_import_file.path = path;
    import_layer_current = 1;
    import_polarity = 0;
    const bool ok = ReadGerberFile(nullptr, 0, 0);
    if (ok) commit_new_elements_quiet(false, true);
    return ok;
  }

  bool read_text(const std::string& text, const std::string& name = "test.gbr") {
    const std::string path = folder_ / name;
    write_test_file(path, text);
    return read_file(path);
  }

  // The texts of the boxes shown so far.
  static std::vector<std::string> boxes() {
    std::vector<std::string> out;
    for (const auto& b : platform::headless_ui().boxes()) out.push_back(b.text);
    return out;
  }
  static bool box_mentions(const std::string& part) {
    for (const auto& b : platform::headless_ui().boxes())
      if (b.text.find(part) != std::string::npos) return true;
    return false;
  }

  TEST_FOLDER folder_;
  IMPORT_OPTIONS_SCOPE options_;
};

// The element lines of the canonical dump, without their common "EL db=0 layer=1 " prefix.
inline std::vector<std::string> element_lines() {
  std::vector<std::string> out;
  std::istringstream in(dump_job());
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, 3, "EL ") != 0) continue;
    const std::string prefix = "EL db=0 layer=1 ";
    out.push_back(line.compare(0, prefix.size(), prefix) == 0 ? line.substr(prefix.size()) : line);
  }
  return out;
}

// The canonical dump without the way each arc was drawn: the job file keeps arcs in their clockwise
// order only, so this is the listing a saved job gives back.
inline std::string dump_without_arc_direction() {
  std::string s = dump_job();
  for (size_t at = s.find(" q=0x"); at != std::string::npos; at = s.find(" q=0x", at + 1)) {
    const unsigned q = std::stoul(s.substr(at + 5, 2), nullptr, 16) & ~unsigned{QUAD_REVERSED};
    s.replace(at + 5, 2, str_printf("%02X", q));
  }
  return s;
}

// One line per primitive record of a custom aperture.
inline std::string primitive_listing(const APERTURE_SHAPE& s) {
  std::string out;
  for (const PRIMITIVE& p : primitives_of(s.data)) {
    out += str_printf("  %s type=%d", p.polarity ? "paint" : "clear", p.type);
    switch (p.type) {
      case PRIM_CIRCLE: out += str_printf(" d=%d at %d,%d", p.width, p.x1, p.y1); break;
      case PRIM_RECT:
      case PRIM_RING: out += str_printf(" %dx%d at %d,%d", p.width, p.height, p.x1, p.y1); break;
      case PRIM_LINE_SQUARE:
      case PRIM_LINE_ROUND: out += str_printf(" w=%d %d,%d %d,%d", p.width, p.x1, p.y1, p.x2, p.y2); break;
      case PRIM_POLYGON:
      case PRIM_POLYGON2:
        for (const lPOINT& q : p.points) out += str_printf(" %d,%d", q.x, q.y);
        break;
      case PRIM_ARC_SQUARE:
      case PRIM_ARC_ROUND:
        out += str_printf(" w=%d centre=%d,%d start=%d,%d end=%d,%d q=0x%02X", p.width, p.arc.cx, p.arc.cy, p.arc.x1,
                          p.arc.y1, p.arc.x2, p.arc.y2, p.arc.quadrants);
        break;
      case PRIM_CONTOURS:
        for (const lPOLYGROUP* g = p.contours; g; g = g->next)
          for (const lPOLY* o = g->polygons; o; o = o->next) out += " " + poly_text(o);
        break;
      default: break;
    }
    out += "\n";
  }
  return out;
}

// The canonical dump followed by the primitives of every custom aperture.
inline std::string golden_listing() {
  std::string out = dump_job();
  DCODE_ITER it;
  while (it.next()) {
    const APERTURE_SHAPE& s = it.record->shape;
    if (s.type == SHAPE_THERMAL) {
      const THERMAL_PARAMS t = THERMAL_PARAMS::from_shape(s);
      out += str_printf("THERMAL D%d outer=%d inner=%d cut=%d cuts=%d angle=%.3f\n", it.record->dcode, t.outer, t.inner,
                        t.cut_width, t.cut_count, t.angle);
    }
    if (s.type != SHAPE_CUSTOM) continue;
    out += str_printf("PRIMITIVES D%d \"%s\" %s\n", it.record->dcode, custom_block_name(s.data).c_str(),
                      primitive_list_text(s.data).c_str());
    out += primitive_listing(s);
  }
  return out;
}
