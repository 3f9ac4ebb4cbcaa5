// NC round trips: a job read from an Excellon program (holes, a slot, a drilled circle, canned text,
// routed contours and circles with leads, three tools) and from a Sieb & Meyer line (canned text in
// its font), plus a step-and-repeat block and a routing path with a straight lead, written in every
// dialect and read back. The canonical dump of the job
// read back equals the dump of the job written (its blocks expanded), with the leads of every path
// listed at the output resolution; what a dialect cannot carry is left out of both sides.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "edit/path_lead_in.h"
#include "formats/export_driver.h"
#include "formats/import_commands.h"
#include "formats/nc_reader.h"
#include "formats/nc_writer.h"
#include "formats/nc_writer_rout.h"
#include "formats/tests/gerber_test_support.h"
#include "formats/tests/nc_test_support.h"
#include "model/dot_fonts.h"
#include "model/model_hooks.h"
#include "model/nc_tools.h"
#include "model/routing_path.h"
#include "model/step_repeat.h"
#include "model/text_block.h"
#include "model/undo.h"
#include "utility/char_coding.h"
#include "utility/process_state.h"

namespace {

constexpr int32_t MM = 100000;

// The source program: metric with decimal points, so that it reads the same whatever the options.
const char* const SOURCE =
    "M48\n"
    "METRIC,TZ,000.000\n"
    "T01C0.8\n"
    "T02C1.2\n"
    "T03C2.0\n"
    "%\n"
    "G90\n"
    "T01\n"
    "X10.0Y5.0\n"
    "X25.0Y5.0\n"
    "X25.0Y12.5\n"
    "G84X40.0Y10.0X3.8\n"
    "M97,AB12\n"
    "X5.0Y30.0\n"
    "T02\n"
    "X5.0Y20.0G85X15.0Y20.0\n"
    "T03\n"
    "G00X50.0Y0.0\n"
    "M15\n"
    "G41\n"
    "G01X60.0Y0.0\n"
    "X60.0Y10.0\n"
    "X50.0Y10.0\n"
    "X50.0Y0.0\n"
    "M16\n"
    "G40\n"
    "G32X80.0Y20.0A5.0\n"
    "G05\n"
    "M30\n";

// Canned text is drawn as high as the tool makes it: a text of another height goes out as its holes.
const char* const TALL_TEXT = "CD";
// Canned text in the Sieb & Meyer machine font, with the same tool.
const char* const EXCELLON_TEXT = "AB12";
const char* const SIEB_MEYER_TEXT = "SM5";
const char* const SIEB_MEYER_SOURCE =
    "%%3000\n"
    "X5000Y40000T1 M97,SM5\n"
    "M30\n"
    "$\n"
    "T1D80\n";

// A coordinate at the output resolution (1 um).
std::string at_output(int64_t v) { return str_printf("%lld", static_cast<long long>(std::llround(v / 100.0))); }

std::string point_at_output(const lPOINT& p) { return at_output(p.x) + "," + at_output(p.y); }

std::string segment_text(lSEG s) {
  if (!s.is_arc()) return point_at_output(s.start()) + "-" + point_at_output(s.end());
  s.denormalize();
  return str_printf("arc(%s)", s.is_ccw() ? "ccw" : "cw") + point_at_output({s.x1 + s.cx, s.y1 + s.cy}) + "-" +
         point_at_output({s.x2 + s.cx, s.y2 + s.cy}) + "@" + point_at_output({s.cx, s.cy});
}

// One line per closed path with where its cut enters and leaves the outline: the lead segments (or
// the entry point alone for a path without a lead).
void list_leads(const BUCKET_HEAD* head, std::vector<std::string>& out) {
  for (const EL_BUCKET* b = head->first; b; b = b->next) {
    if (b->block) list_leads(b->block, out);
    if (b->type != EL_PATH) continue;
    for (const EL_REC* r = b->first; r; r = r->next) {
      const auto* p = static_cast<const pkPOLY_D*>(r);
      if (p->is_open()) continue;
      lPOLY::CIRCLE_FIT fit;
      const std::string lead = str_printf("LEAD T%u%s ", p->tool, p->line->fit_circle(fit, 20) ? " circle" : "");
      const bool plain = p->lead_in.ends_equal() && p->lead_out.ends_equal() && !p->lead_in.is_arc();
      if (plain) {
        out.push_back(lead + "entry=" + point_at_output(p->entry));
        continue;
      }
      out.push_back(lead + str_printf("kind=%d in=", p->lead.kind) + segment_text(p->lead_in) +
                    " out=" + segment_text(p->lead_out));
    }
  }
}

// A closed path's vertex ring starting at its least vertex: where the stored ring starts is not part
// of the path (the cut enters at its entry point, listed with the leads).
std::string ring_from_least_vertex(const std::string& line) {
  const size_t open = line.find(" closed ");
  if (line.compare(0, 3, "EL ") != 0 || line.find(" PATH ") == std::string::npos || open == std::string::npos)
    return line;
  const size_t net = line.find(" net=", open);
  std::istringstream words(line.substr(open + 8, net - open - 8));
  std::vector<std::string> vertices;  // an arc's head goes with the vertex it starts at
  std::string head;
  for (std::string w; words >> w;) {
    if (w.compare(0, 2, "A(") == 0) {
      head = w + " ";
      continue;
    }
    vertices.push_back(head + w);
    head.clear();
  }
  std::rotate(vertices.begin(), std::min_element(vertices.begin(), vertices.end()), vertices.end());
  std::string out = line.substr(0, open + 7);
  for (const std::string& v : vertices) out += " " + v;
  return out + line.substr(net);
}

// One line per text block with what canned text carries: font, text, position, angle and height.
void list_texts(const BUCKET_HEAD* head, std::vector<std::string>& out) {
  for (const EL_BUCKET* b = head->first; b; b = b->next) {
    if (b->block) list_texts(b->block, out);
    const TEXT_BLOCK* t = b->type == EL_GROUP ? b->text_block() : nullptr;
    if (!t) continue;
    out.push_back(str_printf("TEXT group[\"%s\"] font=%s at=", t->spec.text.c_str(), t->spec.font.c_str()) +
                  point_at_output(lPOINT{t->spec.origin_x, t->spec.origin_y}) +
                  str_printf(" angle=%g height=%s", t->spec.angle, at_output(t->spec.height).c_str()));
  }
}

// A text that a dialect writes as the holes of its dots comes back as plain holes: its group
// prefix is dropped and its text line left out (every text when `text` is null).
bool text_as_holes(std::string& l, const char* text) {
  const std::string group = text ? str_printf("group[\"%s\"] ", text) : "group[";
  const size_t at = l.find(group);
  if (at == std::string::npos) return true;
  if (l.compare(0, 5, "TEXT ") == 0) return false;
  l.erase(at, l.find("] ", at) + 2 - at);
  return true;
}

// The dump lines of the job with its step-and-repeat blocks expanded, the lead lines added and the
// lines the filter drops left out (the filter may also rewrite a line); sorted.
using LINE_FILTER = std::function<bool(std::string&)>;
std::vector<std::string> canonical_job(const LINE_FILTER& keep) {
  explode_blocks(0, false, true);
  std::vector<std::string> lines;
  std::istringstream in(dump_job());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  for (int k = 0; k < 2; ++k)
    for (const SUBLAYER* s = element_dbs[k].layers[1].first; s; s = s->next) {
      list_leads(s, lines);
      list_texts(s, lines);
    }
  std::vector<std::string> out;
  for (std::string l : lines) {
    l = ring_from_least_vertex(l);
    const size_t uses = l.find(" uses=");
    if (uses != std::string::npos) l.erase(uses, l.find(' ', uses + 1) - uses);
    if (keep(l)) out.push_back(l);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The lines of one sorted listing that the other lacks, marked.
std::string difference(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  std::vector<std::string> extra, missing;
  std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::back_inserter(extra));
  std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(missing));
  std::string out;
  for (const std::string& l : extra) out += "+ " + l + "\n";
  for (const std::string& l : missing) out += "- " + l + "\n";
  return out;
}

// Keeps only the holes of a listing, moved back by the offset: "EL ... PAD D11 x y net=..." with x, y
// less the offset.
bool hole_moved_by(std::string& l, const lPOINT& offset) {
  const size_t pad = l.find(" PAD D");
  if (l.compare(0, 3, "EL ") != 0 || pad == std::string::npos) return false;
  const size_t x_at = l.find(' ', pad + 5) + 1, y_at = l.find(' ', x_at) + 1, end = l.find(' ', y_at);
  const long long x = std::stoll(l.substr(x_at, y_at - x_at)), y = std::stoll(l.substr(y_at, end - y_at));
  l = l.substr(0, x_at) + std::to_string(x - offset.x) + " " + std::to_string(y - offset.y) + l.substr(end);
  return true;
}

class NcRoundTrip : public GerberTest {
 protected:
  void SetUp() override {
    GerberTest::SetUp();
    set_unit_globals(UNIT_MM);
    clear_database(true, false);
    import_options.nc_format = NC_FORMAT();
    import_run.rout_path_number = 0;
    nc_output_options = NC_FORMAT();
    nc_output_options.format = COORD_FORMAT{CF_LEADING_ZEROS_OMITTED | CF_ABSOLUTE | CF_METRIC, 3, 3};
    nc_output_options.modes_line = 1;
    set_rout_output_options(ROUT_OUTPUT_OPTIONS());
  }
  void TearDown() override {
    import_run.rout_path_number = 0;
    export_settings = EXPORT_SETTINGS();
    nc_output_options = NC_FORMAT();
    set_rout_output_options(ROUT_OUTPUT_OPTIONS());
    GerberTest::TearDown();
  }

  bool read_nc(const std::string& path, int dialect) {
    import_options.nc_format.dialect = static_cast<int8_t>(dialect);
    compute_rout_path_number_base();
    return read_nc_import_file(path);
  }

  // The source program, then a 3 x rows block of one T01 hole and a T03 square cut outside with a
  // straight lead from above.
  void build_job(int32_t rows) {
    const std::string source = folder_ / "source.drl";
    write_test_file(source, SOURCE);
    ASSERT_TRUE(read_nc(source, 0)) << status_line_text;
    const std::string sieb_meyer_source = folder_ / "source.sm";
    write_test_file(sieb_meyer_source, SIEB_MEYER_SOURCE);
    ASSERT_TRUE(read_nc(sieb_meyer_source, 2)) << status_line_text;
    uint32_t t1 = 0, t3 = 0;
    for (const EL_BUCKET* b = element_dbs[0].layers[1].first->first; b; b = b->next) {
      if (b->type == EL_PAD) t1 = b->aperture;
      if (b->type == EL_PATH) t3 = b->aperture;
    }
    ASSERT_NE(t1, 0u);
    ASSERT_EQ(t3, 3u);
    // A text in the machine font, but twice the height the tool draws.
    EL_BUCKET* group = push_new_bucket(target_sublayer(0, 1, 1), EL_GROUP, t1);
    auto* text = new TEXT_BLOCK;
    text->owner = group;
    text->spec.text = TALL_TEXT;
    text->spec.font = "4X7";
    text->spec.height = 2 * 672000;
    text->spec.origin_x = 30 * MM;
    text->spec.origin_y = 40 * MM;
    group->block = text;
    std::vector<lPOINT> dots;
    dot_text_points(dots, text->spec);
    EL_BUCKET* dot_holes = push_new_bucket(text, EL_PAD, t1);
    for (const lPOINT& d : dots) {
      PAD_REC* dot = new_pad_rec();
      dot->x = d.x, dot->y = d.y;
      dot->next = dot_holes->first;
      dot_holes->first = dot;
    }
    SR_BLOCK* block = new_sr_bucket(target_sublayer(0, 1, 1), SR_PARAMS{3, rows, 10 * MM, 5 * MM, next_sr_block_id()});
    EL_BUCKET* holes = push_new_bucket(block, EL_PAD, t1);
    PAD_REC* pad = new_pad_rec();
    pad->x = 100 * MM, pad->y = 40 * MM;
    holes->first = pad;

    lPOLY box(lRECT{100 * MM, 0, 110 * MM, 10 * MM});
    box.set_orientation(true);
    pkPOLY_D* square = path_from_polygon(box, 3, COMPENSATION_LEFT);
    ASSERT_TRUE(square->set_lead(LEAD_STRAIGHT, 0.5, {105 * MM, 11 * MM}, {105 * MM, 15 * MM}));
    square->extra = 99;
    ++path_counts[3];
    EL_BUCKET* paths = find_or_create_bucket({0, 1, 1}, EL_PATH, 3);
    square->next = paths->first;
    paths->first = square;
  }

  std::string write(int8_t dialect) {
    nc_output_options.dialect = dialect;
    const std::string path = folder_ / "out.drl";
    LAYER_SET set;
    set.set(1, true);
    EXPECT_TRUE(export_nc_file(path, set)) << status_line_text;
    return path;
  }
};

TEST_F(NcRoundTrip, EveryDialectReadsBackWhatItWrote) {
  const uint8_t tools_and_units = NCO_TOOL_PARAMETERS | NCO_UNITS_LINE;
  // Each machine draws canned text in its own dot font (Excellon 4X7, Sieb & Meyer 5X7): the text
  // in the other font goes out as its holes.
  auto excellon = [](std::string& l) { return text_as_holes(l, SIEB_MEYER_TEXT) && text_as_holes(l, TALL_TEXT); };
  // Sieb & Meyer cuts a compensated circle as one cycle, which has no lead: it enters where the
  // machine chooses.
  auto sieb_meyer = [](std::string& l) {
    return text_as_holes(l, EXCELLON_TEXT) && text_as_holes(l, TALL_TEXT) && !l.starts_with("LEAD T3 circle ");
  };
  // Wessel carries holes only, without a tool table or canned text.
  auto wessel = [](std::string& l) { return text_as_holes(l, nullptr) && l.find(" PAD ") != std::string::npos; };
  struct CASE {
    const char* what;
    int8_t dialect;
    uint8_t nc_flags;
    uint8_t excellon_format;
    uint8_t dec_digits;
    int32_t rows;
    LINE_FILTER keep;
  } cases[] = {
      {"Excellon Format 2 with R repeats", 0, tools_and_units | NCO_SR_CODES, 0, 3, 2, excellon},
      {"Excellon Format 2 without R", 0, tools_and_units | NCO_SR_CODES | NCO_NO_R_REPEATS, 0, 3, 2, excellon},
      {"Excellon Format 1 with R repeats", 0, tools_and_units | NCO_SR_CODES, 1, 3, 2, excellon},
      {"Excellon Format 1 without R, three rows", 0, tools_and_units | NCO_SR_CODES | NCO_NO_R_REPEATS, 1, 3, 3,
       excellon},
      {"Excellon Format 1 expanded", 0, tools_and_units, 1, 3, 2, excellon},
      {"Sieb & Meyer new code (3000)", 2, NCO_TOOL_PARAMETERS | NCO_SR_CODES, 0, 3, 2, sieb_meyer},
      {"Sieb & Meyer old code (1000)", 2, NCO_TOOL_PARAMETERS | NCO_SR_CODES, 0, 2, 2, sieb_meyer},
      {"Wessel", 1, 0, 0, 3, 2, wessel},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    build_job(c.rows);
    nc_output_options.nc_flags = c.nc_flags;
    nc_output_options.excellon_format = c.excellon_format;
    nc_output_options.format.dec_digits = c.dec_digits;
    const std::string file = write(c.dialect);
    const std::vector<std::string> written = canonical_job(c.keep);
    clear_database(true, false);
    import_options.nc_format.format = nc_output_options.format;
    ASSERT_TRUE(read_nc(file, c.dialect))
        << status_line_text << boxes().size() << (boxes().empty() ? "" : boxes().back()) << read_test_file(file);
    const std::vector<std::string> read = canonical_job(c.keep);
    EXPECT_TRUE(read == written) << difference(read, written) << read_test_file(file);
    clear_database(true, false);
    if (HasFailure()) break;
  }
}

// Every character coding the export offers, in every dialect: the file reads back as its ASCII twin,
// whether the reader is given the file's coding (as the type guess finds it) or the settings' ASCII
// (an environment's data file, a file of a chosen kind). Once an EBCDIC file read as an empty layer
// with success and an EIA one stopped at a syntax error. Sieb & Meyer's tool table cannot be written
// in EIA and is refused by number.
TEST_F(NcRoundTrip, EveryCodingReadsBackWhatItWrote) {
  const uint8_t tools_and_units = NCO_TOOL_PARAMETERS | NCO_UNITS_LINE;
  auto excellon = [](std::string& l) { return text_as_holes(l, SIEB_MEYER_TEXT) && text_as_holes(l, TALL_TEXT); };
  auto sieb_meyer = [](std::string& l) {
    return text_as_holes(l, EXCELLON_TEXT) && text_as_holes(l, TALL_TEXT) && !l.starts_with("LEAD T3 circle ");
  };
  auto wessel = [](std::string& l) { return text_as_holes(l, nullptr) && l.find(" PAD ") != std::string::npos; };
  const struct {
    const char* what;
    int8_t dialect;
    uint8_t nc_flags;
    LINE_FILTER keep;
  } dialects[] = {
      {"Excellon", 0, tools_and_units | NCO_SR_CODES, excellon},
      {"Sieb & Meyer", 2, NCO_TOOL_PARAMETERS | NCO_SR_CODES, sieb_meyer},
      {"Wessel", 1, 0, wessel},
  };
  const struct {
    const char* what;
    int coding;
  } codings[] = {{"EBCDIC", CODING_EBCDIC}, {"EIA", CODING_EIA}};
  for (const auto& d : dialects)
    for (const auto& c : codings)
      for (const bool asked_ascii : {false, true}) {
        SCOPED_TRACE(std::string(d.what) + " in " + c.what + (asked_ascii ? ", read with ASCII asked" : ""));
        build_job(2);
        nc_output_options.nc_flags = d.nc_flags;
        export_settings.coding() = c.coding;
        if (d.dialect == 2 && c.coding == CODING_EIA) {
          // EIA has no '$' for the tool table: refused by number, nothing written.
          nc_output_options.dialect = 2;
          LAYER_SET layer_1;
          layer_1.set(1, true);
          EXPECT_FALSE(export_nc_file(folder_ / "eia.drl", layer_1));
          export_settings.coding() = CODING_ASCII;
          EXPECT_EQ(last_error_number, 42);
          EXPECT_FALSE(std::filesystem::exists(folder_ / "eia.drl"));
          last_error_number = 0;
          clear_database(true, false);
          continue;
        }
        const std::string file = write(d.dialect);
        export_settings.coding() = CODING_ASCII;
        const std::vector<std::string> written = canonical_job(d.keep);
        clear_database(true, false);
        import_options.nc_format.format = nc_output_options.format;
        import_options.character_coding = static_cast<uint8_t>(asked_ascii ? CODING_ASCII : c.coding);
        ASSERT_TRUE(read_nc(file, d.dialect)) << status_line_text;
        import_options.character_coding = CODING_ASCII;
        const std::vector<std::string> read = canonical_job(d.keep);
        EXPECT_TRUE(read == written) << difference(read, written);
        clear_database(true, false);
        if (HasFailure()) return;
      }
}

// A step and repeat of one hole, 1, 9,999, 10,000 and 99,999 copies across and two down, written
// in every dialect and way of repeating and read back: every copy comes back where it was. An
// Excellon "R12000" once read back as 1,200 copies.
TEST_F(NcRoundTrip, StepAndRepeatCountsReadBackWhole) {
  const struct {
    const char* what;
    int8_t dialect;
    uint8_t nc_flags;
  } dialects[] = {
      {"Excellon R repeats", 0, NCO_TOOL_PARAMETERS | NCO_UNITS_LINE | NCO_SR_CODES},
      {"Excellon without R", 0, NCO_TOOL_PARAMETERS | NCO_UNITS_LINE | NCO_SR_CODES | NCO_NO_R_REPEATS},
      {"Excellon expanded", 0, NCO_TOOL_PARAMETERS | NCO_UNITS_LINE},
      {"Sieb & Meyer", 2, NCO_TOOL_PARAMETERS | NCO_SR_CODES},
      {"Wessel", 1, 0},
  };
  constexpr int32_t STEP = MM / 10;
  // Ten metres of copies need four integer digits.
  nc_output_options.format.int_digits = 4;
  for (const int32_t count : {1, 9999, 10000, 99999})
    for (const auto& d : dialects) {
      SCOPED_TRACE(str_printf("%s, %d copies", d.what, count));
      nc_tool_table.set(NC_TOOL{1, 8 * MM / 10, TOOL_PLATED});
      APERTURE_SHAPE shape;
      NC_TOOL{1, 8 * MM / 10, TOOL_PLATED}.to_shape(shape);
      set_dcode_shape(101, shape);
      SR_BLOCK* block = new_sr_bucket(target_sublayer(0, 1, 1), SR_PARAMS{count, 2, STEP, 5 * MM, next_sr_block_id()});
      PAD_REC* pad = new_pad_rec();
      pad->x = -50 * MM, pad->y = 0;
      push_new_bucket(block, EL_PAD, dcode_index(101))->first = pad;
      nc_output_options.nc_flags = d.nc_flags;
      const std::string file = write(d.dialect);
      clear_database(true, false);
      import_options.nc_format.format = nc_output_options.format;
      ASSERT_TRUE(read_nc(file, d.dialect)) << status_line_text;
      explode_blocks(0, false, true);
      int64_t holes = 0;
      lRECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
      for (const SUBLAYER* s = element_dbs[0].layers[1].first; s; s = s->next)
        for (const EL_BUCKET* b = s->first; b; b = b->next)
          for (const EL_REC* r = b->type == EL_PAD ? b->first : nullptr; r; r = r->next, ++holes) {
            const auto* p = static_cast<const PAD_REC*>(r);
            box = {std::min(box.xmin, p->x), std::min(box.ymin, p->y), std::max(box.xmax, p->x),
                   std::max(box.ymax, p->y)};
          }
      EXPECT_EQ(holes, 2 * int64_t{count});
      EXPECT_EQ(box.xmin, -50 * MM);
      EXPECT_EQ(box.xmax, -50 * MM + (count - 1) * STEP);
      EXPECT_EQ(box.ymin, 0);
      EXPECT_EQ(box.ymax, 5 * MM);
      clear_database(true, false);
      if (HasFailure()) return;
    }
}

// Every choice of the Origin page with and without the Offset (Zero Set) box, in both dialects that
// write a zero set, from a metric job (and in Excellon from an inch job): read back, the holes, slots and paths are
// where they were, but for coordinates counted from the cursor without a zero set, which come back moved by the cursor
// as the file says. A zero set at the cursor under absolute coordinates once moved every hole by the cursor.
TEST_F(NcRoundTrip, EveryOriginAndZeroSetReadsBackToTheSamePlaces) {
  auto excellon = [](std::string& l) { return text_as_holes(l, SIEB_MEYER_TEXT) && text_as_holes(l, TALL_TEXT); };
  auto sieb_meyer = [](std::string& l) {
    return text_as_holes(l, EXCELLON_TEXT) && text_as_holes(l, TALL_TEXT) && !l.starts_with("LEAD T3 circle ");
  };
  const struct {
    const char* what;
    int8_t dialect;
    LINE_FILTER keep;
  } dialects[] = {{"Excellon", 0, excellon}, {"Sieb & Meyer", 2, sieb_meyer}};
  for (const int unit : {UNIT_MM, UNIT_INCH})
    for (const auto& d : dialects)
      for (const bool absolute : {true, false})
        for (const uint8_t zero_set : {0, 1}) {
          SCOPED_TRACE(std::string(d.what) + (unit == UNIT_MM ? " metric job" : " inch job") +
                       (absolute ? " absolute origin" : " cursor origin") + (zero_set ? " zero set" : ""));
          // An inch job goes out at its own resolution (Excellon inch 2.6), which Sieb & Meyer has not.
          if (unit == UNIT_INCH && d.dialect != 0) continue;
          if (unit == UNIT_INCH) nc_output_options.format = COORD_FORMAT{CF_LEADING_ZEROS_OMITTED | CF_ABSOLUTE, 2, 6};
          set_unit_globals(unit);
          clear_database(true, false);
          build_job(2);
          const lPOINT cursor = unit == UNIT_MM ? lPOINT{30 * MM, 20 * MM} : lPOINT{1000000, 500000};
          nc_output_options.dialect = d.dialect;
          nc_output_options.nc_flags = NCO_TOOL_PARAMETERS | NCO_UNITS_LINE | NCO_SR_CODES;
          nc_output_options.zero_set = zero_set;
          export_settings.origin_is_absolute = absolute;
          export_settings.cursor = cursor;
          // Counted from the cursor without a zero set, the holes come back moved by it.
          const bool moved = !absolute && !zero_set;
          const LINE_FILTER keep =
              moved ? LINE_FILTER([&](std::string& l) { return d.keep(l) && hole_moved_by(l, cursor); }) : d.keep;
          const std::vector<std::string> written = canonical_job(keep);
          LAYER_SET layer_1;
          layer_1.set(1, true);
          mark_layers(layer_1);
          const std::string file = folder_ / "origin.drl";
          const bool exported = export_files(file, EXPORT_NC);
          layer_attrs[1].cfg.state = static_cast<uint8_t>(layer_attrs[1].cfg.state & ~LAYER_MARKED);
          ASSERT_TRUE(exported) << status_line_text;
          clear_database(true, false);
          import_options.nc_format.format = nc_output_options.format;
          ASSERT_TRUE(read_nc(file, d.dialect)) << status_line_text << read_test_file(file);
          const std::vector<std::string> read = canonical_job(
              moved ? LINE_FILTER([&](std::string& l) { return d.keep(l) && hole_moved_by(l, {}); }) : d.keep);
          EXPECT_TRUE(read == written) << difference(read, written) << read_test_file(file);
          clear_database(true, false);
          if (HasFailure()) return;
        }
}

// A path read into an inch job keeps its vertices through a switch to millimetres: the arc split at
// the axis point above its centre was transformed piece by piece, the second piece's centre came
// out two units off that point, and the piece was split again into a two-unit arc and the rest.
TEST_F(NcRoundTrip, APathKeepsItsVerticesThroughAUnitSwitch) {
  set_unit_globals(UNIT_INCH);
  display_unit = UNIT_INCH;
  clear_database(true, false);
  const std::string source = folder_ / "arc.drl";
  write_test_file(source,
                  "M48\nMETRIC,TZ,000.000\nT01C2.0\n%\nG90\nT01\nG00X227.236Y287.143\nM15\n"
                  "G03X223.005Y287.369A3.097\nG01X225.000Y285.000\nG01X227.236Y287.143\nM16\nM30\n");
  ASSERT_TRUE(read_nc(source, 0)) << status_line_text;
  const auto vertices = [] {
    std::vector<int32_t> counts;
    for (const EL_BUCKET* b = element_dbs[0].layers[1].first->first; b; b = b->next)
      if (b->type == EL_PATH)
        for (const EL_REC* r = b->first; r; r = r->next) counts.push_back(static_cast<const pkPOLY_D*>(r)->line->count);
    return counts;
  };
  const std::vector<int32_t> before = vertices();
  ASSERT_EQ(before, std::vector<int32_t>{4});  // the arc in two pieces, the centre and the start
  ASSERT_TRUE(set_units(UNIT_MM, false));
  EXPECT_EQ(vertices(), before) << dump_job();
  // The switch converted the settings and the job's values too: a new job again.
  for (int pass = 0; pass < 2; ++pass) check_and_reset_process_states();
  set_unit_globals(UNIT_MM);
}

// The rout part of a program as the job's writer puts it out: read back and written again it is
// the same text, so the paths read back enter, run on and leave where the program cut them. The
// job: a centre-line square without a lead, a circle with an arc lead and a square with a
// straight lead entering mid-edge, each compensated.
TEST_F(NcRoundTrip, RoutProgramReadsBackToTheSamePaths) {
  const char* const rout_source =
      "M48\nMETRIC,TZ,000.000\nT03C2.0\n%\nG90\nT03\n"
      "G00X50.0Y0.0\nM15\nG41\nG01X60.0Y0.0\nX60.0Y10.0\nX50.0Y10.0\nX50.0Y0.0\nM16\nG40\n"
      "G32X80.0Y20.0A5.0\nM30\n";
  struct CASE {
    const char* what;
    int8_t dialect;
    uint8_t rout_options;
    uint8_t dec_digits;  // Sieb & Meyer: 3 writes format 3000, 2 format 1000
  } cases[] = {
      {"Excellon, G41/G42 on the centre line", 0, 0, 3},
      {"Excellon, displaced outline", 0, ROUT_DISPLACED, 3},
      {"Sieb & Meyer 3000", 2, 0, 3},
      {"Sieb & Meyer 1000, displaced outline", 2, ROUT_DISPLACED, 2},
  };
  nc_output_options.nc_flags = NCO_TOOL_PARAMETERS | NCO_UNITS_LINE;
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string source = folder_ / "rout.drl";
    write_test_file(source, rout_source);
    ASSERT_TRUE(read_nc(source, 0)) << status_line_text;
    lPOLY box(lRECT{100 * MM, 0, 110 * MM, 10 * MM});
    box.set_orientation(true);
    pkPOLY_D* square = path_from_polygon(box, 3, COMPENSATION_LEFT);
    ASSERT_TRUE(square->set_lead(LEAD_STRAIGHT, 0.5, {105 * MM, 11 * MM}, {105 * MM, 15 * MM}));
    square->extra = 99;
    EL_BUCKET* paths = find_or_create_bucket({0, 1, 1}, EL_PATH, 3);
    square->next = paths->first;
    paths->first = square;
    set_rout_output_options({.options = c.rout_options});
    nc_output_options.format.dec_digits = c.dec_digits;
    const std::string first = read_test_file(write(c.dialect));
    clear_database(true, false);
    import_options.nc_format.format = nc_output_options.format;
    ASSERT_TRUE(read_nc(folder_ / "out.drl", c.dialect)) << status_line_text << first;
    const std::string second = read_test_file(write(c.dialect));
    EXPECT_EQ(second, first);
    clear_database(true, false);
  }
}

}  // namespace

namespace {

// The area of the outline a compensated path is cut along, against the exact offset area: a square
// and a circle cut outside and inside with a 2 mm tool, written as Excellon centre-line routs (G41,
// G42) and read back. The 4 mm circle cut inside leaves a 2 mm circle for the tool centre.
TEST_F(NcRoundTrip, CompensatedOutlinesKeepTheirAreaThroughARout) {
  const double r = 1.0;  // mm, half the tool
  struct CASE {
    const char* what;
    bool circle;
    double size;  // side or diameter, mm
    bool clockwise;
    int compensation;
    double area;  // mm^2 of the tool centre's outline
  } cases[] = {
      {"square cut outside", false, 10, true, COMPENSATION_LEFT, 100 + 4 * 10 * r + M_PI * r * r},
      {"square cut inside", false, 10, true, COMPENSATION_RIGHT, (10 - 2 * r) * (10 - 2 * r)},
      {"circle cut outside", true, 10, false, COMPENSATION_RIGHT, M_PI * (5 + r) * (5 + r)},
      {"circle cut inside", true, 10, false, COMPENSATION_LEFT, M_PI * (5 - r) * (5 - r)},
      {"4 mm circle cut inside", true, 4, true, COMPENSATION_RIGHT, M_PI * (2 - r) * (2 - r)},
  };
  nc_output_options.nc_flags = NCO_TOOL_PARAMETERS | NCO_UNITS_LINE;
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    nc_tool_table.set(NC_TOOL{3, 2 * MM, TOOL_ROUT});
    APERTURE_SHAPE shape;
    NC_TOOL{3, 2 * MM, TOOL_ROUT}.to_shape(shape);
    set_dcode_shape(103, shape);
    const int32_t size = static_cast<int32_t>(c.size * MM);
    lPOLY line =
        c.circle ? lPOLY(20 * MM, 20 * MM, size) : lPOLY(lRECT{10 * MM, 10 * MM, 10 * MM + size, 10 * MM + size});
    line.set_orientation(c.clockwise);
    pkPOLY_D* path = path_from_polygon(line, 3, c.compensation);
    ASSERT_NE(path, nullptr);
    ASSERT_NE(path->outline(), nullptr);
    ASSERT_EQ(path->compensation(), c.compensation);
    EL_BUCKET* b = find_or_create_bucket({0, 1, 1}, EL_PATH, 3);
    path->next = b->first;
    b->first = path;

    const std::string file = write(0);
    clear_database(true, false);
    ASSERT_TRUE(read_nc(file, 0)) << status_line_text;
    const pkPOLY_D* read = nullptr;
    for (const EL_BUCKET* k = element_dbs[0].layers[1].first->first; k; k = k->next)
      if (k->type == EL_PATH) read = static_cast<const pkPOLY_D*>(k->first);
    ASSERT_NE(read, nullptr) << read_test_file(file);
    pkPOLY_D copy(*read);
    EXPECT_EQ(copy.compensation(), c.compensation);
    const lPOLY* outline = copy.outline();
    ASSERT_NE(outline, nullptr);
    const double area = std::fabs(outline->signed_area()) / (double(MM) * MM);
    EXPECT_NEAR(area, c.area, c.area * 0.001);
    clear_database(true, false);
  }
}

// Set Lead-In at a click beside a square: the rout written for it plunges at the point clicked on
// the cut outline, so read back the path enters there. A square cut on its centre line and one cut
// outside with a 2 mm tool (its outline 1 mm out, and written on the centre line with G41).
TEST_F(NcRoundTrip, RoutStartsWhereTheLeadInWasSet) {
  static lPOINT click;
  struct CASE {
    const char* what;
    int compensation;
    lPOINT click;
    lPOINT entry;
  } cases[] = {
      {"centre line", COMPENSATION_NONE, {20 * MM + 30000, 14 * MM}, {20 * MM, 14 * MM}},
      {"cut outside", COMPENSATION_LEFT, {21 * MM + 30000, 14 * MM}, {21 * MM, 14 * MM}},
  };
  nc_output_options.nc_flags = NCO_TOOL_PARAMETERS | NCO_UNITS_LINE;
  struct CLICKS {
    CLICKS() {
      model_hooks::cursor_position = [] { return click; };
    }
    ~CLICKS() {
      model_hooks::reset_all();
      undo_clear();
    }
  } clicks;
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    nc_tool_table.set(NC_TOOL{3, 2 * MM, TOOL_ROUT});
    APERTURE_SHAPE shape;
    NC_TOOL{3, 2 * MM, TOOL_ROUT}.to_shape(shape);
    set_dcode_shape(103, shape);
    lPOLY line(lRECT{10 * MM, 10 * MM, 20 * MM, 20 * MM});
    line.set_orientation(true);
    pkPOLY_D* path = path_from_polygon(line, 3, c.compensation);
    ASSERT_NE(path, nullptr);
    EL_BUCKET* b = find_or_create_bucket({0, 1, 1}, EL_PATH, 3);
    path->next = b->first;
    b->first = path;
    ++path_counts[3];
    update_highest_layers(0x3);
    ASSERT_NE(path->entry, c.entry) << "the square starts elsewhere";

    click = c.click;
    ASSERT_TRUE(set_lead_in_at_crosshair()) << status_line_text;
    const std::string file = write(0);
    clear_database(true, false);
    ASSERT_TRUE(read_nc(file, 0)) << status_line_text;
    const pkPOLY_D* read = nullptr;
    for (const EL_BUCKET* k = element_dbs[0].layers[1].first->first; k; k = k->next)
      if (k->type == EL_PATH) read = static_cast<const pkPOLY_D*>(k->first);
    ASSERT_NE(read, nullptr) << read_test_file(file);
    EXPECT_FALSE(read->is_open());
    EXPECT_EQ(read->compensation(), c.compensation);
    EXPECT_EQ(read->entry, c.entry) << read_test_file(file);
    clear_database(true, false);
  }
}

}  // namespace
