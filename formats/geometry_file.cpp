/*
 * Writes the visible elements of a set of layers as lines of text, with lengths in the current
 * display unit. write_geometry_file opens the target and writes the two head lines, then walks
 * down from layers through the visible databases, sublayers and buckets to single records. Groups
 * and step-and-repeat blocks are followed by recursion. Lines collect in one GEO_OUTPUT, which
 * must be flushed before the file is committed.
 */
#include "formats/geometry_file.h"

#include <initializer_list>

#include "geometry/polygon.h"
#include "geometry/polygon_group.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/poly_ops.h"
#include "model/routing_path.h"
#include "model/units.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/replace_file.h"
#include "utility/text_units.h"

namespace {

// The file being written, with the text not yet handed to it: lines are gathered and written in
// large pieces.
class GEO_OUTPUT {
 public:
  // Keeps a reference, so the file must outlive this object. There is no flush on destruction: the
  // owner has to call flush() after the last line.
  explicit GEO_OUTPUT(REPLACING_FILE& file) : file_(file) {}

  // The items joined by ", ", then CR LF; prefix goes in front of the first item without separator.
  void line(std::initializer_list<std::string> items, const char* prefix = "") {
    pending_ += prefix;
    bool first = true;
    for (const std::string& item : items) {
      if (!first) pending_ += ", ";
      pending_ += item;
      first = false;
    }
    pending_ += "\r\n";
    // Tested after a complete line, so the buffer may pass 65536 bytes by part of a line, and each
    // piece handed over ends at a line end.
    if (pending_.size() >= FLUSH_BYTES) flush();
  }
  void flush() {
    file_.write(pending_.data(), pending_.size());
    pending_.clear();
  }

 private:
  static constexpr size_t FLUSH_BYTES = 1 << 16;
  REPLACING_FILE& file_;
  std::string pending_;
};

// Divides by the factor of the display unit in force, the same unit the "Units" line names, so the
// unit must not change during an export.
std::string geo_length(int64_t value) {
  return ftoa_trim(static_cast<double>(value) / display_factor, display_decimals);
}

std::string geo_xy_text(int64_t x, int64_t y) { return "X" + geo_length(x) + ", Y" + geo_length(y); }
std::string geo_xy_text(const lPOINT& p) { return geo_xy_text(p.x, p.y); }
// Widened before subtracting: a box from -2000000000 to 2000000000 is 4000000000 wide, more than a
// signed 32-bit value holds.
std::string geo_size_text(const lRECT& box) {
  return geo_xy_text(static_cast<int64_t>(box.xmax) - box.xmin, static_cast<int64_t>(box.ymax) - box.ymin);
}
std::string geo_centre_text(int64_t x, int64_t y) { return "(" + geo_xy_text(x, y) + ")"; }
std::string geo_number(char letter, int64_t n) { return letter + std::to_string(n); }

// The head line of a record takes a "-" when its level is clear; no other line does.
const char* geo_clear_prefix(const EL_BUCKET* bucket) { return bucket->is_clear() ? "-" : ""; }

// One line per segment, in outline order; an open outline has no closing segment.
void geo_write_segments(GEO_OUTPUT& out, const lPOLY& outline) {
  int32_t index = 0;
  // An outline without used entries gives no edges, so edge_count() is not asked and no segment
  // line is written.
  const int32_t edges = outline.used > 0 ? outline.edge_count() : 0;
  for (int32_t k = 0; k < edges; ++k) {
    lSEG s;
    // index is the walk's cursor, carried from call to call; it has to be declared outside the
    // loop, and k merely counts the edges.
    outline.next_normalized_segment(s, index);
    POINT_PAIR ends;
    s.abs_ends(ends);
    if (!s.is_arc()) {
      out.line({"\tStraight", geo_xy_text(ends.x1, ends.y1), geo_xy_text(ends.x2, ends.y2)});
      continue;
    }
    // Two ends and a centre fit two different arcs; the middle point tells which one is meant. It
    // stands between the ends, and the centre comes last in parentheses.
    lPOINT middle;
    s.arc_midpoint(middle);
    out.line({"\tArc", geo_xy_text(ends.x1, ends.y1), geo_xy_text(middle), geo_xy_text(ends.x2, ends.y2),
              geo_centre_text(s.cx, s.cy)});
  }
}

// A hole has no end line of its own. A polygon with two holes gives a Start line with H2, the
// outer segments, two Hole lines each followed by its segments, and one End.
void geo_write_hole(GEO_OUTPUT& out, const lPOLY& hole) {
  out.line({"Polygon", "Hole", geo_size_text(hole.box), geo_number('E', hole.count)});
  geo_write_segments(out, hole);
}

void geo_write_polygon(GEO_OUTPUT& out, const EL_BUCKET* bucket, const POLY_REC& poly) {
  const lPOLY* outer = poly.group.polygons;
  // A polygon without contours leaves no trace, not even a Start and End pair. The first contour
  // is the outer one and those linked after it are the holes.
  if (!outer) return;
  int holes = 0;
  for (const lPOLY* h = outer->next; h; h = h->next) ++holes;
  out.line({"Polygon", "Start", geo_size_text(outer->box), geo_number('E', outer->count), geo_number('H', holes)},
           geo_clear_prefix(bucket));
  geo_write_segments(out, *outer);
  for (const lPOLY* h = outer->next; h; h = h->next) geo_write_hole(out, *h);
  out.line({"Polygon", "End"});
}

void geo_write_path(GEO_OUTPUT& out, const EL_BUCKET* bucket, pkPOLY_D& path) {
  out.line({"Path", geo_number('T', path.tool), geo_size_text(path.bbox(false)), geo_number('P', path.extra)},
           geo_clear_prefix(bucket));
  // Without an outline the path still gets its head and End lines, with no segments between them.
  if (const lPOLY* outline = path.outline()) geo_write_segments(out, *outline);
  out.line({"Path", "End"});
}

// Pads, traces and arcs take one line each and no End line. The aperture belongs to the bucket, so
// all its records share one D-code.
void geo_write_element(GEO_OUTPUT& out, const EL_BUCKET* bucket, const EL_REC* rec) {
  const APERTURE& aperture = aperture_at(bucket->aperture);
  const std::string dcode = geo_number('D', aperture.dcode);
  const char* prefix = geo_clear_prefix(bucket);
  switch (bucket->type) {
    case EL_PAD: {
      const auto* pad = static_cast<const PAD_REC*>(rec);
      // A pad whose aperture is an NC tool is a drilled hole, so it is listed under its tool
      // number instead of a D-code.
      if (aperture.shape.type == SHAPE_NC_TOOL)
        out.line({"Hole", geo_number('T', aperture.shape.tool_number()), geo_xy_text(pad->x, pad->y)}, prefix);
      else out.line({"Pad", dcode, geo_xy_text(pad->x, pad->y)}, prefix);
      break;
    }
    case EL_TRACE: {
      const auto* t = static_cast<const TRACE_REC*>(rec);
      out.line({"Straight", dcode, geo_xy_text(t->x1, t->y1), geo_xy_text(t->x2, t->y2)}, prefix);
      break;
    }
    case EL_ARC: {
      const ARC_WORDS& a = static_cast<const ARC_REC*>(rec)->arc;
      lPOINT middle;
      arc_segment(a).arc_midpoint(middle);
      // The arc's ends are stored relative to its centre: with cx 1000 and x1 -200 the line shows
      // 800. The 64-bit copies keep these sums from overflowing.
      const int64_t cx = a.cx, cy = a.cy;
      out.line({"Arc", dcode, geo_xy_text(cx + a.x1, cy + a.y1), geo_xy_text(middle), geo_xy_text(cx + a.x2, cy + a.y2),
                geo_centre_text(cx, cy)},
               prefix);
      break;
    }
    default: break;
  }
}

// The bucket's type decides what its records are cast to, so a record must match the type of the
// bucket that holds it.
void geo_visit_bucket(GEO_OUTPUT& out, EL_BUCKET* bucket) {
  for (EL_REC* r = bucket->first; r; r = r->next) {
    switch (bucket->type) {
      case EL_POLYGON: geo_write_polygon(out, bucket, *static_cast<const POLY_REC*>(r)); break;
      case EL_PATH: geo_write_path(out, bucket, *static_cast<pkPOLY_D*>(r)); break;
      default: geo_write_element(out, bucket, r); break;
    }
  }
}

// The visible buckets of the list, descending into groups and into step-and-repeat blocks, whose
// contents are listed once at their stored coordinates.
void geo_visit_list(GEO_OUTPUT& out, const BUCKET_HEAD* list) {
  for (EL_BUCKET* b = list->first; b; b = b->next) {
    // Visibility is not asked of the group or block itself; the buckets inside are tested one by
    // one in the recursive call. One without contents is skipped.
    if (b->type == EL_SR_BLOCK || b->type == EL_GROUP) {
      if (b->block) geo_visit_list(out, b->block);
    } else if (b->is_visible()) {
      geo_visit_bucket(out, b);
    }
  }
}

void geo_write_layer(GEO_OUTPUT& out, int layer) {
  for (int db = 0; db < 2; ++db) {
    if (!is_database_visible(db)) continue;
    for (const SUBLAYER* s = element_dbs[db].layers[layer].first; s; s = s->next) geo_visit_list(out, s);
  }
}

}  // namespace

bool write_geometry_file(const LAYER_SET& layers, const std::string& path, bool quiet) {
  if (!quiet) show_progress("Exporting '%s'", path.c_str());
  REPLACING_FILE file;
  // Refused by number, as a failed close is.
  if (!file.open(path)) {
    file_write_error(path.c_str());
    return false;
  }
  GEO_OUTPUT out(file);
  out.line({"Quenterra geometry file V" + std::to_string(GEOMETRY_FILE_VERSION)});
  out.line({"Units", display_unit_name()});
  // next() moves layer on as well as ending the loop, which is why there is no increment. Hidden
  // or empty layers add no line.
  for (int layer = layers.first; layers.next(layer);)
    if (layer_visible_with_elements(layer)) geo_write_layer(out, layer);
  // Up to 64 KB of text may still be waiting here; committing first would leave the end of the
  // listing out of the file.
  out.flush();
  if (!file.commit()) {
    file_write_error(path.c_str());
    return false;
  }
  if (!quiet) clear_progress_text();
  return true;
}
