// A setting confirmed on an export option page changes what camtool export writes, exactly as the
// writer of the format says; settings a format ignores leave its output alone.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "formats/export_driver.h"
#include "formats/export_options_pages.h"
#include "formats/nc_writer.h"
#include "tools/camtool.h"
#include "tools/tests/camtool_test_support.h"
#include "utility/process_state.h"
#include "utility/testing/test_files.h"

namespace {

const char* const gerber_input =
    "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.010*%\nD10*\nX0Y0D02*\nX10000Y0D01*\n"
    "G75*G03X10000Y10000I0J5000D01*\nX5000Y5000D03*\nM02*\n";
const char* const drill_input = "M48\nINCH,TZ\nT1C0.0300\n%\nT1\nX0100Y0100\nX0200Y0100\nM30\n";

std::string export_with(const std::string& input_name, const char* input, const std::string& format,
                        const camtool::ARGS& options) {
  TEST_FOLDER folder;
  const std::string source = folder / input_name;
  write_test_file(source, input);
  const std::string target = folder / "out.txt";
  camtool::ARGS args{"export", "--layers", "1", "--format", format, "--out", target};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(source);
  std::ostringstream out, err;
  EXPECT_EQ(camtool::run(args, out, err), 0) << err.str();
  return read_test_file(target);
}

// The source imported into an inch job saved as inch, and the same job switched to mm saved as metric;
// the process states reset after each run, as between tests.
void save_inch_and_metric_jobs(const TEST_FOLDER& folder, const std::string& source, const std::string& inch,
                               const std::string& metric) {
  for (int pass = 0; pass < 2; ++pass) check_and_reset_process_states();
  ASSERT_EQ(camtool_run({"import", source, "--save", inch}).status, 0);
  const CAMTOOL_RESULT switched =
      camtool_run({"run", write_text_file(folder / "mm.txt", "LoadBinFile, " + inch + "\nSetUnits, mm\nSaveBinFile, " +
                                                                 metric + ", All, True, All\n")});
  for (int pass = 0; pass < 2; ++pass) check_and_reset_process_states();
  ASSERT_EQ(switched.status, 0) << switched.err;
}

}  // namespace

TEST(CamtoolExportPages, ConfirmedFieldsAndExcellonSettingsAgainstGoldens) {
  const struct {
    const char* name;
    std::string input_name;
    const char* input;
    const char* format;
    camtool::ARGS options;
    const char* golden;
  } cases[] = {
      {"basic as stored",
       "in.gbr",
       gerber_input,
       "basic",
       {},
       "D10*G1X100000Y0D1*D10*G75*G3X100000Y100000I0J50000D1*D10*G1X50000Y50000D3*X0Y0D2*M02*"},
      {"Omit G74/G75",
       "in.gbr",
       gerber_input,
       "basic",
       {"--omit-g74-g75"},
       "D10*G1X100000Y0D1*D10*G3X100000Y100000I0J50000D1*D10*G1X50000Y50000D3*X0Y0D2*M02*"},
      {"2-digit D and G",
       "in.gbr",
       gerber_input,
       "basic",
       {"--two-digit-fields"},
       "D10*G01X100000Y0D01*D10*G75*G03X100000Y100000I0J50000D01*D10*G01X50000Y50000D03*X0Y0D02*M02*"},
      {"Excellon without the units line",
       "in.drl",
       drill_input,
       "excellon",
       {"--nc-no-units-line"},
       "\r\nM48\r\nT01C0.03\r\n%\r\nM72\r\nG90\r\nT01\r\nX0002Y0001\r\nX0001\r\nM30\r\n"},
      {"INCH/METRIC line",
       "in.drl",
       drill_input,
       "excellon",
       {"--nc-tool-table", "--nc-units-line"},
       "\r\nM48\r\nINCH,LZ,00.0000\r\nT01C0.03\r\n%\r\nM72\r\nG90\r\nT01\r\nX0002Y0001\r\nX0001\r\nM30\r\n"},
      {"METRIC line",
       "in.drl",
       drill_input,
       "excellon",
       {"--nc-tool-table", "--nc-units-line", "--nc-units", "metric", "--nc-zeros", "leading", "--nc-digits", "3.3"},
       "\r\nM48\r\nMETRIC,TZ,000.000\r\nT01C0.762\r\n%\r\nM71\r\nG90\r\nT01\r\nX508Y254\r\nX254\r\nM30\r\n"},
  };
  const uint8_t nc_flags = nc_output_options.nc_flags;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(export_with(c.input_name, c.input, c.format, c.options), c.golden);
    // The command's settings are its own: the process keeps what it had.
    EXPECT_EQ(export_settings.export_options(), 0);
    EXPECT_EQ(nc_output_options.nc_flags, nc_flags);
  }
}

TEST(CamtoolExportPages, OmitG74G75IsForBasicGerberOnly) {
  const std::string extended = export_with("in.gbr", gerber_input, "extended", {"--omit-g74-g75"});
  EXPECT_NE(extended.find("G75*"), std::string::npos) << extended;
}

// The HPGL Export Options' pads choice decides what the cutter code does at each flash; draws and
// arcs are cut the same way under every choice.
TEST(CamtoolExportPages, HpglPadsChoiceAgainstGoldens) {
  const std::string cut = "IN;\r\nSP1;\r\nPU0,0;\r\nPD1016,0;\r\nAA1016,508,180;\r\n";
  const std::string end = "PU;\r\nSP0;\r\n";
  const struct {
    const char* pads;
    std::string golden;
  } cases[] = {
      {"none", cut + end},
      {"pen-down", cut + "PU508,508;\r\nPD;\r\n" + end},
      // D10 is 0.010 inch: a radius of 0.127 mm, 5 plotter units of 0.025 mm.
      {"circles", cut + "PU508,508;\r\nCI5;\r\n" + end},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pads);
    EXPECT_EQ(export_with("in.gbr", gerber_input, "hpgl", {"--hpgl-pads", c.pads}), c.golden);
    EXPECT_EQ(export_page_settings.hpgl_pads, 0);
  }
}

// Our HPGL reader, given the cutter code, puts the draw, the arc and the plunged pad back where the
// Gerber file had them.
TEST(CamtoolExportPages, CutterCodeReadsBackAsTheBoard) {
  TEST_FOLDER folder;
  write_test_file(folder / "cut.plt", export_with("in.gbr", gerber_input, "hpgl", {"--hpgl-pads", "pen-down"}));
  std::ostringstream out, err;
  ASSERT_EQ(camtool::run(
                {"import", "--kind", "hpgl", folder / "cut.plt", "--hpgl-pads", "--hpgl-first-dcode", "10", "--dump"},
                out, err),
            0)
      << err.str();
  for (const char* element :
       {"TRACE D10 0 0 1000000 0 ", "ARC D10 centre=1000000,500000 r=500000 ", "PAD D10 500000 500000 "})
    EXPECT_NE(out.str().find(element), std::string::npos) << element << "\n" << out.str();
}

// Each NC option turned on alone, on an inch job and on the same job switched to millimetres: the
// file says what the option asks for and the default file does not, and it reads back.
TEST(CamtoolExportPages, EachNcOptionAloneOnAnInchAndAMetricJob) {
  TEST_FOLDER folder;
  const std::string source = write_text_file(folder / "in.drl",
                                             "M48\nMETRIC,TZ,000.000\nT01C0.8\nT03C2.0\n%\nG90\nT01\nX10.0Y5.0\n"
                                             "X25.0Y5.0\nT03\nG00X0Y10.0\nM15\nG42\nG01X10.0Y10.0\nX10.0Y0\nX0Y0\n"
                                             "X0Y10.0\nM16\nG40\nM30\n");
  const std::string inch = folder / "inch.bin", metric = folder / "metric.bin";
  ASSERT_NO_FATAL_FAILURE(save_inch_and_metric_jobs(folder, source, inch, metric));
  const struct {
    camtool::ARGS option;
    const char* present;  // in the file with the option, not in the default file
  } cases[] = {
      {{}, "\r\nINCH,LZ,00.0000\r\n"},
      {{"--nc-no-tool-table"}, nullptr},
      {{"--nc-no-units-line"}, nullptr},
      {{"--nc-format1"}, "FMAT,1\r\n"},
      {{"--nc-units", "metric"}, "\r\nMETRIC,LZ"},
      {{"--nc-digits", "3.3"}, "INCH,LZ,000.000\r\n"},
      {{"--nc-zeros", "leading"}, "INCH,TZ,"},
      {{"--nc-zeros", "decimal"}, "X0.9843Y0.1968\r\n"},
      {{"--rout-displaced"}, "G40\r\nM15\r\n"},
  };
  for (const std::string& job : {inch, metric}) {
    std::string default_file;
    for (const auto& c : cases) {
      SCOPED_TRACE((c.option.empty() ? std::string("defaults") : c.option[0]) + " on " + job);
      const std::string out = folder / "out.drl";
      camtool::ARGS args{"export", "--layers", "1", "--format", "excellon", "--out", out};
      args.insert(args.end(), c.option.begin(), c.option.end());
      args.push_back(job);
      const CAMTOOL_RESULT r = camtool_run(args);
      for (int pass = 0; pass < 2; ++pass) check_and_reset_process_states();
      ASSERT_EQ(r.status, 0) << r.err;
      const std::string text = read_test_file(out);
      if (c.option.empty()) {
        default_file = text;
      } else {
        EXPECT_NE(text, default_file);
      }
      if (c.present) {
        EXPECT_NE(text.find(c.present), std::string::npos) << text;
        if (!c.option.empty()) {
          EXPECT_EQ(default_file.find(c.present), std::string::npos) << default_file;
        }
      }
      if (c.option == camtool::ARGS{"--nc-no-tool-table"}) {
        EXPECT_EQ(text.find("M48"), std::string::npos) << text;
      }
      if (c.option == camtool::ARGS{"--nc-no-units-line"}) {
        EXPECT_EQ(text.find("INCH"), std::string::npos) << text;
      }
      const CAMTOOL_RESULT back = camtool_run({"import", out, "--dump"});
      for (int pass = 0; pass < 2; ++pass) check_and_reset_process_states();
      EXPECT_EQ(back.status, 0) << back.err << text;
    }
  }
}

namespace {

// The lines of a file without its G04 comments (the extended header dates the file).
std::string without_comments(const std::string& text) {
  std::istringstream in(text);
  std::string out;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("G04", 0) != 0) out += line + "\n";
  return out;
}

// The element lines of a --dump, the quadrant mode word left out (the reader sets its own).
std::string dumped_elements(const std::string& dump) {
  std::istringstream in(dump);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("EL ", 0) != 0) continue;
    const size_t q = line.find(" q=");
    if (q != std::string::npos) line.erase(q, line.find(' ', q + 1) - q);
    out += line + "\n";
  }
  return out;
}

}  // namespace

// The Fields page's settings on an inch job and on the same job switched to mm: each alone changes
// the Gerber written as it does on the inch job (both write inches), and the extended file reads back
// as the board.
TEST(CamtoolExportPages, EachFieldsOptionAloneOnAnInchAndAMetricJob) {
  TEST_FOLDER folder;
  const std::string source = write_text_file(folder / "in.gbr", gerber_input);
  const std::string inch = folder / "inch.bin", metric = folder / "metric.bin";
  ASSERT_NO_FATAL_FAILURE(save_inch_and_metric_jobs(folder, source, inch, metric));
  const std::string board = dumped_elements(camtool_run({"load", inch, "--dump"}).out);
  for (int pass = 0; pass < 2; ++pass) check_and_reset_process_states();
  ASSERT_NE(board, "");

  auto exported = [&](const std::string& job, const char* format, const char* option) {
    const std::string out = folder / (std::string(format) + ".gbr");
    std::remove(out.c_str());
    camtool::ARGS args{"export", "--layers", "1", "--format", format, "--out", out};
    if (option) args.push_back(option);
    args.push_back(job);
    const CAMTOOL_RESULT r = camtool_run(args);
    for (int pass = 0; pass < 2; ++pass) check_and_reset_process_states();
    EXPECT_EQ(r.status, 0) << r.err;
    return out;
  };
  const struct {
    const char* format;
    const char* option;
    bool changes;     // the option changes this format's output
    const char* has;  // a field the option writes (or leaves out: prefixed '!')
  } cases[] = {
      {"basic", "--omit-g74-g75", true, "!G75*"},
      {"basic", "--two-digit-fields", true, "G01X"},
      {"extended", "--omit-g74-g75", false, "G75*"},
      {"extended", "--two-digit-fields", true, "G01X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.option);
    std::string text[2], plain[2];
    int which = 0;
    for (const std::string& job : {inch, metric}) {
      plain[which] = without_comments(read_test_file(exported(job, c.format, nullptr)));
      const std::string path = exported(job, c.format, c.option);
      text[which] = without_comments(read_test_file(path));
      if (c.changes) EXPECT_NE(text[which], plain[which]);
      else EXPECT_EQ(text[which], plain[which]);
      const bool absent = c.has[0] == '!';
      EXPECT_EQ(text[which].find(c.has + (absent ? 1 : 0)) == std::string::npos, absent) << text[which];
      if (std::string(c.format) == "extended") {
        const CAMTOOL_RESULT back = camtool_run({"import", path, "--dump"});
        for (int pass = 0; pass < 2; ++pass) check_and_reset_process_states();
        EXPECT_EQ(back.status, 0) << back.err;
        EXPECT_EQ(dumped_elements(back.out), board) << text[which];
      }
      ++which;
    }
    EXPECT_EQ(text[1], text[0]);
    EXPECT_EQ(plain[1], plain[0]);
  }
}
