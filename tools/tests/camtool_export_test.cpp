#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "formats/export_driver.h"
#include "formats/nc_writer_rout.h"
#include "formats/tests/png_image.h"
#include "model/custom_apertures.h"
#include "model/dcode_table.h"
#include "model/dump.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "model/poly_ops.h"
#include "model/settings_block.h"
#include "tools/camtool.h"
#include "tools/tests/camtool_test_support.h"
#include "tools/tests/gerbv_reference.h"
#include "utility/messages.h"
#include "utility/process_state.h"
#include "utility/testing/test_files.h"

TEST(CamtoolExport, WritesTheChosenLayersAndRefusesBadArguments) {
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 50000));
  find_or_create_bucket({0, 2, 1}, EL_PAD, dcode_index(10));
  add_pad_record(1000000, 0);
  export_settings.rs274x_options(0) = 0;
  TEST_FOLDER folder;
  const std::string path = folder / "l2.gbr";
  std::ostringstream out, err;
  EXPECT_EQ(camtool::run({"export", "--layers", "2", "--format", "extended", "--out", path}, out, err), 0) << err.str();
  EXPECT_EQ(
      read_test_file(path),
      "%FSLAX25Y25*%\r\n%MOIN*%\r\n%IPPOS*%\r\n%ADD10C,0.05*%\r\n\r\n%LPD*%\r\nX0Y0D2*D10*G1X100000Y0D3*X0D2*M02*");
  EXPECT_NE(out.str().find("Last file written: "), std::string::npos);
  EXPECT_FALSE(is_marked(2)) << "the layer marks are the caller's again";

  for (const camtool::ARGS& bad : {camtool::ARGS{"export", "--layers", "2", "--format", "dxf", "--out", path},
                                   camtool::ARGS{"export", "--format", "basic", "--out", path},
                                   camtool::ARGS{"export", "--layers", "2", "--out", path}})
    EXPECT_EQ(camtool::run(bad, out, err), 2);
  clear_database(true, false);
  settings_block.reset_defaults();
}

// Lines of a dump without the layer names (an import names the layer after its file).
std::string elements_and_apertures(const std::string& dump) {
  std::istringstream in(dump);
  std::string line, out;
  while (std::getline(in, line))
    if (line.rfind("APERTURE ", 0) == 0 || line.rfind("EL ", 0) == 0) out += line + "\n";
  return out;
}

TEST(CamtoolExport, ImportOfOurExportGivesTheSameJob) {
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 50000));
  APERTURE_SHAPE rect(SHAPE_RECT, 60000);
  rect.second_size = 30000;
  set_dcode_shape(11, rect);
  set_dcode_shape(12, APERTURE_SHAPE(SHAPE_OCTAGON, 40000));
  find_or_create_bucket({0, 1, 1}, EL_PAD, dcode_index(11));
  add_pad_record(1000000, -250000);
  find_or_create_bucket({0, 1, 1}, EL_PAD, dcode_index(12));
  add_pad_record(-1500000, 2000000);
  find_or_create_bucket({0, 1, 1}, EL_TRACE, dcode_index(10));
  add_trace_record(0, 0, 1000000, 500000);
  export_settings.rs274x_options(0) = 0x10;  // environment comments give back the aperture types
  TEST_FOLDER folder;
  const std::string path = folder / "l1.gbr";
  std::ostringstream out, err;
  ASSERT_EQ(camtool::run({"export", "--layers", "1", "--format", "extended", "--out", path}, out, err), 0) << err.str();
  const std::string before = elements_and_apertures(dump_job());
  clear_database(true, false);
  std::ostringstream dump, err2;
  EXPECT_EQ(camtool::run({"import", path, "--dump"}, dump, err2), 0) << err2.str();
  EXPECT_EQ(elements_and_apertures(dump.str()), before) << read_test_file(path);
  clear_database(true, false);

  // Export straight from the files: the same bytes again.
  const std::string again = folder / "again.gbr";
  ASSERT_EQ(camtool::run({"export", "--layers", "1", "--format", "extended", "--out", again, path}, out, err), 0)
      << err.str();
  EXPECT_EQ(read_test_file(again), read_test_file(path));
  settings_block.reset_defaults();
}

// A saved job with custom and target apertures: camtool exports it from the job file, and our reader
// and writer agree on what was written (importing the export and exporting it again gives the same
// job).
TEST(CamtoolExport, SavedJobWithCustomAndTargetAperturesRoundTrips) {
  PRIM_LIST_BUILDER b("MIXED", 2);
  PRIMITIVE p;
  p.type = PRIM_RING, p.width = 40000, p.height = 20000;
  b.append(p);
  p = PRIMITIVE();
  p.type = PRIM_LINE_ROUND, p.width = 5000, p.x1 = -30000, p.y1 = 10000, p.x2 = 30000, p.y2 = 25000;
  b.append(p);
  p = PRIMITIVE();
  p.type = PRIM_LINE_SQUARE, p.polarity = 0, p.width = 4000, p.x1 = -20000, p.y1 = -20000, p.x2 = 20000, p.y2 = 0;
  b.append(p);
  p = PRIMITIVE();
  p.type = PRIM_POLYGON, p.points = {{0, -40000}, {20000, -30000}, {-20000, -30000}};
  b.append(p);
  lSEG arc;
  arc.x1 = 0, arc.y1 = 30000, arc.x2 = 30000, arc.y2 = 0, arc.cx = 0, arc.cy = 0, arc.r = 30000;
  arc.flags = SEG_ARC | SEG_NORMALIZED;
  arc.compute_quadrant_mask();
  p = PRIMITIVE();
  p.type = PRIM_ARC_ROUND, p.width = 3000;
  set_arc_words(p.arc, arc);
  b.append(p);
  APERTURE_SHAPE custom;
  ASSERT_TRUE(set_custom_from_builder(b, custom));
  set_dcode_shape(10, custom);
  APERTURE_SHAPE target(SHAPE_TARGET, 100000);
  set_dcode_shape(11, target);
  target.second_size = 9;
  set_dcode_shape(12, target);
  set_dcode_shape(13, APERTURE_SHAPE(SHAPE_ROUND, 20000));
  for (int d = 10; d <= 12; ++d) {
    find_or_create_bucket({0, 1, 1}, EL_PAD, dcode_index(d));
    add_pad_record(d * 200000, 100000);
  }
  find_or_create_bucket({0, 1, 1}, EL_TRACE, dcode_index(13));
  add_trace_record(0, 0, 1000000, 500000);
  TEST_FOLDER folder;
  const std::string job = folder / "board.job";
  ASSERT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
  clear_database(true, false);
  export_settings.rs274x_options(0) = 0x10;  // environment comments give back the aperture types

  const char* format = "extended";
  const std::string first = folder / "first.gbr", job2 = folder / "again.job", second = folder / "second.gbr";
  std::ostringstream out, err, dump1, dump2;
  ASSERT_EQ(camtool::run({"export", "--layers", "1", "--format", format, "--out", first, job}, out, err), 0)
      << err.str();
  ASSERT_EQ(camtool::run({"import", first, "--dump", "--save", job2}, dump1, err), 0)
      << err.str() << read_test_file(first);
  ASSERT_EQ(camtool::run({"export", "--layers", "1", "--format", format, "--out", second, job2}, out, err), 0)
      << err.str();
  ASSERT_EQ(camtool::run({"import", second, "--dump"}, dump2, err), 0) << err.str();
  const std::string listing = elements_and_apertures(dump1.str());
  EXPECT_EQ(elements_and_apertures(dump2.str()), listing) << format;
  EXPECT_NE(listing.find("APERTURE D11 T size=100000,0"), std::string::npos) << format << "\n" << listing;
  EXPECT_NE(listing.find("APERTURE D12 T size=100000,9"), std::string::npos) << format << "\n" << listing;
  EXPECT_NE(listing.find("APERTURE D10 M"), std::string::npos) << format << "\n" << listing;
  settings_block.reset_defaults();
}

TEST(CamtoolExport, AnApertureWithoutAShapeIsRefusedByNumberAndFile) {
  // D11 is used but never defined: the import keeps it as an aperture without a shape, which the
  // export cannot write.
  TEST_FOLDER folder;
  const std::string input = folder / "undefined.gbr", output = folder / "out.gbr";
  write_test_file(input,
                  "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nX0Y0D02*\nX1000Y0D01*\nD11*\nX2000Y0D03*\nM02*\n");
  std::ostringstream out, err;
  EXPECT_EQ(camtool::run({"export", "--layers", "1", "--format", "extended", "--out", output, input}, out, err), 1);
  EXPECT_NE(err.str().find("Error 50: The shape of D11 is undefined File '" + output + "'"), std::string::npos)
      << err.str();
  EXPECT_FALSE(std::filesystem::exists(output)) << "a refused export leaves no file";
}

// A regular polygon aperture read from a file is written with the diameter and rotation it was given,
// not those of its first vertex rounded to whole units ("P,0.099999X6X15.0").
TEST(CamtoolExport, RegularPolygonAperturesAreWrittenAsTheyWereGiven) {
  const struct {
    const char* units;
    const char* definition;
    const char* written;
  } cases[] = {
      {"MOIN", "P,0.100X6X15", "P,0.1X6X15"},
      {"MOIN", "P,0.05X5", "P,0.05X5X0"},
      {"MOIN", "P,0.0375X7X-22.5", "P,0.0375X7X-22.5"},
      // Written in the export's inch.
      {"MOMM", "P,1.27X3X90", "P,0.05X3X90"},
      {"MOMM", "P,2.5X12X7.25", "P,0.098425X12X7.25"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.definition);
    TEST_FOLDER folder;
    const std::string input = folder / "polygon.gbr", output = folder / "out.gbr";
    write_test_file(
        input, std::string("%FSLAX26Y26*%\n%") + c.units + "*%\n%ADD10" + c.definition + "*%\nD10*\nX0Y0D03*\nM02*\n");
    std::ostringstream out, err;
    ASSERT_EQ(camtool::run({"export", "--layers", "1", "--format", "extended", "--out", output, input}, out, err), 0)
        << err.str();
    EXPECT_NE(read_test_file(output).find(std::string("%ADD10") + c.written + "*%"), std::string::npos)
        << read_test_file(output);
    // The same job switched to millimetres: its vertices, rounded in inch units and again in metric
    // ones, still make the regular polygon, not an outline macro.
    const std::string inch = folder / "inch.bin", metric = folder / "metric.bin";
    ASSERT_EQ(camtool_run({"import", input, "--save", inch}).status, 0);
    const CAMTOOL_RESULT switched = camtool_run(
        {"run", write_text_file(folder / "mm.txt", "LoadBinFile, " + inch + "\nSetUnits, mm\nSaveBinFile, " + metric +
                                                       ", All, True, All\n")});
    const CAMTOOL_RESULT written =
        camtool_run({"export", "--layers", "1", "--format", "extended", "--out", output, metric});
    for (int pass = 0; pass < 2; ++pass) check_and_reset_process_states();
    ASSERT_EQ(switched.status, 0) << switched.err;
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_NE(read_test_file(output).find(std::string("%ADD10") + c.written + "*%"), std::string::npos)
        << "metric job\n"
        << read_test_file(output);
  }
}

// The rout options steer how the rout of an imported Excellon program is written: a clockwise square
// cut inside on its centre line (G42) and a quarter arc.
TEST(CamtoolExport, RoutOptionsShapeTheRoutOutput) {
  TEST_FOLDER folder;
  const std::string source = folder / "rout.drl";
  write_test_file(source,
                  "M48\nMETRIC,TZ,000.000\nT03C2.0\n%\nG90\nT03\n"
                  "G00X0Y10.0\nM15\nG42\nG01X10.0Y10.0\nX10.0Y0\nX0Y0\nX0Y10.0\nM16\nG40\n"
                  "G00X20.0Y0\nM15\nG03X30.0Y10.0A10.0\nM16\nM30\n");
  const std::string path = folder / "out.drl";
  struct CASE {
    camtool::ARGS options;
    std::vector<std::string> present, absent;
  } cases[] = {
      {{}, {"G42", "G00X0Y10000", "G03X30000Y10000A10000"}, {"G41"}},
      {{"--rout-displaced"}, {"G40"}, {"G42"}},
      // A path read from a program has the plain lead, which cuts as no lead: its plunge moves off
      // the corner to the middle of the edge after it.
      {{"--rout-relocate-plunge"}, {"G00X5000Y10000", "X5000"}, {"G00X0Y10000"}},
      // A quarter turn in 10-degree chords: nine lines, no arc.
      {{"--rout-chords", "angle:10"}, {"G01X21736Y152", "X29848Y8264"}, {"G03", "A10000"}},
      {{"--rout-chords", "length:100"}, {"G42"}, {"G03"}},
      {{"--rout-chords", "bounded:10,0.5"}, {"G01X21736Y152"}, {"G03"}},
  };
  for (const CASE& c : cases) {
    camtool::ARGS args{"export",     "--layers", "1",           "--format", "excellon",   "--out",  path,
                       "--nc-units", "metric",   "--nc-digits", "3.3",      "--nc-zeros", "leading"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(source);
    std::ostringstream out, err;
    ASSERT_EQ(camtool::run(args, out, err), 0) << err.str();
    const std::string text = read_test_file(path);
    for (const std::string& p : c.present) EXPECT_NE(text.find(p + "\r\n"), std::string::npos) << p << "\n" << text;
    for (const std::string& a : c.absent) EXPECT_EQ(text.find(a), std::string::npos) << a << "\n" << text;
    EXPECT_EQ(rout_output_options(), ROUT_OUTPUT_OPTIONS()) << "the process keeps its own rout options";
  }
  for (const camtool::ARGS& bad :
       {camtool::ARGS{"--rout-chords", "angle:0"}, camtool::ARGS{"--rout-chords", "angle:91"},
        camtool::ARGS{"--rout-chords", "length:x"}, camtool::ARGS{"--rout-chords", "arc:5"},
        camtool::ARGS{"--rout-chords"}, camtool::ARGS{"--rout-sideways"}}) {
    camtool::ARGS args{"export", "--layers", "1", "--format", "excellon", "--out", path};
    args.insert(args.end(), bad.begin(), bad.end());
    std::ostringstream out, err;
    EXPECT_EQ(camtool::run(args, out, err), 2) << bad[0];
    const std::string named = bad.size() == 1 ? bad[0] : bad[0] + " " + bad[1];
    EXPECT_EQ(err.str().rfind("camtool export: cannot read '" + named + "'", 0), 0u) << err.str();
  }
}

namespace {

// The moves of the rout that starts at the point (G00 and the point's words) up to its retract.
int rout_moves_from(const std::string& nc, const std::string& start) {
  const size_t at = nc.find(start + "\r\n"), end = std::min(nc.find("\r\nM16", at), nc.find("\r\nM17", at));
  if (at == std::string::npos || end == std::string::npos) return -1;
  int moves = 0;
  std::istringstream lines(nc.substr(at, end - at));
  for (std::string line; std::getline(lines, line);)
    if (line[0] == 'X' || line[0] == 'Y' || line.rfind("G01", 0) == 0) ++moves;
  return moves;
}

}  // namespace

// A length given to camtool is in millimetres whatever the job: a quarter circle of radius 10 mm
// (15.7 mm long) is cut in chords of 0.5 mm in an inch job and in a metric job alike, not in chords
// of 0.5 mm read as inch-job units (0.197 mm) in a metric one.
TEST(CamtoolExport, LengthOptionsAreInTheUnitsOfTheJobTheyActOn) {
  TEST_FOLDER folder;
  const std::string source = write_text_file(folder / "rout.drl",
                                             "M48\nMETRIC,TZ,000.000\nT03C2.0\n%\nG90\nT03\n"
                                             "G00X20.0Y0\nM15\nG03X30.0Y10.0A10.0\nM16\nM30\n");
  const std::string inch = folder / "inch.bin", metric = folder / "metric.bin";
  for (int pass = 0; pass < 2; ++pass) check_and_reset_process_states();
  ASSERT_EQ(camtool_run({"import", source, "--save", inch}).status, 0);
  const std::string script = write_text_file(
      folder / "mm.txt", "LoadBinFile, " + inch + "\nSetUnits, mm\nSaveBinFile, " + metric + ", All, True, All\n");
  const CAMTOOL_RESULT switched = camtool_run({"run", script});
  for (int pass = 0; pass < 2; ++pass) check_and_reset_process_states();
  ASSERT_EQ(switched.status, 0) << switched.out << switched.err;
  const struct {
    const char* chords;
    int moves;
  } cases[] = {{"length:0.5", 32}, {"bounded:1,0.5", 32}, {"length:2", 8}, {"bounded:20,0.5", 5}};
  for (const auto& c : cases) {
    for (const std::string& job : {inch, metric}) {
      SCOPED_TRACE(std::string(c.chords) + " on " + job);
      const std::string out = folder / "out.drl";
      const CAMTOOL_RESULT r =
          camtool_run({"export", "--layers", "1", "--format", "excellon", "--out", out, "--nc-units", "metric",
                       "--nc-digits", "3.3", "--nc-zeros", "leading", "--rout-chords", c.chords, job});
      // The metric job leaves its units behind: the next run starts from a new inch job.
      for (int pass = 0; pass < 2; ++pass) check_and_reset_process_states();
      ASSERT_EQ(r.status, 0) << r.err;
      const std::string nc = read_test_file(out);
      EXPECT_EQ(rout_moves_from(nc, "G00X20000Y0"), c.moves) << nc;
    }
  }
}

namespace {

const char* const public_drill_files[] = {"hit.drl", "slot.drl", "linear-route.drl", "arc-route.drl"};

std::string drill_file(const char* name) { return std::string(FORMATS_TEST_DATA) + "/gerber-features/drill/" + name; }

}  // namespace

// With no NC option given, camtool writes what the desktop writes with the settings' defaults: a
// self-describing file with its tool table and its INCH/METRIC line, which reads back with the same
// holes, slots and paths whatever the import guesses.
TEST(CamtoolExport, DefaultExcellonCarriesToolTableAndUnitsAndReadsBack) {
  TEST_FOLDER folder;
  for (const char* name : public_drill_files) {
    SCOPED_TRACE(name);
    const std::string out = folder / "out.drl";
    std::filesystem::remove(out);
    CAMTOOL_RESULT r = camtool_run({"export", "--layers", "1", "--format", "excellon", "--out", out, drill_file(name)});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = read_test_file(out);
    EXPECT_EQ(text.rfind("\r\nM48\r\nINCH,LZ,00.0000\r\nT01C", 0), 0u) << text;
    EXPECT_NE(text.find("\r\n%\r\nM72\r\nG90\r\n"), std::string::npos) << text;
    const CAMTOOL_RESULT original = camtool_run({"import", drill_file(name), "--dump"});
    const CAMTOOL_RESULT read_back = camtool_run({"import", out, "--dump"});
    ASSERT_EQ(original.status, 0) << original.err;
    ASSERT_EQ(read_back.status, 0) << read_back.err;
    EXPECT_EQ(elements_and_apertures(read_back.out), elements_and_apertures(original.out));
  }
}

// A layer without NC tools (a Gerber plot of drill flashes) holds nothing to drill: the file is
// written as it must be, with its header and trailer only, but camtool says so and fails.
TEST(CamtoolExport, NothingToDrillIsSaidAndFails) {
  TEST_FOLDER folder;
  const std::string plot = folder / "flashes.gbr";
  write_test_file(plot, "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0320*%\nD10*\nX1000Y1000D03*\nX2000Y1000D03*\nM02*\n");
  const std::string out = folder / "out.drl";
  const CAMTOOL_RESULT r = camtool_run({"export", "--layers", "1", "--format", "excellon", "--out", out, plot});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Nothing to drill: layer 1 holds no elements of shape type 'N' and no routing paths."),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("camtool: export: nothing to drill"), std::string::npos) << r.err;
  EXPECT_EQ(read_test_file(out).find("X"), std::string::npos) << "no hole was made up";
  // A drill layer beside it is written, and nothing is said.
  const CAMTOOL_RESULT with_holes =
      camtool_run({"export", "--layers", "1", "--format", "excellon", "--out", out, drill_file("hit.drl")});
  EXPECT_EQ(with_holes.status, 0) << with_holes.err;
  EXPECT_EQ(with_holes.err.find("Nothing to drill"), std::string::npos) << with_holes.err;
}

// The public drill files exported with camtool's defaults draw in gerbv as the originals do: the
// same drilled area, no feature moved or lost. The two rout files are left out: gerbv draws nothing
// of a rout that has no M15 plunge, as theirs has not (ours, with M15, it draws).
TEST(CamtoolExport, DefaultExcellonDrawsInGerbvAsTheOriginal) {
  if (std::system("command -v gerbv >/dev/null 2>&1") != 0) GTEST_SKIP() << "gerbv is not installed";
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  TEST_FOLDER folder;
  for (const char* name : {"hit.drl", "slot.drl"}) {
    SCOPED_TRACE(name);
    const std::string original = drill_file(name), exported = folder / "out.drl";
    WINDOW window;
    ASSERT_TRUE(comparison_window(name, original, window));
    ASSERT_EQ(camtool_run({"export", "--layers", "1", "--format", "excellon", "--out", exported, original}).status, 0);
    const std::string a = folder / "original.png", b = folder / "exported.png";
    std::filesystem::remove(a);
    std::filesystem::remove(b);
    ASSERT_EQ(std::system((gerbv_command(window, original, a) + " >/dev/null 2>&1").c_str()), 0);
    ASSERT_EQ(std::system((gerbv_command(window, exported, b) + " >/dev/null 2>&1").c_str()), 0);
    png_test::IMAGE first, second;
    ASSERT_TRUE(png_test::decode_png(read_test_file(a), first));
    ASSERT_TRUE(png_test::decode_png(read_test_file(b), second));
    ASSERT_EQ(first.width, second.width);
    ASSERT_EQ(first.height, second.height);
    auto drilled = [](const png_test::IMAGE& image) {
      std::vector<uint8_t> set(image.grey.size());
      for (size_t i = 0; i < set.size(); ++i) set[i] = image.grey[i] >= 128;
      return set;
    };
    const std::vector<uint8_t> p = drilled(first), q = drilled(second);
    const auto area = [](const std::vector<uint8_t>& s) { return std::count(s.begin(), s.end(), 1); };
    ASSERT_GT(area(p), 100) << "the original draws";
    EXPECT_LE(std::abs(area(p) - area(q)), area(p) / 100 + 4) << area(p) << " against " << area(q);
    EXPECT_EQ(pixels_differing_beyond_edges(p, q, first.width, first.height), 0u);
  }
}
