#pragma once
// A small job built in memory for the netlist engine: two element databases, a layer table and
// contour arrays, handed over through KRX_APP_PARAMS as the main program does.

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "geometry/prepared_group.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "netlist_engine/trellick.h"

class TEST_JOB {
 public:
  TEST_JOB();
  ~TEST_JOB();

  void set_layer(int layer, int type, int board_number, const std::string& name = "", uint8_t state = LAYER_VISIBLE);
  PAD_REC& add_pad(int layer, uint32_t aperture, int32_t x, int32_t y, int32_t net_word);
  TRACE_REC& add_trace(int layer, uint32_t aperture, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t net_word);
  KRX_APP_PARAMS params(uint8_t units = 0) const;

 private:
  EL_BUCKET& bucket(int layer, uint8_t type, uint32_t aperture);

  std::unique_ptr<ELEMENT_DB[]> dbs_;
  std::unique_ptr<LAYER_ATTR[]> attrs_;
  std::vector<std::unique_ptr<SUBLAYER>> levels_;
  std::vector<std::unique_ptr<EL_BUCKET>> buckets_;
  std::deque<PAD_REC> pads_;
  std::deque<TRACE_REC> traces_;
  std::map<const EL_BUCKET*, EL_REC*> last_pad_;  // appending stays linear
};

// A prepared contour: a rectangle with the caller's contour number in its net word.
struct CONTOURS {
  std::vector<pkPOLY> polys;
  void add_rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t number);
  pkPOLY* data() { return polys.data(); }
  int count() const { return static_cast<int>(polys.size()); }
  int32_t net(int i) const { return polys[i].group->net >> 6; }
};
