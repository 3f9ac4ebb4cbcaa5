#include "formats/converter_markers.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "formats/aperture_defs.h"
#include "formats/tests/gerber_test_support.h"
#include "model/custom_apertures.h"
#include "model/dcode_table.h"
#include "model/text_block.h"
#include "utility/repeat_bounds.h"
#include "utility/str_printf.h"

namespace {

// The converted Gerber text read into layer 1 with the marker handler installed.
class ConverterMarkers : public GerberTest {
 protected:
  bool read_converted(void (*handler)(const std::string&), const std::string& body) {
    comment_hooks::converter_comment = handler;
    const bool ok = read_text("%FSLAX46Y46*%\n%MOIN*%\n%ADD10C,0.010000*%\nD10*\nX0Y0D03*\n" + body + "M02*\n");
    comment_hooks::converter_comment = nullptr;
    return ok;
  }

  // The first text group of layer 1.
  static const TEXT_BLOCK* first_text() {
    for (const SUBLAYER* s = element_dbs[0].layers[1].first; s; s = s->next)
      for (const EL_BUCKET* b = s->first; b; b = b->next)
        if (const TEXT_BLOCK* t = b->text_block()) return t;
    return nullptr;
  }
};

TEST_F(ConverterMarkers, TextRecordsStrokeWithARoundApertureOfTheirWidth) {
  const struct {
    void (*handler)(const std::string&);
    const char* record;
    const char* font;
    int32_t x, y, height;
    bool mirrored;
    const char* stroke_aperture;
  } cases[] = {
      // ODB++: stroke factor 2 is 24 mils; a lower-case y mirrors.
      {odb_marker_handler, "T    1000000,2000000,60000,80000,2,90,y,QUI=", "ODB Standard", 1000000, 2000000, 0, true,
       "APERTURE D11 C size=24000,0"},
      // DPF: the size is the height times 1.02; the stroke an eleventh of it to the nearest thousand;
      // a lower-case x does not mirror.
      {dpf_marker_handler, "T    QUI=,1000000,2000000,102000,0,x", "DMPL", 1000000, 2000000, 100000, false,
       "APERTURE D11 C size=9000,0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    clear_database(true, false);
    ASSERT_TRUE(read_converted(c.handler, std::string("G04 :---QTR:") + c.record + "*\n"))
        << testing::PrintToString(boxes());
    const TEXT_BLOCK* text = first_text();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->spec.text, "AB");
    EXPECT_EQ(text->spec.font, c.font);
    EXPECT_EQ(text->spec.origin_x, c.x);
    EXPECT_EQ(text->spec.origin_y, c.y);
    if (c.height) {
      EXPECT_EQ(text->spec.height, c.height);
    }
    EXPECT_EQ(text->spec.mirrored != 0, c.mirrored);
    EXPECT_NE(text->first, nullptr) << "the text was stroked";
    EXPECT_NE(dump_job().find(c.stroke_aperture), std::string::npos) << dump_job();
  }
}

// Records a handler cannot carry out end the file with its error; nothing of the file is kept.
TEST_F(ConverterMarkers, RecordsThatCannotBeCarriedOutDropTheFile) {
  const struct {
    void (*handler)(const std::string&);
    const char* record;
    const char* message;
  } cases[] = {
      {odb_marker_handler, "T    1000000,2000000,60000,80000,2,0,N,", "Can't find"},  // an empty text
      {odb_marker_handler, "T    1e12,2,60000,80000,2,0,N,QUI=", "Can't find"},       // outside the range
      {odb_marker_handler, "X", "Can't find"},                                        // a pop of nothing
      {odb_marker_handler, "XFM_PUSH:0,0,0,26000000000000,0", "Can't find"},          // beyond the range
      {odb_marker_handler, "Q", "Can't find"},
      {dpf_marker_handler, "T    QUI=,1e12,0,100,0,N", "System error"},
      {dpf_marker_handler, "VT:QUI=", "System error"},  // no open text block
      {dpf_marker_handler, "BQ", "System error"},
      {dpf_marker_handler, "BLKE", "System error"},  // no open block
      {dpf_marker_handler, "BLKF:X1Y2", "System error"},
      {dpf_marker_handler, "BLKS*\nG04 :---QTR:BLKF:X1*", "System error"},  // a step without its y
      {dpf_marker_handler,
       "BLKS*\nX0Y0D03*\nG04 :---QTR:BLKF:X0Y0*\nG04 :---QTR:BLKF:X5Y0*\nG04 :---QTR:BLKF:X5Y5*\nG04 :---QTR:BLKE",
       "System error"},  // steps off any grid
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    clear_database(true, false);
    platform::headless_ui().reset();
    last_error_number = 0;
    EXPECT_FALSE(read_converted(c.handler, std::string("X5000Y5000D03*\nG04 :---QTR:") + c.record + "*\n"));
    EXPECT_TRUE(box_mentions(c.message)) << c.message;
    EXPECT_TRUE(element_lines().empty()) << dump_job();
  }
  last_error_number = 0;
}

TEST_F(ConverterMarkers, ComplexAperturesPaintEachBatchThenScratchItsHoles) {
  // A square ring with a small square in its hole, queued island first, and a square apart: the ring
  // and the square apart are one batch, the island comes after the ring's hole is scratched.
  auto square = [](int x0, int y0, int size) {
    return "G36*\nX" + std::to_string(x0) + "Y" + std::to_string(y0) + "D02*\nX" + std::to_string(x0 + size) + "Y" +
           std::to_string(y0) + "D01*\nX" + std::to_string(x0 + size) + "Y" + std::to_string(y0 + size) + "D01*\nX" +
           std::to_string(x0) + "Y" + std::to_string(y0 + size) + "D01*\nX" + std::to_string(x0) + "Y" +
           std::to_string(y0) + "D01*\nG37*\n";
  };
  ASSERT_TRUE(read_converted(dpf_marker_handler, square(400000, 400000, 200000) + square(0, 0, 1000000) +
                                                     square(250000, 250000, 500000) + square(2000000, 0, 100000) +
                                                     "G04 :---QTR:ACPX20*\nD20*\nX0Y0D03*\n"))
      << testing::PrintToString(boxes());
  const APERTURE* aperture = aperture_by_dcode(20);
  ASSERT_NE(aperture, nullptr);
  std::vector<std::pair<int, int64_t>> records;  // polarity, box width
  for (const PRIMITIVE& p : primitives_of(aperture->shape.data)) {
    ASSERT_EQ(p.type, PRIM_CONTOURS);
    ASSERT_NE(p.contours, nullptr);
    EXPECT_EQ(p.contours->polygons->next, nullptr) << "one outline per record";
    records.emplace_back(p.polarity, p.contours->polygons->box.xmax - p.contours->polygons->box.xmin);
  }
  EXPECT_EQ(records, (std::vector<std::pair<int, int64_t>>{{1, 1000000}, {1, 100000}, {0, 500000}, {1, 200000}}));
}

TEST_F(ConverterMarkers, DpfBlocksBecomeStepAndRepeatBlocksOfTheirSteps) {
  // An outer block placed twice holds a pad and an inner block placed three times; a block that is
  // never placed leaves nothing.
  ASSERT_TRUE(read_converted(dpf_marker_handler,
                             "G04 :---QTR:BLKS*\nX1000000Y0D03*\n"
                             "G04 :---QTR:BLKS*\n%LPC*%\nX0Y500000D03*\n"
                             "G04 :---QTR:BLKF:X0Y0*\nG04 :---QTR:BLKF:X0Y100000*\nG04 :---QTR:BLKF:X0Y200000*\n"
                             "G04 :---QTR:BLKE*\n%LPD*%\n"
                             "G04 :---QTR:BLKF:X3000000Y0*\nG04 :---QTR:BLKF:X2000000Y0*\nG04 :---QTR:BLKE*\n"
                             "G04 :---QTR:BLKS*\nX7000000Y0D03*\nG04 :---QTR:BLKE*\n"));
  // The contents moved to the first step, the steps the repeats.
  EXPECT_EQ(element_lines(), (std::vector<std::string>{
                                 "level=1 PAD D10 0 0 net=-64",
                                 "level=1 sr[2x1 1000000,0 id=1] PAD D10 3000000 0 net=-64",
                                 "level=2 sr[2x1 1000000,0 id=1] sr[1x3 0,100000 id=2] PAD D10 2000000 500000 net=-64",
                             }));
  EXPECT_EQ(layer_counts[1].n[EL_PAD], 1u + 2u + 6u);
}

// A converter's step-and-repeat blocks may nest (each SR opens a block inside the open ones), but
// no deeper than a job file holds them: one level more is a bad command, the job as it was.
TEST_F(ConverterMarkers, StepAndRepeatBlocksNestNoDeeperThanAJobFileHolds) {
  for (const int depth : {MAX_REPEAT_NESTING, MAX_REPEAT_NESTING + 1}) {
    SCOPED_TRACE(depth);
    clear_database(true, false);
    last_error_number = 0;
    std::string text = "%FSLAX46Y46*%\n%MOIN*%\n%ADD10C,0.010000*%\nD10*\n";
    for (int k = 0; k < depth; ++k) text += str_printf("%%SRX2Y1I%.3fJ0*%%\n", (1 << k) * 0.001);
    write_test_file(folder_ / "nested.gbr", text + "X0Y0D03*\nM02*\n");
    current_import_file = IMPORT_FILE();
    current_import_file.path = folder_ / "nested.gbr";
    current_import_file.converter = 1;
    import_layer_current = 1;
    import_polarity = 0;
    MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
    const bool ok = ReadGerberFile(nullptr, 0, 0);
    if (ok) commit_new_elements_quiet(false, true);
    EXPECT_EQ(ok, depth <= MAX_REPEAT_NESTING);
    EXPECT_EQ(last_error_number, ok ? 0 : 74);
    EXPECT_EQ(layer_counts[1].n[EL_PAD], ok ? 1u << depth : 0u);
  }
  last_error_number = 0;
}

}  // namespace
