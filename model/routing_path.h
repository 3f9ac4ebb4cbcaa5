#pragma once
// TEMPORARY: the least of the routing path record (element type 4) that the element databases store:
// its centre line, net word, properties and NC tool. Compensation, leads and the edits belong to the
// routing-path code that replaces this file.

#include <cstdint>

#include "model/element_db.h"

struct pkPOLY_D : EL_REC {
  lPOLY* line = nullptr;  // the centre line (flag 0x10 marks an open path)
  int32_t net = NO_NET;
  CUST_PROP* props = nullptr;
  uint32_t tool = 1;
  uint32_t extra = 0;
  uint8_t flags = 0;

  pkPOLY_D() = default;
  pkPOLY_D(lPOLY* centre_line, uint32_t tool_number);
  pkPOLY_D(const pkPOLY_D& o);
  pkPOLY_D& operator=(const pkPOLY_D&) = delete;
  ~pkPOLY_D();

  // The path's box without tool size.
  lRECT bbox() const;
  void translate(int32_t dx, int32_t dy);
  bool equals(const pkPOLY_D& o) const;
  // 192 plus 4 per word of the centre line (undo budget).
  uint32_t bytes() const;
  bool start_point(lPOINT& out) const;
};
