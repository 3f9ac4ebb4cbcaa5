/*
 * Runs the element visitors over small two-layer jobs and checks which net each element ends up
 * under. A test adds traces and pads to the job, starts the run, and then walks the elements with
 * a visitor. Traces take two walks over one per-net array: the first counts them into groups, the
 * second files the records or their cut pieces into those groups. Results are compared by record
 * address, so records must not move when more are added.
 */
#include <gtest/gtest.h>

#include "model/element_db.h"
#include "netlist_engine/contour_tree.h"
#include "netlist_engine/element_visitors.h"
#include "netlist_engine/tests/netlist_run_test.h"

namespace {

// The net number sits above six low bits that hold flags: 321 gives 20544, and with flag 0x20 set
// the word still reads back as net 321.
int32_t word(int32_t number) { return number * 64; }

class ElementVisitors : public NetlistRunTest {
 protected:
  TEST_JOB job;
  TLK_PARAM_BLOCK block{0, 0, 500, 1};

  ElementVisitors() {
    job.set_layer(1, LT_CPU, 1);
    job.set_layer(2, LT_CPL, 2);
  }
  BOARD_NODE& top() { return *run.stack.conductive.front(); }
  // Counted, then filed, as the writers do.
  PER_NET_ARRAY traces_by_net(int32_t default_net, TRACE_CUTTER cutter = {}, EXPORT_PASS pass = PASS_COMBINED) {
    // Indexed by net number, so the size must exceed the highest net the tests use.
    PER_NET_ARRAY nets(400);
    // Both walks get the same default net; otherwise the counts would not match what is filed.
    SetupCountNetarray_GoThruElements count(nets, EL_TRACE, default_net);
    go_thru_elements(count);
    SetupArrayNetarray_GoTraces file(nets, default_net, std::move(cutter), pass);
    go_thru_elements(file, &top(), pass);
    return nets;
  }
};

TEST_F(ElementVisitors, LargestNetInUse) {
  job.add_trace(1, PAD_DCODE, 0, 0, 10, 0, NO_NET);
  job.add_pad(2, PAD_DCODE, 0, 0, NO_NET);
  start_test_run(job, block);
  GetMaxNetnumber_GoThruBoardLayers none;
  go_thru_elements(none);
  // Elements without a net leave the result at 0 rather than at a negative number.
  EXPECT_EQ(none.largest_net, 0);
  // Added after the run has started: the next walk reads the job's live records, and a fresh
  // visitor starts its maximum anew.
  job.add_pad(2, PAD_DCODE, 5, 5, word(321) | 0x20);
  GetMaxNetnumber_GoThruBoardLayers some;
  go_thru_elements(some);
  EXPECT_EQ(some.largest_net, 321);
}

TEST_F(ElementVisitors, TracesAreGroupedByBucketAndFiledInWalkOrder) {
  TRACE_REC& first = job.add_trace(1, PAD_DCODE, 0, 0, 10, 0, word(300));
  TRACE_REC& second = job.add_trace(1, PAD_DCODE, 0, 5, 10, 5, word(300));
  TRACE_REC& other_bucket = job.add_trace(1, HOLE_DCODE, 0, 9, 10, 9, word(300));
  TRACE_REC& no_net = job.add_trace(1, PAD_DCODE, 0, 7, 10, 7, NO_NET);
  start_test_run(job, block);

  const PER_NET_ARRAY nets = traces_by_net(-1);
  ASSERT_EQ(nets[300].size(), 2u);
  // Buckets are met newest first, and records newest first within a bucket.
  const NET_GROUP& pair = nets[300][1];
  const NET_GROUP& single = nets[300][0];
  EXPECT_EQ(pair.count, 2);
  EXPECT_EQ(single.count, 1);
  ASSERT_EQ(pair.elements.size(), 2u);
  EXPECT_EQ(pair.elements[0].record, &second);
  EXPECT_EQ(pair.elements[1].record, &first);
  EXPECT_EQ(single.elements[0].record, &other_bucket);
  for (const auto& groups : nets)
    for (const NET_GROUP& g : groups)
      for (const NET_ELEMENT& e : g.elements) EXPECT_NE(e.record, &no_net);  // net -1, default -1: not filed

  // With default net 0 the trace without a net is filed under 0 instead of being dropped.
  const PER_NET_ARRAY with_default = traces_by_net(0);
  ASSERT_EQ(with_default[0].size(), 1u);
  EXPECT_EQ(with_default[0][0].elements[0].record, &no_net);
}

TEST_F(ElementVisitors, CutTracePiecesGoToTheNetOfTheCopperUnderThem) {
  TRACE_REC& cut = job.add_trace(1, PAD_DCODE, 0, 50, 1000, 50, word(250));
  start_test_run(job, block);
  CONTOURS contours;
  contours.add_rect(0, 0, 300, 100, 250);
  contours.add_rect(740, 0, 760, 100, 260);  // under the second piece's midpoint only
  top().tree = std::make_unique<KRX_POLY_TREE>();
  top().tree->build(contours.data(), contours.count());
  const int32_t origin[2] = {0, 0};
  run.params.origin = origin;

  // A blank-out area from 400 to 500 cuts the long trace in two.
  auto cutter = [](const POINT_PAIR& t) {
    // Only a trace of at least 1000 is cut, so this one, exactly 1000 long, is split while shorter
    // ones come back whole.
    if (t.x2 - t.x1 < 1000) return std::vector<POINT_PAIR>{t};
    return std::vector<POINT_PAIR>{{t.x1, t.y1, 400, t.y2}, {500, t.y1, t.x2, t.y2}};
  };
  // The pieces' midpoints are at x 200 and x 750. The first lies in the contour of net 250, the
  // second in the narrow one of net 260, so the second piece leaves the net stored in its own
  // record.
  const PER_NET_ARRAY nets = traces_by_net(-1, cutter, PASS_UPPER);
  ASSERT_EQ(nets[250].size(), 1u);
  ASSERT_EQ(nets[250][0].elements.size(), 1u);
  EXPECT_EQ(nets[250][0].elements[0].piece, (POINT_PAIR{0, 50, 400, 50}));
  // Net 260 has no trace of its own in the bucket: the piece still gets a group there.
  ASSERT_EQ(nets[260].size(), 1u);
  ASSERT_EQ(nets[260][0].elements.size(), 1u);
  EXPECT_EQ(nets[260][0].elements[0].record, &cut);
  EXPECT_EQ(nets[260][0].elements[0].piece, (POINT_PAIR{500, 50, 1000, 50}));
  // The contours are local to this test while the node lives on in the run, so the tree built over
  // them is dropped first.
  top().tree.reset();
}

}  // namespace
