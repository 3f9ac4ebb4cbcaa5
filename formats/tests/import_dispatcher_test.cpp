#include "formats/import_dispatcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include <filesystem>
#include <functional>

#include "formats/gerber_reader.h"
#include "formats/tests/import_test_support.h"
#include "model/dump.h"
#include "platform/file_type/tests/zip_writer.h"
#include "platform/headless/headless_ui.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/temp_files.h"
#include "utility/testing/test_files.h"

namespace fs = std::filesystem;

namespace {

class ImportDispatcher : public ImportTest {
 protected:
  TEST_FOLDER folder;
  // The added header is what makes the guess take the file for Gerber; files meant to be of
  // unknown type are written directly instead.
  std::string file(const std::string& name, const std::string& body) {
    const std::string path = folder / name;
    write_test_file(path, fake_gerber(body));
    return path;
  }
  // Counts element records of any type on one layer of the job, across its sublayers and buckets.
  static size_t pads(int layer) {
    size_t n = 0;
    for (const SUBLAYER* s = element_dbs[0].layers[layer].first; s; s = s->next)
      for (const EL_BUCKET* b = s->first; b; b = b->next)
        for (const EL_REC* r = b->first; r; r = r->next) ++n;
    return n;
  }
  // Copies the texts out in the order the boxes were shown, so the whole exchange can be compared
  // at once and the result survives a reset of the UI.
  static std::vector<std::string> box_texts() {
    std::vector<std::string> out;
    for (const auto& b : platform::headless_ui().boxes()) out.push_back(b.text);
    return out;
  }
};

// Both bodies define D10, once as a round and once as a square aperture. Importing them together
// therefore forces the second definition to move to another D code.
const char round_d10[] = "G04 FAKE D 10 C 10000*\nG04 FAKE PAD 0 0*\n";
const char square_d10[] = "G04 FAKE D 10 S 20000*\nG04 FAKE PAD 5 5*\n";

// Our private folders of unpacked archives that still exist.
std::vector<std::string> unpacked_folders() {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(temp_folder()))
    if (e.is_directory() && e.path().filename().string().rfind("zip", 0) == 0) out.push_back(e.path().string());
  return out;
}

}  // namespace

// The two files disagree about D10, so the second one's aperture moves to D100. The test follows
// that from the aperture table to the report written into the folder. The text file brings one
// box, which is ignored by default.
TEST_F(ImportDispatcher, FolderImportTranscodesRedefinedDcodesIntoTheFoldersReport) {
  file("a.gbr", round_d10);
  file("b.gbr", square_d10);
  write_test_file(folder / "readme.txt", "words only\n");
  std::string result;
  EXPECT_TRUE(import_directory(result, true, folder.path().c_str()));
  EXPECT_EQ(result, "a.gbr, b.gbr");
  EXPECT_EQ(status_line_text, "Imported: \"a.gbr, b.gbr\"");
  EXPECT_EQ(box_texts(),
            std::vector<std::string>{"---WARNING---\nCannot import file 'readme.txt':\nUnknown file type.\nIgnore?"});
  EXPECT_EQ(pads(1), 1u);
  EXPECT_EQ(pads(2), 1u);
  EXPECT_EQ(layer_attrs[2].name, folder / "b.gbr") << "Discard Path In Layer Names is off";
  // The file read first keeps D10, and the square from b.gbr takes D100.
  EXPECT_EQ(apertures[dcode_index(10)].shape.type, SHAPE_ROUND);
  EXPECT_EQ(apertures[dcode_index(100)].shape.type, SHAPE_SQUARE);
  const std::string report = read_test_file(folder / "Transcode Report.txt");
  EXPECT_NE(report.find("---- Transcoding '" + folder.path() + "/' ----"), std::string::npos) << report;
  // The line breaks on both sides are part of the match, so the entry must be a whole line, ended
  // with CR LF.
  EXPECT_NE(report.find("\r\nD10   --> D100\r\n"), std::string::npos) << report;
  EXPECT_TRUE(transcode_report_name().empty()) << "the log ends with the import";
}

// A second import of a folder passes over the report the first one wrote there, and the files of
// unknown type are asked about in one question.
TEST_F(ImportDispatcher, FolderImportSkipsItsOwnReportAndAsksOnceForAllUnknownFiles) {
  file("a.gbr", round_d10);
  file("b.gbr", square_d10);
  // The box lists these sorted by byte value, which puts the upper-case README ahead of the
  // lower-case names.
  for (const char* name : {"README", "notes.txt", "board.millproject"}) write_test_file(folder / name, "words only\n");
  std::string result;
  ASSERT_TRUE(import_directory(result, true, folder.path().c_str()));
  ASSERT_TRUE(fs::exists(folder / "Transcode Report.txt"));
  const std::vector<std::string> asked{
      "---WARNING---\nCannot import file 'README', 'board.millproject', 'notes.txt':\nUnknown file type.\nIgnore?"};
  EXPECT_EQ(box_texts(), asked);

  // Clears the job and the recorded boxes but leaves the folder alone, so the report from the
  // first run is still there for the second.
  clear_database(true, false);
  platform::headless_ui().reset();
  ASSERT_TRUE(import_directory(result, true, folder.path().c_str()));
  // The string still held the first run's text when it was passed in, so this also shows that it
  // is replaced and not appended to.
  EXPECT_EQ(result, "a.gbr, b.gbr");
  EXPECT_EQ(box_texts(), asked) << "the report of the first import is not asked about";
}

TEST_F(ImportDispatcher, RefusingAnUnknownFileStopsTheFolderImport) {
  write_test_file(folder / "0notes.txt", "words only\n");
  file("a.gbr", round_d10);
  platform::headless_ui().queue_answer(platform::BoxAnswer::no);
  // A non-empty start value shows that a refused import clears the result and does not merely
  // leave it unset.
  std::string result = "stale";
  EXPECT_FALSE(import_directory(result, true, folder.path().c_str()));
  EXPECT_EQ(result, "");
  EXPECT_EQ(status_line_text, "Aborted");
  EXPECT_EQ(highest_used_layer(), 0);
}

TEST_F(ImportDispatcher, ZipImportRefusesHostileEntriesAndRemovesOnlyItsOwnFolder) {
  // Keeps the unpacked folders of other tests out of the listings compared before and after the
  // import.
  const PRIVATE_TEMP_FOLDER private_tmp;
  const std::string zip = folder / "board.zip";
  const std::string outside = folder / "outside.gbr";
  // Two members are acceptable, one of them in a subfolder. One climbs out of the archive with
  // '..' and one carries an absolute path. The refused members lie between the good ones, so the
  // import must go on past them.
  ASSERT_TRUE(write_test_zip(zip, {{"gerbers/top.gbr", fake_gerber(round_d10)},
                                   {"../escape.gbr", fake_gerber(round_d10)},
                                   {outside, fake_gerber(round_d10)},
                                   {"bottom.gbr", fake_gerber(square_d10)}}));
  const auto before = unpacked_folders();
  std::string result;
  EXPECT_TRUE(import_zip(result, zip.c_str()));
  // Members are taken in name order, not in the order they were stored, so bottom.gbr gets layer
  // 1.
  EXPECT_EQ(result, "bottom.gbr, gerbers/top.gbr");
  EXPECT_EQ(pads(1), 1u);
  EXPECT_EQ(pads(2), 1u);
  EXPECT_EQ(layer_attrs[1].name, "bottom.gbr") << "no layer keeps the name of a file that is gone";
  EXPECT_EQ(layer_attrs[2].name, "gerbers/top.gbr") << "a member is named by its path in the archive";
  ASSERT_EQ(box_texts().size(), 1u);
  EXPECT_EQ(box_texts()[0], "Error 42:\nThese files of '" + zip +
                                "' were not imported:\n../escape.gbr: name outside the archive's folder\n" + outside +
                                ": name outside the archive's folder");
  EXPECT_EQ(unpacked_folders(), before) << "the unpacked files are removed";
  EXPECT_FALSE(fs::exists(outside));
  // The report is written beside the archive, because the unpacked folder is deleted. The list is
  // exact, so a stray unpacked file here would also be noticed.
  EXPECT_EQ(folder.names(), (std::set<std::string>{"Transcode Report.txt", "board.zip"}));
}

// A zip with one damaged member imports the others, as a folder import does, and names the damaged
// one once, with the reason.
TEST_F(ImportDispatcher, ZipImportTakesTheIntactMembersOfADamagedArchive) {
  const PRIVATE_TEMP_FOLDER private_tmp;
  const std::string zip = folder / "board.zip";
  std::string long_body;
  // If part of the damaged member were imported, up to 300 pads would show up on a layer.
  for (int k = 0; k < 300; ++k) long_body += "G04 FAKE PAD " + std::to_string(k) + " 0*\n";
  ASSERT_TRUE(write_test_zip(zip, {{"a.gbr", fake_gerber(round_d10)},
                                   {"b.gbr", fake_gerber(std::string("G04 FAKE D 10 C 10000*\n") + long_body)},
                                   {"c.gbr", fake_gerber(square_d10)}}));
  ASSERT_TRUE(damage_test_zip_entry(zip, "b.gbr"));
  std::string result;
  EXPECT_TRUE(import_zip(result, zip.c_str()));
  EXPECT_EQ(result, "a.gbr, c.gbr");
  EXPECT_EQ(pads(1), 1u);
  // The pad of c.gbr is on layer 2, so the damaged member did not use up a layer.
  EXPECT_EQ(pads(2), 1u);
  const std::vector<std::string> boxes = box_texts();
  ASSERT_EQ(boxes.size(), 1u);
  // Only the start is compared, because the reason for the failure follows it. The check after
  // this one makes sure that an intact member is not listed.
  EXPECT_EQ(boxes[0].rfind("Error 42:\nThese files of '" + zip + "' were not imported:\nb.gbr: cannot be read", 0), 0u)
      << boxes[0];
  EXPECT_EQ(boxes[0].find("a.gbr"), std::string::npos);
  EXPECT_EQ(status_line_text, "Imported: \"a.gbr, c.gbr\"");
}

// Hostile regions of a few hundred kilobytes: a thousand coincident circles imports as its even-odd
// region at once, and a region whose every two circles cross is refused at once at the bound of its
// repair (error 42, naming the bound and where it stood), leaving the job as it was. Both took
// minutes and gigabytes.
TEST_F(ImportDispatcher, HostileRegionsImportOrAreRefusedAtOnce) {
  import_readers::gerber = ReadGerberFile;
  // Batch mode lasts for this scope. The refusal is read back from recorded_error() below.
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  // Under G75 an arc that ends where it starts is a full circle, and both outlines are built from
  // such arcs. G36 opens the region that the G37 added later closes.
  const std::string head = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nG75*\nG36*\n";
  // 1004 circles of radius 1 inch, each from the next axis point, with a chord on to the next one:
  // the circles cancel out, the chords go round the square 251 times.
  std::string coincident = head + "X10000Y0D02*\n";
  const char* const axes[4] = {"X10000Y0", "X0Y10000", "X-10000Y0", "X0Y-10000"};
  // The offsets count from the start of the arc: from (1,0) an offset of (-1,0) puts the centre at
  // the origin. The other three do the same, so all the circles coincide.
  const char* const centres[4] = {"I-10000J0", "I0J-10000", "I10000J0", "I0J10000"};
  // Step 0 draws a full circle from (1,0) and then the chord to (0,1); step 3 ends at (1,0) again.
  // So 1004 steps make 251 rounds. The number of circles is even and they cancel under the
  // even-odd rule, while the odd number of rounds leaves the square filled.
  for (int k = 0; k < 1004; ++k)
    coincident += std::string("G03") + axes[k % 4] + centres[k % 4] + "D01*\nG01" + axes[(k + 1) % 4] + "D01*\n";
  CFile_List list;
  list.names = {folder / "coincident.gbr"};
  write_test_file(list.names[0], coincident + "G37*\nM02*\n");
  ASSERT_TRUE(import_file_list_guessed(list));
  const SUBLAYER* level = element_dbs[0].layers[1].first;
  ASSERT_NE(level, nullptr);
  ASSERT_EQ(level->first->type, EL_POLYGON);
  const auto* square = static_cast<const POLY_REC*>(level->first->first);
  EXPECT_EQ(square->next, nullptr);
  // The square has its corners 1 inch out on the axes, so its diagonals are 2 inches and its area
  // is 2 square inches, or 2e12 in square millionths. The sign is dropped because it depends on
  // the direction of the outline.
  EXPECT_NEAR(std::fabs(square->group.area()), 2e12, 1e6);

  clear_database(true, false);
  std::string crossing = head;
  // Circle k has radius 1 inch and its centre at k ten-thousandths on the x axis. The centres are
  // at most 0.1999 inch apart, far less than two radii, so any two circles cross. That makes 2000
  // * 1999 / 2 = 1999000 crossing pairs.
  for (int k = 0; k < 2000; ++k)
    crossing += (k ? "G01X" : "X") + std::to_string(10000 + k) + (k ? "Y0D01*\n" : "Y0D02*\n") + "G03X" +
                std::to_string(10000 + k) + "Y0I-10000J0D01*\n";
  list.names = {folder / "crossing.gbr"};
  write_test_file(list.names[0], crossing + "G37*\nM02*\n");
  // Cleared so that the 42 checked below can only come from this import.
  last_error_number = 0;
  EXPECT_FALSE(import_file_list_guessed(list));
  EXPECT_EQ(last_error_number, 42);
  const RECORDED_ERROR* error = recorded_error();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->text.rfind("Error 42:\nThe outline is too complex to repair: its ", 0), 0u) << error->text;
  EXPECT_EQ(error->where.rfind("File '", 0), 0u) << error->where;
  EXPECT_TRUE(element_dbs[0].is_empty());
  EXPECT_TRUE(element_dbs[2].is_empty());
  EXPECT_TRUE(element_dbs[3].is_empty());
}

TEST_F(ImportDispatcher, DataBeyondTheRangeIsShiftedByOneOffsetForTheWholeFolder) {
  // Four integer digits are needed here: with 44 in the format, X19990000 is 1999 inches.
  import_readers::gerber = ReadGerberFile;
  const std::string head = "%FSLAX44Y44*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\n";
  // Around (2000, 2001) inches; the second file alone would be centred elsewhere.
  write_test_file(folder / "a.gbr", head + "X19990000Y20000000D03*\nX20010000Y20020000D03*\nM02*\n");
  write_test_file(folder / "b.gbr", head + "X20100000Y20100000D03*\nM02*\n");
  std::string result;
  ASSERT_TRUE(import_directory(result, true, folder.path().c_str())) << status_line_text;
  const std::vector<std::string> boxes = box_texts();
  ASSERT_EQ(boxes.size(), 1u);
  // The pads of a.gbr span 1999 to 2001 in x and 2000 to 2002 in y, so their middle is (2000,
  // 2001) and the offset is its negative.
  EXPECT_EQ(boxes[0], "---WARNING---\nFile \"" + folder / "a.gbr" +
                          "\" contains coordinates that exceed largest allowed value (1000.0 inches). Data will be be "
                          "offset by (-2000, -2001) inches.\nContinue?");
  const std::string dump = dump_job();
  EXPECT_NE(dump.find("layer=1 level=1 PAD D10 -1000000 -1000000 "), std::string::npos) << dump;
  EXPECT_NE(dump.find("layer=1 level=1 PAD D10 1000000 1000000 "), std::string::npos) << dump;
  // The pad at (2010, 2010) less (2000, 2001) is (10, 9) inches. With an offset of its own it
  // would have landed at the origin and lost its place relative to the first layer.
  EXPECT_NE(dump.find("layer=2 level=1 PAD D10 10000000 9000000 "), std::string::npos) << dump;
}

// The offset offered is told in whole units with every digit, and an axis that needs none as 0.
TEST_F(ImportDispatcher, TheOffsetOfferedIsToldDigitForDigit) {
  import_readers::gerber = ReadGerberFile;
  // The first case has one axis far out of range and the other at 0. The second needs seven
  // digits, which a default floating-point format with six significant digits would round or turn
  // into an exponent.
  const struct {
    const char* name;
    std::string text;
    const char* offset;
  } cases[] = {
      {"a.gbr", "%FSLAX44Y44*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nX20000000Y0D03*\nM02*\n", "(-2000, 0) inches"},
      {"b.drl", "M48\nINCH\nT01C0.020\n%\nT01\nX1234567.0Y0.0\nM30\n", "(-1234567, 0) inches"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::headless_ui().reset();
    write_test_file(folder / c.name, c.text);
    CFile_List list;
    list.names = {folder / c.name};
    EXPECT_TRUE(import_file_list_guessed(list));
    const std::vector<std::string> boxes = box_texts();
    // Only the first box is examined, and it must exist before it is indexed.
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes[0].find(std::string("Data will be be offset by ") + c.offset + ".\n"), std::string::npos)
        << boxes[0];
    clear_database(true, false);
  }
}

TEST_F(ImportDispatcher, RefusingTheOffsetStopsTheFolderImport) {
  import_readers::gerber = ReadGerberFile;
  write_test_file(folder / "a.gbr", "%FSLAX44Y44*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nX20000000Y20000000D03*\nM02*\n");
  // The single pad at (2000, 2000) is beyond the limit of 1000 inches, so the question comes up
  // and gets this answer.
  platform::headless_ui().queue_answer(platform::BoxAnswer::no);
  std::string result;
  EXPECT_FALSE(import_directory(result, true, folder.path().c_str()));
  EXPECT_EQ(highest_used_layer(), 0);
}

TEST_F(ImportDispatcher, EnvironmentFilesGoToTheEnvironmentReader) {
  FOLDER_KEEPER keep;  // opening an environment file makes its folder current
  const std::string env = folder / "board.env";
  write_test_file(env, "[<4\nboard\n2 4 0\n\n10 0 0.01 0\n0\n2 1 1 Plane 0 2\n0\n18688 20736 20224\n]\n");
  file("a.gbr", round_d10);
  // File > Open loads everything, a folder import only the apertures.
  EXPECT_TRUE(import_guessed_file(env.c_str()));
  EXPECT_EQ(layer_attrs[2].name, "Plane");
  EXPECT_NE(aperture_by_dcode(10), nullptr);
  // Removes the name Plane that the first open gave to layer 2; otherwise the last check would say
  // nothing about the folder import.
  clear_database(true, false);
  std::string result;
  EXPECT_TRUE(import_directory(result, true, folder.path().c_str()));
  EXPECT_NE(layer_attrs[2].name, "Plane");
}

// A Basic Gerber file cannot state its polarity: the environment beside it does, in the layer record
// that names it. Whichever of the two is opened, on whichever road, the data comes in as one layer
// with the record's colour, state (negative and scratch), type and board layer number.
TEST_F(ImportDispatcher, ABasicFileAndItsEnvironmentGiveOneLayerOnEveryRoad) {
  FOLDER_KEEPER keep;  // opening an environment file makes its folder current
  import_readers::gerber = ReadGerberFile;
  // Starts each road with a folder that holds only the data file and its environment. The
  // clean-out matters because one road adds other.gbr, which the folder road after it would import
  // as well. The name in the layer record is passed separately, so that it can differ from the
  // data file's real name.
  const auto pair = [&](const char* data_name, const char* named) {
    for (const auto& e : fs::directory_iterator(folder.path())) fs::remove_all(e.path());
    // The two flashes identify this file's layer later, since other.gbr has only one.
    write_test_file(folder / data_name, "G54D10*\nX10000Y10000D03*\nX20000Y10000D03*\nM02*\n");
    const std::string env = (folder / data_name).substr(0, (folder / data_name).rfind('.')) + ".env";
    // In the layer record, 5 is the colour, 11 the state, 7 the type and 4 the board layer number.
    // The checks at the end of the test look for these values.
    write_test_file(env, std::string("[<4\ntop\n2 5 11\n\n10 0 0.05 0\n0\n1 5 11 ") + named +
                             " 7 4\n0\n18688 20736 20224\n1 1 0.001\n0 0\n]\n");
    return env;
  };
  const struct {
    const char* road;
    bool renamed;  // the pair renamed after the export: the record names the old data file
    // Some roads use the test's folder and so capture it, which a plain function pointer could not
    // hold.
    std::function<bool(const std::string& data, const std::string& env)> open;
  } roads[] = {
      {"File > Open of the data file", false,
       [](const std::string& d, const std::string&) { return import_guessed_file(d.c_str()); }},
      {"File > Open of the environment", false,
       [](const std::string&, const std::string& e) { return import_guessed_file(e.c_str()); }},
      {"File > Import of the data file", false,
       [](const std::string& d, const std::string&) { return import_listed_file(d.c_str(), 1); }},
      {"files named together", false,
       [&](const std::string& d, const std::string&) {
         CFile_List list;
         write_test_file(folder / "other.gbr", "%FSLAX24Y24*%\n%MOIN*%\n%ADD11C,0.01*%\nD11*\nX0Y0D03*\nM02*\n");
         list.names = {folder / "other.gbr", d};
         return import_file_list_guessed(list);
       }},
      {"the folder", false,
       [&](const std::string&, const std::string&) {
         std::string result;
         return import_directory(result, true, folder.path().c_str());
       }},
      {"the renamed pair", true,
       [](const std::string& d, const std::string&) { return import_listed_file(d.c_str(), 1); }},
  };
  for (const auto& r : roads) {
    SCOPED_TRACE(r.road);
    const std::string env = pair("top.gbr", r.renamed ? "old.gbr" : "top.gbr");
    ASSERT_TRUE(r.open(folder / "top.gbr", env));
    // The layer number depends on the road, since other.gbr may come first, so the layer is found
    // by its pad count. Zero means that no layer received exactly the two flashes.
    int layer = 0;
    for (int l = 1; l <= 3; ++l)
      if (pads(l) == 2) layer = l;
    ASSERT_NE(layer, 0);
    EXPECT_EQ(layer_attrs[layer].colour, 5);
    // Only these two bits are compared; the other state bits may differ between the roads.
    EXPECT_EQ(layer_attrs[layer].cfg.state & (LAYER_NEGATIVE | LAYER_SCRATCH), LAYER_NEGATIVE | LAYER_SCRATCH);
    EXPECT_EQ(layer_attrs[layer].cfg.type, 7);
    EXPECT_EQ(layer_attrs[layer].cfg.bnum, 4);
    EXPECT_EQ(last_error_number, 0);
    clear_database(true, false);
  }
}

TEST_F(ImportDispatcher, AListOfFilesImportsEachByItsGuess) {
  CFile_List list;
  // Both files define D10 alike, so nothing has to be transcoded.
  list.names = {file("a.gbr", round_d10), file("b.gbr", round_d10)};
  EXPECT_TRUE(import_file_list_guessed(list));
  EXPECT_EQ(status_line_text, "2 files imported");
  EXPECT_EQ(pads(1), 1u);
  EXPECT_EQ(pads(2), 1u);

  // A file that is not there is said so, not taken for a file of unknown type.
  list.names = {folder / "missing.gbr"};
  EXPECT_FALSE(import_file_list_guessed(list));
  EXPECT_EQ(last_error_number, 25);
}

TEST(ImportGuess, GuessedGerberFormatBecomesTheFixedImportFormat) {
  const struct {
    int zeros;
    uint8_t inch, absolute, asterisk;
    int32_t all_quadrant, int_digits, dec_digits;
    COORD_FORMAT expected;
    uint8_t end_of_block;
  } cases[] = {
      {GUESS_LEADING_OMITTED, 1, 1, 1, 0, 2, 4, {CF_LEADING_ZEROS_OMITTED | CF_ABSOLUTE, 2, 4}, 0},
      {GUESS_TRAILING_OMITTED, 0, 1, 0, 1, 3, 3, {CF_ABSOLUTE | CF_METRIC | CF_ALL_QUADRANT, 3, 3}, 1},
      {GUESS_DECIMAL_POINT, 1, 0, 1, 0, 2, 5, {CF_LEADING_ZEROS_OMITTED, 2, 5}, 0},
  };
  for (const auto& c : cases) {
    GUESS_RESULT r;
    r.zeros = c.zeros;
    r.inch = c.inch;
    r.absolute = c.absolute;
    r.asterisk_ends_block = c.asterisk;
    r.all_quadrant = c.all_quadrant;
    r.integer_digits = c.int_digits;
    r.decimal_digits = c.dec_digits;
    r.coding = 1;
    set_guessed_gerber_options(r);
    EXPECT_EQ(import_options.coord_format, c.expected);
    EXPECT_EQ(import_options.end_of_block, c.end_of_block);
    EXPECT_EQ(import_options.character_coding, 1);
    EXPECT_TRUE(import_options.flags & IMPF_FORMAT_FIXED);
  }
}

TEST(ImportGuess, NcPrescanFindsTheDialect) {
  const struct {
    const char* text;
    int code;
  } cases[] = {
      {"\n  \nM48\nINCH\n", 6},
      {"%%2000\nX1Y1\n", 8},
      {"%%999\nX1Y1\n", 12},
      {"M20 X100\n", 7},
      {"M20\n", 12},
      {"[Singulation Data]\n", 9},
      {"[Tab]\n", 9},
      {"1\n2\n3\n4\n5\n6\n7\n8\nM48\n", 12},
  };
  TEST_FOLDER folder;
  for (const auto& c : cases) {
    write_test_file(folder / "nc.drl", c.text);
    // Binary mode keeps the offset checked below a plain byte count.
    FILE* f = std::fopen((folder / "nc.drl").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(prescan_nc_dialect(f), c.code) << c.text;
    // The caller's reader continues with the same open file, so the prescan must hand it back at
    // the start.
    EXPECT_EQ(std::ftell(f), 0) << "rewound";
    std::fclose(f);
  }
}

TEST(ApertureConversion, WithoutConversionRulesItFailsAndLeavesNoFileBehind) {
  // Only files: the folders beside them belong to tests running at the same time.
  const auto files_in_temp = [] {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(temp_folder()))
      if (!e.is_directory()) out.insert(e.path().filename().string());
    return out;
  };
  TEST_FOLDER folder;
  write_test_file(folder / "list.apt", "D10 ROUND 10\n");
  // Taken after the input is written and just before the call, so that any difference comes from
  // the conversion's own temporary files.
  const auto before = files_in_temp();
  EXPECT_FALSE(convert_aperture_file((folder / "list.apt").c_str(), 1));
  EXPECT_EQ(last_error_number, 122);
  EXPECT_EQ(files_in_temp(), before);
  // The input must still be there and no output may have been started beside it.
  EXPECT_EQ(folder.names(), std::set<std::string>{"list.apt"});
}
