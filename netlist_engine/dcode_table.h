#pragma once
// The run's D-code table: 10000 entries indexed by the caller's aperture index, filled by
// tlk_put_dcode_data, and the queries the passes make on it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry/point.h"
#include "netlist_engine/trellick.h"

constexpr int TLK_DCODE_COUNT = 10000;
constexpr uint8_t SHAPE_CIRCLE = 0;
constexpr uint8_t SHAPE_SQUARE = 1;
constexpr uint8_t SHAPE_OBROUND = 3;
constexpr uint8_t SHAPE_UNKNOWN = 9;
constexpr uint8_t SHAPE_NC_TOOL = 15;

struct POLYGROUP_CHAIN_DELETER {
  void operator()(lPOLYGROUP* chain) const;
};

struct TLK_DCODE {
  uint32_t number = UINT32_MAX;  // -1: never given
  int32_t kind = DCODE_NO_SHAPE;
  uint8_t shape = SHAPE_UNKNOWN;
  std::unique_ptr<lPOLYGROUP, POLYGROUP_CHAIN_DELETER> outline;
  int32_t size_x = 0;
  int32_t size_y = 0;
  uint32_t extra = 0;
  lRECT box{0, 0, 0, 0};  // relative to the flash position
  int32_t offset_x = 0;
  int32_t offset_y = 0;
  int32_t probe_x = 0;
  int32_t probe_y = 0;
  // The diameter of the round feature that stands for the pad in test records when its copper does
  // not fill its box (round_feature_diameter); 0 when the pad letter describes it.
  uint32_t round_feature = 0;

  bool never_given() const { return number == UINT32_MAX; }
};

// The letter and sizes a pad is written with in the netlist formats.
struct PAD_LETTER {
  char letter = 'R';
  int32_t size_x = 0;
  int32_t size_y = 0;
  bool operator==(const PAD_LETTER&) const = default;
};

// The class of a flash for the endpoint and test-point code: 0 round, 1 NC tool, 3 other known
// shapes, 4 no position.
struct PAD_CLASS {
  int kind = 4;
  lPOINT centre;
  int32_t size_x = 0;
  int32_t size_y = 0;
};

// The class kind (0, 1, 3 or 4 as above) of an aperture shape.
int pad_kind_of_shape(int shape);

class TLK_DCODE_TABLE {
 public:
  TLK_DCODE_TABLE() : entries_(TLK_DCODE_COUNT) {}

  // Stores one D code; throws NET_EXCEPTION 2 for an index or kind out of range. export_mode is
  // the run's mode 1: sizes are reduced by the offsets and no outline is kept.
  void put(const KRX_DCODE_DATA& data, bool export_mode);

  // Entries outside the table read as a D code never given.
  const TLK_DCODE& at(int64_t index) const;
  int32_t kind(int64_t index) const { return at(index).kind; }
  bool is_copper_bearing(int64_t index) const;
  bool is_hole_without_copper(int64_t index) const;
  bool is_drill_tool(int64_t index) const;
  bool plane_net_pad_excluded(int64_t index) const;
  // b smaller than a in both sizes.
  bool is_smaller(int64_t b, int64_t a) const;
  lPOINT shape_position(int64_t index, lPOINT flash) const;
  PAD_LETTER pad_letter(int64_t index, uint16_t export_word) const;
  // The feature a test record gives the pad: its round feature when it has one, else its pad letter.
  // A test record then claims no copper beside the pad, which would meet a neighbour's.
  PAD_LETTER test_feature(int64_t index, uint16_t export_word) const;
  PAD_CLASS pad_class(int64_t index, lPOINT flash) const;

 private:
  std::vector<TLK_DCODE> entries_;
};
