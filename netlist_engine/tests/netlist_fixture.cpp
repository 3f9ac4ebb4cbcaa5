/*
 * Builds a small job in memory and takes it down again. Pads and traces live in deques and are
 * linked into lists under buckets, which hang under one sublayer of their layer; the databases
 * merely point at them. Once layers and records are added, params() hands out raw pointers to the
 * arrays, so the job must outlive the run that uses them.
 */
#include "netlist_engine/tests/netlist_fixture.h"

TEST_JOB::TEST_JOB() : dbs_(new ELEMENT_DB[2]), attrs_(new LAYER_ATTR[256]) {
  for (int layer = 0; layer < 256; ++layer) attrs_[layer].cfg.type = LAYER_TYPE_NONE;
}

TEST_JOB::~TEST_JOB() {
  // The records belong to the deques here, not to the databases.
  for (auto& b : buckets_) b->first = nullptr;
  for (int db = 0; db < 2; ++db)
    for (auto& l : dbs_[db].layers) l.first = l.last = nullptr, l.count = 0;
}

void TEST_JOB::set_layer(int layer, int type, int board_number, const std::string& name, uint8_t state) {
  attrs_[layer].cfg = {state, static_cast<uint8_t>(board_number), static_cast<uint8_t>(type)};
  attrs_[layer].name = name;
}

// Looks up the bucket in database 0 and makes it when missing, along with the sublayer on the
// layer's first use. New buckets go to the head of the list, so a walk meets the latest one first.
EL_BUCKET& TEST_JOB::bucket(int layer, uint8_t type, uint32_t aperture) {
  LAYER_DATA& data = dbs_[0].layers[layer];
  if (!data.first) {
    levels_.push_back(std::make_unique<SUBLAYER>());
    SUBLAYER* level = levels_.back().get();
    level->owner = &data;
    level->ordinal = 1;
    data.first = data.last = level;
    data.count = 1;
    data.layer = layer;
  }
  for (EL_BUCKET* b = data.first->first; b; b = b->next)
    if (b->type == type && b->aperture == aperture) return *b;
  buckets_.push_back(std::make_unique<EL_BUCKET>(type, aperture));
  EL_BUCKET* b = buckets_.back().get();
  b->owner = data.first;
  b->next = data.first->first;
  data.first->first = b;
  return *b;
}

PAD_REC& TEST_JOB::add_pad(int layer, uint32_t aperture, int32_t x, int32_t y, int32_t net_word) {
  EL_BUCKET& b = bucket(layer, EL_PAD, aperture);
  PAD_REC& pad = pads_.emplace_back();
  pad.x = x;
  pad.y = y;
  pad.net = net_word;
  // Appended, so that record order is the order of the calls.
  EL_REC*& last = last_pad_[&b];
  (last ? last->next : b.first) = &pad;
  last = &pad;
  return pad;
}

TRACE_REC& TEST_JOB::add_trace(int layer, uint32_t aperture, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                               int32_t net_word) {
  EL_BUCKET& b = bucket(layer, EL_TRACE, aperture);
  TRACE_REC& t = traces_.emplace_back();
  t.x1 = x1, t.y1 = y1, t.x2 = x2, t.y2 = y2;
  t.net = net_word;
  // Put at the head, unlike pads, so a walk meets traces in the reverse order of the calls.
  t.next = b.first;
  b.first = &t;
  return t;
}

KRX_APP_PARAMS TEST_JOB::params(uint8_t units) const {
  KRX_APP_PARAMS p;
  p.element_dbs = dbs_.get();
  p.layer_attrs = attrs_.get();
  p.units = units;
  p.title = "board";
  return p;
}

void CONTOURS::add_rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t number) {
  lPOLYGROUP group(lPOLY(lRECT{x1, y1, x2, y2}));
  // The low six bits stay free: contour 3 is stored as 192, and net() shifts it back to 3.
  group.net = number * 64;
  polys.emplace_back(group);
}
