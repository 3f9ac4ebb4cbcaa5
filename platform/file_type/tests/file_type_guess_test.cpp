/*
 * Exercises the guessing of a file's kind and data format, from bare content up to a whole folder.
 * Content tests hand bytes to guess_file_content() and read a GUESS_RESULT. File tests set the
 * path of an IMPORT_GUESSFILE, call GuessFileType() and read record.result, which can also draw on
 * files lying beside the data; the folder test goes through GetImportDirectoryInformation().
 * Tables of cases drive much of it, with check() comparing just the fields a case names. Files go
 * into a TEST_FOLDER before the call, since the result depends on what the folder holds at that
 * moment.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <bit>
#include <filesystem>
#include <string>

#include "platform/file_type/file_type_guess.h"
#include "utility/char_coding.h"
#include "utility/testing/test_files.h"

namespace {

// The fields a case checks; -1 for one it leaves alone.
struct EXPECT_GUESS {
  // Has no -1 default because check() compares it for each case; an initialiser that left it out
  // would expect kind 0.
  int32_t kind;
  // Because -1 switches a comparison off, a case cannot demand that the guesser return -1 itself.
  int inch = -1, absolute = -1, format_known = -1, integer_digits = -1, decimal_digits = -1, all_quadrant = -1,
      zeros = -1, coding = -1, asterisk_ends_block = -1;
};

// Compares kind first, then walks a table of the optional fields. The checks are EXPECT, not
// ASSERT, so one wrong field does not hide the others, and the trace puts the case's description
// on each failure.
void check(const std::string& what, const GUESS_RESULT& r, const EXPECT_GUESS& e) {
  SCOPED_TRACE(what);
  EXPECT_EQ(r.kind, e.kind);
  // Pairs each expectation with the actual value and a name for the message. A field added to
  // EXPECT_GUESS needs a row here too, or the cases that set it would pass without being checked.
  const struct {
    const char* name;
    int expected;
    int actual;
  } fields[] = {{"inch", e.inch, r.inch},
                {"absolute", e.absolute, r.absolute},
                {"format_known", e.format_known, r.format_known},
                {"integer_digits", e.integer_digits, r.integer_digits},
                {"decimal_digits", e.decimal_digits, r.decimal_digits},
                {"all_quadrant", e.all_quadrant, r.all_quadrant},
                {"zeros", e.zeros, r.zeros},
                {"coding", e.coding, r.coding},
                {"asterisk_ends_block", e.asterisk_ends_block, r.asterisk_ends_block}};
  for (const auto& f : fields) {
    if (f.expected != -1) {
      EXPECT_EQ(f.actual, f.expected) << f.name;
    }
  }
}

std::string data_file(const std::string& name) { return std::string(FILE_TYPE_TEST_DATA) + "/" + name; }

// EIA paper tape with its odd parity channel.
std::string to_eia_tape(const std::string& text) {
  // Each character becomes one tape byte. The cast to unsigned char keeps the table index from
  // going negative where char is signed.
  std::string tape;
  for (const char c : text) {
    uint8_t code = ascii_to_eia[static_cast<unsigned char>(c)];
    // Odd parity: a code with an even number of set bits gets bit 0x10 as well. For example 0x03
    // has two bits and becomes 0x13 with three, while 0x01 stays as it is. Code 0 is left alone,
    // since its bit count of zero is even and it would otherwise turn into a lone parity bit.
    if (code && std::popcount(code) % 2 == 0) code |= 0x10;
    tape += static_cast<char>(code);
  }
  return tape;
}

std::string to_ebcdic(const std::string& text) {
  std::string bytes;
  // Unlike the EIA tape, the table's bytes go out unchanged, with no parity added.
  for (const char c : text) bytes += static_cast<char>(ascii_to_ebcdic[static_cast<unsigned char>(c)]);
  return bytes;
}

// Both names tell which zeros are missing, not which are kept. A drill header with METRIC,LZ keeps
// its leading zeros, so its case expects TRAILING.
constexpr int32_t LEADING = GUESS_LEADING_OMITTED, TRAILING = GUESS_TRAILING_OMITTED;

}  // namespace

TEST(FileTypeGuess, PublicFiles) {
  const struct {
    const char* name;
    EXPECT_GUESS e;
  } cases[] = {
      {"gerber-format-examples/2-13-1_Two_square_boxes.gbr",
       {.kind = GUESS_GERBER_X,
        .inch = 0,
        .absolute = 1,
        .format_known = 1,
        .integer_digits = 2,
        .decimal_digits = 6,
        .zeros = LEADING,
        .coding = 0,
        .asterisk_ends_block = 1}},
      {"gerber-format-examples/6-1-6-2_A_drill_file.gbr",
       {.kind = GUESS_GERBER_X, .inch = 0, .integer_digits = 3, .decimal_digits = 6}},
      {"gerber-regions/example_cutin.gbr",
       {.kind = GUESS_GERBER_X, .inch = 1, .integer_digits = 2, .decimal_digits = 4, .all_quadrant = 1}},
      {"gerber-features/hit.drl",
       {.kind = GUESS_EXCELLON,
        .inch = 1,
        .absolute = 1,
        .format_known = 1,
        .integer_digits = 2,
        .decimal_digits = 4,
        .zeros = LEADING,
        .asterisk_ends_block = 0}},
      {"ipc-d-356/ipc-d-356.ipc", {.kind = GUESS_IPC_D_356}},
  };
  for (const auto& c : cases) {
    IMPORT_GUESSFILE record;
    record.path = data_file(c.name);
    // A null return means no guess. This is an EXPECT, so the fields are still compared and show
    // what was found instead.
    EXPECT_NE(GuessFileType(&record, 1, nullptr, 0), nullptr) << c.name;
    // The result carries a path of its own, which has to be the one asked for.
    EXPECT_EQ(record.result.path, record.path);
    check(c.name, record.result, c.e);
  }
}

// Format statements decide where there are any: FSTIX35Y35 gives trailing zeros omitted,
// incremental, 3.5. Without one, the digits are still expected as 2.4, with format_known 0 to mark
// them as assumed, and the zeros follow from the coordinates: X00015 and Y0025 start with zeros
// and end in none, so trailing zeros are omitted, while X1500 and Y2500 show the reverse. An
// aperture list in G04 comments makes GUESS_GERBER_MDA when drawing data follows, and
// GUESS_APERTURE_LIST when it stands alone.
TEST(FileTypeGuess, GerberAndApertureLists) {
  const struct {
    const char* what;
    std::string text;
    EXPECT_GUESS e;
  } cases[] = {
      {"RS-274X, trailing zeros omitted, incremental",
       "G04 test*\n%FSTIX35Y35*%\n%MOIN*%\n%ADD10C,0.01*%\nG74*\nD10*\nX1Y1D02*\nX2D01*\nM02*\n",
       {.kind = GUESS_GERBER_X,
        .inch = 1,
        .absolute = 0,
        .format_known = 1,
        .integer_digits = 3,
        .decimal_digits = 5,
        .all_quadrant = 0,
        .zeros = TRAILING}},
      {"RS-274X without format statement",
       "%ADD10C,0.01*%\nD10*\nX100Y100D03*\nM02*\n",
       {.kind = GUESS_GERBER_X, .format_known = 0, .integer_digits = 2, .decimal_digits = 4}},
      {"RS-274-D, leading zeros kept, metric, incremental, G75",
       "G71*\nG91*\nG75*\nG54D10*\nX00015Y0025D02*\nX0015D01*\nY-0001D01*\nM02*\n",
       {.kind = GUESS_GERBER_D,
        .inch = 0,
        .absolute = 0,
        .format_known = 0,
        .all_quadrant = 1,
        .zeros = TRAILING,
        .asterisk_ends_block = 1}},
      {"RS-274-D, blocks end at line ends",
       "G01X1500Y2500D02\nX3000D01\nY-1200D01\nM02\n",
       {.kind = GUESS_GERBER_D, .inch = 1, .zeros = LEADING, .asterisk_ends_block = 0}},
      {"RS-274-D with decimal points",
       "X1.5Y2.25D02*X3.0D01*M02*",
       {.kind = GUESS_GERBER_D, .zeros = GUESS_DECIMAL_POINT}},
      {"RS-274-D with an embedded aperture list",
       "G04 APR,1000*\nG04 A010:CIR,50.*\nG04 EOA*\nD10*\nX15Y25D02*\nX35D01*\nM02*\n",
       {.kind = GUESS_GERBER_MDA}},
      {"embedded aperture list alone",
       "G04 APR*\nG04 A010:CIR,50.A011:SQR,20.*\nG04 EOA*\nM02*\n",
       {.kind = GUESS_APERTURE_LIST}},
      {"aperture list in the writer's comment form",
       "G04%APR,1000.%*\r\nG04%A010:CIR,50.%*\r\nG04%EOA.%*\r\n",
       {.kind = GUESS_APERTURE_LIST}},
      {"aperture table",
       "; apertures of board 7\nD10  ROUND   0.010\nD11  SQUARE  0.060\nD12  RECT    0.050 0.025\nD13 OBLONG 0.06 "
       "0.03\n",
       {.kind = GUESS_APERTURE_LIST}},
  };
  for (const auto& c : cases) {
    // A new result for each case, so that no field of the previous guess can satisfy this one.
    GUESS_RESULT r;
    EXPECT_NE(guess_file_content(c.text, r), nullptr) << c.what;
    check(c.what, r, c.e);
  }
}

// Headers settle units and digits where they can: METRIC,LZ,000.000 gives metric 3.3 with the
// format known, whereas M71 gives only the unit, so 3.3 is assumed and format_known stays 0. For
// Sieb & Meyer the number after %% selects the whole format, with or without a blank before it:
// 3000 expects metric 3.3, 1008 inch 2.4 and 1003 metric 3.2 with trailing zeros omitted.
TEST(FileTypeGuess, NcDialects) {
  const struct {
    const char* what;
    std::string text;
    EXPECT_GUESS e;
  } cases[] = {
      {"Excellon, metric, leading zeros kept, format given",
       "M48\nMETRIC,LZ,000.000\nT1C0.800\n%\nT1\nX012500Y-005000\nM30\n",
       {.kind = GUESS_EXCELLON,
        .inch = 0,
        .format_known = 1,
        .integer_digits = 3,
        .decimal_digits = 3,
        .zeros = TRAILING,
        .asterisk_ends_block = 0}},
      {"Excellon, incremental by ICI, units by M71",
       "M48\nM71\nICI,ON\nT01C0.5\n%\nT01\nX12500Y5000\nM30\n",
       {.kind = GUESS_EXCELLON, .inch = 0, .absolute = 0, .format_known = 0, .integer_digits = 3, .decimal_digits = 3}},
      {"Excellon without header, decimal coordinates",
       "T01\nX1.25Y2.5\nX3.0Y-0.75\nT02\nX1Y1\nM30\n",
       {.kind = GUESS_EXCELLON, .inch = 1, .zeros = GUESS_DECIMAL_POINT}},
      {"Sieb & Meyer 3000",
       "%%3000\nT1\nX12500Y5000\n$\n",
       {.kind = GUESS_SIEB_MEYER,
        .inch = 0,
        .format_known = 1,
        .integer_digits = 3,
        .decimal_digits = 3,
        .zeros = LEADING}},
      {"Sieb & Meyer 1008",
       "%% 1008\nX1Y1\n$\n",
       {.kind = GUESS_SIEB_MEYER, .inch = 1, .integer_digits = 2, .decimal_digits = 4, .zeros = LEADING}},
      {"Sieb & Meyer 1003",
       "%%1003\n$\n",
       {.kind = GUESS_SIEB_MEYER, .inch = 0, .integer_digits = 3, .decimal_digits = 2, .zeros = TRAILING}},
      {"Wessel", "M20X01\nM01X100Y200\nM01X300Y200\nM03\n", {.kind = GUESS_WESSEL, .asterisk_ends_block = 0}},
      // As our writer puts it (inch 2.4, trailing zeros omitted): the tool numbers of M20 and the
      // X0Y0 of M03 are no coordinates, however their digits end.
      {"Wessel with a two-digit tool",
       "M20X4\r\nM1X05645Y-0543\r\nM1X032537Y-03334\r\nM3X0Y0\r\nM20X10\r\nM1X0555Y-05525\r\nM3X0Y0\r\n",
       {.kind = GUESS_WESSEL, .zeros = TRAILING}},
      {"Wessel with all digits",
       "M20X20\r\nM1X015000Y002500\r\nM3X000000Y000000\r\nM20X30\r\nM1X021250Y010000\r\n",
       {.kind = GUESS_WESSEL, .zeros = GUESS_ALL_DIGITS}},
      // A rout program without a header: its coordinates are all in the moves of G codes.
      {"Excellon rout without header",
       "%\r\nG90\r\nF1\r\nM16\r\nT01\r\nG00X00004990Y00254705\r\nG40\r\nM15\r\nG01X00104990Y00254705\r\n"
       "G01X00104990Y00354705\r\nM16\r\nM30\r\n",
       {.kind = GUESS_EXCELLON, .asterisk_ends_block = 0}},
  };
  for (const auto& c : cases) {
    GUESS_RESULT r;
    EXPECT_NE(guess_file_content(c.text, r), nullptr) << c.what;
    check(c.what, r, c.e);
  }
}

// A drill program that states nothing of its format takes it from the parameter file beside it; what
// the program states itself rules, and a text file of that name that is no parameter file is passed by.
TEST(FileTypeGuess, NcParameterFileBesideTheProgram) {
  // Holds no unit and no digit counts, but its G90 does state absolute coordinates. The largest X,
  // 100000, shows which format was applied: 3.5 makes it 1.0, 2.4 makes it 10.0 and 4.2 makes it
  // 1000.0.
  const std::string headerless = "%\nG90\nT1C0.0120\nX100000Y200000\nX12345Y6789\nM00\n";
  // Used twice: once beside the program without a header, where it supplies the format, and once
  // beside a program whose METRIC,LZ,000.000 must win. There X012500 reads as 012.500, hence the
  // right edge of 12.5.
  const std::string inch_35 =
      "FILE_TYPE=NC_PARAMETERS;\r\nFORMAT 3.5\r\nCOORDINATES ABSOLUTE\r\nOUTPUT-UNITS ENGLISH\r\n"
      "SUPPRESS-LEAD-ZEROES YES\r\nSUPPRESS-TRAIL-ZEROES NO\r\n";
  const struct {
    const char* what;
    std::string program, parameters;
    EXPECT_GUESS e;
    // A negative value leaves the edge unchecked, which works because no case here has its right
    // edge left of zero.
    double xmax;  // the extents' right edge in file units
  } cases[] = {
      {"inch 3.5, leading zeros omitted",
       headerless,
       inch_35,
       {.kind = GUESS_EXCELLON,
        .inch = 1,
        .absolute = 1,
        .format_known = 1,
        .integer_digits = 3,
        .decimal_digits = 5,
        .zeros = LEADING},
       1.0},
      {"metric 4.4, trailing zeros omitted, the program's G90 before INCREMENTAL",
       headerless,
       "FILE_TYPE=NC_PARAMETERS;\nFORMAT 4.4\nCOORDINATES INCREMENTAL\nOUTPUT-UNITS METRIC\n"
       "SUPPRESS-LEAD-ZEROES NO\nSUPPRESS-TRAIL-ZEROES YES\n",
       {.kind = GUESS_EXCELLON,
        .inch = 0,
        .absolute = 1,
        .format_known = 1,
        .integer_digits = 4,
        .decimal_digits = 4,
        .zeros = TRAILING},
       -1},
      {"no zeros suppressed",
       headerless,
       "FILE_TYPE=NC_PARAMETERS;\nFORMAT 2.4\nOUTPUT-UNITS ENGLISH\nSUPPRESS-LEAD-ZEROES NO\n"
       "SUPPRESS-TRAIL-ZEROES NO\n",
       {.kind = GUESS_EXCELLON,
        .inch = 1,
        .format_known = 1,
        .integer_digits = 2,
        .decimal_digits = 4,
        .zeros = GUESS_ALL_DIGITS},
       -1},
      {"the program's own header rules",
       "M48\nMETRIC,LZ,000.000\nT1C0.8\n%\nT1\nX012500Y005000\nM30\n",
       inch_35,
       {.kind = GUESS_EXCELLON,
        .inch = 0,
        .format_known = 1,
        .integer_digits = 3,
        .decimal_digits = 3,
        .zeros = TRAILING},
       12.5},
      {"the form without its first line: digit counts, no zeros suppressed",
       headerless,
       "INTEGER-PLACES 3\r\nDECIMAL-PLACES 5\r\nOUTPUT-UNITS ENGLISH\r\nSUPPRESS-LEAD-ZEROES NO\r\n"
       "SUPPRESS-TRAIL-ZEROES NO\r\nCOORDINATES ABSOLUTE\r\n",
       {.kind = GUESS_EXCELLON,
        .inch = 1,
        .absolute = 1,
        .format_known = 1,
        .integer_digits = 3,
        .decimal_digits = 5,
        .zeros = GUESS_ALL_DIGITS},
       1.0},
      {"the form without its first line, metric 4.2, leading zeros suppressed",
       headerless,
       "OUTPUT-UNITS METRIC\nINTEGER-PLACES 4\nDECIMAL-PLACES 2\nSUPPRESS-LEAD-ZEROES YES\n",
       {.kind = GUESS_EXCELLON,
        .inch = 0,
        .format_known = 1,
        .integer_digits = 4,
        .decimal_digits = 2,
        .zeros = LEADING},
       1000.0},
      {"digit counts among prose: not a parameter file",
       headerless,
       "INTEGER-PLACES 3\nDECIMAL-PLACES 5\nThe drill file was written by hand\n",
       {.kind = GUESS_EXCELLON,
        .inch = 1,
        .format_known = 0,
        .integer_digits = 2,
        .decimal_digits = 4,
        .zeros = LEADING},
       10.0},
      {"not a parameter file",
       headerless,
       "FORMAT 3.5\nOUTPUT-UNITS METRIC\n",
       {.kind = GUESS_EXCELLON,
        .inch = 1,
        .format_known = 0,
        .integer_digits = 2,
        .decimal_digits = 4,
        .zeros = LEADING},
       10.0},
  };
  // Rows that miss the parameter file's marks fall back to the plain guess of inch 2.4 with
  // format_known 0. Without the FILE_TYPE line, the longer form with INTEGER-PLACES and
  // DECIMAL-PLACES still counts, but one line of prose among them disqualifies it, and so does a
  // lone FORMAT line with units.
  for (const auto& c : cases) {
    // Each case gets its own folder; in a shared one, a parameter file left by the previous case
    // could decide this one.
    TEST_FOLDER folder;
    write_test_file(folder / "board-1-10.drl", c.program);
    // Both files must be in place before the guess, as the parameter file is looked up beside the
    // program and not passed in.
    write_test_file(folder / "NC_Param.txt", c.parameters);
    IMPORT_GUESSFILE record;
    record.path = folder / "board-1-10.drl";
    EXPECT_NE(GuessFileType(&record, 0, nullptr, 0), nullptr) << c.what;
    check(c.what, record.result, c.e);
    if (c.xmax >= 0) {
      // Index 2 is the right edge, the extents being ordered left, bottom, right, top.
      EXPECT_DOUBLE_EQ(record.result.extents[2], c.xmax) << c.what;
    }
  }
}

TEST(FileTypeGuess, OtherKindsAndRefusals) {
  // 26 bytes in all. A bitmap's file header takes 14 bytes, so byte 14 set below begins the header
  // that follows it; the rest after BM stays zero.
  std::string bitmap = "BM" + std::string(24, '\0');
  bitmap[14] = 40;
  const struct {
    const char* what;
    // Contents with NUL bytes are built with an explicit length, because a string made from a
    // plain literal would end at the first NUL. The HPGL/2 literal is split before its E, since a
    // hex escape takes as many hex digits as follow and would swallow that letter.
    std::string bytes;
    int32_t kind;  // GUESS_UNKNOWN: not recognised
  } cases[] = {
      {"job file", std::string("Morvast Technology K4170 JOB V12\r\n\0\x64", 36), GUESS_JOB},
      {"job file of version 0", std::string("Morvast Technology K4170 JOB V0\r\n\0", 34), GUESS_UNKNOWN},
      {"environment", "[<3\nJOB7\n2 0 3\n\n10 0 0.01 0.01\n0\n", GUESS_ENVIRONMENT},
      {"environment of version 1", "[\nJOB7\n", GUESS_ENVIRONMENT},
      {"design-rules errors", "Quenterra DRC Violations V2\r\n", GUESS_DRC_ERRORS},
      {"HPGL", "IN;SP1;PU0,0;PD1000,0,1000,1000;PU;SP0;", GUESS_HPGL},
      {"HPGL/2 after printer escapes",
       "\x1b%-12345X\x1b"
       "E\x1b%0BIN;PA;SP1;PU10,10;PD20,20;",
       GUESS_HPGL},
      {"DPF", "U=MIL X0,1000Y0,500\r\n;stamp\r\nA10=C,10\r\n F0,0\r\n", GUESS_DPF},
      {"unit word that is not DPF's", "U=MILES X0,1\n", GUESS_UNKNOWN},
      {"bitmap", bitmap, GUESS_BITMAP},
      {"zip archive", std::string("PK\x03\x04\x14\0\0\0", 8), GUESS_ZIP},
      {"plain prose", "Dear customer,\nplease find the board files attached.\nRegards\n", GUESS_UNKNOWN},
      {"random bytes", std::string("\x8f\x01\xfe\x00\x7b\x99\xd4\x12\x00\x00\xc3\x80", 12), GUESS_UNKNOWN},
      {"empty", "", GUESS_UNKNOWN},
      {"only blanks", " \r\n\t\n", GUESS_UNKNOWN},
  };
  for (const auto& c : cases) {
    GUESS_RESULT r;
    // Starts at the value a refusal has to show, so the comparison of r.kind below fails if
    // rejected content leaves some other kind behind.
    r.kind = GUESS_UNKNOWN;
    const char* name = guess_file_content(c.bytes, r);
    // The name and the kind must agree: a name is returned exactly for the cases that expect a
    // known kind.
    EXPECT_EQ(name != nullptr, c.kind != GUESS_UNKNOWN) << c.what;
    EXPECT_EQ(r.kind, c.kind) << c.what;
  }
}

// The bytes are not ASCII, so the guesser has to find the coding before it can find the kind. Both
// Gerber tapes contain asterisks, but only the EBCDIC one expects them to end its blocks; the EIA
// tape expects asterisk_ends_block 0.
TEST(FileTypeGuess, PaperTapeCodings) {
  GUESS_RESULT r;
  EXPECT_NE(guess_file_content(to_ebcdic("G01*\nX1500Y2500D02*\nX3000D01*\nM02*\n"), r), nullptr);
  check("EBCDIC Gerber", r, {.kind = GUESS_GERBER_D, .coding = CODING_EBCDIC, .asterisk_ends_block = 1});

  // Reset so that a coding or kind left from the EBCDIC guess cannot pass for this one.
  r = GUESS_RESULT();
  EXPECT_NE(guess_file_content(to_eia_tape("%\nG01X1500Y2500D02*\nX3000D01*\nM02*\n"), r), nullptr);
  check("EIA Gerber", r, {.kind = GUESS_GERBER_D, .coding = CODING_EIA, .asterisk_ends_block = 0});

  r = GUESS_RESULT();
  EXPECT_NE(guess_file_content(to_eia_tape("%\nT1\nX12500Y5000\nX3000Y2000\nM30\n"), r), nullptr);
  check("EIA drill tape", r, {.kind = GUESS_EXCELLON, .coding = CODING_EIA});
}

// Walks one record through a failed guess, a good one, a folder, a missing file and a pipe.
// Reusing it also shows that each call replaces the result of the one before.
TEST(FileTypeGuess, ReadsOnlyAPrefixOfRegularFiles) {
  TEST_FOLDER folder;
  // The deciding content lies beyond the part that is read.
  write_test_file(folder / "late.gbr", std::string(GUESS_PREFIX_BYTES, '\n') + "%FSLAX24Y24*%\nX1Y1D03*\nM02*\n");
  // The opposite of late.gbr: the format statement and the first flash come at once, and the long
  // blank tail ending in garbage must not spoil the guess.
  write_test_file(folder / "early.gbr", "%FSLAX24Y24*%\nD10*\nX1Y1D03*\n" + std::string(200000, '\n') + "garbage");
  IMPORT_GUESSFILE record;
  record.path = folder / "late.gbr";
  EXPECT_EQ(GuessFileType(&record, 0, nullptr, 0), nullptr);
  EXPECT_EQ(record.result.kind, GUESS_UNKNOWN) << "a failed guess is never taken for kind 0";
  record.path = folder / "early.gbr";
  EXPECT_NE(GuessFileType(&record, 0, nullptr, 0), nullptr);
  EXPECT_EQ(record.result.kind, GUESS_GERBER_X);

  // A folder is a successful guess with a kind of its own, unlike the missing file below, which
  // gives null.
  record.path = folder.path();
  EXPECT_NE(GuessFileType(&record, 0, nullptr, 0), nullptr);
  EXPECT_EQ(record.result.kind, GUESS_FOLDER);
  record.path = folder / "missing.gbr";
  EXPECT_EQ(GuessFileType(&record, 0, nullptr, 0), nullptr);
  // An ASSERT, because without the pipe the null expected below would only prove that the file is
  // missing. Nothing opens the other end, so a guesser that opened it for reading would hang the
  // test instead of failing it.
  ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
  record.path = folder / "pipe";
  EXPECT_EQ(GuessFileType(&record, 0, nullptr, 0), nullptr) << "a pipe is not opened (it would block)";
  // A null record must be turned down as well, before its path is looked at.
  EXPECT_EQ(GuessFileType(nullptr, 0, nullptr, 0), nullptr);
}

// The listing holds the plain files directly in the folder, by name and joined with a comma and a
// blank. Files that are not recognised stay in it with GUESS_UNKNOWN, while hidden files and
// subfolders are left out together with what they contain.
TEST(FileTypeGuess, FolderListing) {
  TEST_FOLDER folder;
  // Written in the order b, a, c, so the sorted result cannot simply be the order of creation.
  write_test_file(folder / "b-notes.txt", "Dear customer,\nthe files.\n");
  write_test_file(folder / "a-top.gbr", "%FSLAX24Y24*%\nD10*\nX1Y1D03*\nM02*\n");
  write_test_file(folder / "c-drill.drl", "M48\nINCH,TZ\nT1C0.02\n%\nT1\nX1Y1\nM30\n");
  write_test_file(folder / ".hidden.gbr", "%FSLAX24Y24*%\n");
  std::filesystem::create_directory(folder / "sub");
  write_test_file(folder / "sub/inner.gbr", "%FSLAX24Y24*%\n");

  // A bare path and one behind Directory= must give the same listing.
  for (const std::string& request : {folder.path(), "Directory=" + folder.path()}) {
    IMPORT_DIR_INFO info;
    info.request = request;
    EXPECT_EQ(GetImportDirectoryInformation(&info), "a-top.gbr, b-notes.txt, c-drill.drl") << request;
    // An ASSERT because the lines below index the entries.
    ASSERT_EQ(info.entries.size(), 3u);
    EXPECT_EQ(info.entries[0].kind, GUESS_GERBER_X);
    EXPECT_EQ(info.entries[0].path, folder / "a-top.gbr");
    EXPECT_EQ(info.entries[1].kind, GUESS_UNKNOWN);
    EXPECT_EQ(info.entries[2].kind, GUESS_EXCELLON);
  }
  TEST_FOLDER empty;
  // This one object serves the three requests that list nothing: an empty folder, a Gerber file
  // offered as an archive, and a folder that does not exist.
  IMPORT_DIR_INFO info;
  info.request = empty.path();
  EXPECT_EQ(GetImportDirectoryInformation(&info), "");
  EXPECT_TRUE(info.entries.empty());
  info.request = "Zip=" + (folder / "a-top.gbr");
  EXPECT_EQ(GetImportDirectoryInformation(&info), "");
  info.request = folder / "no-such-folder";
  EXPECT_EQ(GetImportDirectoryInformation(&info), "");
}

// The extents enclose the coordinates alone, with no allowance for the aperture: a single flash at
// X12Y-0005 in 3.3 with trailing zeros omitted gives 120 and -0.5 for both pairs of edges. A
// coordinate left out of a block keeps its last value. In the incremental case the X steps 1, 1
// and -3 pass through 1, 2 and -1, so the edges are -1 and 2. Coordinates in G04 comments do not
// count, and neither do Wessel's M20 tool numbers or the X0Y0 of M03, which would pull the left
// and top edges to 0.
TEST(FileTypeGuess, ExtentsOfTheData) {
  struct CASE {
    const char* name;
    std::string text;
    // Left, bottom, right, top in the file's own unit, inches or millimetres.
    double extents[4];
    // 1 when the data lies too far out to be taken as it stands: expected for 2000 inches and for
    // 12000 mm, but not for 3 inches or 120 mm.
    int needs_offset;
  };
  const CASE cases[] = {
      {"RS-274X in inches",
       "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nX-15000Y20000D03*\nX25000D01*\nY-5000D01*\nM02*\n",
       {-1.5, -0.5, 2.5, 2.0},
       0},
      {"RS-274X beyond the range",
       "%FSLAX44Y44*%\n%MOIN*%\n%ADD10C,0.01*%\nG04 X99999999Y99999999 is no coordinate*\nD10*\n"
       "X19990000Y20000000D03*\nX20010000Y20020000D03*\nM02*\n",
       {1999, 2000, 2001, 2002},
       1},
      {"a percent sign in a comment and the framed comment form",
       "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\nG04 50% copper*\nD10*\nX10000Y10000D03*\n"
       "G04%X90000Y90000 framed%*\nX20000Y30000D03*\nM02*\n",
       {1, 1, 2, 3},
       0},
      {"metric, trailing zeros omitted",
       "%FSTAX33Y33*%\n%MOMM*%\n%ADD10C,0.1*%\nD10*\nX12Y-0005D03*\nM02*\n",
       {120, -0.5, 120, -0.5},
       0},
      {"metric beyond ten metres",
       "%FSLAX43Y43*%\n%MOMM*%\n%ADD10C,0.1*%\nD10*\nX12000000Y0D03*\nM02*\n",
       {12000, 0, 12000, 0},
       1},
      {"incremental",
       "%FSLIX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nX10000Y10000D03*\nX10000D03*\nX-30000D03*\nM02*\n",
       {-1, 1, 2, 1},
       0},
      {"RS-274-D between rewind stops",
       "%\nG54D10*\nX015000Y002500D03*\nX-5000Y25000D03*\nM02*\n%\n",
       {-0.5, 0.25, 1.5, 2.5},
       0},
      {"Wessel, the tool numbers left out",
       "M20X10\nM01X015Y-025\nM03X0Y0\nM20X90\nM01X03Y-0025\nM03X0Y0\n",
       {1.5, -2.5, 3.0, -0.25},
       0},
      {"Excellon with decimal points",
       "M48\nINCH,LZ\nT1C0.0400\n%\nT1\nX1.5Y-2.25\nX3.0Y0.5\nM30\n",
       {1.5, -2.25, 3.0, 0.5},
       0},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    GUESS_RESULT r;
    ASSERT_NE(guess_file_content(c.text, r), nullptr);
    // The tolerance allows for rounding when digits are scaled to a decimal value; k tells in the
    // message which edge is off.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(r.extents[k], c.extents[k], 1e-9) << k;
    EXPECT_EQ(r.needs_offset, c.needs_offset);
  }
}

// The kind can be told from the prefix, but extents taken from it alone would be wrong for such
// data.
TEST(FileTypeGuess, DataBeyondTheRangeIsMeasuredToTheEndOfTheFile) {
  TEST_FOLDER folder;
  // Format 4.4 makes 20000000 read as 2000 inches. The loop below repeats that same point until
  // the text is twice the prefix, so the part read first shows nothing but 2000 in both
  // directions.
  std::string text = "%FSLAX44Y44*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nX20000000Y20000000D03*\n";
  while (text.size() < 2 * GUESS_PREFIX_BYTES) text += "X20000000Y20000000D01*\n";
  // The only point that differs, well past the prefix. The 2100 on the right and the 1900 at the
  // bottom can come from nowhere else.
  text += "X21000000Y19000000D01*\nM02*\n";
  write_test_file(folder / "far.gbr", text);
  IMPORT_GUESSFILE record;
  record.path = folder / "far.gbr";
  ASSERT_NE(GuessFileType(&record, 0, nullptr, 0), nullptr);
  EXPECT_EQ(record.result.needs_offset, 1);
  EXPECT_EQ(record.result.extents[0], 2000);
  EXPECT_EQ(record.result.extents[1], 1900);
  EXPECT_EQ(record.result.extents[2], 2100);
  EXPECT_EQ(record.result.extents[3], 2000);
}

// An RS-274-D file takes its data format from an environment of the same stem beside it (our Basic
// Gerber export writes one) and names it as its second name; without one, or beside one that is no
// environment, it is guessed as any RS-274-D file. A file that states its format keeps its guess.
TEST(FileTypeGuess, EnvironmentBesideAnRs274dFile) {
  // States neither units nor digits, so X100000 again reveals the format in use: 10.0 when guessed
  // as 2.4, 1.0 with an environment of 2.5, and 100.0 with 3.4 and trailing zeros omitted, where
  // it reads as 100.000. Its G75 does not win over the environment: the metric case expects
  // all_quadrant 0.
  const std::string basic = "G75*D10*X100000Y50000D3*X0Y0D2*M02*";
  // Has a format statement, so X10000 must read as 1.0 in its own 2.4; the environment's 2.5 would
  // make it 0.1.
  const std::string extended = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nX10000Y5000D03*\nM02*\n";
  const struct {
    const char* what;
    // An empty env_name stands for no neighbouring file. In env, the line after the job name opens
    // with the integer and decimal digit counts, as in 2 5 11 for 2.5. The job name may be blank,
    // but the line has to be there, and zero digit counts make the environment useless.
    std::string data_name, data, env_name, env;
    EXPECT_GUESS e;
    // Whether the environment's path is expected as second_name; an environment that was passed
    // over must not be named either.
    bool second_name;
    double xmax;  // the extents' right edge in file units
  } cases[] = {
      {"no environment",
       "top.gbr",
       basic,
       "",
       "",
       {.kind = GUESS_GERBER_D, .format_known = 0, .integer_digits = 2, .decimal_digits = 4},
       false,
       10.0},
      {"inch 2.5 of the default export format",
       "top.gbr",
       basic,
       "top.env",
       "[<4\ntop\n2 5 11\n\n10 0 0.05 0\n0\n0\n",
       {.kind = GUESS_GERBER_D,
        .inch = 1,
        .absolute = 1,
        .format_known = 1,
        .integer_digits = 2,
        .decimal_digits = 5,
        .all_quadrant = 1,
        .zeros = LEADING},
       true,
       1.0},
      {"metric 3.4 with trailing zeros omitted, incremental, the extension in capitals, no job name",
       "top.gbr",
       basic,
       "top.ENV",
       "[<4\r\n\r\n3 4 4\r\n\r\n0\r\n0\r\n",
       {.kind = GUESS_GERBER_D,
        .inch = 0,
        .absolute = 0,
        .format_known = 1,
        .integer_digits = 3,
        .decimal_digits = 4,
        .all_quadrant = 0,
        .zeros = TRAILING},
       true,
       100.0},
      {"a file without extension",
       "top",
       basic,
       "top.env",
       "[<3\ntop\n2 5 11\n\n0\n0\n",
       {.kind = GUESS_GERBER_D, .format_known = 1, .integer_digits = 2, .decimal_digits = 5},
       true,
       1.0},
      {"an env file that is no environment",
       "top.gbr",
       basic,
       "top.env",
       "apertures of top\n",
       {.kind = GUESS_GERBER_D, .format_known = 0, .integer_digits = 2, .decimal_digits = 4},
       false,
       10.0},
      {"an environment without digits",
       "top.gbr",
       basic,
       "top.env",
       "[<4\ntop\n0 0 0\n\n0\n0\n",
       {.kind = GUESS_GERBER_D, .format_known = 0, .integer_digits = 2, .decimal_digits = 4},
       false,
       10.0},
      {"the environment of another stem",
       "top.gbr",
       basic,
       "top2.env",
       "[<4\ntop\n2 5 11\n\n0\n0\n",
       {.kind = GUESS_GERBER_D, .format_known = 0, .integer_digits = 2, .decimal_digits = 4},
       false,
       10.0},
      {"RS-274X beside an environment",
       "top.gbr",
       extended,
       "top.env",
       "[<4\ntop\n2 5 11\n\n0\n0\n",
       {.kind = GUESS_GERBER_X, .format_known = 1, .integer_digits = 2, .decimal_digits = 4},
       false,
       1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Kept to one case, so that an environment from an earlier row cannot be found beside this
    // data file.
    TEST_FOLDER folder;
    const std::string data = folder / c.data_name;
    write_test_file(data, c.data);
    if (!c.env_name.empty()) write_test_file(folder / c.env_name, c.env);
    IMPORT_GUESSFILE record;
    record.path = data;
    // Stops the test here on a failed guess, since the comparisons below would only repeat that
    // failure.
    ASSERT_NE(GuessFileType(&record, 0, nullptr, 0), nullptr);
    check(c.what, record.result, c.e);
    // Compares the full path in the spelling it was written with, so top.ENV has to come back in
    // capitals.
    EXPECT_EQ(record.result.second_name, c.second_name ? folder / c.env_name : std::string());
    EXPECT_DOUBLE_EQ(record.result.extents[2], c.xmax);
  }
}
