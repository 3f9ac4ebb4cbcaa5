// Units on the automation's roads: a job of the other unit system merged by LoadBinFile gives what
// SetUnits gives the same job (its arcs, its routing paths' length, the arcs a Gerber export writes),
// a unit switch takes a path's plunge along into the Excellon output, and the analyses after a switch
// measure the job in its new units.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/tests/camtool_test_support.h"
#include "utility/process_state.h"
#include "utility/testing/test_files.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The scripts change the process's job and its units on purpose: each run starts from a new inch job
// (one reset may disturb a state checked before it, hence the second pass).
void new_job() {
  for (int pass = 0; pass < 2; ++pass) check_and_reset_process_states();
}

// camtool in this process, from a new job and leaving a new job.
CAMTOOL_RESULT run_fresh(const camtool::ARGS& args) {
  new_job();
  CAMTOOL_RESULT r = camtool_run(args);
  new_job();
  return r;
}

// The file without its comment lines (the export dates them).
std::string without_comments(const std::string& text) {
  std::string out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("G04", 0) != 0) out += line + "\n";
  return out;
}

// An inch region with a counter-clockwise half circle: (0.8, 0.8) to (1.2, 0.8), G03 about
// (1.2, 1.0) to (1.2, 1.2), then (0.8, 1.2) and back.
const char* const ARC_REGION =
    "%FSLAX26Y26*%\n%MOIN*%\nG36*\nX800000Y800000D02*\nX1200000Y800000D01*\nG75*\n"
    "G03X1200000Y1200000I0J200000D01*\nX800000Y1200000D01*\nX800000Y800000D01*\nG37*\nM02*\n";

// The region imported as a polygon job (poly.bin) and turned into a routing path (path.bin).
struct ARC_JOBS {
  TEST_FOLDER folder;
  std::string polygon = folder / "poly.bin";
  std::string path = folder / "path.bin";

  ARC_JOBS() {
    const std::string region = write_text_file(folder / "region.gbr", ARC_REGION);
    EXPECT_EQ(run_fresh({"import", region, "--save", polygon}).status, 0);
    EXPECT_EQ(run_fresh({"edit", "to-paths", polygon, "--select", "all", "--save", path}).status, 0);
  }
  // The transcript of a script run.
  std::string run(const std::string& name, const std::string& script) {
    const CAMTOOL_RESULT r = run_fresh({"run", write_text_file(folder / name, script)});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return r.out;
  }
};

}  // namespace

// The path is 46.44 mm long whichever way the job comes to millimetres; merged into a metric job the
// arcs of the inch file once came in with their radius unscaled and turned the other way (78.36 mm).
// Polygons go the same road both ways, and a Gerber export of the merged job writes its arc as G03, as
// for the switched job.
TEST(CamtoolRunUnits, AJobOfTheOtherUnitMergedIsTheJobSetUnitsConverts) {
  ARC_JOBS jobs;
  EXPECT_EQ(transcript_results(
                jobs.run("merge.txt", "SetUnits, mm\nLoadBinFile, " + jobs.path + ", 2\nGetRoutPathStats, 2\n")),
            std::vector<std::string>{"2, 46.43929, 5"});
  EXPECT_EQ(
      transcript_results(jobs.run("switch.txt", "LoadBinFile, " + jobs.path + "\nSetUnits, mm\nGetRoutPathStats, 1\n")),
      std::vector<std::string>{"1, 46.43929, 5"});

  const struct {
    const char* what;
    const char* units;
    const char* back;
  } cases[] = {{"inch into metric", "mm", "inches"}, {"metric into inch", "inches", "mm"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The polygon job of the other unit: inch as imported, or switched to millimetres and saved.
    std::string source = jobs.polygon;
    if (std::string(c.units) == "inches") {
      source = jobs.folder / "poly_mm.bin";
      jobs.run("to_mm.txt",
               "LoadBinFile, " + jobs.polygon + "\nSetUnits, mm\nSaveBinFile, " + source + ", All, True, All\n");
    }
    const std::string merged = jobs.folder / "merged.bin", switched = jobs.folder / "switched.bin";
    jobs.run("merge_poly.txt", std::string("SetUnits, ") + c.units + "\nLoadBinFile, " + source + ", 1\nSaveBinFile, " +
                                   merged + ", All, True, All\n");
    jobs.run("switch_poly.txt",
             "LoadBinFile, " + source + "\nSetUnits, " + c.units + "\nSaveBinFile, " + switched + ", All, True, All\n");
    const CAMTOOL_RESULT a = run_fresh({"load", merged, "--dump"}), b = run_fresh({"load", switched, "--dump"});
    EXPECT_EQ(a.out, b.out);
    const std::string merged_gbr = jobs.folder / "merged.gbr", switched_gbr = jobs.folder / "switched.gbr";
    ASSERT_EQ(run_fresh({"export", "--layers", "1", "--format", "extended", "--out", merged_gbr, merged}).status, 0);
    ASSERT_EQ(run_fresh({"export", "--layers", "1", "--format", "extended", "--out", switched_gbr, switched}).status,
              0);
    const std::string gerber = read_file(merged_gbr);
    EXPECT_NE(gerber.find("G3X"), std::string::npos) << gerber;
    EXPECT_EQ(gerber.find("G2X"), std::string::npos) << gerber;
    EXPECT_EQ(without_comments(gerber), without_comments(read_file(switched_gbr)));
  }
}

// SetUnits, mm on the path job: the Excellon output in metric 3.3 plunges where the path runs
// (20.32 mm), not at the inch entry point read as millimetres (G00X008Y008).
TEST(CamtoolRunUnits, AUnitSwitchTakesThePlungeAlong) {
  ARC_JOBS jobs;
  const std::string metric = jobs.folder / "path_mm.bin", drill = jobs.folder / "path.drl";
  jobs.run("switch.txt", "LoadBinFile, " + jobs.path + "\nSetUnits, mm\nSaveBinFile, " + metric + ", All, True, All\n");
  const CAMTOOL_RESULT r = run_fresh({"export", "--layers", "1", "--format", "excellon", "--out", drill, "--nc-units",
                                      "metric", "--nc-digits", "3.3", metric});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string nc = read_file(drill);
  EXPECT_NE(nc.find("G00X02032Y02032\r\nG40\r\nM15\r\nG01X03048\r\n"), std::string::npos) << nc;
}

// Each analysis after SetUnits answers as after a NewQuote: a unit switch is a job change, and the
// polygons the analyses prepared before it are of the old units.
TEST(CamtoolRunUnits, AnalysesAfterAUnitSwitchMeasureTheNewUnits) {
  TEST_FOLDER folder;
  const std::string copper = write_text_file(folder / "copper.gbr",
                                             "%FSLAX26Y26*%\n%MOIN*%\n%ADD10C,0.05*%\n%ADD11C,0.008*%\nD10*\n"
                                             "X200000Y200000D03*\nX500000Y200000D03*\nD11*\nX200000Y600000D02*\n"
                                             "X900000Y600000D01*\nM02*\n");
  const std::string drill =
      write_text_file(folder / "holes.drl", "M48\nINCH,TZ\nT1C0.040 PLATED\n%\nG90\nT1\nX0.2Y0.2\nX0.5Y0.2\nM30\n");
  const struct {
    const char* command;
    std::vector<std::string> after_switch;
  } cases[] = {
      {"GetMinimumSpacing, 1", {"1, 5.715, 5.08, 12.065, 5.08"}},
      {"MinimumDrillRegions, 2, 0.2, 0.15, 1",
       {"1, PD, 1, 0.127, 1.016, 12.7, 5.08, 12.7, 5.715, 12.7, 5.588",
        "1, PD, 1, 0.127, 1.016, 5.08, 5.08, 5.08, 5.715, 5.08, 5.588"}},
      {"GetMinimumTraceWidth, 0.5, 1", {"1, 13.97, 15.1384, 13.97, 15.3416"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string cmd = c.command;
    for (const char* between : {"", "NewQuote\n"}) {
      const std::string script =
          write_text_file(folder / "script.txt", cmd + "\nSetUnits, mm\n" + between + cmd + "\n");
      const CAMTOOL_RESULT r = run_fresh({"run", copper, drill, script});
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      const std::vector<std::string> lines = transcript_results(r.out);
      ASSERT_GE(lines.size(), c.after_switch.size()) << r.out;
      EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(c.after_switch.size()), lines.end()),
                c.after_switch)
          << (*between ? "after a NewQuote" : "right after the switch") << "\n"
          << r.out;
    }
  }
}
