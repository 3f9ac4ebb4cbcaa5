/*
 * Converts the open job to a folder tree of text files, one features file per occupied layer.
 * write_odb_tree explodes the blocks, then walks the layers; write_buckets and write_bucket pass
 * each element to a FEATURES_WRITER as a pad, line, arc or surface. The writer numbers symbols
 * while it collects records, and text() puts the finished table ahead of them, so it is called
 * once a layer is complete. The matrix is gathered along the way and written after the layers.
 */
#include "tools/testing/odb_tree_writer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include "geometry/polygon_group.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/element_outlines.h"
#include "model/layers.h"
#include "model/step_repeat.h"
#include "model/text_block.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

namespace {

// Lets unique_ptr release a whole outline list through free_polygroup_list rather than delete.
struct GROUP_LIST_DELETER {
  void operator()(lPOLYGROUP* first) const { free_polygroup_list(first); }
};
using OWNED_GROUPS = std::unique_ptr<lPOLYGROUP, GROUP_LIST_DELETER>;

// One layer's features file: the symbol table is collected while the records are written.
class FEATURES_WRITER {
 public:
  // Symbol sizes use a thousandth of the coordinate unit. At 100000 database units to the
  // millimetre, per_symbol_unit_ is 100, so a size of 50000 is written as 500 microns.
  explicit FEATURES_WRITER(bool metric)
      : metric_(metric), per_unit_(db_units_per(metric ? UNIT_MM : UNIT_INCH)), per_symbol_unit_(per_unit_ / 1000) {}

  std::string text() const {
    std::string out = metric_ ? "UNITS=MM\n" : "UNITS=INCH\n";
    // The table in index order, as job files list it.
    std::vector<const std::string*> names(symbols_.size());
    // The map is sorted by name, so the names are put back by index. Indices run from 0 without
    // gaps, which leaves no slot null.
    for (const auto& [name, index] : symbols_) names[static_cast<size_t>(index)] = &name;
    for (size_t i = 0; i < names.size(); ++i) out += str_printf("$%zu %s\n", i, names[i]->c_str());
    return out + records_;
  }

  void pad(int32_t x, int32_t y, const std::string& symbol, bool clear) {
    records_ += "P " + xy(x, y) + str_printf(" %d %c 0 0\n", symbol_index(symbol), clear ? 'N' : 'P');
  }
  void line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const std::string& symbol, bool clear) {
    records_ +=
        "L " + xy(x1, y1) + " " + xy(x2, y2) + str_printf(" %d %c 0\n", symbol_index(symbol), clear ? 'N' : 'P');
  }
  void arc(const ARC_REC& a, const std::string& symbol, bool clear) {
    const ARC_WORDS& w = a.arc;
    // The record's ends are relative to its centre, in clockwise order (whichever way it was drawn).
    records_ += "A " + xy(w.cx + w.x1, w.cy + w.y1) + " " + xy(w.cx + w.x2, w.cy + w.y2) + " " + xy(w.cx, w.cy) +
                str_printf(" %d %c 0 Y\n", symbol_index(symbol), clear ? 'N' : 'P');
  }
  // The first polygon of the group is written as the outer contour and those after it as holes, so
  // their order in the list matters.
  void surface(const lPOLYGROUP& group, bool clear) {
    records_ += clear ? "S N 0\n" : "S P 0\n";
    for (const lPOLY* p = group.polygons; p; p = p->next) contour(*p, p == group.polygons);
    records_ += "SE\n";
  }

  // A size in the symbol units (mils or microns).
  std::string size(int32_t units) const { return number(units / per_symbol_unit_); }

 private:
  // "%.6f" guarantees a decimal point, so stripping zeros cannot shorten a whole number: 100
  // becomes "100.000000", "100." and then "100". A tiny negative value ends as "-0" and is written
  // as "0".
  static std::string number(double v) {
    std::string s = str_printf("%.6f", v);
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
  }
  std::string xy(int32_t x, int32_t y) const { return number(x / per_unit_) + " " + number(y / per_unit_); }

  int symbol_index(const std::string& name) {
    // The size is read before the insertion, so a new name gets the next free index; a known name
    // keeps the one it has.
    const auto [it, added] = symbols_.try_emplace(name, static_cast<int>(symbols_.size()));
    return it->second;
  }

  // Works in two passes: the packed words are first unpacked into vertices, then one edge is
  // written from each vertex to the next.
  void contour(const lPOLY& p, bool outer) {
    std::vector<std::pair<lPOINT, const int32_t*>> vertices;  // point, and its arc words when an arc starts there
    for (int32_t i = 0; i < p.used;) {
      const int32_t* w = p.points + i;
      // NO_POINT marks an arc entry: its centre is in words 1 and 2, its direction in bit 2 of
      // word 4 and its start point in words 5 and 6. A plain vertex takes two words.
      if (w[0] == NO_POINT) {
        vertices.push_back({lPOINT{w[5], w[6]}, w});
        i += ARC_ENTRY_WORDS;
      } else {
        vertices.push_back({lPOINT{w[0], w[1]}, nullptr});
        i += 2;
      }
    }
    if (vertices.empty()) return;
    records_ += "OB " + xy(vertices[0].first.x, vertices[0].first.y) + (outer ? " I\n" : " H\n");
    for (size_t k = 0; k < vertices.size(); ++k) {
      // The modulo closes the contour: with three vertices the edges run 0 to 1, 1 to 2 and 2 to
      // 0.
      const lPOINT& to = vertices[(k + 1) % vertices.size()].first;
      if (const int32_t* w = vertices[k].second)
        records_ += "OC " + xy(to.x, to.y) + " " + xy(w[1], w[2]) + ((w[4] & 2) ? " N\n" : " Y\n");
      else records_ += "OS " + xy(to.x, to.y) + "\n";
    }
    records_ += "OE\n";
  }

  bool metric_;
  // per_symbol_unit_ is initialised from per_unit_, so it must stay declared after it.
  double per_unit_, per_symbol_unit_;
  std::map<std::string, int> symbols_;
  std::string records_;
};

// The standard symbol of a flash; empty when the aperture has none.
std::string pad_symbol(const APERTURE_SHAPE& s, const FEATURES_WRITER& w) {
  // An empty result sends the flash to the outline path in write_bucket, as for a rotated aperture
  // or a square with a hole. A round one of 60 with a hole of 30 becomes "donut_r60x30".
  if (s.rotation != 0) return {};
  switch (s.type) {
    case SHAPE_ROUND:
      return s.inner_size() > 0 ? "donut_r" + w.size(s.first_size) + "x" + w.size(s.inner_size())
                                : "r" + w.size(s.first_size);
    case SHAPE_SQUARE: return s.inner_size() > 0 ? std::string() : "s" + w.size(s.first_size);
    case SHAPE_RECT: return "rect" + w.size(s.first_size) + "x" + w.size(s.second_size);
    case SHAPE_OBROUND: return "oval" + w.size(s.first_size) + "x" + w.size(s.second_size);
    default: return {};
  }
}

// Declared ahead because text blocks hold buckets of their own, which makes the two functions call
// each other.
void write_buckets(FEATURES_WRITER& w, const BUCKET_HEAD& head, bool clear);

// Elements written in a simpler form continue with the next record; whatever is left falls through
// to the outline at the end of the loop. A text block passes on the polarity of its level.
void write_bucket(FEATURES_WRITER& w, EL_BUCKET* b, bool clear) {
  if (const TEXT_BLOCK* text = b->text_block()) return write_buckets(w, *text, clear);
  const APERTURE_SHAPE& shape = aperture_at(b->aperture).shape;
  const bool round_pen = shape.type == SHAPE_ROUND && shape.first_size > 0;
  for (EL_REC* r = b->first; r; r = r->next) {
    if (b->type == EL_PAD) {
      const auto* p = static_cast<const PAD_REC*>(r);
      if (const std::string symbol = pad_symbol(shape, w); !symbol.empty()) {
        w.pad(p->x, p->y, symbol, clear);
        continue;
      }
    } else if (b->type == EL_TRACE && round_pen) {
      const auto* t = static_cast<const TRACE_REC*>(r);
      w.line(t->x1, t->y1, t->x2, t->y2, "r" + w.size(shape.first_size), clear);
      continue;
    } else if (b->type == EL_ARC && round_pen) {
      w.arc(*static_cast<const ARC_REC*>(r), "r" + w.size(shape.first_size), clear);
      continue;
    } else if (b->type == EL_POLYGON) {
      w.surface(static_cast<const POLY_REC*>(r)->group, clear);
      continue;
    }
    // Declared before the outline, so the groups are freed while the scope still stands.
    OUTLINE_SCOPE scope;
    const OWNED_GROUPS outline(dbp_outline(DBP{b, r}));
    for (const lPOLYGROUP* g = outline.get(); g; g = g->next) w.surface(*g, clear);
  }
}

void write_buckets(FEATURES_WRITER& w, const BUCKET_HEAD& head, bool clear) {
  for (EL_BUCKET* b = head.first; b; b = b->next) write_bucket(w, b, clear);
}

// A folder that cannot be made is not reported here but shows when the stream fails to open.
// Closing before the test flushes the text, so a late write error is caught too.
bool write_file(const std::filesystem::path& path, const std::string& text, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) error = "cannot write " + path.string();
  return static_cast<bool>(out);
}

}  // namespace

// The matrix rows count only occupied layers, while names keep the layer number: with layers 1 and
// 4 in use, rows 1 and 2 are layer1 and layer4. A failure part way leaves the files already
// written in place.
bool write_odb_tree(const std::string& folder, bool metric, std::string& error) {
  // Step-and-repeat blocks as the copies they stand for: the tree has one step.
  explode_blocks(0, false, true);
  const std::filesystem::path root(folder);
  const char* units = metric ? "UNITS=MM\n" : "UNITS=INCH\n";
  std::string matrix = std::string(units) + "STEP {\n   COL=1\n   NAME=PCB\n}\n";
  int row = 0;
  for (int l = 1; l <= MAX_LAYER; ++l) {
    if (!layer_has_elements(l)) continue;
    const std::string name = str_printf("layer%d", l);
    matrix += str_printf("LAYER {\n   ROW=%d\n   CONTEXT=BOARD\n   TYPE=SIGNAL\n   NAME=%s\n   POLARITY=POSITIVE\n}\n",
                         ++row, name.c_str());
    FEATURES_WRITER w(metric);
    // Both databases go into the same file, sublayer by sublayer in list order, because a negative
    // feature clears only what comes before it.
    for (int db = 0; db < 2; ++db)
      for (const SUBLAYER* s = element_dbs[db].layers[l].first; s; s = s->next) write_buckets(w, *s, s->is_clear());
    if (!write_file(root / "steps/pcb/layers" / name / "features", w.text(), error)) return false;
  }
  // Reached with no row only when no layer was written, so an empty job leaves no files behind.
  if (row == 0) {
    error = "the job holds no elements";
    return false;
  }
  return write_file(root / "matrix/matrix", matrix, error) && write_file(root / "steps/pcb/stephdr", units, error);
}
