// The comment records of the Format 4 file and the colon extension, against hand-derived lines;
// the soldermask opening found over a test point; the adjacency comments and 379 records of a run.

#include "netlist_engine/comment_records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "geometry/polygon.h"
#include "geometry/polygon_group.h"
#include "geometry/segment.h"
#include "netlist_engine/format4_writer.h"
#include "netlist_engine/layer_stack.h"
#include "netlist_engine/mask_pads.h"
#include "netlist_engine/record_output.h"
#include "netlist_engine/tests/netlist_run_test.h"
#include "utility/testing/test_files.h"

namespace {

TEST(LayerTypeCode, EveryGroupOfTypes) {
  const struct {
    int type, code;
  } cases[] = {{LT_SIG, 27}, {LT_PAD, 16}, {LT_DRI, 16}, {LT_PTH, 16}, {LT_VIA, 32}, {LT_VID, 33}, {LT_CPU, 1},
               {LT_CPL, 0},  {LT_SKU, 29}, {LT_SKL, 28}, {LT_MSU, 14}, {LT_MSL, 13}, {LT_SPU, 31}, {LT_SPL, 30},
               {13, 3},      {22, 12},     {23, 22},     {27, 26},     {28, 17},     {32, 21},     {36, 36},
               {134, 134},   {33, 15},     {34, 15},     {137, 15},    {-1, 15}};
  for (const auto& c : cases) EXPECT_EQ(layer_type_code(c.type), c.code) << "type " << c.type;
}

TEST(CommentRecords, PadTraceAndExtensionFields) {
  // A square 40 x 40 pad of an inner SIG layer, sequence 2, board layer 5, D11, net 7.
  FEATURE_COMMENT pad{.net = 7,
                      .sequence = 2,
                      .dcode_number = 11,
                      .letter = 'S',
                      .x1 = 100000,
                      .y1 = 200000,
                      .width = 4000,
                      .height = 4000,
                      .layer_code = layer_type_code(LT_SIG),
                      .board_layer = 5};
  EXPECT_EQ(pad_comment(pad, false), "C$V7:2:11:S:X1000Y2000:40:40:27:5\n");
  EXPECT_EQ(pad_comment(pad, true), "C$VN7:2:11:S:X1000Y2000:40:40:27:5\n");
  // A round trace of no net: net 0, height 0; points halves to even.
  FEATURE_COMMENT trace{.net = -1,
                        .sequence = 1,
                        .dcode_number = 10,
                        .letter = 'C',
                        .x1 = -250,
                        .y1 = 150,
                        .x2 = 350,
                        .y2 = 0,
                        .width = 1000,
                        .height = 1000,
                        .layer_code = 1,
                        .board_layer = 1};
  EXPECT_EQ(trace_comment(trace, false), "C$T0:1:10:C:X-2Y2:X4Y0:10:0:1:1\n");

  // An outer pad of D15, shape code 1: colon, D and 15, colon, S, then sequence, code and number.
  EXPECT_EQ(format_colon_extension({false, 15, shape_letter_simple(SHAPE_SQUARE), 1, 1, 1, ""}), ":D15:S:1:1:1");
  EXPECT_EQ(format_colon_extension({true, 3, shape_letter_simple(SHAPE_NC_TOOL), 0, 16, 0, "1,0"}),
            ":T3:C:0:16:0:P1,0");
  EXPECT_EQ(shape_letter_simple(SHAPE_CIRCLE), 'C');
  EXPECT_EQ(shape_letter_simple(SHAPE_OBROUND), 'R');
}

lPOLY polygon_of(const std::vector<int32_t>& words) {
  lPOLY polygon;
  polygon.set_points(words.data(), static_cast<int32_t>(words.size()), static_cast<int32_t>(words.size() / 2));
  return polygon;
}

TEST(CommentRecords, PolygonContours) {
  // Five straight edges: four on the "C$410" line, the fifth after "C$010"; a repeated coordinate
  // is a blank.
  lPOLYGROUP pentagon(polygon_of({0, 0, 1000, 0, 2000, 1000, 1000, 2000, 0, 1000}));
  EXPECT_EQ(polygon_contour_records(pentagon, 200, 1, false),
            "C$410200            L01  X0Y0 X10  X20Y10 X10Y20\nC$010  X0Y10\n");
  // A hole starts its own line, its first point written in full; the layer field stops at 99.
  lPOLYGROUP with_hole(polygon_of({0, 0, 1000, 0, 1000, 1000}));
  with_hole.add_copy(polygon_of({100, 100, 200, 100, 200, 200}));
  EXPECT_EQ(polygon_contour_records(with_hole, 7, 120, true),
            "C$410N7             L99  X0Y0 X10  Y10\nC$020  X1Y1 X2  Y2\n");
  // One full circle: the start, the centre after its direction letter, the end (blanks where it
  // repeats the previous coordinates), and the newline.
  lPOLY full_circle;
  const int32_t arc[] = {NO_POINT, 100000, 50000, 10000, static_cast<int32_t>(SEG_ARC | SEG_CCW), 110000, 50000};
  full_circle.set_points(arc, ARC_ENTRY_WORDS, 1);
  EXPECT_EQ(polygon_contour_records(lPOLYGROUP(full_circle), 201, 2, false),
            "C$410201            L02  X1100Y500 WX1000  X1100 \n");
  // Quarter arcs running clockwise: a centre coordinate that repeats is a blank, the letter then
  // leads the other one.
  EXPECT_EQ(polygon_contour_records(lPOLYGROUP(lPOLY(100000, 50000, 20000)), 201, 2, false),
            "C$410201            L02  X1100Y500 CX1000  Y400    CY500 X900    CX1000  Y600    CY500 X1100 \n");
}

TEST(CommentRecords, AdjacencyComments) {
  const struct {
    ADJACENCY_COMMENT item;
    const char* text;
  } cases[] = {
      {{210, 215, -1, 4000, 1, false, true}, "CCC$A210,215,-1,40,L1\nC$A210,215,40\n"},
      {{210, 215, -1, 4000, 1, false, false}, "CCC$A210,215,-1,40,L1\n"},
      {{215, 210, -1, 4000, 1, false, true}, "CCC$A215,210,-1,40,L1\n"},
      {{210, 215, 220, 2500, 3, true, true}, "CCC$A210,215,220,25,L3,SHIELDED\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(adjacency_comment(c.item), c.text);
}

TEST(CommentRecords, AdjacencyIsMirroredToNetsWithoutItems) {
  std::vector<ADJNETS> nets(300);
  nets[210] = {210, {{215, 40}, {220, 30}}};
  nets[212] = {212, {{215, 20}}};
  nets[220] = {220, {{210, 30}}};  // has items of its own: left as it is
  make_adjacency_symmetric(nets);
  ASSERT_EQ(nets[215].items.size(), 2u);
  EXPECT_EQ(nets[215].items[0].other_net, 210);
  EXPECT_EQ(nets[215].items[0].distance, 40u);
  EXPECT_EQ(nets[215].items[1].other_net, 212);
  ASSERT_EQ(nets[220].items.size(), 1u);
  EXPECT_EQ(nets[210].items.size(), 2u);
}

TEST(CommentRecords, LayerBlankoutAndMaskLines) {
  EXPECT_EQ(cad_layer_line("Primary", LT_DRI, 0, "drill"), "C Primary DRI A0 drill\n");
  EXPECT_EQ(cad_layer_line("Layer 2", 13, 2, "gnd", 1), "C Layer 2 GD1 A2 gnd Netlist number = 1\n");
  EXPECT_EQ(blankout_record(100, 200, 300, 450), "CBLANK_OUT  X3Y4 X1Y2\n");
  EXPECT_EQ(soldermask_record(8000, 8000, true, 13, true), "C$SOLDM:X80Y0:D13:U\n");
  EXPECT_EQ(soldermask_record(8000, 4000, false, 14, false), "C$SOLDM:X80Y40:D14:L\n");
}

// A run over a two-sided job with a round 10000 test-point D code and two mask-opening D codes.
class Format4Run : public NetlistRunTest {
 protected:
  static constexpr uint32_t POINT_DCODE = 4, SMALL_OPENING = 5, LARGE_OPENING = 6;
  TEST_JOB job;
  TLK_PARAM_BLOCK block{};

  void start() {
    job.set_layer(1, LT_CPU, 1);
    job.set_layer(2, LT_CPL, 2);
    job.add_pad(1, PAD_DCODE, 0, 0, 64);
    job.add_pad(2, PAD_DCODE, 0, 0, 64);
    start_test_run(job, block);
    const struct {
      uint32_t index;
      uint8_t shape;
      int32_t size_x, size_y;
    } dcodes[] = {{POINT_DCODE, SHAPE_CIRCLE, 10000, 10000},
                  {SMALL_OPENING, SHAPE_CIRCLE, 12000, 12000},
                  {LARGE_OPENING, SHAPE_SQUARE, 20000, 8000}};
    for (const auto& d : dcodes) {
      KRX_DCODE_DATA data;
      data.index = static_cast<int32_t>(d.index);
      data.number = 10 + d.index;
      data.kind = DCODE_APERTURE;
      data.shape = d.shape;
      data.size_x = d.size_x;
      data.size_y = d.size_y;
      run.dcodes->put(data, false);
    }
  }
  static EL_BUCKET& bucket_of(int layer, uint32_t aperture) {
    for (SUBLAYER* level = run.params.element_dbs[0].layers[layer].first; level; level = level->next)
      for (EL_BUCKET* bucket = level->first; bucket; bucket = bucket->next)
        if (bucket->type == EL_PAD && bucket->aperture == aperture) return *bucket;
    throw std::logic_error("no such bucket");
  }
};

// The opening named is the largest whose centre lies in the test point, within 3000 of its centre.
TEST_F(Format4Run, LargestOpeningNearTheTestPoint) {
  job.set_layer(3, LT_MSU, 0);
  job.set_layer(4, LT_MSL, 0);
  job.add_pad(3, SMALL_OPENING, 3000, 0, -64);
  job.add_pad(3, LARGE_OPENING, 0, 3000, -64);
  job.add_pad(4, SMALL_OPENING, 3500, 50000, -64);
  PAD_REC& point = job.add_pad(1, POINT_DCODE, 0, 0, 64);
  PAD_REC& far_point = job.add_pad(2, POINT_DCODE, 0, 50000, 64);
  start();
  EL_BUCKET& bucket = bucket_of(1, POINT_DCODE);
  EL_BUCKET& far_bucket = bucket_of(2, POINT_DCODE);
  MASK_PAD_TREES masks;
  EXPECT_EQ(masks.exposure_query(true, bucket, point), "") << "no tree built yet";
  masks.build(true);
  masks.build(false);
  EXPECT_EQ(masks.exposure_query(true, bucket, point), "C$SOLDM:X200Y80:D16:U\n");
  EXPECT_EQ(masks.exposure_query(false, bucket, point), "");
  EXPECT_EQ(masks.exposure_query(false, far_bucket, far_point), "") << "3500 off the centre";
}

TEST_F(Format4Run, MissingPlaneNetFileKeepsTheEarlierFormat4File) {
  // The CAD block needs the run's plane-nets file; without it the export fails with 6 and the
  // Format 4 file of an earlier export stays as it was, with no partial file beside it.
  start();
  TEST_FOLDER folder;
  run.base_filename = folder / "board";
  std::ofstream(run.base_filename + ".f04") << "earlier\n";
  int code = TLK_OK;
  try {
    RECORD_OUTPUT out("f04");
    out.text() = "C$4\n";
    write_cad_block(out);
    out.commit();
  } catch (const NET_EXCEPTION& e) {
    code = e.code;
  }
  EXPECT_EQ(code, TLK_FILE_ERROR);
  std::ifstream in(run.base_filename + ".f04");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "earlier\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST_F(Format4Run, BlankOutAreasInTheirOrder) {
  start();
  TEST_FOLDER folder;
  run.base_filename = folder / "board";
  const std::vector<LIMITS> areas{{100, 200, 300, 450}, {-1000, -1000, 0, 0}};
  run.params.blank_out_areas = &areas;
  {
    RECORD_OUTPUT out("ipc");
    write_blankouts(out);
    out.commit();
  }
  std::ifstream in(run.base_filename + ".ipc");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "CBLANK_OUT  X3Y4 X1Y2\nCBLANK_OUT  X0Y0 X-10Y-10\n");
  run.params.blank_out_areas = nullptr;
}

}  // namespace
