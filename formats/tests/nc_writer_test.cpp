// The NC drill writer in its three dialects.
//
// The golden files under data/nc_out/ were written by hand from the writer's rules, not produced by
// the writer: a metric job (100,000 units per mm) written as 3.3 millimetres with leading zeros
// omitted, so one count is 0.001 mm (10 mm -> 10000). Checked per file:
// - excellon_header.drl: an empty line, M48, "METRIC,TZ,000.000" (TZ because leading zeros are
//   omitted, one zero per digit), the used tools as T%02dC with the diameter in mm trimmed of
//   trailing zeros, "%", M71 (metric) and G90 (absolute), G93 with the cursor as an offset pair;
//   then per tool the T line, the first hole with both words, later holes with only the changed
//   word; the circle as centre, G84 and X = tool + 2 x radius; the slot on one line around G85;
//   M30.
// - sr_*.drl: a 3 x 2 block with steps (10 mm, 5 mm): with R the Y repeat then the X repeat, each
//   after an end-of-pattern line, M25 before and M08 (Format 2) or M27 with M24/M26 (Format 1)
//   after; without R the rows of nx - 1 steps joined by the step back and up, closed by a bare M02;
//   expanded, the copies from (2, 1) down to (0, 0).
// - sieb_meyer_*.drl: "%%3000" (metric, leading zeros omitted, 3 decimals: code 2 -> 3000) or
//   "%%1000" (2 decimals: code 1 -> 1000); the tool on the first hole line, one M31 per direction
//   with more than one copy, the X copies and then the Y copies as offset pairs with M50, the last
//   with M30; the new trailer "$", T01D80SFRNA (0.8 mm in hundredths), "$"; the old trailer six
//   '$' per tool 1..15 with the used tools' sizes and no final line end.
// - wessel.drl: M20X<tool> at each tool change, every hole line starting with M1, M3X0Y0 after
//   each bucket of holes, no slots, circles, header or trailer.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/data_file.h"
#include "formats/export_driver.h"
#include "formats/nc_writer.h"
#include "formats/tests/png_image.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/nc_tools.h"
#include "model/poly_ops.h"
#include "model/routing_path.h"
#include "model/settings_block.h"
#include "model/step_repeat.h"
#include "model/text_block.h"
#include "model/units.h"
#include "platform/headless/headless_ui.h"
#include "utility/char_coding.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/str_printf.h"
#include "utility/testing/comma_locale.h"
#include "utility/testing/test_files.h"

namespace {

constexpr int32_t MM = 100000;  // database units per millimetre in a metric job

std::string golden(const std::string& name) {
  return read_test_file(std::string(FORMATS_TEST_DATA) + "/nc_out/" + name);
}

// Lines joined with CR LF, the last one ended too.
std::string crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

class NcWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    set_unit_globals(UNIT_MM);
    clear_database(true, false);
    nc_output_options = NC_FORMAT();
    nc_output_options.modes_line = 0;
    nc_output_options.format = COORD_FORMAT{CF_LEADING_ZEROS_OMITTED | CF_ABSOLUTE | CF_METRIC, 3, 3};
  }
  void TearDown() override {
    clear_database(true, false);
    set_unit_globals(UNIT_INCH);
    clear_database(true, false);
    export_settings = EXPORT_SETTINGS();
    settings_block.reset_defaults();
    output_format.cursor = OUTPUT_POINT{};
    output_format.origin = OUTPUT_POINT{};
    last_error_number = 0;
  }

  // An NC-tool aperture for the tool, the tool defined in the table.
  static uint32_t tool_aperture(int32_t dcode, int tool, int32_t size, uint8_t type = TOOL_PLATED) {
    nc_tool_table.set(NC_TOOL{tool, size, type});
    APERTURE_SHAPE shape;
    NC_TOOL{tool, size, type}.to_shape(shape);
    set_dcode_shape(dcode, shape);
    return dcode_index(dcode);
  }

  static EL_BUCKET* bucket(int layer, uint8_t type, uint32_t aperture) {
    return find_or_create_bucket({0, layer, 1}, type, aperture);
  }

  // Holes in the order the bucket is to hold them (records are kept newest first).
  static void add_holes(EL_BUCKET* b, const std::vector<lPOINT>& points) {
    for (auto it = points.rbegin(); it != points.rend(); ++it) {
      PAD_REC* p = new_pad_rec();
      p->x = it->x;
      p->y = it->y;
      p->next = b->first;
      b->first = p;
    }
  }

  static void add_slot(EL_BUCKET* b, lPOINT from, lPOINT to) {
    TRACE_REC* t = new_trace_rec();
    t->x1 = from.x, t->y1 = from.y, t->x2 = to.x, t->y2 = to.y;
    t->next = b->first;
    b->first = t;
  }

  static void add_circle(EL_BUCKET* b, lPOINT centre, int32_t radius, uint32_t quadrants = 31) {
    ARC_REC* a = new_arc_rec();
    a->arc = ARC_WORDS{radius, 0, radius, 0, centre.x, centre.y, radius, quadrants};
    a->next = b->first;
    b->first = a;
  }

  static TEXT_BLOCK* add_text(int layer, uint32_t aperture, const TEXT_SPEC& spec) {
    EL_BUCKET* b = push_new_bucket(target_sublayer(0, layer, 1), EL_GROUP, aperture);
    auto* t = new TEXT_BLOCK;
    t->owner = b;
    t->spec = spec;
    b->block = t;
    return t;
  }

  // The small job of the golden files: T1 0.8 mm with three holes and a drilled circle, T2 1.2 mm
  // with one slot, all on layer 1.
  void build_small_job() {
    const uint32_t t1 = tool_aperture(100, 1, 80000), t2 = tool_aperture(101, 2, 120000);
    add_holes(bucket(1, EL_PAD, t1), {{10 * MM, 5 * MM}, {25 * MM, 5 * MM}, {25 * MM, 12 * MM + MM / 2}});
    add_circle(bucket(1, EL_ARC, t1), {40 * MM, 10 * MM}, 150000);
    add_slot(bucket(1, EL_TRACE, t2), {5 * MM, 20 * MM}, {15 * MM, 20 * MM});
  }

  // One hole of T1 at (1 mm, 1 mm) repeated 3 x 2 with steps (10 mm, 5 mm).
  void build_step_repeat_job() {
    const uint32_t t1 = tool_aperture(100, 1, 80000);
    SR_BLOCK* block = new_sr_bucket(target_sublayer(0, 1, 1), SR_PARAMS{3, 2, 10 * MM, 5 * MM, next_sr_block_id()});
    add_holes(push_new_bucket(block, EL_PAD, t1), {{MM, MM}});
  }

  std::string write(const LAYER_SET& set, bool expect_ok = true) {
    const std::string path = folder / "out.drl";
    EXPECT_EQ(export_nc_file(path, set), expect_ok) << status_line_text;
    return std::filesystem::exists(path) ? read_test_file(path) : std::string();
  }
  std::string write_layer1(bool expect_ok = true) {
    LAYER_SET set;
    set.set(1, true);
    return write(set, expect_ok);
  }

  TEST_FOLDER folder;
};

TEST_F(NcWriter, ExcellonHeaderAndBodyMatchTheGoldenFile) {
  build_small_job();
  nc_output_options.nc_flags = NCO_TOOL_PARAMETERS | NCO_UNITS_LINE;
  nc_output_options.modes_line = 1;
  nc_output_options.zero_set = 1;
  // Absolute coordinates: the zero set is at (0, 0), not at the cursor.
  output_format.cursor = OUTPUT_POINT{MM, 2 * MM};
  EXPECT_EQ(write_layer1(), golden("excellon_header.drl"));
}

TEST_F(NcWriter, SameBytesUnderACommaLocale) {
  build_small_job();
  // The tool diameters of the Excellon header and of the Sieb & Meyer trailer are the decimals a
  // locale could turn into commas, in millimetres and in inches.
  const struct {
    uint8_t dialect;
    COORD_FORMAT format;
  } cases[] = {
      {0, COORD_FORMAT{CF_ABSOLUTE | CF_METRIC, 3, 3}},
      {0, COORD_FORMAT{CF_ABSOLUTE, 2, 4}},
      {2, COORD_FORMAT{CF_ABSOLUTE, 2, 4}},
  };
  nc_output_options.nc_flags = NCO_TOOL_PARAMETERS | NCO_UNITS_LINE;
  std::vector<std::string> plain;
  for (const auto& c : cases) {
    nc_output_options.dialect = c.dialect;
    nc_output_options.format = c.format;
    plain.push_back(write_layer1());
  }
  COMMA_LOCALE_SCOPE comma;
  if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma could be installed or built here";
  for (size_t i = 0; i < std::size(cases); ++i) {
    nc_output_options.dialect = cases[i].dialect;
    nc_output_options.format = cases[i].format;
    EXPECT_EQ(write_layer1(), plain[i]) << i << " " << comma.name();
  }
}

TEST_F(NcWriter, ExcellonHeaderLines) {
  build_small_job();
  struct CASE {
    uint8_t flags, nc_flags, excellon_format, modes_line;
    uint8_t int_digits, dec_digits;
    std::vector<std::string> head;  // up to and including "%" and the modes lines
  } cases[] = {
      // Format 1 names itself; inch output with leading zeros kept says LZ; 2.4 digits.
      {CF_ABSOLUTE,
       NCO_TOOL_PARAMETERS | NCO_UNITS_LINE,
       1,
       1,
       2,
       4,
       {"", "M48", "FMAT,1", "INCH,LZ,00.0000", "T01C0.0315", "T02C0.0472", "%", "M70", "G90"}},
      // Format 2 inch mode is M72; incremental is G91.
      {CF_LEADING_ZEROS_OMITTED,
       NCO_TOOL_PARAMETERS | NCO_UNITS_LINE,
       0,
       1,
       2,
       4,
       {"", "M48", "INCH,TZ,00.0000", "T01C0.0315", "T02C0.0472", "%", "M72", "G91"}},
      // A decimal point: no zero choice and no digit pattern.
      {CF_ABSOLUTE | CF_METRIC,
       NCO_TOOL_PARAMETERS | NCO_UNITS_LINE | NC_DECIMAL_POINT,
       0,
       0,
       3,
       3,
       {"", "M48", "METRIC", "T01C0.8", "T02C1.2", "%"}},
      // Without the tool parameters only "%" and what follows.
      {CF_ABSOLUTE | CF_METRIC, 0, 0, 1, 3, 3, {"%", "M71", "G90"}},
  };
  for (const CASE& c : cases) {
    nc_output_options.format = COORD_FORMAT{c.flags, c.int_digits, c.dec_digits};
    nc_output_options.nc_flags = c.nc_flags;
    nc_output_options.excellon_format = c.excellon_format;
    nc_output_options.modes_line = c.modes_line;
    const std::string text = write_layer1();
    EXPECT_EQ(text.substr(0, crlf(c.head).size()), crlf(c.head)) << text;
    EXPECT_EQ(text.substr(crlf(c.head).size(), 5), "T01\r\n") << text;
  }
}

TEST_F(NcWriter, StepAndRepeatInEveryForm) {
  build_step_repeat_job();
  struct CASE {
    const char* name;
    int8_t dialect;
    uint8_t nc_flags, excellon_format;
  } cases[] = {
      {"sr_excellon_r.drl", 0, NCO_SR_CODES, 0},
      {"sr_excellon_no_r.drl", 0, NCO_SR_CODES | NCO_NO_R_REPEATS, 0},
      {"sr_excellon_format1.drl", 0, NCO_SR_CODES, 1},
      {"sr_expanded.drl", 0, 0, 0},
      {"sr_sieb_meyer.drl", 2, NCO_SR_CODES | NCO_TOOL_PARAMETERS, 0},
  };
  for (const CASE& c : cases) {
    nc_output_options.dialect = c.dialect;
    nc_output_options.nc_flags = c.nc_flags;
    nc_output_options.excellon_format = c.excellon_format;
    EXPECT_EQ(write_layer1(), golden(c.name)) << c.name;
  }
}

TEST_F(NcWriter, SingleCopyBlockIsWrittenExpandedEvenWithCodes) {
  const uint32_t t1 = tool_aperture(100, 1, 80000);
  SR_BLOCK* block = new_sr_bucket(target_sublayer(0, 1, 1), SR_PARAMS{1, 1, 10 * MM, 5 * MM, next_sr_block_id()});
  add_holes(push_new_bucket(block, EL_PAD, t1), {{MM, MM}});
  nc_output_options.nc_flags = NCO_SR_CODES;
  EXPECT_EQ(write_layer1(), crlf({"%", "T01", "X1000Y1000", "M30"}));
}

TEST_F(NcWriter, SiebMeyerNestedPatternsRepeatInnermostFirst) {
  // Two columns of a block that holds two rows: one M31 per repeated direction on the first hole,
  // then the inner rows, then the outer columns.
  const uint32_t t1 = tool_aperture(100, 1, 80000);
  SR_BLOCK* outer = new_sr_bucket(target_sublayer(0, 1, 1), SR_PARAMS{2, 1, 20 * MM, 0, next_sr_block_id()});
  SR_BLOCK* inner = new_sr_bucket(outer, SR_PARAMS{1, 2, 0, 5 * MM, next_sr_block_id()});
  add_holes(push_new_bucket(inner, EL_PAD, t1), {{MM, MM}});
  nc_output_options.dialect = 2;
  nc_output_options.nc_flags = NCO_SR_CODES;
  EXPECT_EQ(write_layer1(),
            crlf({"%%3000", "X1000Y1000T1M31M31", "X0Y0M50", "X0Y5000M50M30", "X0Y0M50", "X20000Y0M50M30"}));
}

TEST_F(NcWriter, FourthExcellonPatternAsksWarning22) {
  // A 2 x 2 block inside a 2 x 2 block ends four patterns.
  const uint32_t t1 = tool_aperture(100, 1, 80000);
  SR_BLOCK* outer = new_sr_bucket(target_sublayer(0, 1, 1), SR_PARAMS{2, 2, 20 * MM, 20 * MM, next_sr_block_id()});
  SR_BLOCK* inner = new_sr_bucket(outer, SR_PARAMS{2, 2, 5 * MM, 5 * MM, next_sr_block_id()});
  add_holes(push_new_bucket(inner, EL_PAD, t1), {{MM, MM}});
  nc_output_options.nc_flags = NCO_SR_CODES;
  const std::string path = folder / "out.drl";
  write_test_file(path, "old");
  MESSAGES_MODE_SCOPE interactive(MESSAGES_INTERACTIVE);
  platform::headless_ui().queue_answer(platform::BoxAnswer::no);
  LAYER_SET set;
  set.set(1, true);
  EXPECT_FALSE(export_nc_file(path, set));
  ASSERT_EQ(platform::headless_ui().boxes().size(), 1u);
  EXPECT_NE(platform::headless_ui().boxes()[0].text.find("More than three M01 codes"), std::string::npos);
  EXPECT_EQ(read_test_file(path), "old");
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.path())) ++files;
  EXPECT_EQ(files, 1) << "the temporary file is removed";
}

// Each row of the format-code table, and the additions of EIA coding and zero set.
TEST_F(NcWriter, SiebMeyerFormatCodes) {
  const uint8_t L = CF_LEADING_ZEROS_OMITTED, A = CF_ABSOLUTE, M = CF_METRIC;
  struct CASE {
    uint8_t flags, int_digits, dec_digits;
    bool decimal_point;
    int base;
    bool two_digits;
  } rows[] = {
      {L | M, 3, 3, false, 0, false},  // incremental
      {A | M, 3, 3, true, 2, false},      {A | M | L, 3, 2, false, 1, false}, {A | M | L, 3, 3, false, 2, false},
      {A | M, 3, 2, false, 3, false},     {A | M, 4, 2, false, 4, false},     {A | M, 3, 3, false, 5, false},
      {A | M, 4, 3, false, 6, false},     {A, 2, 4, true, 8, false},          {A | L, 3, 3, false, 7, true},
      {A, 3, 3, false, 9, true},          {A | L, 3, 4, false, 8, true},      {A, 3, 4, false, 10, true},
      {A | M | L, 3, 4, false, 0, false},  // no code for 4 decimals in mm
      {A, 2, 5, false, 0, false},
  };
  for (const CASE& r : rows) {
    bool two = false;
    EXPECT_EQ(sieb_meyer_base_code(COORD_FORMAT{r.flags, r.int_digits, r.dec_digits}, r.decimal_point, two), r.base);
    EXPECT_EQ(two, r.two_digits);
  }
  // The header line for each way a base code is mapped.
  tool_aperture(100, 1, 80000);
  struct HEADER {
    uint8_t flags, dec_digits;
    uint8_t coding, zero_set;
    const char* line;
  } headers[] = {
      {A | M | L, 2, CODING_ASCII, 0, "%%1000"}, {A | M | L, 3, CODING_ASCII, 0, "%%3000"},
      {A | M, 2, CODING_ASCII, 0, "%%3003"},     {A | M | L, 2, CODING_EIA, 0, "%%3011"},
      {A | M | L, 2, CODING_ASCII, 1, "%%5001"}, {A | M | L, 2, CODING_EIA, 1, "%%5011"},
      {L | M, 3, CODING_ASCII, 1, "%"},
  };
  nc_output_options.dialect = 2;
  for (const HEADER& h : headers) {
    nc_output_options.format = COORD_FORMAT{h.flags, 3, h.dec_digits};
    nc_output_options.zero_set = h.zero_set;
    export_settings.coding() = h.coding;
    write_layer1();
    ASSERT_TRUE(open_data_file((folder / "out.drl").c_str(), "rb", h.coding, false));
    std::string first;
    read_data_line(first);
    close_data_file();
    EXPECT_EQ(first, h.line);
  }
}

TEST_F(NcWriter, SiebMeyerZeroSetAndInchDigits) {
  const uint32_t t1 = tool_aperture(100, 1, 80000);
  add_holes(bucket(1, EL_PAD, t1), {{381000 + 254 * MM / 10, MM}});  // 1.15 inch, 1 mm
  nc_output_options.dialect = 2;
  // Inch, leading zeros kept, 3.4: code 10 asks for two integer digits, so 0.15 inch from the
  // cursor is 001500 cut to 0015 (1 mm is 0.0394 inch: 000394); zero set adds 5000 and writes the
  // origin, the cursor, after M49.
  nc_output_options.format = COORD_FORMAT{CF_ABSOLUTE, 3, 4};
  nc_output_options.zero_set = 1;
  nc_output_options.top_m_code = 47;
  nc_output_options.bottom_m_code = 48;
  output_format.cursor = output_format.origin = OUTPUT_POINT{254 * MM / 10, 0};  // one inch
  EXPECT_EQ(write_layer1(), crlf({"%%5010", "M47", "M49,FAX01Y0", "X0015Y000394T1", "M48"}));
  EXPECT_EQ(nc_output_options.format.int_digits, 2);
  EXPECT_EQ(nc_output_options.sieb_meyer_format, 5010);
}

TEST_F(NcWriter, SiebMeyerTrailersAndSlots) {
  build_small_job();
  nc_output_options.dialect = 2;
  nc_output_options.nc_flags = NCO_TOOL_PARAMETERS;
  EXPECT_EQ(write_layer1(), golden("sieb_meyer_new.drl"));
  nc_output_options.format.dec_digits = 2;
  EXPECT_EQ(write_layer1(), golden("sieb_meyer_old.drl"));
}

TEST_F(NcWriter, WesselWritesOnlyHoles) {
  build_small_job();
  nc_output_options.dialect = 1;
  nc_output_options.nc_flags = NCO_TOOL_PARAMETERS | NCO_SR_CODES;
  EXPECT_EQ(write_layer1(), golden("wessel.drl"));
}

TEST_F(NcWriter, DialectsOutsideTheExportPageWriteBareData) {
  build_small_job();
  build_step_repeat_job();  // T1 again, now with a block: expanded whatever the options say
  nc_output_options.dialect = 3;
  nc_output_options.nc_flags = NCO_TOOL_PARAMETERS | NCO_SR_CODES | NCO_UNITS_LINE;
  nc_output_options.modes_line = 1;
  EXPECT_EQ(write_layer1(), crlf({"X10000Y5000", "X25000", "Y12500", "X40000Y10000G84R1900", "X21000Y6000", "Y1000",
                                  "X11000Y6000", "Y1000", "X1000Y6000", "Y1000", "X5000Y20000G85X15000Y20000"}));
}

TEST_F(NcWriter, OneUnitPerToolAcrossLayersInLayerOrder) {
  const uint32_t t1 = tool_aperture(100, 1, 80000), t2 = tool_aperture(101, 2, 120000);
  add_holes(bucket(3, EL_PAD, t1), {{3 * MM, 3 * MM}});
  add_holes(bucket(2, EL_PAD, t2), {{2 * MM, 2 * MM}});
  add_holes(bucket(2, EL_PAD, t1), {{MM, MM}});
  // Selected elements of layer 2 follow the unselected ones.
  add_holes(find_or_create_bucket({1, 2, 1}, EL_PAD, t1), {{4 * MM, 4 * MM}});
  LAYER_SET set;
  set.set(2, true);
  set.set(3, true);
  EXPECT_EQ(write(set), crlf({"%", "T01", "X1000Y1000", "X4000Y4000", "X3000Y3000", "T02", "X2000Y2000", "M30"}));
  // Nothing to write: header and trailer only.
  LAYER_SET empty;
  empty.set(9, true);
  EXPECT_EQ(write(empty), crlf({"%", "M30"}));
}

TEST_F(NcWriter, CannedTextOnlyForUprightTextInTheMachineFont) {
  // The machine draws canned text 7 x 1.2 tool sizes high: 70000 with this tool.
  const int32_t machine_tool = 8333;
  const uint32_t t1 = tool_aperture(100, 1, machine_tool);
  TEXT_SPEC spec;
  spec.text = "AB \nC";
  spec.font = "4X7";
  spec.height = 70000;
  spec.spacing_y = 10000;
  spec.origin_x = MM;
  spec.origin_y = 2 * MM;
  TEXT_BLOCK* text = add_text(1, t1, spec);
  EXPECT_EQ(write_layer1(), crlf({"%", "T01", "M97,AB", "X1000Y2000", "M97,C", "X1000Y1200", "M30"}));
  text->spec.font = "5X7";
  nc_output_options.dialect = 2;
  EXPECT_EQ(write_layer1(), crlf({"%%3000", "X1000Y2000T1 M97,AB", "X1000Y1200 M97,C"}));

  // Turned by 90 degrees the lines step along minus X.
  clear_database(true, false);
  const uint32_t t1b = tool_aperture(100, 1, machine_tool);
  spec.angle = 90.0;
  spec.font = "4x7";
  add_text(1, t1b, spec);
  nc_output_options.dialect = 0;
  EXPECT_EQ(write_layer1(), crlf({"%", "T01", "M98,AB", "X1000Y2000", "M98,C", "X1800Y2000", "M30"}));

  // Any other text is written as the holes it is made of: also a dot font the machine does not draw
  // its canned text in, a height other than the tool draws and extra character spacing.
  struct OTHER {
    const char* font;
    double angle;
    uint8_t mirrored;
    int8_t dialect;
    int32_t tool_size;
    int32_t spacing_x;
    std::vector<std::string> lines;
  } others[] = {
      {"4X7", 45.0, 0, 0, machine_tool, 0, {"%", "T01", "X5000Y6000", "M30"}},
      {"4X7", 0.0, 1, 0, machine_tool, 0, {"%", "T01", "X5000Y6000", "M30"}},
      {"Roman (Hershey)", 0.0, 0, 0, machine_tool, 0, {"%", "T01", "X5000Y6000", "M30"}},
      {"5X7", 0.0, 0, 0, machine_tool, 0, {"%", "T01", "X5000Y6000", "M30"}},
      {"4X7", 0.0, 0, 2, machine_tool, 0, {"%%3000", "X5000Y6000T1"}},
      {"4X7", 0.0, 0, 0, 80000, 0, {"%", "T01", "X5000Y6000", "M30"}},
      {"5X7", 0.0, 0, 2, 4000, 0, {"%%3000", "X5000Y6000T1"}},
      {"4X7", 0.0, 0, 0, machine_tool, 2000, {"%", "T01", "X5000Y6000", "M30"}},
  };
  for (const OTHER& o : others) {
    clear_database(true, false);
    const uint32_t t = tool_aperture(100, 1, o.tool_size);
    spec.font = o.font;
    spec.angle = o.angle;
    spec.mirrored = o.mirrored;
    spec.spacing_x = o.spacing_x;
    TEXT_BLOCK* dots = add_text(1, t, spec);
    add_holes(push_new_bucket(dots, EL_PAD, t), {{5 * MM, 6 * MM}});
    nc_output_options.dialect = o.dialect;
    EXPECT_EQ(write_layer1(), crlf(o.lines)) << o.font << " " << o.angle << " dialect " << int(o.dialect);
  }
}

TEST_F(NcWriter, RepeatedHitAtOnePlaceKeepsItsLine) {
  const uint32_t t1 = tool_aperture(100, 1, 80000);
  add_holes(bucket(1, EL_PAD, t1), {{MM, MM}, {MM, MM}, {2 * MM, MM}});
  EXPECT_EQ(write_layer1(), crlf({"%", "T01", "X1000Y1000", "X1000Y1000", "X2000", "M30"}));
}

// The export origin at the cursor ("Present cursor location"): holes and slots are written from it,
// the zero set still names the cursor itself.
TEST_F(NcWriter, HolesAndSlotsAreWrittenFromTheExportOrigin) {
  const uint32_t t1 = tool_aperture(100, 1, 80000), t2 = tool_aperture(101, 2, 120000);
  add_holes(bucket(1, EL_PAD, t1), {{MM, MM}, {3 * MM, 2 * MM}});
  add_slot(bucket(1, EL_TRACE, t2), {5 * MM, MM}, {7 * MM, MM});
  nc_output_options.zero_set = 1;
  output_format.origin = output_format.cursor = OUTPUT_POINT{MM, MM};
  EXPECT_EQ(write_layer1(),
            crlf({"%", "G93X1000Y1000", "T01", "X0Y0", "X2000Y1000", "T02", "X4000Y0G85X6000Y0", "M30"}));
}

TEST_F(NcWriter, PartialArcsAreNotDrilled) {
  const uint32_t t1 = tool_aperture(100, 1, 80000);
  add_circle(bucket(1, EL_ARC, t1), {MM, MM}, MM, 0x03);
  EXPECT_EQ(write_layer1(), crlf({"%", "T01", "M30"}));
}

// Declined warnings and failures leave an existing target as it was and no temporary file behind.
TEST_F(NcWriter, FailuresLeaveTheTargetUntouched) {
  const std::string path = folder / "out.drl";
  LAYER_SET set;
  set.set(1, true);
  auto only_target_left = [&] {
    EXPECT_EQ(read_test_file(path), "old");
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.path())) ++files;
    EXPECT_EQ(files, 1);
  };
  MESSAGES_MODE_SCOPE interactive(MESSAGES_INTERACTIVE);
  {
    SCOPED_TRACE("warning 21: a layer holds a non-drill aperture");
    APERTURE_SHAPE round(SHAPE_ROUND, 50000);
    set_dcode_shape(10, round);
    add_holes(bucket(1, EL_PAD, dcode_index(10)), {{MM, MM}});
    write_test_file(path, "old");
    platform::headless_ui().queue_answer(platform::BoxAnswer::no);
    EXPECT_FALSE(export_nc_file(path, set));
    EXPECT_NE(platform::headless_ui().boxes().back().text.find("Only elements of shape type 'N'"), std::string::npos);
    only_target_left();
  }
  {
    SCOPED_TRACE("warning 26: an unmapped tool");
    clear_database(true, false);
    add_holes(bucket(1, EL_PAD, tool_aperture(100, 7, 80000, TOOL_UNDEFINED)), {{MM, MM}});
    platform::headless_ui().reset();
    platform::headless_ui().queue_answer(platform::BoxAnswer::no);
    EXPECT_FALSE(export_nc_file(path, set));
    EXPECT_NE(platform::headless_ui().boxes().front().text.find("T7 is unmapped (type is ?)"), std::string::npos);
    EXPECT_EQ(last_error_number, -1);
    only_target_left();
  }
  {
    SCOPED_TRACE("a coordinate too large for the digits");
    clear_database(true, false);
    add_holes(bucket(1, EL_PAD, tool_aperture(100, 1, 80000)), {{5000 * MM, MM}});  // 5 m: 7 digits
    platform::headless_ui().reset();
    EXPECT_FALSE(export_nc_file(path, set));
    EXPECT_EQ(platform::headless_ui().boxes().front().text.rfind("Error 195:\nCoordinates at X=", 0), 0u)
        << platform::headless_ui().boxes().front().text;
    EXPECT_EQ(last_error_number, 195);
    only_target_left();
  }
  platform::headless_ui().reset();
}

TEST_F(NcWriter, SuccessReplacesTheTarget) {
  build_small_job();
  const std::string path = folder / "out.drl";
  write_test_file(path, "old");
  LAYER_SET set;
  set.set(1, true);
  ASSERT_TRUE(export_nc_file(path, set));
  EXPECT_EQ(read_test_file(path).substr(0, 5), "%\r\nT0");
}

// ---- gerbv's picture of our Excellon --------------------------------------------------------------

struct HOLE {
  double x, y, d;  // inches
};
struct SLOT {
  double x1, y1, x2, y2, d;
};

bool covered(double x, double y, const std::vector<HOLE>& holes, const std::vector<SLOT>& slots) {
  for (const HOLE& h : holes)
    if (std::hypot(x - h.x, y - h.y) <= h.d / 2) return true;
  for (const SLOT& s : slots) {
    const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
    double t = ((x - s.x1) * dx + (y - s.y1) * dy) / (dx * dx + dy * dy);
    t = std::fmax(0, std::fmin(1, t));
    if (std::hypot(x - s.x1 - t * dx, y - s.y1 - t * dy) <= s.d / 2) return true;
  }
  return false;
}

// An inch job of holes of three tools, slots in two directions and a 2 x 2 block, drawn by gerbv and
// compared pixel by pixel with the job's own holes and slots. gerbv draws no Excellon patterns (it
// reports M25 and M02 as unsupported and takes the repeat offsets for holes), so the block is
// written expanded here; the pattern codes are checked against the golden files.
TEST_F(NcWriter, GerbvDrawsTheHolesAndSlotsOfTheJob) {
  if (std::system("command -v gerbv >/dev/null 2>&1") != 0) GTEST_SKIP() << "gerbv is not installed";
  set_unit_globals(UNIT_INCH);
  clear_database(true, false);
  constexpr int32_t IN = 1000000;
  const uint32_t t1 = tool_aperture(100, 1, 40000), t2 = tool_aperture(101, 2, 125000),
                 t3 = tool_aperture(102, 3, 62500);
  std::vector<HOLE> holes;
  std::vector<SLOT> slots;
  std::vector<lPOINT> small;
  for (int i = 0; i < 6; ++i) {
    small.push_back({IN / 4 + i * IN / 5, IN / 4});
    holes.push_back({0.25 + i * 0.2, 0.25, 0.04});
  }
  add_holes(bucket(1, EL_PAD, t1), small);
  add_holes(bucket(1, EL_PAD, t2), {{IN * 3 / 2, IN}});
  holes.push_back({1.5, 1.0, 0.125});
  add_slot(bucket(1, EL_TRACE, t3), {IN / 4, IN / 2}, {IN, IN / 2});
  add_slot(bucket(1, EL_TRACE, t3), {IN * 2, IN / 4}, {IN * 2, IN * 5 / 4});
  slots.push_back({0.25, 0.5, 1.0, 0.5, 0.0625});
  slots.push_back({2.0, 0.25, 2.0, 1.25, 0.0625});
  SR_BLOCK* block = new_sr_bucket(target_sublayer(0, 1, 1), SR_PARAMS{2, 2, IN / 2, IN / 2, next_sr_block_id()});
  add_holes(push_new_bucket(block, EL_PAD, t2), {{IN / 4, IN * 3 / 2}});
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) holes.push_back({0.25 + i * 0.5, 1.5 + j * 0.5, 0.125});

  nc_output_options.format = COORD_FORMAT{CF_ABSOLUTE, 2, 4};
  nc_output_options.nc_flags = NCO_TOOL_PARAMETERS | NCO_UNITS_LINE;
  nc_output_options.modes_line = 1;
  const std::string drl = write_layer1();
  ASSERT_FALSE(drl.empty());
  write_test_file(folder / "board.drl", drl);
  const std::string png = folder / "board.png";
  constexpr double dpi = 400, origin = -0.25;
  const std::string command = "gerbv -x png -B 0 -D 400 -W 3x2.5 -O -0.25x-0.25 -f '#FFFFFF' -b '#000000' -o '" + png +
                              "' '" + std::string(folder / "board.drl") + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  png_test::IMAGE image;
  ASSERT_TRUE(png_test::decode_png(read_test_file(png), image));
  ASSERT_EQ(image.width, 1200u);
  ASSERT_EQ(image.height, 1000u);
  size_t wrong = 0, dark = 0;
  for (uint32_t row = 0; row < image.height; ++row)
    for (uint32_t col = 0; col < image.width; ++col) {
      const double x = origin + (col + 0.5) / dpi, y = origin + (image.height - row - 0.5) / dpi;
      const bool rendered = image.grey[row * image.width + col] >= 128;
      dark += rendered;
      wrong += rendered != covered(x, y, holes, slots);
    }
  EXPECT_GT(dark, 10000u);
  EXPECT_LE(wrong, image.grey.size() / 1000) << drl;
  // Every hole and slot is there, the small ones too (their area alone is below the pixel budget).
  auto dark_pixel_at = [&](double x, double y) {
    const auto col = static_cast<uint32_t>((x - origin) * dpi),
               row = static_cast<uint32_t>(image.height - (y - origin) * dpi);
    return image.grey[row * image.width + col] >= 128;
  };
  for (const HOLE& h : holes) EXPECT_TRUE(dark_pixel_at(h.x, h.y)) << h.x << ", " << h.y;
  for (const SLOT& s : slots) EXPECT_TRUE(dark_pixel_at((s.x1 + s.x2) / 2, (s.y1 + s.y2) / 2));
}

}  // namespace
