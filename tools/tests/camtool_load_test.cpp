// camtool load: open, save again and list a job file; failures report the system's message.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/dump.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/step_repeat.h"
#include "model/tests/job_file_support.h"
#include "model/tests/model_test_support.h"
#include "tools/camtool.h"
#include "tools/tests/camtool_test_support.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/testing/test_files.h"

namespace {

// The listing without the arcs' travel-direction bit (0x20 of the quadrant mask), which the job file
// does not carry: a stored arc keeps its ends in clockwise order and no direction.
std::string without_arc_direction(std::string dump) {
  for (size_t at = dump.find(" q=0x"); at != std::string::npos; at = dump.find(" q=0x", at + 1)) {
    const unsigned q = static_cast<unsigned>(std::stoul(dump.substr(at + 5, 2), nullptr, 16)) & ~0x20u;
    const char hex[] = "0123456789ABCDEF";
    dump[at + 5] = hex[q >> 4];
    dump[at + 6] = hex[q & 15];
  }
  return dump;
}

}  // namespace

using CamtoolLoad = JobTest;

TEST_F(CamtoolLoad, SavesTheSameBytesAndListsTheJob) {
  TEST_FOLDER folder;
  const uint32_t d10 = round_aperture(10, 1000);
  layer_attrs[1].name = "top";
  add_pad(0, 1, 1, d10, 100, 200);
  add_trace(1, 2, 1, d10, 0, 0, 5000, 5000);
  const std::string expected_dump = dump_job();
  ASSERT_TRUE(save_job_file(folder / "a.bin", -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
  clear_database(true, false);

  CAMTOOL_RESULT r = camtool_run({"load", folder / "a.bin", "--save", folder / "b.bin", "--dump"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, expected_dump);
  EXPECT_EQ(read_test_file(folder / "b.bin"), read_test_file(folder / "a.bin"));
  EXPECT_EQ(highest_used_layer(), 0);  // the tool leaves no job behind
}

TEST_F(CamtoolLoad, FailuresAndUsage) {
  TEST_FOLDER folder;
  write_test_file(folder / "t.bin", "not a job\n");
  CAMTOOL_RESULT r = camtool_run({"load", folder / "t.bin"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is not a Quenterra job file"), std::string::npos) << r.err;
  // A job that is not there is said by number, as the import says a file that is not there.
  r = camtool_run({"load", folder / "missing.bin"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("Error 25: Can't read file '" + (folder / "missing.bin") + "'\n", 0), 0u) << r.err;
  EXPECT_EQ(camtool_run({"load"}).status, 2);
  EXPECT_EQ(camtool_run({"load", "a.bin", "--bogus"}).status, 2);
  r = camtool_run({"load", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("usage: camtool load JOB"), std::string::npos);
}

// Every public Gerber file the reader imports: imported and saved, loaded and saved again, gives the
// same job file, and the loaded job lists as the imported one did.
TEST_F(CamtoolLoad, GerberFilesRoundTripThroughTheJobFile) {
  TEST_FOLDER folder;
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(FORMATS_TEST_DATA)) {
    const std::string path = entry.path().string();
    if (entry.path().extension() != ".gbr") continue;
    const std::string a = folder / "a.bin", b = folder / "b.bin";
    CAMTOOL_RESULT imported = camtool_run({"import", path, "--save", a, "--dump"});
    if (imported.status != 0) continue;  // a file the reader refuses has nothing to round-trip
    ++files;
    CAMTOOL_RESULT loaded = camtool_run({"load", a, "--save", b, "--dump"});
    ASSERT_EQ(loaded.status, 0) << path << ": " << loaded.err;
    // The import prints its summary line before the listing.
    const std::string imported_dump = imported.out.substr(imported.out.find('\n') + 1);
    EXPECT_TRUE(without_arc_direction(loaded.out) == without_arc_direction(imported_dump)) << path;
    EXPECT_TRUE(read_test_file(a) == read_test_file(b)) << path;
  }
  EXPECT_GE(files, 40);
}

// A job whose aperture list holds a bad record: camtool answers the question as the window's Yes
// does (the record is read past) and tells the error with its number, its text and the file. load
// keeps the rest of the job and fails; env and report do not write from a job that is not whole.
TEST_F(CamtoolLoad, ABadRecordIsReadPastToldAndFailsTheCommand) {
  TEST_FOLDER folder;
  std::string bytes = header_text(12);
  auto u8 = [&](uint8_t v) { bytes.push_back(static_cast<char>(v)); };
  auto u16 = [&](uint16_t v) {
    u8(static_cast<uint8_t>(v));
    u8(static_cast<uint8_t>(v >> 8));
  };
  u8(TAG_FILE_FLAGS);
  append_le32(bytes, 4);
  append_le32(bytes, 1);
  u8(TAG_APERTURES);
  // D3 (no valid D code), then a good record for D10.
  for (const uint16_t dcode : {3, 10}) {
    u16(dcode);
    append_le32(bytes, 0);
    append_le32(bytes, 2000);
    append_le32(bytes, 0);
    u8(SHAPE_ROUND);
    u8(SHAPE_UNDEFINED);
    u16(0);
  }
  u16(0);  // the end of the list
  u8(TAG_END);
  const std::string job = folder / "bad.bin";
  write_test_file(job, bytes);
  const struct {
    camtool::ARGS args;
    const char* last_line;
  } cases[] = {
      {{"load", job, "--dump"}, "camtool: load: the job file was not read whole\n"},
      {{"env", "--save", folder / "e.env", job}, "camtool: env: the job file was refused\n"},
      {{"report", "--out", folder / "r.txt", job}, "camtool: report: the job file was refused\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const CAMTOOL_RESULT r = camtool_run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error 18: Invalid D Code number: 3 D Code will be ignored File '" + job + "'\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("camtool: failed"), std::string::npos) << r.err;
    if (c.args[0] == "load") {
      EXPECT_NE(r.out.find("APERTURE D10 C size=2000,0"), std::string::npos) << r.out;
    }
    EXPECT_EQ(r.err.size() - r.err.rfind(c.last_line), std::string(c.last_line).size()) << r.err;
  }
  // The automation reads past it too, and answers with the error status, not Yes.
  const std::string script = folder / "load.txt";
  std::ofstream(script) << "LoadBinFile, " << job << "\n";
  const CAMTOOL_RESULT r = camtool_run({"run", script});
  EXPECT_NE(r.out.find("> LoadBinFile, " + job + "\n= 5\n! Error 18: Invalid D Code number: 3"), std::string::npos)
      << r.out;
}

// A custom aperture of nothing but a circle of no size (an MDA list's zero-size round aperture read
// by an earlier version) draws nothing, as it did when the job was saved: the job opens with it.
TEST_F(CamtoolLoad, AJobWithAShapeOfNoSizeOpens) {
  TEST_FOLDER folder;
  set_dcode_shape(37, custom_of({circle(0)}));
  add_trace(0, 1, 1, dcode_index(37), 0, 0, 100000, 0);
  const std::string listing = dump_job();
  ASSERT_TRUE(save_job_file(folder / "zero.bin", -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
  clear_database(true, false);
  const CAMTOOL_RESULT r = camtool_run({"load", folder / "zero.bin", "--dump"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, listing);
}

// A job file cut short, wherever the cut falls (in the records, in the element section, right after
// the header), is refused with error 100, said once.
TEST_F(CamtoolLoad, ATruncatedJobSaysItsErrorOnce) {
  TEST_FOLDER folder;
  const uint32_t d10 = round_aperture(10, 1000);
  for (int i = 0; i < 20; ++i) add_pad(0, 1 + i % 3, 1, d10, 1000 * i, 0);
  ASSERT_TRUE(save_job_file(folder / "whole.bin", JOB_FILE_VERSION, SAVE_NETS, LAYER_SET(true), 1));
  clear_database(true, false);
  const std::string whole = read_test_file(folder / "whole.bin");
  const size_t header = header_text(JOB_FILE_VERSION).size();
  for (const size_t keep : {whole.size() - 3, whole.size() / 2, header + 1}) {
    SCOPED_TRACE(keep);
    const std::string cut = folder / "cut.bin";
    write_test_file(cut, whole.substr(0, keep));
    const CAMTOOL_RESULT r = camtool_run({"load", cut});
    EXPECT_EQ(r.status, 1);
    const size_t first = r.err.find("Error 100:");
    ASSERT_NE(first, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Error 100:", first + 1), std::string::npos) << r.err;
  }
}

// A step-and-repeat block that no job holds (no copy on an axis, as an earlier import stored a Gerber
// count of 0, or copies beyond the coordinate range) costs only itself, as a bad block of a data file
// does: it is told with its error, what lies outside it is kept and saved, the command fails, and the
// job it saved opens.
TEST_F(CamtoolLoad, ABadStepAndRepeatBlockIsReadPastAndTheRestKept) {
  TEST_FOLDER folder;
  const SR_PARAMS bad_blocks[] = {
      {3, 0, 1000, 1000, 0}, {0, 3, 1000, 1000, 0}, {-1, 2, 1000, 1000, 0}, {2000, 1, 2000000, 0, 0}};
  // The job without the block: a pad on layer 1, a trace on layer 2 after where the block was.
  auto add_kept = [] {
    const uint32_t d10 = round_aperture(10, 1000);
    add_pad(0, 1, 1, d10, 100, 200);
    add_trace(0, 2, 1, d10, 0, 0, 5000, 0);
  };
  add_kept();
  const std::string kept = dump_job();
  clear_database(true, false);
  for (const SR_PARAMS& bad : bad_blocks) {
    SCOPED_TRACE(sr_text(bad));
    add_kept();
    insert_sr_stack.push(bad);
    const uint32_t d11 = round_aperture(11, 2000);
    add_pad(0, 2, 1, d11, 0, 0);
    add_trace(0, 3, 1, d11, 0, 0, 100, 100);
    insert_sr_stack.clear();
    const std::string job = folder / "block.bin", saved = folder / "saved.bin";
    ASSERT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
    clear_database(true, false);
    std::filesystem::remove(saved);

    const CAMTOOL_RESULT r = camtool_run({"load", job, "--save", saved, "--dump"});
    EXPECT_EQ(r.status, 1);
    const std::string told = "Error 95: '" + job + "' is an invalid or currupted job file Step-and-repeat block of " +
                             std::to_string(bad.nx) + " X " + std::to_string(bad.ny) + " copies";
    EXPECT_NE(r.err.find(told), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("camtool: load: the job file was not read whole"), std::string::npos) << r.err;
    const CAMTOOL_RESULT reopened = camtool_run({"load", saved, "--dump"});
    EXPECT_EQ(reopened.status, 0) << reopened.err;
    // D11, used only in the block, stays defined with no element.
    for (const CAMTOOL_RESULT* listing : {&r, &reopened}) {
      std::string out = listing->out;
      const size_t d11 = out.find("APERTURE D11");
      ASSERT_NE(d11, std::string::npos) << out;
      out.erase(d11, out.find('\n', d11) + 1 - d11);
      EXPECT_EQ(out, kept);
    }
  }
}

// Every job the fuzz targets save from their seed corpus opens again, whole: each job of the job file
// corpus loaded, imported into itself and saved as that target does, and each file of the import
// corpora imported and saved as camtool import --save does.
TEST_F(CamtoolLoad, EveryJobSavedFromTheFuzzCorpusOpensAgain) {
  TEST_FOLDER folder;
  const std::string saved = folder / "saved.bin";
  int jobs = 0;
  auto opens_again = [&](const std::string& from) {
    ++jobs;
    const CAMTOOL_RESULT r = camtool_run({"load", saved});
    EXPECT_EQ(r.status, 0) << from << "\n" << r.err;
  };
  for (const auto& entry : std::filesystem::directory_iterator(std::string(FUZZ_CORPUS) + "/job_file")) {
    const std::string input = entry.path().string();
    clear_database(true, false);
    MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
    std::filesystem::remove(saved);
    if (!load_job_file(input, false)) continue;
    import_job_file(input, 3, 1000, -2000, false, false);
    const bool written = save_job_file(saved, -12, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1);
    clear_database(true, false);
    if (written) opens_again(input);
  }
  for (const char* corpus : {"import_dispatch", "dpf", "env_file", "odb_features"}) {
    for (const auto& entry : std::filesystem::directory_iterator(std::string(FUZZ_CORPUS) + "/" + corpus)) {
      const std::string input = entry.path().string();
      std::filesystem::remove(saved);
      camtool_run({"import", input, "--save", saved});
      if (std::filesystem::exists(saved)) opens_again(input);
    }
  }
  EXPECT_GE(jobs, 30);
}

// A text block without an aperture (D code 0: a group) in a known font keeps the strokes the file
// holds, with their apertures: strokes made again would have no aperture, and the job saved from it
// would not open.
TEST_F(CamtoolLoad, ATextBlockWithoutAnApertureKeepsItsStrokes) {
  TEST_FOLDER folder;
  std::string bytes = header_text(12);
  auto words = [&](std::initializer_list<uint32_t> list) {
    for (const uint32_t w : list) append_le32(bytes, w);
  };
  auto text = [&](const std::string& t) {
    words({static_cast<uint32_t>(t.size() + 1)});
    bytes += t;
    bytes.push_back('\0');
  };
  bytes.push_back(static_cast<char>(TAG_FILE_FLAGS));
  words({4, 1});
  bytes.push_back(static_cast<char>(TAG_END));
  words({1, 0, 5, 0, 1, 1});                   // a text block with D code 0, one bucket inside
  words({100000, 0, 0, 0, 0, 0, 0, 0, 0, 1});  // height, angle, spacing, origin, its buckets
  text("Roman (Hershey)");
  text("AB");
  words({1, 10, 1, 0, 1, 1, 0, 0, 1000, 1000});  // its stroke: a trace of D10
  const std::string job = folder / "group.bin", saved = folder / "saved.bin";
  write_test_file(job, bytes);
  const CAMTOOL_RESULT r = camtool_run({"load", job, "--save", saved, "--dump"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("EL db=0 layer=1 level=1 group[\"AB\"] TRACE D10 0 0 1000 1000 net=-64\n"), std::string::npos)
      << r.out;
  const CAMTOOL_RESULT reopened = camtool_run({"load", saved, "--dump"});
  EXPECT_EQ(reopened.status, 0) << reopened.err;
  EXPECT_EQ(reopened.out, r.out);
}
