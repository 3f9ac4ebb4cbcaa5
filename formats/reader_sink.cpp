#include "formats/reader_sink.h"

ELEMENT_QUEUE pending_elements;
int32_t sink_dcode = 10;

void ELEMENT_QUEUE::clear() {}
void ELEMENT_QUEUE::reset(int32_t next_dcode) { dcode = next_dcode; }
void QueuePad(int32_t, int32_t) {}
bool QueueTrace(int32_t, int32_t, int32_t, int32_t) { return false; }
void QueueArc(const ARC_WORDS&) {}
void queue_polygon(lPOLYGROUP*) {}
void select_sink_dcode(int32_t) {}
void flush_current_dcode() {}
void FlushPendingElements(int32_t) {}
void discard_pending_elements() {}
void flush_grouped_polygons() {}
void take_grouped_polygons(lPOLYGROUP*&) {}
void take_pending_net(int32_t& out) { out = NO_NET; }
void set_pending_net(int32_t) {}
void reset_pending_net() {}
bool net_info_seen() { return false; }
void begin_region_contour(bool) {}
bool region_contour_open() { return false; }
bool same_flash(const lPOINT&, int32_t, const lPOINT&, int32_t) { return false; }
double normalize_half_turn(double a) { return a; }
lPOLYGROUP* trace_to_polygon(const POINT_PAIR&, int32_t, int32_t, double) { return nullptr; }
