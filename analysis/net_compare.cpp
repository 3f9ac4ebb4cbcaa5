/*
 * Compares the nets of two boards held in one job: the layers below the first imported one are
 * NUT, the rest REF. Layers are chosen first, then the REF pads go into a quadtree, and the NUT
 * pads, grouped by net, are looked up in it. A NUT net that meets several REF nets is a short;
 * several NUT nets that map to one REF net are an open. Errors are written to the report and kept
 * in a shared list, which must exist before the comparison object is built. Board numbers are
 * changed during the run and restored afterwards.
 */
#include "analysis/net_compare.h"

#include <algorithm>
#include <new>
#include <set>
#include <unordered_map>

#include "analysis/netlist_extraction.h"
#include "formats/report_file.h"
#include "model/aperture_shapes.h"
#include "model/commit.h"
#include "model/custom_props.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/layers.h"
#include "model/nets.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/progress_dialog.h"

// Null when there are no errors to show; compare_netlists creates it for a run and drops it again
// if the run leaves none.
std::unique_ptr<NETCMP_ERRORS> netcmp_errors;

const char* const NETS_NOT_MATCHED_TEXT =
    "Could not match the nets.\nThese could be different boards or they may not be properly aligned.";
const char* const NOTHING_OVERLAPS_TEXT =
    "NUT and REF do not overlap: no pad of NUT lies within the extent of REF.\nThese could be different boards or "
    "they may not be properly aligned.";

void clear_netcmp_errors() { netcmp_errors.reset(); }

namespace {

const bool errors_registered = register_process_state(
    "netlist comparison errors", [] { return netcmp_errors == nullptr; }, [] { clear_netcmp_errors(); });

// A box of w x h around (x, y), the larger half below and left as the aperture boxes have it.
lRECT centred_box(int32_t x, int32_t y, int32_t w, int32_t h) {
  // Unsigned arithmetic keeps the + 1 from overflowing at the largest size. A width of 5 gives hx
  // = 3, so the box runs from x - 3 to x + 2 and is still 5 wide.
  const int32_t hx = static_cast<int32_t>((static_cast<uint32_t>(w) + 1) >> 1);
  const int32_t hy = static_cast<int32_t>((static_cast<uint32_t>(h) + 1) >> 1);
  return {x - hx, y - hy, x + (w - hx), y + (h - hy)};
}

// The radius is half the width rounded up, so a width of 5 gives 3.
SHAPE circle_shape(int32_t x, int32_t y, int32_t width) {
  SHAPE s;
  s.is_circle = 1;
  s.circle = {x, y, static_cast<double>((static_cast<uint32_t>(width) + 1) >> 1)};
  s.circle.bounding_rect(s.box);
  return s;
}

lRECT shape_box(const SHAPE& s) {
  if (!s.is_circle) return s.box;
  lRECT r;
  s.circle.bounding_rect(r);
  return r;
}

}  // namespace

// Reduces an aperture to a circle or a box. An obround keeps only the rectangle between its round
// ends: 100 x 40 becomes a box of 60 x 40, so a pad that touches just the round end is no hit.
// With equal sides that rectangle would have no width, hence the circle. Other shapes use their
// full extent.
SHAPE compare_shape_of(const APERTURE_SHAPE& aperture, int32_t x, int32_t y) {
  if (aperture.type == SHAPE_ROUND || aperture.type == SHAPE_NC_TOOL) return circle_shape(x, y, aperture.first_size);
  const EXTENT e = aperture.extent(true);
  if (aperture.type == SHAPE_OBROUND || aperture.type == SHAPE_OBROUND2) {
    if (e.w == e.h) return circle_shape(x, y, e.w);
    SHAPE s;
    s.box = e.w > e.h ? centred_box(x, y, e.w - e.h, e.h) : centred_box(x, y, e.w, e.h - e.w);
    return s;
  }
  SHAPE s;
  s.box = centred_box(x, y, e.w, e.h);
  return s;
}

// The net is not filled in here; pad_element adds it for pads, while the lookup of short causes
// needs none.
NCMP_EL compare_query_at(const APERTURE_SHAPE& aperture, int32_t x, int32_t y, int32_t board_layer, int32_t layer) {
  NCMP_EL q;
  q.board_layer = board_layer;
  q.layer = layer;
  q.shape = compare_shape_of(aperture, x, y);
  q.box = shape_box(q.shape);
  return q;
}

// ---------------------------------------------------------------------------------------------
// The REF pad tree

// A node's entries are kept by left edge once the tree is queried, so that a query reads only those
// whose left edge lies within the widest entry of its own left edge: pads across the centre lines
// of the upper nodes would otherwise be read by every query. Hits still come in insertion order.
struct NCMP_TREE::NODE {
  struct ENTRY {
    NCMP_EL pad;
    // The place in insertion order, from which a query restores the order that sorting by left
    // edge loses.
    uint32_t order;
  };
  std::unique_ptr<NODE> children[4];
  std::vector<ENTRY> entries;
  // Held in 64 bits because the difference of two 32-bit coordinates can exceed 32.
  int64_t widest = 0;
  bool by_left_edge = true;

  void add(const NCMP_EL& pad) {
    entries.push_back({pad, static_cast<uint32_t>(entries.size())});
    widest = std::max<int64_t>(widest, static_cast<int64_t>(pad.box.xmax) - pad.box.xmin);
    // Comparing with the previous entry is enough: the flag is still true only if the entries
    // before it are in order.
    by_left_edge = by_left_edge && (entries.size() < 2 || entries[entries.size() - 2].pad.box.xmin <= pad.box.xmin);
  }
  void sort_by_left_edge() {
    if (by_left_edge) return;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ENTRY& a, const ENTRY& b) { return a.pad.box.xmin < b.pad.box.xmin; });
    by_left_edge = true;
  }
};

NCMP_TREE::NCMP_TREE(const lRECT& region, int depth_limit) : region_(region), depth_limit_(depth_limit) {}
NCMP_TREE::~NCMP_TREE() = default;

// Descends as long as both corners of the pad's box fall in the same quadrant. In a region of 0 to
// 1000 both ways, a pad from 495 to 505 stays at the root, while one from 510 to 520 goes down a
// level. A box that is a single point is dropped; one that is flat in just one direction is kept.
void NCMP_TREE::insert(const NCMP_EL& pad) {
  if (pad.box.xmin == pad.box.xmax && pad.box.ymin == pad.box.ymax) return;
  if (!root_) root_ = std::make_unique<NODE>();
  // The next query must sort again, since this pad may land out of order.
  sorted_ = false;
  NODE* node = root_.get();
  lRECT rect = region_;
  // Counting from 1 puts the deepest node depth_limit_ - 1 levels below the root.
  for (int level = 1; level < depth_limit_; ++level) {
    lPOINT c;
    rect.center(c);
    const int64_t x1 = static_cast<int64_t>(pad.box.xmin) - c.x, y1 = static_cast<int64_t>(pad.box.ymin) - c.y;
    const int64_t x2 = static_cast<int64_t>(pad.box.xmax) - c.x, y2 = static_cast<int64_t>(pad.box.ymax) - c.y;
    // An edge on a centre line borders two quadrants, so the pad stays in this node.
    if (x1 == 0 || y1 == 0 || x2 == 0 || y2 == 0) break;
    const int q = quadrant_of(x1, y1);
    if (q != quadrant_of(x2, y2)) break;
    if (!node->children[q]) node->children[q] = std::make_unique<NODE>();
    node = node->children[q].get();
    // Narrows rect in place to the chosen quadrant for the next level.
    quadrant_cell(rect, rect, q);
  }
  node->add(pad);
}

// Appends to hits without clearing it, so the caller clears it first and may collect several
// queries together. Sorting waits for the first query after an insertion.
void NCMP_TREE::query(const NCMP_EL& q) {
  if (!root_) return;
  if (!sorted_) {
    sort_node(*root_);
    sorted_ = true;
  }
  query_node(*root_, region_, q);
}

void NCMP_TREE::sort_node(NODE& node) {
  node.sort_by_left_edge();
  for (auto& child : node.children)
    if (child) sort_node(*child);
}

void NCMP_TREE::query_node(NODE& node, const lRECT& rect, const NCMP_EL& q) {
  // An entry further left than this cannot reach the query. With a query starting at 100 and a
  // widest entry of 30 the search starts at 70, as an entry at 69 ends at 99 or before.
  const int64_t lowest_left = static_cast<int64_t>(q.box.xmin) - node.widest;
  auto first = std::lower_bound(node.entries.begin(), node.entries.end(), lowest_left,
                                [](const NODE::ENTRY& e, int64_t x) { return e.pad.box.xmin < x; });
  // This scratch list is shared by the whole recursion, so its contents must be moved on to hits
  // before a child is visited and clears it.
  node_hits_.clear();
  for (auto it = first; it != node.entries.end() && it->pad.box.xmin <= q.box.xmax; ++it) {
    const NCMP_EL& e = it->pad;
    // Board layer 0 on either side meets every board layer; otherwise the numbers must agree.
    if ((e.board_layer == 0 || q.board_layer == 0 || e.board_layer == q.board_layer) && e.shape.overlaps(q.shape))
      node_hits_.push_back({it->order, &e});
  }
  // Sorts by insertion order, which is unique within a node, so the pointers never decide.
  std::sort(node_hits_.begin(), node_hits_.end());
  for (const auto& hit : node_hits_) hits.push_back(*hit.second);
  for (int child = 3; child >= 0; --child) {
    if (!node.children[child]) continue;
    lRECT cell;
    quadrant_cell(cell, rect, child);
    if (!cell.disjoint(q.box)) query_node(*node.children[child], cell, q);
  }
}

// ---------------------------------------------------------------------------------------------
// Report lines

int print_net(int32_t net, bool colon) {
  // The length returned includes the leading space and the colon; write_error adds these up to
  // break long lines.
  std::string text = " ";
  std::string name;
  net_name(name, net);
  text += name;
  if (colon) text += ":";
  report_puts(text.c_str());
  return static_cast<int>(text.size());
}

// A marked layer counts whatever its type.
bool is_netlist_layer(int layer) {
  const LAYER_CFG& cfg = layer_attrs[layer].cfg;
  const int t = cfg.type;
  return t == LAYER_TYPE_SIG || t == LAYER_TYPE_PAD || t == LAYER_TYPE_DRI || t == LAYER_TYPE_CPU ||
         t == LAYER_TYPE_CPL || (t >= LAYER_TYPE_GD1 && t <= LAYER_TYPE_GD5) ||
         (t >= LAYER_TYPE_PW1 && t <= LAYER_TYPE_PW5) || (t >= LAYER_TYPE_P01 && t <= LAYER_TYPE_P99) ||
         t == LAYER_TYPE_PTH || (cfg.state & LAYER_MARKED) != 0;
}

namespace {

// Whether a layer is shown plays no part: the extraction numbers every netlist layer, hidden or not,
// and what the window happens to show must not change the answer.
bool is_usable_layer(int layer) {
  const uint8_t state = layer_attrs[layer].cfg.state;
  return !(state & (LAYER_NEGATIVE | LAYER_SCRATCH)) && layer_has_elements(layer) && is_netlist_layer(layer);
}

bool is_drill_hole_type(int type) { return type == LAYER_TYPE_DRI || type == LAYER_TYPE_PTH; }

// Properties are matched by the address of their name-table entry, not by text. The pin is written
// only after a component name, as in "U5-12"; if a name occurs twice, the last one counts.
std::string cause_text(const ERROR_CAUSE& cause) {
  std::string text;
  cause.element.report(text, false);
  const NAME* component = name_table.component_name_id();
  const NAME* pin = name_table.component_pin_id();
  const CUST_PROP* name_prop = nullptr;
  const CUST_PROP* pin_prop = nullptr;
  for (const CUST_PROP* p = cause.element.props; p; p = p->next) {
    if (p->name == component) name_prop = p;
    else if (p->name == pin) pin_prop = p;
  }
  if (name_prop) {
    std::string value;
    text += " " + name_prop->value_text(value, false);
    if (pin_prop) text += "-" + pin_prop->value_text(value, true);
  }
  return text;
}

// nets[0] is the net the error is about: the NUT net of a short, the REF net of an open. The rest
// belong to the other board. A short lists at most five of them, and a sixth shows as "...".
void write_error(const ERROR_DESC& error) {
  if (error.kind == NCMP_SHORT) {
    print_net(net_of_word(error.nets[0]), true);
    report_puts(" **ERROR** ");
    report_printf("Short%s found.\n     Check following nets:", error.nets.size() > 3 ? "(s)" : "");
    for (size_t i = 1; i < error.nets.size() && i <= 5; ++i) print_net(net_of_word(error.nets[i]), false);
    if (error.nets.size() > 6) report_puts("...");
    if (!error.causes.empty()) report_printf("\n     Possible cause: %s", cause_text(error.causes.front()).c_str());
    return;
  }
  // The set removes duplicates and puts the nets in ascending order.
  std::set<int32_t> nut_nets;
  for (size_t i = 1; i < error.nets.size(); ++i) nut_nets.insert(net_of_word(error.nets[i]));
  int written = 0;
  for (int32_t net : nut_nets) {
    written += print_net(net, false);
    // Tested after each net, so a line can run somewhat past 80 characters.
    if (written >= 80) {
      report_newline();
      written = 0;
    }
  }
  report_puts(":");
  print_net(net_of_word(error.nets[0]), false);
  report_newline();
}

// Visits the records of the side's layers: the unselected and then the selected database, layers in
// ascending order, nested lists in place. fn(bucket, record, board layer).
template <class BUCKET_OK, class FN>
bool walk_side(const LAYER_SET& layers, BUCKET_OK bucket_ok, FN fn) {
  // True once one bucket passes bucket_ok, even if fn then ignores each of its records.
  bool accepted = false;
  // The lambda receives itself as an argument in order to recurse. Records in a block take the
  // board layer of the layer that holds the block.
  auto walk_list = [&](auto& self, const BUCKET_HEAD* head, int board) -> void {
    for (EL_BUCKET* b = head ? head->first : nullptr; b; b = b->next) {
      if (b->block) {
        self(self, b->block, board);
        continue;
      }
      if (!bucket_ok(b)) continue;
      accepted = true;
      for (EL_REC* r = b->first; r; r = r->next) fn(b, r, board);
    }
  };
  for (int db = UNSELECTED_DATABASE; db <= SELECTED_DATABASE; ++db) {
    ELEMENT_DB& database = element_dbs[db];
    for (int layer = 1; layer <= database.highest && layer <= MAX_LAYER; ++layer) {
      if (!layers.contains(layer)) continue;
      // Read at the time of the walk, so select_compare_layers must already have assigned the
      // board numbers.
      const int board = layer_attrs[layer].cfg.bnum;
      for (SUBLAYER* s = database.layers[layer].first; s; s = s->next) walk_list(walk_list, s, board);
    }
  }
  return accepted;
}

struct NET_COUNT {
  int32_t net;
  int32_t count;
};

// Both nets are whole net words with their flag bits, which find_opens still tests. For a shorted
// net, ref is only the first of the REF nets it meets.
struct NET_MAP {
  int32_t nut;
  int32_t ref;
  bool shorted;
};

// Flag bits are ignored, so the same net with and without a flag is equal.
bool same_net(int32_t a, int32_t b) { return net_of_word(a) == net_of_word(b); }

// Tells of the NUT board layers that no REF layer carries and what becomes of them; false when the
// user stops the comparison there.
bool ask_board_layers_only_in_nut(const LAYER_SET& boards, const char* fate) {
  if (!boards.any()) return true;
  LAYER_SET shown(false);
  shown.unite(boards);
  std::string text;
  shown.text(text);
  return ask_continue("The following board layers exist only in NUT:\n%s\n%s", text.c_str(), fate);
}

// One comparison's working state.
class NET_COMPARISON {
 public:
  NET_COMPARISON(NETCMP_RESULT& out, const LAYER_SET& ref_boards) : out_(out), ref_boards_(ref_boards) {}

  // False when the comparison cannot run (the reason shown).
  bool run();

 private:
  bool select_compare_layers();
  bool pad_bucket_accepted(EL_BUCKET* bucket);
  NCMP_EL pad_element(EL_BUCKET* bucket, const PAD_REC* pad, int board) const;
  void match_group(size_t begin, size_t end);
  void find_short_causes(ERROR_DESC& error);
  void find_opens();
  void add_error(ERROR_DESC&& error);

  NETCMP_RESULT& out_;
  const LAYER_SET& ref_boards_;
  // Bound on construction, so netcmp_errors must be set before and must not be replaced during the
  // run.
  NETCMP_ERRORS& errors_ = *netcmp_errors;
  // Layers below this one are NUT, and from it on they are REF.
  int first_ref_ = last_job_import.first_layer;
  int drill_layer_ = 0;
  bool full_mode_ = false;
  lRECT ref_box_ = lRECT::empty();
  std::unique_ptr<NCMP_TREE> tree_;
  // Sorted by net number before matching, so that each net is one contiguous run.
  std::vector<NCMP_EL> nut_pads_;
  std::vector<NET_MAP> map_;
  std::unordered_map<int32_t, int32_t> pads_per_nut_net_;
};

// Picks the layers of both sides and aligns their board numbers, writing to the real layer
// attributes; compare_netlists puts those back. False means that the run cannot go on or the user
// stopped it.
bool NET_COMPARISON::select_compare_layers() {
  int top = -1, bottom = -1;
  bool has_top = false, has_bottom = false;
  LAYER_SET nut_boards(false, -1);
  LAYER_SET left_out(false, -1);
  for (int layer = 1; layer < first_ref_ && layer <= MAX_LAYER; ++layer) {
    if (!is_usable_layer(layer)) continue;
    LAYER_CFG& cfg = layer_attrs[layer].cfg;
    // The drill layer takes board number 0, which meets every board layer: the number it carries
    // (an imported drill file's own, say) is no reason to leave its holes out.
    const bool drill_candidate = is_drill_hole_type(cfg.type) || (cfg.type == LAYER_TYPE_PAD && drill_layer_ == 0);
    if (!drill_candidate && !ref_boards_.contains(cfg.bnum)) {
      left_out.set(cfg.bnum, true);
      continue;
    }
    bool becomes_drill = false;
    if (cfg.type == LAYER_TYPE_PAD) {
      // The first pad layer stands in as the drill layer until a real one appears. With a pad
      // layer 1 and a drill layer 5, layer 1 is taken with board 0, then layer 5 becomes
      // drill_layer_ and layer 1 keeps board 0.
      becomes_drill = drill_layer_ == 0;
    } else if (is_drill_hole_type(cfg.type)) {
      // Only a second true drill layer is refused; a pad layer standing in is simply replaced.
      if (drill_layer_ != 0 && is_drill_hole_type(layer_attrs[drill_layer_].cfg.type)) {
        show_error_number(191, drill_layer_, layer);
        return false;
      }
      becomes_drill = true;
    } else if (cfg.type == LAYER_TYPE_CPU) {
      top = cfg.bnum, has_top = true;
    } else if (cfg.type == LAYER_TYPE_CPL) {
      bottom = cfg.bnum, has_bottom = true;
    }
    if (becomes_drill) {
      drill_layer_ = layer;
      cfg.bnum = 0;
    }
    errors_.nut_layers.set(layer, true);
    nut_boards.set(cfg.bnum, true);
  }
  if (!nut_boards.any()) {
    show_error_number(162, "NUT");
    return false;
  }
  // With drill, top and bottom all present, REF layers are paired by type, and their own board
  // numbers are overwritten with those of NUT. REF layers of other types are then skipped.
  full_mode_ = drill_layer_ != 0 && has_top && has_bottom;
  LAYER_SET ref_set(false, -1);
  const int highest = std::max(element_dbs[UNSELECTED_DATABASE].highest, element_dbs[SELECTED_DATABASE].highest);
  for (int layer = std::max(first_ref_, 1); layer <= highest && layer <= MAX_LAYER; ++layer) {
    if (!is_usable_layer(layer)) continue;
    LAYER_CFG& cfg = layer_attrs[layer].cfg;
    // Holes meet every board layer on this side too, whatever number the reference gave them.
    if (is_drill_hole_type(cfg.type)) cfg.bnum = 0;
    if (full_mode_) {
      if (cfg.type == LAYER_TYPE_PAD) cfg.bnum = 0;
      else if (cfg.type == LAYER_TYPE_CPU) cfg.bnum = static_cast<uint8_t>(top);
      else if (cfg.type == LAYER_TYPE_CPL) cfg.bnum = static_cast<uint8_t>(bottom);
      else if (!is_drill_hole_type(cfg.type)) continue;
    } else if (cfg.bnum != 0 && !nut_boards.contains(cfg.bnum)) {
      continue;
    }
    errors_.ref_layers.set(layer, true);
    ref_set.set(cfg.bnum, true);
  }
  if (!ref_set.any()) {
    show_error_number(162, "REF");
    return false;
  }
  LAYER_SET only = nut_boards;
  only.remove(ref_set);
  // Board 0 meets every layer, so it is never reported as lacking a partner.
  only.set(0, false);
  // Checked against the holes of the reference when it has some; otherwise nothing meets them. A
  // comparison in full (drill, top and bottom) is one of those three, and says the others are not.
  const bool against_holes = !full_mode_ && ref_set.contains(0);
  LAYER_SET ignored = left_out;
  if (!against_holes) ignored.unite(only);
  if (against_holes && !ask_board_layers_only_in_nut(only, "They will be checked only against board layer 0 of REF"))
    return false;
  return ask_board_layers_only_in_nut(ignored, "They will be ignored");
}

// Decides which buckets take part as pads. For an undefined aperture the answer to the warning
// either leaves the bucket out or cancels the whole comparison through the exception.
bool NET_COMPARISON::pad_bucket_accepted(EL_BUCKET* bucket) {
  if (bucket->type != EL_PAD || bucket->in_even_sublayer()) return false;
  const APERTURE_SHAPE& shape = bucket_aperture_shape(bucket);
  if (shape.type == SHAPE_UNDEFINED) {
    if (warning_number(37, WARN_DEFAULT_NO, bucket_dcode(bucket))) return false;
    throw USER_CANCEL_EXCEPTION();
  }
  const uint8_t flags = shape.flags();
  // The centre must be solid: an aperture with a hole passes only if its inner size is zero, and a
  // nonplated tool never does.
  if (!(flags & SF_SOLID_CENTRE)) return false;
  if ((flags & SF_HOLE) && shape.inner_size() != 0) return false;
  return !shape.is_nonplated_tool();
}

NCMP_EL NET_COMPARISON::pad_element(EL_BUCKET* bucket, const PAD_REC* pad, int board) const {
  NCMP_EL e = compare_query_at(bucket_aperture_shape(bucket), pad->x, pad->y, board, bucket->layer());
  e.net = pad->net;
  return e;
}

void NET_COMPARISON::add_error(ERROR_DESC&& error) { errors_.errors.push_back(std::move(error)); }

// Looks for single elements of the shorted NUT net that join two of the REF nets in the error. A
// trace with one end on a pad of REF net 3 and the other on a pad of REF net 8 is recorded with
// the pair 3 and 8. It uses tree_->hits, so the caller must be done with its own hits.
void NET_COMPARISON::find_short_causes(ERROR_DESC& error) {
  const int32_t nut_net = net_of_word(error.nets[0]);
  walk_side(
      errors_.nut_layers, [](EL_BUCKET*) { return true; },
      [&](EL_BUCKET* bucket, EL_REC* record, int board) {
        // Element types without a net field give null and are passed over.
        const int32_t* net = element_net_field(bucket->type, record);
        if (!net || net_of_word(*net) != nut_net) return;
        const DBP element{bucket, record};
        int32_t ends[4];
        dbp_end_points(element, ends);
        // An element with either end outside the REF extent cannot be judged and is skipped.
        if (!ref_box_.contains_points({ends[0], ends[1], ends[2], ends[3]})) return;
        const APERTURE_SHAPE& aperture = bucket_aperture_shape(bucket);
        tree_->hits.clear();
        tree_->query(compare_query_at(aperture, ends[0], ends[1], board, bucket->layer()));
        // Hits of the second end add to those of the first; an element whose ends coincide needs
        // only one query.
        if (ends[2] != ends[0] || ends[3] != ends[1])
          tree_->query(compare_query_at(aperture, ends[2], ends[3], board, bucket->layer()));
        std::set<int32_t> touched;
        for (const NCMP_EL& hit : tree_->hits) {
          const int32_t ref_net = net_of_word(hit.net);
          for (size_t i = 1; i < error.nets.size(); ++i)
            if (net_of_word(error.nets[i]) == ref_net) touched.insert(ref_net);
          // Two different nets are enough to make a cause. The set is ordered, so net_a is the
          // lower number.
          if (touched.size() == 2) break;
        }
        if (touched.size() < 2) return;
        ERROR_CAUSE cause;
        cause.net_a = *touched.begin();
        cause.net_b = *std::next(touched.begin());
        cause.element.load(element, true);
        error.causes.push_back(std::move(cause));
      });
}

// Handles the pads from begin up to but not including end, which share one NUT net. It counts the
// overlaps with each REF net; no overlap leaves the net unmatched, one REF net maps it, and
// several make a short.
void NET_COMPARISON::match_group(size_t begin, size_t end) {
  ++out_.nut_nets;
  std::vector<NET_COUNT> counts;
  counts.reserve(20);
  for (size_t i = begin; i < end; ++i) {
    tree_->hits.clear();
    tree_->query(nut_pads_[i]);
    for (const NCMP_EL& hit : tree_->hits) {
      auto it =
          std::find_if(counts.begin(), counts.end(), [&](const NET_COUNT& c) { return same_net(c.net, hit.net); });
      if (it != counts.end()) ++it->count;
      else counts.push_back({hit.net, 1});
    }
  }
  const int32_t word = nut_pads_[begin].net;
  // Such a group is counted as a net but gets neither a mapping nor an error.
  if (net_of_word(word) == NET_SEVERAL) return;
  if (counts.empty()) {
    ++out_.unmatched;
    return;
  }
  const bool all_single = std::all_of(counts.begin(), counts.end(),
                                      [](const NET_COUNT& c) { return (c.net & NET_FLAG_NO_CONNECTION) != 0; });
  // Pads without a connection that overlap only pads without a connection are not a short, however
  // many they meet; the first one found becomes the mapping.
  if (counts.size() == 1 || ((word & NET_FLAG_NO_CONNECTION) && all_single)) {
    print_net(net_of_word(word), true);
    print_net(net_of_word(counts.front().net), false);
    map_.push_back({word, counts.front().net, false});
    report_newline();
    return;
  }
  // Equal counts by net number, so that the same boards always give the same error text.
  std::sort(counts.begin(), counts.end(), [](const NET_COUNT& a, const NET_COUNT& b) {
    return a.count != b.count ? a.count < b.count : net_of_word(a.net) < net_of_word(b.net);
  });
  ERROR_DESC error;
  error.kind = NCMP_SHORT;
  error.nets.push_back(word);
  for (const NET_COUNT& c : counts) error.nets.push_back(c.net);
  // Must come before write_error, which prints the first cause, and before add_error, which moves
  // the error away.
  find_short_causes(error);
  write_error(error);
  add_error(std::move(error));
  // The mark keeps a net already reported as a short from being counted as an open too.
  map_.push_back({word, counts.front().net, true});
  report_newline();
}

// Sorts the mappings by REF net, so that NUT nets sharing one lie together. If NUT nets 4 and 9
// both map to REF net 2, the report reads "4 9: 2". Runs only after all groups have been matched,
// as a later group could add to the same REF net.
void NET_COMPARISON::find_opens() {
  std::stable_sort(map_.begin(), map_.end(),
                   [](const NET_MAP& a, const NET_MAP& b) { return net_of_word(a.ref) < net_of_word(b.ref); });
  bool header_written = false;
  for (size_t begin = 0; begin < map_.size();) {
    size_t end = begin + 1;
    while (end < map_.size() && same_net(map_[end].ref, map_[begin].ref)) ++end;
    if (end - begin >= 2) {
      const bool ref_single = (map_[begin].ref & NET_FLAG_NO_CONNECTION) != 0;
      std::vector<int32_t> open_members;
      for (size_t i = begin; i < end; ++i) {
        const NET_MAP& m = map_[i];
        if (m.shorted) continue;
        // Where the REF net is a pad without a connection, NUT nets that are unconnected or have a
        // single pad are not broken pieces of anything.
        if (ref_single && ((m.nut & NET_FLAG_NO_CONNECTION) || pads_per_nut_net_[net_of_word(m.nut)] < 2)) continue;
        open_members.push_back(m.nut);
      }
      if (!open_members.empty()) {
        if (!header_written) {
          report_newline();
          report_puts(" **ERROR** ");
          report_puts("Open(s) found\nList is of the form: NUT nets : corresponding REF net");
          report_newline();
          header_written = true;
        }
        ERROR_DESC error;
        error.kind = NCMP_OPEN;
        error.nets.push_back(map_[begin].ref);
        // One net alone would not show what it is separated from, so the whole run is listed,
        // including the members skipped above. If NUT net 4 is shorted and 9 is left, both appear.
        if (open_members.size() == 1) {
          for (size_t i = begin; i < end; ++i) error.nets.push_back(map_[i].nut);
        } else {
          error.nets.insert(error.nets.end(), open_members.begin(), open_members.end());
        }
        write_error(error);
        add_error(std::move(error));
      }
    }
    begin = end;
  }
}

// The steps depend on each other: the layer choice sets the board numbers, the first pass over REF
// gives the extent that the tree needs as its region, and the tree must be full before NUT pads
// are looked up.
bool NET_COMPARISON::run() {
  if (!select_compare_layers()) return false;
  // Blocks are compared where their records lie, without the repeats: the user must hear of them.
  LAYER_SET compared = errors_.nut_layers;
  compared.unite(errors_.ref_layers);
  warn_of_elements_in_blocks(compared);
  const bool any_ref_bucket = walk_side(
      errors_.ref_layers, [this](EL_BUCKET* b) { return pad_bucket_accepted(b); },
      [this](EL_BUCKET* bucket, EL_REC* record, int) {
        const PAD_REC* pad = static_cast<const PAD_REC*>(record);
        // Pads without a net neither widen the extent nor enter the tree.
        if (net_of_word(pad->net) == NET_NONE) return;
        lPOINT half;
        const EXTENT e = bucket_aperture_shape(bucket).extent(true);
        half_extent(half, static_cast<uint32_t>(e.w), static_cast<uint32_t>(e.h));
        lRECT r{pad->x, pad->y, pad->x, pad->y};
        r.inflate_xy(half.x, half.y);
        ref_box_.add_in_place(r);
      });
  if (!any_ref_bucket) {
    show_error_number(119, first_ref_);
    return false;
  }
  // The box is still in its empty state when no accepted pad carried a net.
  if (!ref_box_.is_ordered()) {
    show_error_number(118, "REF");
    return false;
  }
  tree_ = std::make_unique<NCMP_TREE>(ref_box_);
  walk_side(
      errors_.ref_layers, [this](EL_BUCKET* b) { return pad_bucket_accepted(b); },
      [this](EL_BUCKET* bucket, EL_REC* record, int board) {
        const PAD_REC* pad = static_cast<const PAD_REC*>(record);
        if (net_of_word(pad->net) != NET_NONE) tree_->insert(pad_element(bucket, pad, board));
      });
  bool taken = false, any_net = false;
  walk_side(
      errors_.nut_layers, [this](EL_BUCKET* b) { return pad_bucket_accepted(b); },
      [&](EL_BUCKET* bucket, EL_REC* record, int board) {
        const PAD_REC* pad = static_cast<const PAD_REC*>(record);
        if (net_of_word(pad->net) == NET_NONE) return;
        any_net = true;
        if (!ref_box_.contains(pad->x, pad->y)) return;
        // Set before the test for unconnected pads, so a NUT whose pads in the extent are all
        // unconnected is not reported as lying outside REF.
        taken = true;
        if (net_of_word(pad->net) == NET_NC && (pad->net & NET_FLAG_NO_CONNECTION)) return;
        nut_pads_.push_back(pad_element(bucket, pad, board));
      });
  if (!taken) {
    // Nets outside the reference are no lack of nets: say that the two do not meet.
    if (any_net) show_error("%s", NOTHING_OVERLAPS_TEXT);
    else show_error_number(118, "NUT");
    return false;
  }
  // match_group needs each net in one run; the stable sort keeps the walk order within it, so the
  // pad that supplies the net word is always the same.
  std::stable_sort(nut_pads_.begin(), nut_pads_.end(),
                   [](const NCMP_EL& a, const NCMP_EL& b) { return net_of_word(a.net) < net_of_word(b.net); });
  // find_opens reads these counts to tell single pads from larger nets.
  for (const NCMP_EL& pad : nut_pads_) ++pads_per_nut_net_[net_of_word(pad.net)];
  report_puts("*** Mapped nets (NUT: REF) ***\n");
  for (size_t begin = 0; begin < nut_pads_.size();) {
    size_t end = begin + 1;
    while (end < nut_pads_.size() && same_net(nut_pads_[end].net, nut_pads_[begin].net)) ++end;
    match_group(begin, end);
    begin = end;
  }
  if (out_.unmatched == out_.nut_nets) {
    report_printf("\n%s\n", NETS_NOT_MATCHED_TEXT);
    show_error("%s", NETS_NOT_MATCHED_TEXT);
    // Kept as the one error, so that a caller reading the list never takes it for a clean match.
    errors_.errors.clear();
    ERROR_DESC error;
    error.kind = NCMP_NO_MATCH;
    add_error(std::move(error));
  } else {
    find_opens();
  }
  out_.errors = static_cast<int32_t>(errors_.errors.size());
  return true;
}

}  // namespace

// Turns the listed exceptions into a shown message and false; other exceptions pass through to the
// caller.
bool run_reporting_failures(const std::function<bool()>& fn) {
  try {
    return fn();
  } catch (const USER_CANCEL_EXCEPTION&) {
    // A cancelled operation may have left records in staging, so they are dropped before the
    // message.
    drop_staging();
    show_aborted_once();
  } catch (const QTR_EXCEPTION& e) {
    report_exception(e);
  } catch (const DEBUG_EXCEPTION& e) {
    show_error("%d %s", e.code, e.text.c_str());
  } catch (const std::bad_alloc&) {
    report_database_exception();
  }
  return false;
}

// Returns out itself. nut_nets is -1 when the comparison could not run, which sets that apart from
// a run that found no errors.
NETCMP_RESULT& compare_netlists(NETCMP_RESULT& out, const LAYER_SET& ref_boards) {
  WAIT_CURSOR wait;
  MESSAGE_SCOPE messages;
  auto saved = std::make_unique<LAYER_CFG[]>(255);
  save_layer_cfgs(saved.get());
  // Restores the board numbers on every way out, exceptions included. It is declared after saved,
  // so it is destroyed first, while the array still exists.
  struct RESTORE_CFGS {
    const LAYER_CFG* cfgs;
    ~RESTORE_CFGS() { restore_layer_cfgs(cfgs); }
  } restore{saved.get()};
  out = {};
  netcmp_errors = std::make_unique<NETCMP_ERRORS>();
  const bool ok = run_reporting_failures([&] {
    NET_COMPARISON comparison(out, ref_boards);
    return comparison.run();
  });
  if (!ok) {
    out.nut_nets = -1;
    // Errors found before the failure do not count, and the zero makes the next step discard their
    // list.
    out.errors = 0;
  }
  if (out.errors == 0) netcmp_errors.reset();
  return out;
}
