// Board analyses and job saves through camtool run on small boards made for the case: the outline
// check names the stray elements it lists, the drill regions check plated holes whatever other tool
// has their size, and SaveBinFile writes the current job file version.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/job_file.h"
#include "tools/tests/camtool_test_support.h"
#include "utility/process_state.h"
#include "utility/str_printf.h"
#include "utility/testing/test_files.h"

namespace {

// A square outline one inch wide drawn with a thin aperture, and two pads on the same layer.
const char* const OUTLINE_AND_PADS =
    "%FSLAX26Y26*%\n%MOIN*%\n%ADD10C,0.05*%\n%ADD11C,0.001*%\n"
    "D11*\nX0Y0D02*\nX1000000Y0D01*\nX1000000Y1000000D01*\nX0Y1000000D01*\nX0Y0D01*\n"
    "D10*\nX300000Y400000D03*\nX600000Y700000D03*\nM02*\n";

}  // namespace

// A closed outline with two pads beside it on its layer: "Closed", then each pad as itself.
TEST(CamtoolRunAnalyses, TheOutlineCheckNamesEachStrayElement) {
  TEST_FOLDER folder;
  const std::string outline = write_text_file(folder / "outline.gbr", OUTLINE_AND_PADS);
  const std::string script = write_text_file(folder / "script.txt", "OutlineIsUnbrokenPath, 1\n");
  const CAMTOOL_RESULT r = camtool_run({"run", outline, script});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::vector<std::string> lines = transcript_results(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[0], "Closed");
  std::sort(lines.begin() + 1, lines.end());
  EXPECT_EQ(lines[1], "Pad, 0.3, 0.4");
  EXPECT_EQ(lines[2], "Pad, 0.6, 0.7");
}

// Two plated 0.040 inch holes in 0.050 inch pads (a ring of 0.005) and one non-plated hole far
// from the copper: each plated hole gives a PD line, also when the non-plated tool has the same
// size, whichever of the two tools the file defines first.
TEST(CamtoolRunAnalyses, PlatedHolesAreCheckedWhateverToolSharesTheirSize) {
  const struct {
    const char* what;
    const char* tools;  // T1 plated, T2 non-plated
  } cases[] = {
      {"non-plated of another size", "T1C0.040 PLATED\nT2C0.041 NON_PLATED\n"},
      {"same size, plated first", "T1C0.040 PLATED\nT2C0.040 NON_PLATED\n"},
      {"same size, non-plated first", "T2C0.040 NON_PLATED\nT1C0.040 PLATED\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TEST_FOLDER folder;
    const std::string copper =
        write_text_file(folder / "copper.gbr",
                        "%FSLAX26Y26*%\n%MOIN*%\n%ADD10C,0.05*%\nD10*\nX200000Y200000D03*\nX500000Y200000D03*\nM02*\n");
    const std::string drill =
        write_text_file(folder / "holes.drl", std::string("M48\nINCH,TZ\n") + c.tools +
                                                  "%\nG90\nT1\nX0.2Y0.2\nX0.5Y0.2\nT2\nX1.0Y1.0\nM30\n");
    const std::string script = write_text_file(folder / "script.txt", "MinimumDrillRegions, 2, 0.010, 0.006, 1\n");
    const CAMTOOL_RESULT r = camtool_run({"run", copper, drill, script});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::vector<std::string> lines = transcript_results(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines[0].rfind("1, PD, 1, 0.005, 0.04, 0.2, 0.2, ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("1, PD, 1, 0.005, 0.04, 0.5, 0.2, ", 0), 0u) << lines[1];
  }
}

// SaveBinFile writes the current version whatever the job holds, and the file loads back to the
// job the script had.
TEST(CamtoolRunAnalyses, SaveBinFileWritesTheCurrentVersion) {
  TEST_FOLDER folder;
  const std::string outline = write_text_file(folder / "outline.gbr", OUTLINE_AND_PADS);
  const std::string script = write_text_file(folder / "script.txt",
                                             "SaveBinFile, all.bin, All, False, All\n"
                                             "SaveBinFile, visible.bin, Visible, False, 1\n");
  const CAMTOOL_RESULT r = camtool_run({"run", outline, script});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string imported = folder / "imported.bin";
  ASSERT_EQ(camtool_run({"import", outline, "--save", imported}).status, 0);
  const std::string expected = camtool_run({"load", imported, "--dump"}).out;
  const std::string header = str_printf(JOB_HEADER_FORMAT, JOB_FILE_VERSION);
  for (const char* name : {"all.bin", "visible.bin"}) {
    SCOPED_TRACE(name);
    const std::string saved = read_test_file(folder / name);
    EXPECT_EQ(saved.substr(0, header.size() + 1), header + '\0');
    EXPECT_EQ(camtool_run({"load", folder / name, "--dump"}).out, expected);
  }
}

// Two pads 4 mil apart and one far from them. On the negative layer they are clearances in a plane:
// the gaps between them are listed as on the positive layer, as warnings, and the copper between
// them is its one narrow place; the frame the plane is made in is no copper of the board, so the
// strip round the clearances is none. In an inch job and after SetUnits to mm.
TEST(CamtoolRunAnalyses, NegativeLayersListTheGapsBetweenTheirShapes) {
  const struct {
    const char* unit;
    const char* spacing;
    const char* width;
    const char* gap;
  } cases[] = {
      {"inch", "0.003, 0.005", "0.0079, 0.0081", "0.225, 0.2, 0.229, 0.2"},
      {"mm", "0.0762, 0.127", "0.2007, 0.2057", "5.715, 5.08, 5.8166, 5.08"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit);
    TEST_FOLDER folder;
    const std::string copper = write_text_file(folder / "copper.gbr",
                                               "%FSLAX26Y26*%\n%MOIN*%\n%ADD10C,0.05*%\nD10*\nX200000Y200000D03*"
                                               "\nX254000Y200000D03*\nX500000Y500000D03*\nM02*\n");
    const std::string spacing = std::string("MinimumSpacing, ") + c.spacing + ", 1\nGetMinimumSpacing, 1\n";
    const std::string script = write_text_file(
        folder / "script.txt", std::string(c.unit == std::string("mm") ? "SetUnits, mm\n" : "") + spacing +
                                   "SetLayerNegative, True, 1\n" + spacing + "MinimumTraceWidth, " + c.width + ", 1\n");
    const CAMTOOL_RESULT r = camtool_run({"run", copper, script});
    for (int pass = 0; pass < 2; ++pass) check_and_reset_process_states();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string gap = c.gap;
    const std::vector<std::string> expected = {"Error, 1, " + gap, "1, " + gap, "Warning, 1, " + gap, "1, " + gap,
                                               "Warning, 1, " + gap};
    EXPECT_EQ(transcript_results(r.out), expected) << r.out;
  }
}
