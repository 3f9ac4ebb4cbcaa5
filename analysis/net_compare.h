#pragma once
// The netlist comparison: the nets of the job's own layers (NUT, as an extraction numbered them)
// against a reference netlist imported into the layers above them (REF). Every NUT pad is looked up
// among the REF pads it overlaps; a NUT net that touches one REF net maps onto it, one that touches
// several is a short, and a REF net onto which several NUT nets map is an open. The mapping and the
// errors go to the open report file, the errors to netcmp_errors for the caller.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "geometry/line.h"
#include "geometry/point.h"
#include "model/el_handle.h"
#include "utility/layer_set.h"

struct APERTURE_SHAPE;

// One pad of one side. Board layer 0 matches every board layer.
struct NCMP_EL {
  int32_t board_layer = -1;
  int32_t layer = -1;
  lRECT box = lRECT::empty();
  int32_t net = -64;
  SHAPE shape;
};

// The area a pad covers for the comparison: round apertures, NC tools and obrounds with equal sides
// are circles; an obround with unequal sides is the rectangle of its straight part; anything else
// is the box of its rotated shape.
SHAPE compare_shape_of(const APERTURE_SHAPE& aperture, int32_t x, int32_t y);
// The element at the point: net -64, the shape of its aperture there.
NCMP_EL compare_query_at(const APERTURE_SHAPE& aperture, int32_t x, int32_t y, int32_t board_layer, int32_t layer);

// Quadtree of the REF pads over the REF box, at most 7 levels. A pad goes down while its box lies
// strictly inside one quadrant of the node.
class NCMP_TREE {
 public:
  explicit NCMP_TREE(const lRECT& region, int depth_limit = 7);
  ~NCMP_TREE();
  NCMP_TREE(const NCMP_TREE&) = delete;
  NCMP_TREE& operator=(const NCMP_TREE&) = delete;

  // A pad whose box is a single point is not inserted.
  void insert(const NCMP_EL& pad);
  // Appends to hits every entry of a matching board layer whose shape meets the query's.
  void query(const NCMP_EL& q);
  std::vector<NCMP_EL> hits;

 private:
  struct NODE;
  static void sort_node(NODE& node);
  void query_node(NODE& node, const lRECT& rect, const NCMP_EL& q);

  std::unique_ptr<NODE> root_;
  lRECT region_;
  int depth_limit_;
  bool sorted_ = true;
  // The hits of one node before they are put in insertion order: {order, pad}.
  std::vector<std::pair<uint32_t, const NCMP_EL*>> node_hits_;
};

enum : int32_t { NCMP_OPEN = 0, NCMP_SHORT = 1, NCMP_NO_MATCH = 2 };

// A NUT element that touches REF pads of the two REF nets a < b.
struct ERROR_CAUSE {
  int32_t net_a = -1;
  int32_t net_b = -1;
  EL_HANDLE element;
};

// Short: nets[0] the NUT net word, then the REF net words by ascending touch count. Open: nets[0]
// the REF net word, then the NUT net words. No match: no nets.
struct ERROR_DESC {
  int32_t kind = NCMP_OPEN;
  std::vector<int32_t> nets;
  std::vector<ERROR_CAUSE> causes;
};

struct NETCMP_ERRORS {
  std::vector<ERROR_DESC> errors;
  LAYER_SET nut_layers;
  LAYER_SET ref_layers;
};

// The errors of the last comparison; null when there was none or it found no error.
extern std::unique_ptr<NETCMP_ERRORS> netcmp_errors;
void clear_netcmp_errors();

// nut_nets is -1 when the comparison failed.
struct NETCMP_RESULT {
  int32_t errors = 0;
  int32_t nut_nets = 0;
  int32_t unmatched = 0;
  int32_t reserved = 0;
};

// The text shown (and kept as the one error) when no NUT net touches a REF pad.
extern const char* const NETS_NOT_MATCHED_TEXT;
// The text shown when the board has nets but none of its pads lies within the extent of the REF
// pads, so that the comparison cannot run.
extern const char* const NOTHING_OVERLAPS_TEXT;

// ref_boards: the board-layer numbers of the REF layers, which begin at the first layer of the last
// job-file import. Board-layer numbers the comparison assigns are restored before it returns.
NETCMP_RESULT& compare_netlists(NETCMP_RESULT& out, const LAYER_SET& ref_boards);

// Whether the layer takes part in netlist extraction and comparison (its type, or marked).
bool is_netlist_layer(int layer);

// Runs fn; a cancel (staging dropped, "Aborted"), a QTR_EXCEPTION, a DEBUG_EXCEPTION or running out
// of memory is reported and answers false.
bool run_reporting_failures(const std::function<bool()>& fn);

// Writes " " and the net's name (":" after it with colon) to the report; the characters written.
int print_net(int32_t net, bool colon);
