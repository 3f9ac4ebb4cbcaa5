/*
 * Turns values gathered elsewhere into text records, converting coordinates and sizes from
 * database units as they are written. Most functions are independent and return finished text;
 * trace and pad comments share one field formatter, and contour records go through a small line
 * writer that remembers the last coordinates. One function works on data instead:
 * make_adjacency_symmetric completes the per-net adjacency lists, and should run before their
 * items are formatted if every net is to list its neighbours.
 */
#include "netlist_engine/comment_records.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "geometry/polygon.h"
#include "geometry/polygon_group.h"
#include "geometry/segment.h"
#include "netlist_engine/dcode_table.h"
#include "netlist_engine/layer_stack.h"
#include "netlist_engine/netlist_records.h"
#include "netlist_engine/run_state.h"
#include "utility/layer_type_names.h"
#include "utility/str_printf.h"

namespace {

constexpr int EDGES_PER_LINE = 4;
// Higher sequence numbers are written as 99, which keeps the L field two digits wide.
constexpr int LARGEST_LAYER_FIELD = 99;
// No converted coordinate can take this value, so the first point of a contour is always written.
constexpr int64_t NO_PREVIOUS = INT64_MIN;

// The running state of one contour record: a coordinate equal to the previous one is left out.
class CONTOUR_LINE {
 public:
  // Appends straight to the caller's string, which must outlive this object.
  explicit CONTOUR_LINE(std::string& out) : out_(out) {}
  void restart() { previous_x_ = previous_y_ = NO_PREVIOUS; }
  // Compares after conversion, so points that differ only below the output resolution count as
  // equal. With converted values, (10, 20) followed by (10, 35) gives " X10Y20" and then " Y35"; a
  // blank stands in for each coordinate left out.
  void point(int32_t x, int32_t y) {
    x = convert_coordinate(x);
    y = convert_coordinate(y);
    if (x != previous_x_) {
      out_ += str_printf(" X%d", static_cast<int>(x));
      previous_x_ = x;
    } else {
      out_ += ' ';
    }
    if (y != previous_y_) {
      out_ += str_printf("Y%d", static_cast<int>(y));
      previous_y_ = y;
    } else {
      out_ += ' ';
    }
  }
  // The direction letter goes before the first coordinate that is written: " WX5Y7" when x is new,
  // "  WY7" when only y is. The centre also becomes the previous point for the arc's end.
  void centre(int32_t x, int32_t y, char direction) {
    x = convert_coordinate(x);
    y = convert_coordinate(y);
    const bool new_x = x != previous_x_;
    if (new_x) {
      out_ += str_printf(" %cX%d", direction, static_cast<int>(x));
      previous_x_ = x;
    } else {
      out_ += ' ';
    }
    if (y != previous_y_) {
      if (!new_x) out_ += str_printf(" %c", direction);
      out_ += str_printf("Y%d", static_cast<int>(y));
      previous_y_ = y;
    } else {
      out_ += ' ';
    }
  }

 private:
  std::string& out_;
  int64_t previous_x_ = NO_PREVIOUS, previous_y_ = NO_PREVIOUS;
};

std::string feature_fields(const FEATURE_COMMENT& f, bool n_numbers, int points) {
  std::string out =
      str_printf("%s:%d:%u:%c", net_label(std::max(f.net, 0), n_numbers).c_str(), f.sequence, f.dcode_number, f.letter);
  out += str_printf(":X%dY%d", static_cast<int>(convert_coordinate(f.x1)), static_cast<int>(convert_coordinate(f.y1)));
  if (points == 2)
    out +=
        str_printf(":X%dY%d", static_cast<int>(convert_coordinate(f.x2)), static_cast<int>(convert_coordinate(f.y2)));
  // A 'C' shape is described by its width alone, so its height is written as 0.
  const int32_t height = f.letter == 'C' ? 0 : convert_coordinate(f.height);
  out += str_printf(":%d:%d:%d:%d\n", static_cast<int>(convert_coordinate(f.width)), static_cast<int>(height),
                    f.layer_code, f.board_layer);
  return out;
}

}  // namespace

int layer_type_code(int type) {
  switch (type) {
    case LT_SIG: return 27;
    case LT_PAD:
    case LT_DRI:
    case LT_PTH: return 16;
    case LT_VIA: return 32;
    case LT_VID: return 33;
    case LT_CPU: return 1;
    case LT_CPL: return 0;
    case LT_SKU: return 29;
    case LT_SKL: return 28;
    case LT_MSU: return 14;
    case LT_MSL: return 13;
    case LT_SPU: return 31;
    case LT_SPL: return 30;
    default: break;
  }
  // Each range is shifted as a block, so its members keep consecutive codes: 22 becomes 12, 28
  // becomes 17 and 32 becomes 21. Types that match nothing share code 15.
  if (type >= LT_GD1 && type <= 22) return type - 10;  // GD1-GD5 and GS1-GS5
  if (type >= LT_PW1 && type <= LT_PW5) return type - 1;
  if (type >= 28 && type <= 32) return type - 11;  // PS1-PS5
  if (type >= LT_P01 && type <= LT_P99) return type;
  return 15;
}

char shape_letter_simple(uint8_t shape) {
  if (shape == SHAPE_CIRCLE || shape == SHAPE_NC_TOOL) return 'C';
  return shape == SHAPE_SQUARE ? 'S' : 'R';
}

// A D code 12 with letter C and values 3, 27 and 1 gives ":D12:C:3:27:1"; a phase "2" adds ":P2",
// and an empty one adds nothing.
std::string format_colon_extension(const TEST_EXTENSION& e) {
  std::string out = str_printf(":%c%u:%c:%d:%d:%d", e.drill_tool ? 'T' : 'D', e.number, e.shape_letter, e.value1,
                               e.layer_code, e.value3);
  if (!e.phase.empty()) out += ":P" + e.phase;
  return out;
}

std::string trace_comment(const FEATURE_COMMENT& trace, bool n_numbers) {
  return "C$T" + feature_fields(trace, n_numbers, 2);
}

std::string pad_comment(const FEATURE_COMMENT& pad, bool n_numbers) {
  return "C$V" + feature_fields(pad, n_numbers, 1);
}

std::string polygon_contour_records(const lPOLYGROUP& group, int32_t net, int layer, bool n_numbers) {
  std::string out;
  CONTOUR_LINE line(out);
  int on_line = 0;
  for (const lPOLY* polygon = group.polygons; polygon; polygon = polygon->next) {
    if (polygon == group.polygons)
      out +=
          str_printf("C$410%s L%02d ", padded_net_name(net, n_numbers).c_str(), std::min(layer, LARGEST_LAYER_FIELD));
    else out += "\nC$020 ";
    // Each contour starts with both coordinates in full, while a C$010 continuation keeps the
    // running values and may leave repeated ones out.
    line.restart();
    on_line = 0;
    if (polygon->used <= 0) continue;
    int32_t index = 0;
    // next_segment brings the index back to 0 after the closing edge, so the test has to come at
    // the end of the loop.
    do {
      lSEG edge;
      polygon->next_segment(edge, index);
      // Breaks before the fifth edge, not after the fourth, so a contour of exactly four edges
      // gets no empty continuation; six edges are split four and two.
      if (on_line == EDGES_PER_LINE) {
        out += "\nC$010 ";
        on_line = 0;
      }
      // Arc ends are relative to the centre, hence the additions: an end at x1 = -5 around cx = 20
      // is written as 15 before conversion. A straight edge writes its start only, because the
      // next edge supplies its end.
      if (edge.is_arc()) {
        line.point(edge.x1 + edge.cx, edge.y1 + edge.cy);
        line.centre(edge.cx, edge.cy, edge.is_ccw() ? 'W' : 'C');
        line.point(edge.x2 + edge.cx, edge.y2 + edge.cy);
      } else {
        line.point(edge.x1, edge.y1);
      }
      ++on_line;
    } while (index != 0);
  }
  if (on_line > 0) out += '\n';
  return out;
}

void make_adjacency_symmetric(std::vector<ADJNETS>& nets) {
  std::vector<bool> had_items(nets.size());
  // Recorded before any mirroring. Otherwise the first item mirrored into an empty list would make
  // it look filled, and its remaining neighbours would be missed.
  for (size_t n = 0; n < nets.size(); ++n) had_items[n] = !nets[n].items.empty();
  // Nets in ascending order, so each mirrored list holds its pairs (e, b) by ascending e.
  for (size_t e = 0; e < nets.size(); ++e) {
    if (!had_items[e]) continue;
    for (const ADJACENCY_ITEM& pair : nets[e].items) {
      const int32_t b = pair.other_net;
      // The first test also rejects negative numbers before b is used as an index. As b differs
      // from e, the push below does not disturb the list being walked.
      if (b <= static_cast<int32_t>(e) || static_cast<size_t>(b) >= nets.size() || had_items[b]) continue;
      ADJACENCY_ITEM mirrored = pair;
      mirrored.other_net = static_cast<int32_t>(e);
      // Seen from net b the two contours change roles; distance, layer, shield and flags hold for
      // both directions.
      std::swap(mirrored.own, mirrored.other);
      nets[b].net = b;
      nets[b].items.push_back(mirrored);
    }
  }
}

std::string adjacency_comment(const ADJACENCY_COMMENT& item) {
  std::string out = str_printf("CCC$A%d,%d,%d,%d,L%d%s\n", item.net, item.other_net, item.shield_net,
                               static_cast<int>(convert_coordinate(static_cast<int32_t>(item.distance))),
                               item.board_layer, item.shielded ? ",SHIELDED" : "");
  // A mirrored item keeps its reported flag, so the net order is what stops a pair from being
  // written twice.
  if (item.other_net > item.net && item.reported && !item.shielded)
    out += str_printf("C$A%d,%d,%d\n", item.net, item.other_net,
                      static_cast<int>(convert_coordinate(static_cast<int32_t>(item.distance))));
  return out;
}

std::string cad_layer_line(const std::string& name, int layer_type, int access, const std::string& layer_name,
                           int32_t plane_net) {
  std::string out =
      str_printf("C %s %s A%d %s", name.c_str(), LayerTypeName(layer_type).c_str(), access, layer_name.c_str());
  if (plane_net >= 0) out += str_printf(" Netlist number = %d", plane_net);
  return out + '\n';
}

std::string blankout_record(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return str_printf("CBLANK_OUT  X%dY%d X%dY%d\n", static_cast<int>(convert_coordinate(x2)),
                    static_cast<int>(convert_coordinate(y2)), static_cast<int>(convert_coordinate(x1)),
                    static_cast<int>(convert_coordinate(y1)));
}

std::string soldermask_record(int32_t size_x, int32_t size_y, bool round, uint32_t dcode_number, bool upper) {
  // A round opening is given by its X size, with Y written as 0.
  return str_printf("C$SOLDM:X%dY%d:D%u:%c\n", static_cast<int>(convert_coordinate(size_x)),
                    round ? 0 : static_cast<int>(convert_coordinate(size_y)), dcode_number, upper ? 'U' : 'L');
}
