// Golden transcripts of camtool run as the control's stand-in: command lookup, argument readers,
// window and view commands, the debug log, and the close that restores the control's original job.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/tests/camtool_test_support.h"
#include "utility/process_state.h"

namespace {

// Gives each name its own fixed folder under the test temp directory. TempDir ends in a separator,
// so the name is simply appended. create_directories accepts a folder that already exists, so
// files from an earlier run stay there, and two tests that pass the same name share their files.
std::string folder_for(const std::string& name) {
  const std::string folder = ::testing::TempDir() + "camtool_run_control_" + name;
  std::filesystem::create_directories(folder);
  return folder;
}

// Replaces any script left in that folder. The temporary stream is closed at the end of its
// statement, so the text is on disk before the path is returned for a run to open. Binary mode
// keeps each "\n" as written.
std::string write_script(const std::string& name, const std::string& text) {
  const std::string path = folder_for(name) + "/script.txt";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Binary mode keeps "\r\n" pairs intact on every platform, which the log comparisons rely on. A
// file that can't be opened gives an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each transcript is compared whole, so the order of lines counts as well as their text. "> "
// echoes the script line without its trailing blanks, "= " gives the command's result, "! " a
// message and "| " returned data. An @click line is echoed but has no result line.
TEST(CamtoolRunControl, GoldenTranscripts) {
  // The name is both the script's folder and the failure label, so it must be unique and usable as
  // a folder name.
  struct CASE {
    const char* name;
    std::string script;
    std::string transcript;
  };
  // In the units case 1.2345 in mils prints as 1.234, and after the switch to inches as 0.001234;
  // MoveCursor with False then adds 0.5 to x, giving 0.501234. In status_messages, True adds a
  // line to those already shown, False shows its text alone, commas included, and True without
  // text empties the list, so "Again..." stands by itself. In the last case the NewQuote after
  // DFMCancel is not even echoed, because the cancel ends the run.
  const CASE cases[] = {
      {"lookup", "stopafterxerrors, 3, Off\nStopAfterXErrorsX, 3, Off\n",
       "> stopafterxerrors, 3, Off\n= Yes\n"
       "> StopAfterXErrorsX, 3, Off\n= 4\n! WARNING: Unimplemented command: StopAfterXErrorsX, 3, Off\n"},
      {"bool_exact_case", "StopAfterXErrors, 2, on\nStopAfterXErrors, 0, On\nStopAfterXErrors, 2, True\n",
       "> StopAfterXErrors, 2, on\n= 5\n! StopAfterXErrors, 2, on Bad or missing arguments\n"
       "> StopAfterXErrors, 0, On\n= 5\n! StopAfterXErrors, 0, On Bad or missing arguments\n"
       "> StopAfterXErrors, 2, True\n= Yes\n"},
      {"zoom_choices", "ZoomIn, Ho\nZoomIn, Howe\nZoomIn, fr\nZoomIn, Hx\n",
       "> ZoomIn, Ho\n= Yes\n> ZoomIn, Howe\n= Yes\n> ZoomIn, fr\n= Yes\n> ZoomIn, Hx\n= 5\n"
       "! ZoomIn, Hx Bad argument: Hx Should be one of: False, True, Home, HoweWithFrame, Frame\n"},
      {"tile", "TileKestabid, 20000\nTileKestabid, 900\nTileKestabid, 0\n",
       "> TileKestabid, 20000\n= 5\n! Error 15: System error. Unknown exception\n"
       "> TileKestabid, 900\n= Yes\n"
       "> TileKestabid, 0\n= 5\n! TileKestabid, 0 Bad or missing arguments\n"},
      {"status_messages",
       "DisplayStatusMessage, True, Checking spacing\nDisplayStatusMessage, True,  Checking drills \n"
       "DisplayStatusMessage, False, Done, 3 checks\nDisplayStatusMessage, True\n"
       "DisplayStatusMessage, True, Again\n",
       "> DisplayStatusMessage, True, Checking spacing\n= Yes\n! Checking spacing...\n"
       "> DisplayStatusMessage, True,  Checking drills\n= Yes\n! Checking spacing...\n! Checking drills...\n"
       "> DisplayStatusMessage, False, Done, 3 checks\n= Yes\n! Done, 3 checks\n"
       "> DisplayStatusMessage, True\n= Yes\n"
       "> DisplayStatusMessage, True, Again\n= Yes\n! Again...\n"},
      {"units_and_decimals",
       "SetUnits, mi\nMoveCursor, True, 1.2345, -2\nGetCursorPosition\nSetUnits, in\nGetCursorPosition\n"
       "MoveCursor, False, 0.5, 0\nGetCursorPosition\nSetUnits, mm\nMoveCursor, True, 1.234567, 2\n"
       "GetCursorPosition\nSetUnits, c\nGetCursorPosition\nSetUnits, furlongs\n",
       "> SetUnits, mi\n= Yes\n> MoveCursor, True, 1.2345, -2\n= Yes\n> GetCursorPosition\n= Yes\n| 1.234, -2\n"
       "> SetUnits, in\n= Yes\n> GetCursorPosition\n= Yes\n| 0.001234, -0.002\n"
       "> MoveCursor, False, 0.5, 0\n= Yes\n> GetCursorPosition\n= Yes\n| 0.501234, -0.002\n"
       "> SetUnits, mm\n= Yes\n> MoveCursor, True, 1.234567, 2\n= Yes\n> GetCursorPosition\n= Yes\n| 1.23457, 2\n"
       "> SetUnits, c\n= Yes\n> GetCursorPosition\n= Yes\n| 0.123457, 0.2\n"
       "> SetUnits, furlongs\n= 5\n! Error 15: System error. Unknown exception\n"},
      {"clicks",
       "@click 0.5, 0.25\nReportCursorPositionOnClick, True\n@click 0.5, 0.25\n"
       "ReportCursorPositionOnClick, False\n@click 1, 1\n@click one, 1\n",
       "> @click 0.5, 0.25\n> ReportCursorPositionOnClick, True\n= Yes\n> @click 0.5, 0.25\n| 0.5, 0.25\n"
       "> ReportCursorPositionOnClick, False\n= Yes\n> @click 1, 1\n> @click one, 1\n! Bad click: @click one, 1\n"},
      {"single_layers_read_whole",
       "CopyLayer, 20x, 1\nIntersectingHoles, 8 6\nSetActiveLayer, 2-3\nOnlyNCTools, 8 3\nGetDrillInfo, 1x\n",
       "> CopyLayer, 20x, 1\n= 5\n! CopyLayer, 20x, 1 Bad or missing arguments\n"
       "> IntersectingHoles, 8 6\n= 5\n! IntersectingHoles, 8 6 Bad or missing arguments\n"
       "> SetActiveLayer, 2-3\n= 5\n! SetActiveLayer, 2-3 Bad or missing arguments\n"
       "> OnlyNCTools, 8 3\n= 5\n! OnlyNCTools, 8 3 Bad or missing arguments\n"
       "> GetDrillInfo, 1x\n= 5\n! GetDrillInfo, 1x Bad or missing arguments\n"},
      {"rout_refusals_numbered", "ConvertDataToRoutPaths, 5, ClockWise, Left, 0.0001, 0.093\n",
       "> ConvertDataToRoutPaths, 5, ClockWise, Left, 0.0001, 0.093\n= 5\n"
       "! Error 42: ConvertDataToRoutPaths, 5, ClockWise, Left, 0.0001, 0.093 Cannot find an available routing tool\n"},
      {"cancel_ends_the_session", "NewQuote\nDFMCancel\nNewQuote\n", "> NewQuote\n= Yes\n> DFMCancel\n= Yes\n"},
  };
  // EXPECT lets the remaining cases run after a mismatch, and the error output is added to the
  // failure text because the transcript alone may not explain it.
  for (const auto& c : cases) {
    const CAMTOOL_RESULT r = camtool_run({"run", write_script(c.name, c.script)});
    EXPECT_EQ(r.out, c.transcript) << c.name << "\n" << r.err;
  }
  // SetUnits changed the job's units on purpose; the next test starts from the defaults (one reset
  // may disturb a state checked before it, hence the second pass).
  for (int pass = 0; pass < 2; ++pass) check_and_reset_process_states();
}

TEST(CamtoolRunControl, DebugLogHeaderAndCommandLines) {
  // The folder outlives a run, so an old log is removed first; otherwise the checks below could
  // read its text. Removing a file that isn't there is no error.
  std::filesystem::remove(folder_for("debug") + "/debug.txt");
  // 9 has bit 1 set, so commands are logged until Debug, 0. The bare file name puts the log beside
  // the script, where it is read back. Debug, 16 shows a value that is refused.
  const std::string script = write_script("debug", "Debug, 9, debug.txt\nNewQuote\nDebug, 0\nNewQuote\nDebug, 16\n");
  const CAMTOOL_RESULT r = camtool_run({"run", script});
  EXPECT_EQ(r.out,
            "> Debug, 9, debug.txt\n= Yes\n> NewQuote\n= Yes\n> Debug, 0\n= Yes\n> NewQuote\n= Yes\n> Debug, 16\n= 5\n"
            "! Debug, 16 Bad or missing arguments\n");
  const std::string log = read_file(folder_for("debug") + "/debug.txt");
  // rfind from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(log.rfind("\r\n-------------------Logging started-------------------\r\n", 0), 0u) << log;
  EXPECT_NE(log.find("\r\nCAM V"), std::string::npos) << log;
  // Bit 1 logs each command while it is on; the one after Debug 0 is not logged.
  const std::string commands = log.substr(log.find("Cmd="));
  // Debug, 0 is itself logged because logging is still on when it is read, while the Debug, 9 that
  // turned logging on is not.
  EXPECT_EQ(commands, "Cmd= NewQuote\r\nCmd= Debug, 0\r\n");
}

// DFMCancel is run twice with an original given: first a real job file, then a plain text file.
TEST(CamtoolRunControl, CancelRestoresOnlyAJobFile) {
  const std::string folder = folder_for("original");
  const std::string gerber = std::string(FORMATS_TEST_DATA) + "/gerber-format-examples/2-13-1_Two_square_boxes.gbr";
  const std::string job = folder + "/original.bin";
  // The job file is made by an import rather than kept as test data. ASSERT stops here on failure,
  // since the restore below would have nothing to load.
  ASSERT_EQ(camtool_run({"import", gerber, "--save", job}).status, 0);
  const std::string not_a_job = folder + "/notes.txt";
  std::ofstream(not_a_job, std::ios::binary) << "not a job\n";
  const std::string script = write_script("original", "DFMCancel\n");

  CAMTOOL_RESULT r = camtool_run({"run", "--original", job, script});
  EXPECT_EQ(r.out, "> DFMCancel\n= Yes\n! Original job data restored\n");
  EXPECT_EQ(r.status, 0);

  // This run also has a board loaded. The refused original is reported with its path in the
  // transcript, yet the command still answers Yes and the exit status stays 0.
  r = camtool_run({"run", gerber, "--original", not_a_job, script});
  EXPECT_EQ(r.out, "> DFMCancel\n= Yes\n! The original job was not restored: '" + not_a_job + "' is not a job file.\n");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
