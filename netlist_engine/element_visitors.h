#pragma once
// One walk over every element of the conductive and via board layers, with the visitors that
// count, collect or measure what it meets, and the per-net element arrays they build for the
// netlist formats with trace data.

#include <cstdint>
#include <functional>
#include <vector>

#include "geometry/point.h"
#include "netlist_engine/outer_pad_walk.h"

struct BOARD_NODE;
struct EL_BUCKET;
struct EL_REC;
struct LAYER_REF;

class GoThruElements {
 public:
  virtual ~GoThruElements() = default;
  // type: 0 pad, 1 trace, 2 arc, 3 polygon (the bucket's element type).
  virtual void visit(BOARD_NODE& node, LAYER_REF& ref, EL_BUCKET& bucket, EL_REC& record, uint8_t type) = 0;
  virtual void finish() {}
};

// With a node and an export pass other than PASS_COMBINED only that node; otherwise every
// conductive node in list order, then every via node. Cancel is checked before each level.
void go_thru_elements(GoThruElements& visitor, BOARD_NODE* node = nullptr, EXPORT_PASS pass = PASS_COMBINED);

// An element filed under a net: the record, and the piece of a trace cut by blank-out areas (the
// whole trace when it was not cut).
struct NET_ELEMENT {
  EL_REC* record = nullptr;
  POINT_PAIR piece;
};

// The elements of one net in one bucket of one layer of one board layer, in walk order.
struct NET_GROUP {
  EL_BUCKET* bucket = nullptr;
  BOARD_NODE* node = nullptr;
  LAYER_REF* ref = nullptr;
  int32_t count = 0;
  std::vector<NET_ELEMENT> elements;
};

// One entry per net number, each a list of groups.
using PER_NET_ARRAY = std::vector<std::vector<NET_GROUP>>;

class GetMaxNetnumber_GoThruBoardLayers : public GoThruElements {
 public:
  int32_t largest_net = 0;
  void visit(BOARD_NODE&, LAYER_REF&, EL_BUCKET&, EL_REC& record, uint8_t type) override;
};

class SetupCountNetarray_GoThruElements : public GoThruElements {
 public:
  // wanted_type: 1 traces or 3 polygons.
  SetupCountNetarray_GoThruElements(PER_NET_ARRAY& nets, uint8_t wanted_type, int32_t default_net)
      : nets_(nets), wanted_type_(wanted_type), default_net_(default_net) {}
  void visit(BOARD_NODE& node, LAYER_REF& ref, EL_BUCKET& bucket, EL_REC& record, uint8_t type) override;
  // Reserves each group's element array.
  void finish() override;

 private:
  PER_NET_ARRAY& nets_;
  uint8_t wanted_type_;
  int32_t default_net_;
};

// Cuts a trace by the blank-out areas into pieces (the netlist writers' clipping).
using TRACE_CUTTER = std::function<std::vector<POINT_PAIR>(const POINT_PAIR& trace)>;

class SetupArrayNetarray_GoTraces : public GoThruElements {
 public:
  // Without a cutter, or when the run's flags ask for no cutting, every trace is filed whole.
  SetupArrayNetarray_GoTraces(PER_NET_ARRAY& nets, int32_t default_net, TRACE_CUTTER cutter = {},
                              EXPORT_PASS pass = PASS_COMBINED)
      : nets_(nets), default_net_(default_net), cutter_(std::move(cutter)), pass_(pass) {}
  void visit(BOARD_NODE& node, LAYER_REF& ref, EL_BUCKET& bucket, EL_REC& record, uint8_t type) override;

 private:
  bool cuts_traces() const;
  PER_NET_ARRAY& nets_;
  int32_t default_net_;
  TRACE_CUTTER cutter_;
  EXPORT_PASS pass_;
};

class SetupArrayNetarray_GoPolys : public GoThruElements {
 public:
  SetupArrayNetarray_GoPolys(PER_NET_ARRAY& nets, int32_t default_net) : nets_(nets), default_net_(default_net) {}
  void visit(BOARD_NODE& node, LAYER_REF& ref, EL_BUCKET& bucket, EL_REC& record, uint8_t type) override;

 private:
  PER_NET_ARRAY& nets_;
  int32_t default_net_;
};

// The net of a trace piece: that of the contour under its start on the node, else under its end,
// else under its midpoint, mapped through the net map; 0 on no copper.
int32_t net_of_trace_piece(const BOARD_NODE& node, const POINT_PAIR& piece);
