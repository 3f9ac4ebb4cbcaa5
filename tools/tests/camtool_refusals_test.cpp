// Refusals are told: every camtool command that fails says why, with the system's numbered message
// and the file as the user named it.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "platform/file_type/tests/zip_writer.h"
#include "tools/camtool.h"
#include "tools/tests/camtool_memory_limit.h"
#include "tools/tests/camtool_test_support.h"
#include "utility/paths.h"
#include "utility/str_printf.h"
#include "utility/temp_files.h"
#include "utility/testing/test_files.h"

namespace {

class CamtoolRefusals : public ::testing::Test {
 protected:
  void TearDown() override { clear_database(true, false); }
  TEST_FOLDER folder;
};

const char* const good_gerber = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.010*%\nD10*\nX0Y0D02*\nX10000Y0D01*\nM02*\n";
// Line 7 defines an aperture of a type nobody knows.
const char* const bad_gerber =
    "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.010*%\nD10*\nX0Y0D02*\nX10000Y0D01*\n%SRX2Y2IQ*%\nM02*\n";

// The archive's directory overwritten, as a broken download leaves it: its members are still there.
void spoil_central_directory(const std::string& path) {
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const size_t from = bytes.find("PK\x01\x02"), to = bytes.rfind("PK\x05\x06");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  for (size_t k = from; k < to; ++k) bytes[k] = '\xff';
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// Nothing to import, or a record cut short in its message ("..."), is a refusal with its number and
// the file's name, never an exit 1 in silence.
TEST_F(CamtoolRefusals, EveryImportRefusalPrintsItsNumberedMessageWithTheFile) {
  const std::string empty_zip = folder / "empty.zip", hidden_zip = folder / "hidden.zip",
                    broken_zip = folder / "broken.zip", empty_folder = folder / "nothing", ipc = folder / "net.ipc";
  ASSERT_TRUE(write_test_zip(empty_zip, {}));
  ASSERT_TRUE(write_test_zip(hidden_zip, {{".top.gbr", good_gerber}, {"sub/.cache/bottom.gbr", good_gerber}}));
  ASSERT_TRUE(write_test_zip(broken_zip, {{"top.gbr", good_gerber}, {"bottom.gbr", good_gerber}}));
  spoil_central_directory(broken_zip);
  std::filesystem::create_directory(empty_folder);
  // A through-hole record whose X field is spoilt, longer than a message shows of it.
  write_test_file(ipc,
                  "P  JOB TEST\nP  UNITS CUST 0\n"
                  "317GND              VIA         D  24PA00Q  14900Y   1450X 396Y 396 " +
                      std::string(60, 'A') + "\n999\n");
  const struct {
    camtool::ARGS args;
    const char* error;
    std::string file;
  } cases[] = {
      {{"import", empty_zip}, "Error 42: There is no file to import in ", empty_zip},
      {{"import", hidden_zip}, "Error 42: There is no file to import in ", hidden_zip},
      {{"import", broken_zip}, "Error 42: There is no file to import in ", broken_zip},
      {{"import", empty_folder}, "Error 42: There is no file to import in ", empty_folder},
      {{"import", "--kind", "netlist", ipc}, "Error 62: Record #3. X field", ipc},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const auto r = camtool_run(c.args);
    EXPECT_EQ(r.status, 1);
    const size_t at = r.err.find(c.error);
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.file, at), std::string::npos) << r.err;
  }
}

// A member refused by its reader is named by the archive and the member, never by the private folder
// it was unpacked into.
TEST_F(CamtoolRefusals, AZipMemberIsNamedByTheArchiveAndTheMember) {
  const std::string zip = folder / "board.zip";
  ASSERT_TRUE(write_test_zip(zip, {{"top.gbr", good_gerber}, {"layers/bad.gbr", bad_gerber}}));
  const auto r = camtool_run({"import", zip});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Error 74: Invalid SR command:"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("File '" + zip + "/layers/bad.gbr', line 7"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(temp_folder() + "/zip"), std::string::npos) << r.err;
}

// A reader's error is told once, also where the import that called the reader ends with it too.
TEST_F(CamtoolRefusals, AReadersErrorIsToldOnce) {
  const std::string bad = folder / "in/bad.gbr", good = folder / "good.gbr", zip = folder / "board.zip";
  std::filesystem::create_directory(folder / "in");
  write_test_file(bad, bad_gerber);
  write_test_file(good, good_gerber);
  ASSERT_TRUE(write_test_zip(zip, {{"bad.gbr", bad_gerber}, {"top.gbr", good_gerber}}));
  const struct {
    camtool::ARGS args;
    const char* error;
  } roads[] = {
      {{"import", folder / "in"}, "Error 74: "},
      {{"import", good, bad}, "Error 74: "},
      {{"import", zip}, "Error 74: "},
      {{"import", "--kind", "hpgl", bad}, "Error 45: "},
      {{"import", "--kind", "bitmap", bad}, "Error 33: "},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.args.back());
    const auto r = camtool_run(road.args);
    EXPECT_EQ(r.status, 1);
    const size_t first = r.err.find(road.error);
    ASSERT_NE(first, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(road.error, first + 1), std::string::npos) << r.err;
  }
}

// Each bad drill file of a folder is told with its name and line: once only the first was told, and
// without a name.
TEST_F(CamtoolRefusals, EachBadDrillFileIsToldWithItsName) {
  std::filesystem::create_directory(folder / "in");
  const std::string first = write_text_file(folder / "in/a.drl", "M48\nINCH\nT1C0.04\n%\nT1\nX1.0Y1.0\nQ5\nM30\n");
  const std::string second =
      write_text_file(folder / "in/b.drl", "M48\nINCH\nT1C0.04\n%\nT1\nX2.0Y1.0\nX2.5Y1.0\nQ7\nM30\n");
  const auto r = camtool_run({"import", folder / "in"});
  EXPECT_EQ(r.status, 1);
  for (const auto& [file, line] : {std::pair{first, 7}, std::pair{second, 8}}) {
    const size_t at = r.err.find("Unknown field delimiter: 'Q'");
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_NE(r.err.find("File '" + file + "', line " + std::to_string(line)), std::string::npos) << r.err;
  }
  const size_t told = r.err.find("Error 37");
  ASSERT_NE(told, std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Error 37", told + 1), std::string::npos) << "each file\n" << r.err;
}

// A file that would expand past the bound of what an import may read says which bound it passed, with
// its file and line: once it read "Insufficient memory" alone.
TEST_F(CamtoolRefusals, ABoundRefusalSaysTheBoundItPassed) {
  const std::string drill =
      write_text_file(folder / "repeats.drl", "M48\nINCH,TZ\nT1C0.04\n%\nT1\nX0Y0\nR99999999999X0.01Y0\nM30\n");
  const auto r = camtool_run({"import", drill});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Error 43: Insufficient memory The repeats and patterns of the file make more than "),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("File '" + drill + "', line 7"), std::string::npos) << r.err;
}

// A job read whole but too large to list runs out of memory in the listing: the import ends with
// error 43 naming the file, never with an uncaught exception that aborts camtool.
TEST_F(CamtoolRefusals, AnImportThatRunsOutOfMemoryEndsWithError43) {
  if (CAMTOOL_TESTS_SANITIZED) GTEST_SKIP() << "the sanitizers reserve more address space than the limit leaves";
  // 200,000 holes: a few megabytes in the job, ten in its listing.
  std::string program = "M48\n%\nT1\n";
  for (int k = 0; k < 20; ++k) program += "X1Y1R9999X1\n";
  const std::string drill = folder / "many-holes.drl";
  write_test_file(drill, program + "M30\n");
  // 24 megabytes of room: the job fits, its listing does not.
  EXPECT_EXIT(run_camtool_with_little_room({"import", drill, "--dump"}, 24, 200), ::testing::ExitedWithCode(1),
              "One file imported.*Error 43: Insufficient memory File '.*/many-holes.drl'");
}

// ---- Layer by layer export ---------------------------------------------------------------------------

namespace {

const char* const drill_program = "M48\nINCH,TZ\nT01C0.020\n%\nT01\nX01000Y01000\nM30\n";

// A job saved beside its customer's files top.gbr and drill.drl (a drill layer), which the layers
// name; every other layer is empty and has no name.
class CamtoolExportByLayer : public CamtoolRefusals {
 protected:
  void SetUp() override {
    write_test_file(inputs / "top.gbr", good_gerber);
    write_test_file(inputs / "drill.drl", drill_program);
    FOLDER_KEEPER keep;
    ASSERT_TRUE(set_current_folder(inputs.path().c_str()));
    const auto r = camtool_run({"import", "top.gbr", "drill.drl", "--save", job()});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  std::string job() const { return inputs / "job.bin"; }
  // camtool export --layers All --per-layer, run in the folder `where`.
  CAMTOOL_RESULT export_all(const std::string& where, const std::string& job_file) {
    FOLDER_KEEPER keep;
    EXPECT_TRUE(set_current_folder(where.c_str()));
    return camtool_run({"export", "--layers", "All", "--format", "extended", "--per-layer", job_file});
  }
  TEST_FOLDER inputs, outputs;
};

}  // namespace

// Empty layers have nothing to export: the whole set is written, the drill layer as its NC program.
TEST_F(CamtoolExportByLayer, EmptyLayersArePassedOver) {
  const auto r = export_all(outputs.path(), job());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(outputs.names(), (std::set<std::string>{"top.gbr", "drill.drl"}));
  EXPECT_NE(read_test_file(outputs / "top.gbr").find("X100000Y0D1*"), std::string::npos);
  EXPECT_NE(read_test_file(outputs / "drill.drl").find("X001Y001"), std::string::npos)
      << read_test_file(outputs / "drill.drl");
}

// A refusal that a layer meets stops the export before the first file; a failure on the way says
// which files are there and which are not.
TEST_F(CamtoolExportByLayer, ARefusalWritesNothingAndAFailureNamesWhatWasWritten) {
  ASSERT_TRUE(load_job_file(job(), false));
  layer_attrs[2].name.clear();
  ASSERT_TRUE(save_job_file(inputs / "unnamed.bin", -JOB_FILE_VERSION, 0, LAYER_SET(true), 1));
  clear_database(true, false);
  auto r = export_all(outputs.path(), inputs / "unnamed.bin");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Error 92: Layer 2 has no name."), std::string::npos) << r.err;
  EXPECT_TRUE(outputs.names().empty());

  // A folder where the drill program should go: its file cannot be written.
  std::filesystem::create_directory(outputs / "drill.drl");
  r = export_all(outputs.path(), job());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Written before the export stopped: 'top.gbr'. Not written: 'drill.drl'"), std::string::npos)
      << r.err;
  EXPECT_NE(read_test_file(outputs / "top.gbr").find("X100000Y0D1*"), std::string::npos);
}

// Exported where the job's own files lie, the export would replace them: without an answer of its
// own (and camtool has nobody to ask) the customer's file stays.
TEST_F(CamtoolExportByLayer, AFileTheJobWasReadFromIsNeverReplacedUnasked) {
  const auto r = export_all(inputs.path(), job());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("'top.gbr' is a file this job was read from."), std::string::npos) << r.err;
  EXPECT_EQ(read_test_file(inputs / "top.gbr"), good_gerber);
  EXPECT_EQ(read_test_file(inputs / "drill.drl"), drill_program);
}

// The element lines of one layer of a listing, as layer 1.
std::string layer_elements(const std::string& listing, int layer) {
  std::string out;
  std::istringstream lines(listing);
  const std::string tag = "EL db=0 layer=" + std::to_string(layer) + " ";
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(tag, 0) == 0) out += "EL db=0 layer=1 " + line.substr(tag.size()) + "\n";
  return out;
}

// Members of one file name in two folders of an archive, whose layers are named by their paths in it:
// each layer goes to a file of its own below where the export runs (once the second went over the
// first) and reads back as the layer. Two layers of different names whose files would still be one
// are refused before anything is written.
TEST_F(CamtoolExportByLayer, LayersOfOneFileNameFromTwoFoldersGoToFilesOfTheirOwn) {
  const std::string other = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.020*%\nD10*\nX5000Y7000D03*\nM02*\n";
  const std::string zip = inputs / "board.zip";
  ASSERT_TRUE(write_test_zip(zip, {{"a/top.gbr", good_gerber},
                                   {"b/top.gbr", other},
                                   {"a/drill.drl", drill_program},
                                   {"b/drill.drl", "M48\nINCH,TZ\nT01C0.030\n%\nT01\nX02000Y03000\nM30\n"}}));
  const std::string zipped = inputs / "zipped.bin";
  auto r = camtool_run({"import", zip, "--save", zipped});
  ASSERT_EQ(r.status, 0) << r.err;
  r = camtool_run({"load", zipped, "--dump"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string listing = r.out;
  ASSERT_TRUE(load_job_file(zipped, false));
  std::map<std::string, int> layer_of;
  for (int l = 1; l <= 4; ++l) layer_of[layer_attrs[l].name] = l;
  ASSERT_EQ(layer_of.size(), 4u) << listing;
  clear_database(true, false);

  r = export_all(outputs.path(), zipped);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(outputs.names(), (std::set<std::string>{"a", "b"}));
  for (const char* name : {"a/top.gbr", "b/top.gbr", "a/drill.drl", "b/drill.drl"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(layer_of.count(name), 1u);
    r = camtool_run({"import", outputs / name, "--dump"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string read = layer_elements(r.out, 1);
    EXPECT_FALSE(read.empty()) << r.out;
    // The drill programs come back as the holes they drill, in a tool of their own.
    if (std::string(name).find(".gbr") != std::string::npos) {
      EXPECT_EQ(read, layer_elements(listing, layer_of[name]));
    }
  }
  EXPECT_NE(read_test_file(outputs / "b/drill.drl").find("X002Y003"), std::string::npos);

  // b/top.gbr renamed a/top.gbr, with a drill layer between them: its file would replace the first's.
  ASSERT_TRUE(load_job_file(zipped, false));
  const int first = layer_of["a/top.gbr"], later = layer_of["b/top.gbr"];
  ASSERT_GT(later, first + 1);
  layer_attrs[later].name = layer_attrs[first].name;
  ASSERT_TRUE(save_job_file(inputs / "shared.bin", -JOB_FILE_VERSION, 0, LAYER_SET(true), 1));
  clear_database(true, false);
  for (const auto& [format, file] : {std::pair{"extended", "a/top.gbr"}, std::pair{"dpf", "a/top.dpf"}}) {
    SCOPED_TRACE(format);
    TEST_FOLDER none;
    FOLDER_KEEPER keep;
    ASSERT_TRUE(set_current_folder(none.path().c_str()));
    r = camtool_run({"export", "--layers", "All", "--format", format, "--per-layer", inputs / "shared.bin"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        r.err.find(str_printf("Error 42: Layers %d and %d would both be written to the file '%s'", first, later, file)),
        std::string::npos)
        << r.err;
    EXPECT_TRUE(none.names().empty());
  }
}

// ---- Reports that cannot be written --------------------------------------------------------------------

namespace {

// The process may write at most `room` more bytes into any file while it lives, as on a nearly full
// disk; a write beyond fails instead of stopping the process.
class NEARLY_FULL_DISK {
 public:
  explicit NEARLY_FULL_DISK(rlim_t room) {
    saved_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limited = saved_;
    limited.rlim_cur = room;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~NEARLY_FULL_DISK() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, saved_handler_);
  }
  NEARLY_FULL_DISK(const NEARLY_FULL_DISK&) = delete;
  NEARLY_FULL_DISK& operator=(const NEARLY_FULL_DISK&) = delete;

 private:
  rlimit saved_{};
  void (*saved_handler_)(int) = nullptr;
};

}  // namespace

// A report that cannot be written whole is a failure said out loud, never "Done", and leaves no half
// section behind in a file that had room for only part of it.
TEST_F(CamtoolRefusals, AReportThatCannotBeWrittenFailsAndLeavesNoHalfSection) {
  write_test_file(folder / "top.gbr", good_gerber);
  const std::string job = folder / "job.bin", report = folder / "report.txt";
  ASSERT_EQ(camtool_run({"import", folder / "top.gbr", "--save", job}).status, 0);
  ASSERT_EQ(camtool_run({"report", "--out", report, job}).status, 0);
  const std::string one_section = read_test_file(report);

  const struct {
    std::string out;
    const char* error;
  } unwritable[] = {
      {"/dev/full", "Error 25: Can't write file '/dev/full'"},
      {folder / "top.gbr/report.txt", "Error 130: Cannot write report file "},
  };
  for (const auto& c : unwritable) {
    SCOPED_TRACE(c.out);
    const auto r = camtool_run({"report", "--out", c.out, job});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Done"), std::string::npos) << r.out;
  }

  CAMTOOL_RESULT r;
  {
    const NEARLY_FULL_DISK nearly_full(one_section.size() + 100);
    r = camtool_run({"report", "--out", report, job});
  }
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Error 25: Can't write file '" + report + "'"), std::string::npos) << r.err;
  EXPECT_EQ(read_test_file(report), one_section) << "the half section is cut off again";
}

// The transcoding log of a folder import that cannot be written is said; the import goes on.
TEST_F(CamtoolRefusals, ATranscodeReportThatCannotBeWrittenIsTold) {
  const std::string data = std::string(CAMTOOL_TEST_DATA) + "/redefined_d10";
  for (const char* name : {"a.gbr", "b.gbr"}) write_test_file(folder / name, read_test_file(data + "/" + name));
  const std::string log = folder / "Transcode Report.txt";
  std::filesystem::create_directory(log);  // a name that cannot be opened as a file
  const auto r = camtool_run({"import", folder.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Error 130: Cannot write report file '" + log + "'"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Report added to"), std::string::npos) << r.err;
}

// ---- The end of the options ---------------------------------------------------------------------------

// "--" ends the options: a file whose name starts with '-' is read as a file on every road.
TEST_F(CamtoolRefusals, DoubleDashEndsTheOptions) {
  write_test_file(folder / "-x.gbr", good_gerber);
  FOLDER_KEEPER keep;
  ASSERT_TRUE(set_current_folder((folder / "-x.gbr").c_str()));
  auto r = camtool_run({"import", "--dump", "--save", "-j.bin", "--", "-x.gbr"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("LAYER 1 \"-x.gbr\""), std::string::npos) << r.out;
  const struct {
    camtool::ARGS args;
    const char* says;
  } roads[] = {
      {{"load", "--dump", "--", "-j.bin"}, "LAYER 1 \"-x.gbr\""},
      {{"export", "--layers", "1", "--format", "extended", "--out", "out.gbr", "--", "-x.gbr"}, "Last file written"},
      {{"report", "--out", "report.txt", "--", "-j.bin"}, "Done. Report added to"},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.args.front());
    r = camtool_run(road.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(road.says), std::string::npos) << r.out;
  }
  // Without it the name is an option nobody knows, and a second job is one too many.
  EXPECT_EQ(camtool_run({"import", "-x.gbr"}).status, 2);
  EXPECT_EQ(camtool_run({"load", "--", "-j.bin", "-j.bin"}).status, 2);
}

// ---- Errors read past ------------------------------------------------------------------------------

// Every numbered error that a command reads its input past fails the command, whichever command it
// is: the error is told, and what was read is kept (and saved where the command saves, in a job that
// opens again). Warnings alone fail nothing.
TEST_F(CamtoolRefusals, EveryErrorReadPastFailsTheCommandAndWarningsAloneDoNot) {
  const std::string start = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.010*%\nD10*\nX0Y0D02*\nX10000Y0D01*\n";
  // A job whose step-and-repeat block no job can hold (no copy on one axis), beside a good trace.
  const std::string bad_block_job = folder / "block.bin";
  {
    const auto r =
        camtool_run({"import", write_text_file(folder / "good.gbr", start + "M02*\n"), "--save", folder / "good.bin"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(load_job_file(folder / "good.bin", false));
    insert_sr_stack.push({3, 0, 1000, 1000, 0});
    find_or_create_bucket({0, 2, 1}, EL_PAD, dcode_index(10));
    add_pad_record(0, 0);
    insert_sr_stack.clear();
    ASSERT_TRUE(save_job_file(bad_block_job, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
    clear_database(true, false);
  }
  const struct {
    const char* what;
    std::string input;
    const char* told;  // null: warnings only
  } inputs[] = {
      {"a rectangle without its second size", write_text_file(folder / "r.gbr", start + "%ADD11R,0.035*%\nM02*\n"),
       "Error 132: D11 (<Embedded>): missing dimension"},
      {"sizes beyond the coordinates",
       write_text_file(folder / "s.gbr", start + "%ADD11C,1e30*%\n%ADD12R,99999999X99999999*%\nM02*\n"),
       "Error 39: Invalid shape:"},
      {"an unknown shape", write_text_file(folder / "z.gbr", start + "%ADD11Z,0.01*%\nM02*\n"), "Error 178: "},
      {"an undefined macro", write_text_file(folder / "m.gbr", start + "%ADD11NOTHERE,0.1*%\nM02*\n"), "Error 22: "},
      {"an unknown G code", write_text_file(folder / "g.gbr", start + "G99*\nM02*\n"), "Error 1: Invalid G code:"},
      {"a job with a block of no copies", bad_block_job, "Error 95: "},
      {"warnings only", write_text_file(folder / "w.gbr", start + "%ADD11R,0X0.01*%\nX20000Y0*\nM02*\n"), nullptr},
  };
  const std::string saved = folder / "saved.bin";
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.what);
    const bool job = input.input == bad_block_job;
    const std::vector<camtool::ARGS> commands = {
        {job ? "load" : "import", input.input, "--save", saved},
        {"outline", "--layer", "1", input.input},
        {"export", "--layers", "1", "--format", "extended", "--out", folder / "out.gbr", input.input},
        {"geometry", "--layers", "1", "--out", folder / "out.geo", input.input},
        {"pick", "0,0", input.input},
        {"drc", input.input, "--layers", "1"},
        {"render", "--dpi", "20", "--out", folder / "out.png", input.input},
    };
    for (const camtool::ARGS& args : commands) {
      SCOPED_TRACE(args[0]);
      std::filesystem::remove(saved);
      const auto r = camtool_run(args);
      if (!input.told) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("WARNING: "), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Error "), std::string::npos) << r.err;
        continue;
      }
      EXPECT_NE(r.status, 0) << r.out;
      EXPECT_NE(r.err.find(input.told), std::string::npos) << r.err;
      if (args[0] != "load" && args[0] != "import") continue;
      const auto reopened = camtool_run({"load", saved, "--dump"});
      EXPECT_EQ(reopened.status, 0) << reopened.err;
      EXPECT_NE(reopened.out.find("EL db=0 layer=1 level=1 TRACE D10 0 0 1000000 0"), std::string::npos)
          << reopened.out;
    }
  }
}

// ---- The bound of element outlines -------------------------------------------------------------------

// A block of 100 x 100 copies of a macro of a thousand circles (a 22 KB file) makes ten million
// element outlines: every road that expands copies into outlines (a layer's or a board layer's
// outline, the netlist, the analyses) refuses it at once with the bound the design-rules check
// names, where it ran for minutes into gigabytes. Four copies are built.
TEST_F(CamtoolRefusals, CopiesOfHeavyMacrosAreRefusedByTheOutlineBound) {
  const std::string many = write_text_file(folder / "many.gbr", step_repeat_gerber(100, 100, 1000, true));
  const std::string few = write_text_file(folder / "few.gbr", step_repeat_gerber(2, 2, 1000, true));
  // The same block on a top copper layer, for the netlist.
  const std::string copper = folder / "copper.bin";
  ASSERT_EQ(camtool_run({"import", many, "--save", copper}).status, 0);
  ASSERT_TRUE(load_job_file(copper, false));
  layer_attrs[1].cfg.type = 5;  // CPU
  ASSERT_TRUE(save_job_file(copper, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
  clear_database(true, false);
  const std::string bound = "Error 42: Layer 1 holds more than 1000000 element outlines";
  const camtool::ARGS roads[] = {
      {"outline", "--layer", "1", many},
      {"outline", "--board", "1", many},
      {"netlist", "extract", copper},
  };
  for (const camtool::ARGS& args : roads) {
    SCOPED_TRACE(args[1]);
    const auto r = camtool_run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(bound), std::string::npos) << r.err;
  }
  const auto analysis =
      camtool_run({"run", "--job", many, write_text_file(folder / "spacing.txt", "GetMinimumSpacing, 1\n")});
  EXPECT_NE(analysis.out.find("= 5\n! " + bound), std::string::npos) << analysis.out;

  const auto built = camtool_run({"outline", "--layer", "1", few});
  EXPECT_EQ(built.status, 0) << built.err;
  EXPECT_NE(built.out.find("groups "), std::string::npos) << built.out;
}

// A command that runs out of memory where it has no guard of its own ends with error 43, never with
// an uncaught exception that aborts camtool.
TEST_F(CamtoolRefusals, ACommandThatRunsOutOfMemoryEndsWithError43) {
  if (CAMTOOL_TESTS_SANITIZED) GTEST_SKIP() << "the sanitizers reserve more address space than the limit leaves";
  // 200,000 holes: a few megabytes in the job, ten in its listing.
  std::string program = "M48\n%\nT1\n";
  for (int k = 0; k < 20; ++k) program += "X1Y1R9999X1\n";
  const std::string drill = write_text_file(folder / "many-holes.drl", program + "M30\n");
  const std::string job = folder / "many-holes.bin";
  ASSERT_EQ(camtool_run({"import", drill, "--save", job}).status, 0);
  EXPECT_EXIT(run_camtool_with_little_room({"load", job, "--dump"}, 24, 0), ::testing::ExitedWithCode(1),
              "Error 43: Insufficient memory\ncamtool: load: the command was not completed");
}

// ---- Outputs the system cannot give -------------------------------------------------------------------

// A file that cannot be written is refused with error 25 naming it, whichever command writes it and
// whether its folder is missing or a folder stands in its place; nothing is left where it would go.
TEST_F(CamtoolRefusals, AnOutputThatCannotBeWrittenIsRefusedWithError25) {
  const std::string gerber = write_text_file(folder / "top.gbr", good_gerber);
  const std::string job = folder / "board.bin";
  ASSERT_EQ(camtool_run({"import", gerber, gerber, "--save", job}).status, 0);
  ASSERT_TRUE(load_job_file(job, false));
  layer_attrs[1].cfg.type = 5, layer_attrs[2].cfg.type = 6;  // CPU, CPL
  ASSERT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
  clear_database(true, false);
  std::filesystem::create_directories(folder / "taken/out.x");
  write_test_file(folder / "taken/out.x/keep", "x");
  for (const std::string& target : {folder / "missing/out.x", folder / "taken/out.x"}) {
    const camtool::ARGS roads[] = {
        {"render", "--out", target, gerber},
        {"render", "--format", "bmp", "--frame", "--out", target, gerber},
        {"geometry", "--layers", "1", "--out", target, gerber},
        {"outline", "--layer", "1", "--out", target, gerber},
        {"netlist", "extract", job, "--save", target},
        {"import", gerber, "--save", target},
        {"load", job, "--save", target},
        {"env", "--save", target, job},
        {"drc", job, "--layers", "1", "--errors", target},
        {"drc", job, "--layers", "1", "--options", "0x0402", "--report", target},
    };
    std::vector<camtool::ARGS> outputs(std::begin(roads), std::end(roads));
    // (An export over a folder is asked about as a file to replace: only the missing folder here.)
    if (target == folder / "missing/out.x")
      outputs.push_back({"export", "--layers", "1", "--format", "extended", "--out", target, job});
    for (const camtool::ARGS& args : outputs) {
      SCOPED_TRACE(args[0] + " " + args[1] + " " + target);
      const auto r = camtool_run(args);
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("Error 25: Can't write file '" + target + "'"), std::string::npos) << r.err;
    }
    // Reports are appended to: one that cannot be opened is error 130.
    const camtool::ARGS reports[] = {{"report", "--out", target, job},
                                     {"netlist", "compare", job, job, "--report", target}};
    for (const camtool::ARGS& args : reports) {
      SCOPED_TRACE(args[0] + " " + target);
      const auto r = camtool_run(args);
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("Error 130: Cannot write report file '" + target + "'"), std::string::npos) << r.err;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
  EXPECT_EQ(read_test_file(folder / "taken/out.x/keep"), "x");
}

// A picture of no data is no picture of the job: a job without elements (with a window or without),
// and layers that hold none, are refused with error 32 on both of render's roads; no file is written.
TEST_F(CamtoolRefusals, RenderingNoDataIsRefusedWithError32) {
  const std::string empty = folder / "empty.bin", gerber = write_text_file(folder / "top.gbr", good_gerber);
  ASSERT_TRUE(save_job_file(empty, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
  const std::string picture = folder / "picture";
  const camtool::ARGS roads[] = {
      {"render", "--out", picture, empty},
      {"render", "--window", "0,0,1,1", "--out", picture, empty},
      {"render", "--layers", "7", "--out", picture, gerber},
      {"render", "--format", "bmp", "--frame", "--out", picture, empty},
      {"render", "--format", "bmp", "--frame", "--layers", "7", "--out", picture, gerber},
  };
  for (const camtool::ARGS& args : roads) {
    SCOPED_TRACE(args.back() + " " + args[2]);
    const auto r = camtool_run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error 32: No data"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(picture));
  }
}

// A job read cleanly at X = 1000 inches holds what the default number formats of the Gerber and NC
// writers cannot write: each refuses it with error 195, naming the coordinate and the format, and
// leaves no file. (DPF writes decimals and holds it.)
TEST_F(CamtoolRefusals, ACoordinateTheFormatCannotHoldIsRefusedWithError195) {
  const std::string far = write_text_file(
      folder / "far.gbr", "%FSLAX44Y44*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nX10000000Y0D03*\nX0Y0D03*\nM02*\n");
  const std::string drill =
      write_text_file(folder / "far.drl", "M48\nINCH\nT01C0.020\n%\nT01\nX1000.0Y0.0\nX0.0Y0.0\nM30\n");
  const std::string out = folder / "out.x";
  const struct {
    const char* format;
    std::string input;
  } writers[] = {{"extended", far},   {"basic", far},    {"mda", far},         {"hpgl", far},
                 {"excellon", drill}, {"wessel", drill}, {"sieb-meyer", drill}};
  for (const auto& w : writers) {
    SCOPED_TRACE(w.format);
    const auto r = camtool_run({"export", "--layers", "1", "--format", w.format, "--out", out, w.input});
    EXPECT_EQ(r.status, 1);
    const size_t at = r.err.find("Error 195: Coordinates at ");
    ASSERT_NE(at, std::string::npos) << r.err;
    const size_t end = r.err.find(" inch cannot be exported with current format settings:", at);
    ASSERT_NE(end, std::string::npos) << r.err;
    EXPECT_NE(r.err.substr(at, end - at).find("1000.0"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("too large for"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

// Every numbered refusal of an export names the file the user chose (the one --out names, or the
// file a layer goes to), whether it is met before that file is opened or while it is written, and
// however the writer writes it (the cutter code through a private Gerber file); nothing is left.
TEST_F(CamtoolRefusals, EveryExportRefusalNamesItsTarget) {
  const std::string out = folder / "out";
  std::filesystem::create_directory(out);
  const struct {
    const char* name;
    std::string text;
  } files[] = {
      {"far.gbr", "%FSLAX44Y44*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nX10000000Y0D03*\nX0Y0D03*\nM02*\n"},
      {"clear.gbr", "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nX0Y0D03*\n%LPC*%\nX0Y0D03*\nM02*\n"},
      {"negative.gbr", "%FSLAX24Y24*%\n%MOIN*%\n%IPNEG*%\n%ADD10C,0.01*%\nD10*\nX0Y0D03*\nM02*\n"},
      {"positive.gbr", good_gerber},
      {"far.drl", "M48\nINCH\nT01C0.020\n%\nT01\nX1000.0Y0.0\nX0.0Y0.0\nM30\n"},
  };
  // Layers 1 to 5 of the job, named by files in `out`; layers 3 and 4 both by pair.gbr.
  camtool::ARGS import{"import"};
  for (const auto& f : files) import.push_back(write_text_file(folder / f.name, f.text));
  const std::string job = folder / "job.bin";
  import.insert(import.end(), {"--save", job});
  ASSERT_EQ(camtool_run(import).status, 0);
  ASSERT_TRUE(load_job_file(job, false));
  for (int l = 1; l <= 5; ++l) layer_attrs[l].set_name((out + "/" + files[l - 1].name).c_str());
  layer_attrs[3].set_name((out + "/pair.gbr").c_str());
  layer_attrs[4].set_name((out + "/pair.gbr").c_str());
  ASSERT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
  clear_database(true, false);

  const std::string one = out + "/one.x";
  const struct {
    const char* format;
    const char* layers;
    const char* error;
    bool into_one;          // refused as well when --out names the file
    const char* per_layer;  // the file a layer-by-layer export is refused at; null: --out only
  } rows[] = {
      {"extended", "1", "Error 195: ", true, "far.gbr"},   {"basic", "1", "Error 195: ", true, "far.gbr"},
      {"mda", "1", "Error 195: ", true, "far.gbr"},        {"hpgl", "1", "Error 195: ", true, "far.gbr"},
      {"excellon", "5", "Error 195: ", true, "far.drl"},   {"wessel", "5", "Error 195: ", true, "far.drl"},
      {"sieb-meyer", "5", "Error 195: ", true, "far.drl"}, {"basic", "2", "Error 42: Basic Gerber", true, "clear.gbr"},
      {"mda", "2", "Error 160: ", true, "clear.gbr"},      {"dpf", "3", "Error 127: ", true, "pair.dpf"},
      {"basic", "3-4", "Error 85: ", true, "pair.gbr"},    {"extended", "3-4", "Error 85: ", true, "pair.gbr"},
      {"hpgl", "3-4", "Error 56: ", false, "pair.gbr"},  // one cutter file takes both
  };
  for (const auto& row : rows)
    for (const bool by_layer : {false, true}) {
      if (by_layer ? !row.per_layer : !row.into_one) continue;
      const std::string target = by_layer ? out + "/" + row.per_layer : one;
      SCOPED_TRACE(std::string(row.format) + " " + row.layers + " " + target);
      camtool::ARGS args{"export", "--layers", row.layers, "--format", row.format};
      if (by_layer) args.push_back("--per-layer");
      else args.insert(args.end(), {"--out", one});
      args.push_back(job);
      const auto r = camtool_run(args);
      EXPECT_EQ(r.status, 1);
      const size_t at = r.err.find(row.error), named = r.err.find("File '", at);
      EXPECT_NE(at, std::string::npos) << r.err;
      EXPECT_EQ(named == std::string::npos ? "" : r.err.substr(named, r.err.find('\'', named + 6) + 1 - named),
                "File '" + target + "'")
          << r.err;
      EXPECT_TRUE(std::filesystem::is_empty(out)) << r.err;
    }
}
