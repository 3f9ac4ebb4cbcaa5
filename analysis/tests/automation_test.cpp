/*
 * Checks how the automation link runs a command line: finding the handler, reading its arguments,
 * collecting its result and turning each way of ending into a status. Most tests put their code
 * into test_body and send a line starting with "T" through process_cmd; test_lookup maps that name
 * to run_test_body, which calls it. The tests then compare the status and result in the response,
 * the message boxes the headless UI has kept, and global state such as the undo limit. Units,
 * database and boxes are shared between tests and are reset in TearDown.
 */
#include "analysis/automation.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "analysis/analysis_support.h"
#include "analysis/command_table.h"
#include "model/aperture_shapes.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/undo.h"
#include "model/units.h"
#include "platform/headless/headless_ui.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"

namespace {

// The body of the test-only command "T", set by each test.
std::function<void()> test_body;
void run_test_body() { test_body(); }
COMMAND_HANDLER test_lookup(const std::string& name) {
  return strcasecmp(name.c_str(), "T") == 0 ? run_test_body : nullptr;
}

class Automation : public ::testing::Test {
 protected:
  void SetUp() override {
    extra_command_lookup = test_lookup;
    link.temp_folder = ::testing::TempDir() + "automation";
    std::filesystem::create_directories(link.temp_folder);
  }
  void TearDown() override {
    extra_command_lookup = nullptr;
    test_body = nullptr;
    set_units(UNIT_INCH);
    clear_database(true, false);
    platform::headless_ui().reset();
  }
  static void set_units(int unit) {
    display_unit = static_cast<int8_t>(unit);
    set_unit_globals(unit);
  }
  DFM_RESPONSE run(const std::string& line) {
    DFM_RESPONSE r;
    r.command = line;
    link.process_cmd(&r);
    return r;
  }
  std::vector<std::string> box_texts() const {
    std::vector<std::string> out;
    for (const auto& b : platform::headless_ui().boxes()) out.push_back(b.text);
    return out;
  }
  std::string write_file(const std::string& name, const std::string& text) const {
    const std::string path = link.temp_folder + "/" + name;
    // Binary mode keeps the carriage returns and line feeds as given, which the test of file lines
    // depends on.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  static void stage_pad(int layer) {
    set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 1000));
    find_or_create_bucket({2, layer, 1}, EL_PAD, dcode_index(10));
    add_pad_record(0, 0);
  }

  QUOTE_DATA link;
};

TEST_F(Automation, TableIsSortedWithoutCaseAndFoundInAnyCase) {
  const auto table = automation_command_table();
  for (size_t i = 1; i < table.size(); ++i)
    EXPECT_LT(strcasecmp(table[i - 1].name, table[i].name), 0) << table[i - 1].name << " / " << table[i].name;
  for (const auto& e : table) {
    std::string lower = e.name, upper = e.name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(find_command(lower), e.handler) << lower;
    EXPECT_EQ(find_command(upper), e.handler) << upper;
    // A known name with a letter added must not be found, so a name has to match in full.
    EXPECT_EQ(find_command(std::string(e.name) + "s"), nullptr);
  }
  EXPECT_EQ(find_command(""), nullptr);
}

// Every way a command can end, and the status the control gets for it.
TEST_F(Automation, EachOutcomeHasItsStatus) {
  struct CASE {
    const char* what;
    std::string line;
    std::function<void()> body;
    int32_t status;
  };
  // Errors shown by a message alone count as failures too: the body returns normally and the
  // status is still 5. An unknown name gives 4 but an empty line gives 5. QUOTE_EXCEPTION hands
  // over its own number, so 2 and -1 come through unchanged, while TOO_MANY_ERRORS ends the
  // command with 0, as a success.
  const std::vector<CASE> cases = {
      {"known command", "NewQuote", [] {}, 0},
      {"other letter case", "nEWqUOTE", [] {}, 0},
      {"extra letter", "NewQuotes", [] {}, 4},
      {"empty line", "", [] {}, 5},
      {"bad arguments", "T", [] { next_arg(); }, 5},
      {"own error text", "T", [] { throw QTR_EXCEPTION("No board"); }, 5},
      {"error shown by text", "T", [] { show_error("Shown %d", 1); }, 5},
      {"error shown by number", "T", [] { show_error_number(14); }, 5},
      {"cancel without exception", "T", [] { drop_staging_aborted(); }, 7},
      {"cancel", "T", [] { throw USER_CANCEL_EXCEPTION(); }, 7},
      {"command status", "T", [] { throw QUOTE_EXCEPTION{2}; }, 2},
      {"close", "T", [] { throw QUOTE_EXCEPTION{-1}; }, -1},
      {"limit reached", "T", [] { throw TOO_MANY_ERRORS(); }, 0},
      {"memory", "T", [] { throw std::bad_alloc(); }, 8},
      {"file", "T", [] { throw std::filesystem::filesystem_error("x", std::make_error_code(std::errc::io_error)); }, 6},
      {"debug exception", "T", [] { throw DEBUG_EXCEPTION(2, 0, ""); }, 5},
      {"unparsable layer set", "T, 1-x", [] { next_layer_set(false, false); }, 5},
  };
  for (const auto& c : cases) {
    test_body = c.body;
    const DFM_RESPONSE r = run(c.line);
    EXPECT_EQ(r.status, c.status) << c.what;
  }
}

TEST_F(Automation, BadArgumentsAreShownOnceAfterTheCommandLine) {
  test_body = [] {
    add_result("partial\n");
    next_layer();
  };
  const DFM_RESPONSE r = run("T, 300");
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.result, "partial\n");
  EXPECT_EQ(box_texts(), std::vector<std::string>{"T, 300\nBad or missing arguments"});
}

TEST_F(Automation, UnknownCommandWarnsWithTheLine) {
  EXPECT_EQ(run("Frobnicate, 1").status, 4);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"---WARNING---\nUnimplemented command:\nFrobnicate, 1."});
}

TEST_F(Automation, FailedCommandLeavesNothingStaged) {
  // Both ways out are tried, bad arguments with 5 and a cancel with 7, since either one must drop
  // the staged pad.
  for (int32_t status : {5, 7}) {
    test_body = [status] {
      stage_pad(3);
      if (status == 7) throw USER_CANCEL_EXCEPTION();
      throw_bad_arguments();
    };
    EXPECT_EQ(run("T").status, status);
    EXPECT_FALSE(element_dbs[2].layers[3].has_sublayers()) << status;
  }
}

TEST_F(Automation, CommandArrivingWhileOneRunsIsRefused) {
  DFM_RESPONSE inner;
  test_body = [&] {
    add_result("outer\n");
    inner.command = "NewQuote";
    // Sends a second command through the same link while the first is still inside its handler.
    // The refusal must leave the inner result empty and must not disturb the text the outer
    // command has collected.
    link.process_cmd(&inner);
  };
  const DFM_RESPONSE outer = run("T");
  EXPECT_EQ(inner.status, 8);
  EXPECT_EQ(inner.result, "");
  EXPECT_EQ(outer.status, 0);
  EXPECT_EQ(outer.result, "outer\n");
  ASSERT_EQ(platform::headless_ui().boxes().size(), 1u);
  EXPECT_EQ(box_texts()[0],
            "---WARNING---\nAnother command is being processed while receiving:\n--- NewQuote ---\nThe command "
            "being processed is:\n--- T ---.");
}

TEST_F(Automation, UndoBudgetIsZeroWhileACommandRunsAndComesBack) {
  const uint32_t before = undo_memory.limit;
  uint32_t during = 1;
  // The second pass leaves by an exception, and the limit has to come back on that road as well.
  for (bool fail : {false, true}) {
    test_body = [&, fail] {
      during = undo_memory.limit;
      if (fail) throw std::bad_alloc();
    };
    run("T");
    EXPECT_EQ(during, 0u);
    EXPECT_EQ(undo_memory.limit, before);
  }
  EXPECT_EQ(result_target, nullptr);
}

TEST(AutomationStatus, ControlAnswerText) {
  EXPECT_EQ(status_text(0), "Yes");
  EXPECT_EQ(status_text(-1), "Yes");
  EXPECT_EQ(status_text(5), "5");
}

// Each reader on the arguments after the command name; "BAD" for bad arguments.
TEST_F(Automation, ReadersAcceptAndRefuse) {
  // The words' positions are the results: "Ho" fits both Home and HoweWithFrame and gives the
  // first, 2, while "Howe" fits just the second and gives 3. The null pointer ends the list.
  const char* const zoom_words[] = {"False", "True", "Home", "HoweWithFrame", "Frame", nullptr};
  using READER = std::function<std::string()>;
  const READER boolean = [] { return std::string(next_bool() ? "true" : "false"); };
  const READER choice = [&] { return std::to_string(next_choice(zoom_words)); };
  const READER layer = [] { return std::to_string(next_layer()); };
  const READER layer_all = [] { return std::to_string(next_layer_or_all()); };
  const READER distance = [] { return std::to_string(next_distance()); };
  const READER nonneg = [] { return std::to_string(next_nonneg_distance()); };
  const READER int_1_15 = [] { return std::to_string(next_int_in(1, 15)); };
  const READER point = [] {
    const lPOINT p = next_point();
    return std::to_string(p.x) + " " + std::to_string(p.y);
  };
  // next_xy_point reports a mismatch by returning false instead of failing the command, so "false"
  // and "BAD" are different outcomes here.
  const READER xy = [] {
    lPOINT p;
    return next_xy_point(p) ? std::to_string(p.x) + " " + std::to_string(p.y) : std::string("false");
  };
  const READER layers = [] {
    std::string text;
    next_layer_set(false, false).ranges_text(text);
    return text;
  };
  // Shows that next_layer takes one argument and leaves the rest: from "4, 2, 5-7, 9" it reads 4,
  // and the set reads 2, 5-7, 9.
  const READER layers_then_more = [] {
    const int first = next_layer();
    std::string text;
    next_layer_set(false, false).ranges_text(text);
    return std::to_string(first) + " | " + text;
  };
  struct CASE {
    const char* args;
    const READER* reader;
    const char* expected;
  };
  // Layer 0 is refused where one layer is wanted, but stands for all layers where that is allowed.
  // An inch is 1,000,000 units, so 0.004 gives 4000, and 99999999 goes beyond 32 bits. The point
  // "2000, 0" is refused although 2,000,000,000 would still fit in 32 bits, so points are held to
  // a narrower range than the integer type. Boolean words must match in case; choice words need
  // not.
  const std::vector<CASE> cases = {
      {"On", &boolean, "true"},
      {"Yes", &boolean, "true"},
      {"False", &boolean, "false"},
      {"on", &boolean, "BAD"},
      {"TRUE", &boolean, "BAD"},
      {"Ho", &choice, "2"},
      {"Howe", &choice, "3"},
      {"fr", &choice, "4"},
      {"t", &choice, "1"},
      {"255", &layer, "255"},
      {"0", &layer, "BAD"},
      {"256", &layer, "BAD"},
      {"x", &layer, "BAD"},
      {"20x", &layer, "BAD"},
      {"8 6", &layer, "BAD"},
      {"2-3", &layer, "BAD"},
      {"all", &layer_all, "0"},
      {"7", &layer_all, "7"},
      {"0", &layer_all, "0"},
      {"seven", &layer_all, "BAD"},
      {"7x", &layer_all, "BAD"},
      {"7 8", &layer_all, "BAD"},
      {"1-2", &layer_all, "BAD"},
      {"0.004", &distance, "4000"},
      {"-0.5", &distance, "-500000"},
      {"1x", &distance, "BAD"},
      {"99999999", &distance, "BAD"},
      {"-0.001", &nonneg, "BAD"},
      {"15", &int_1_15, "15"},
      {"16", &int_1_15, "BAD"},
      {"1, 2", &point, "1000000 2000000"},
      {"2000, 0", &point, "BAD"},
      {"1", &point, "BAD"},
      {"X1, Y-2", &xy, "1000000 -2000000"},
      {"x1, Y2", &xy, "false"},
      {"X, Y2", &xy, "false"},
      {"Y1, X2", &xy, "false"},
      {"2, 5-7, 9", &layers, "2, 5-7, 9"},
      {"1-x", &layers, "BAD"},
      {"", &layers, "BAD"},
      {"4, 2, 5-7, 9", &layers_then_more, "4 | 2, 5-7, 9"},
  };
  for (const auto& c : cases) {
    std::string got;
    test_body = [&] { got = (*c.reader)(); };
    const DFM_RESPONSE r = run(std::string("T, ") + c.args);
    if (r.status == 5) got = "BAD";
    EXPECT_EQ(got, c.expected) << c.args;
  }
}

TEST_F(Automation, RelativePathsAreTakenFromTheTempFolder) {
  const std::string folder = link.temp_folder;
  struct CASE {
    const char* arg;
    std::string expected;
  };
  // A leading slash, a leading backslash or a drive letter marks a path as absolute, and it is
  // passed on unchanged; the others get the folder and a slash in front.
  const std::vector<CASE> cases = {
      {"a.txt", folder + "/a.txt"},     {"sub/a.txt", folder + "/sub/a.txt"}, {"/abs/a.txt", "/abs/a.txt"},
      {"\\abs\\a.txt", "\\abs\\a.txt"}, {"C:\\a.txt", "C:\\a.txt"},
  };
  for (const auto& c : cases) {
    std::string got;
    test_body = [&] { got = next_path(); };
    EXPECT_EQ(run(std::string("T, ") + c.arg).status, 0);
    EXPECT_EQ(got, c.expected) << c.arg;
  }
}

TEST_F(Automation, LayerSetWordsSelectByData) {
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 1000));
  for (int l : {3, 8}) {
    find_or_create_bucket({0, l, 1}, EL_PAD, dcode_index(10));
    add_pad_record(0, 0);
  }
  // Layer 8 holds data but is hidden, so it tells the two words apart: with data asked for, All
  // gives 3, 8 and Visible gives 3.
  layer_attrs[8].cfg.state &= static_cast<uint8_t>(~LAYER_VISIBLE);
  struct CASE {
    const char* args;
    bool only_with_data;
    const char* expected;
  };
  const std::vector<CASE> cases = {
      {"All", true, "3, 8"}, {"all", false, "1-255"}, {"Visible", true, "3"},
      {"1-5", true, "3"},    {"1-5", false, "1-5"},   {"VISIBLE", false, "1-7, 9-255"},
  };
  for (const auto& c : cases) {
    std::string got;
    test_body = [&] { next_layer_set(c.only_with_data, false).ranges_text(got); };
    EXPECT_EQ(run(std::string("T, ") + c.args).status, 0) << c.args;
    EXPECT_EQ(got, c.expected) << c.args << " " << c.only_with_data;
  }
  // TearDown does not restore layer states, so the hidden layer is shown again here.
  layer_attrs[8].cfg.state |= LAYER_VISIBLE;
}

// error_limit 2: counted lines stop at the limit (ending the command or dropping the rest), while
// counted violations always end it after writing the line that meets the limit.
TEST_F(Automation, ErrorLimitEndsOrDropsCountedLines) {
  struct CASE {
    bool violations;
    uint8_t continue_at_limit;
    int lines;
    bool body_finished;
  };
  // Five lines are tried with a limit of 2. Plain lines stop at two, and continue_at_limit decides
  // whether the body goes on without output or is ended. Violations give three lines in both
  // settings, and the body is ended each time.
  const std::vector<CASE> cases = {
      {false, 0, 2, false},
      {false, 1, 2, true},
      {true, 0, 3, false},
      {true, 1, 3, false},
  };
  for (const auto& c : cases) {
    link.error_limit = 2;
    link.continue_at_limit = c.continue_at_limit;
    count_limit = 5000;
    bool finished = false;
    test_body = [&] {
      for (int i = 0; i < 5; ++i) {
        if (c.violations) write_counted_violation({0, 0, 4000, 0}, 1);
        else add_counted_result("line %d\n", i);
      }
      finished = true;
    };
    const DFM_RESPONSE r = run("T");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(std::count(r.result.begin(), r.result.end(), '\n'), c.lines) << c.violations << c.continue_at_limit;
    EXPECT_EQ(finished, c.body_finished);
  }
}

TEST_F(Automation, ViolationsAtOrAboveTheCountLimitAndWarningsAreNotCounted) {
  link.error_limit = 1;
  count_limit = 4000;
  test_body = [] {
    // None of these six lines counts: 4000 is not below the count limit, and severity 0 is a
    // warning. The first 3999 line is then the one error allowed, and the second ends the command
    // after being written, so 6 + 2 = 8 lines.
    for (int i = 0; i < 3; ++i) {
      write_counted_violation({0, 0, 4000, 0}, 1);
      write_counted_violation({0, 0, 10, 0}, 0);
    }
    write_counted_violation({0, 0, 3999, 0}, 1);
    write_counted_violation({0, 0, 3999, 0}, 1);
  };
  link.current_layer = 0;
  const DFM_RESPONSE r = run("T");
  EXPECT_EQ(std::count(r.result.begin(), r.result.end(), '\n'), 8);
  // The fields are the severity word, the layer, then x1, y1, x2, y2 in inches; 4000 units print
  // as 0.004.
  EXPECT_EQ(r.result.substr(0, r.result.find('\n')), "Error, 0, 0, 0, 0.004, 0");
}

TEST_F(Automation, DistancesUseTheDisplayUnitsDecimals) {
  struct CASE {
    int unit;
    int32_t value;
    const char* expected;
  };
  // The unit decides the scale: 1,000,000 units make an inch or a centimetre, 1000 a mil and
  // 100,000 a millimetre, so 4500 prints as 4.5 in mils. Zeros at the end are dropped, as -2
  // shows.
  const std::vector<CASE> cases = {
      {UNIT_INCH, 4000, "0.004"},  {UNIT_INCH, 1, "0.000001"}, {UNIT_MIL, 4500, "4.5"},     {UNIT_MIL, 1, "0.001"},
      {UNIT_MM, 12345, "0.12345"}, {UNIT_CM, 1, "0.000001"},   {UNIT_INCH, -2000000, "-2"},
  };
  for (const auto& c : cases) {
    set_units(c.unit);
    std::string got;
    test_body = [&] {
      got = format_distance(c.value);
      // The callback fills in just the text; the layer number before it and the line end after it
      // are added by for_each_layer_result.
      for_each_layer_result(LAYER_SET::from_text("2, 4"),
                            [&](std::string& out, int layer) { out = got + "/" + std::to_string(layer); });
    };
    const DFM_RESPONSE r = run("T");
    EXPECT_EQ(got, c.expected) << c.unit << " " << c.value;
    EXPECT_EQ(r.result, "2, " + got + "/2\n4, " + got + "/4\n");
  }
}

TEST_F(Automation, FileLinesRunWithTheirOwnArgumentsAndABadLineNamesTheFile) {
  const std::string long_line = std::string(400, '7');
  // Mixes line ends (CR LF, LF and a lone CR), a blank line, padding and a 400-character line.
  // Blank lines are skipped and padding is trimmed, so four lines reach the callback.
  const std::string good = write_file("good.txt", "1\r\n\r\n  2  \n" + long_line + "\r3\n");
  const std::string bad = write_file("bad.txt", "1\n2\nthree\n4\n");
  std::vector<std::string> lines;
  std::string after;
  test_body = [&] {
    // While the callback runs, link.args holds the file's line; afterwards the command's own
    // remaining argument, tail, is back.
    for_each_file_line([&] {
      lines.push_back(link.args.text);
      next_number_text();
      return true;
    });
    after = link.args.text;
  };
  DFM_RESPONSE r = run("T, good.txt, tail");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"1", "2", long_line, "3"}));
  EXPECT_EQ(after, "tail");

  lines.clear();
  r = run("T, bad.txt");
  EXPECT_EQ(r.status, 5);
  // The line is recorded before it is parsed, so the bad third line is in the list and the fourth
  // is not reached.
  EXPECT_EQ(lines.size(), 3u);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"T, bad.txt\nError in file '" + bad + "':\nthree"});

  platform::headless_ui().reset();
  // A callback that returns false is treated like a line that cannot be read: the box names the
  // file and the line it stopped at.
  test_body = [&] { for_each_file_line([] { return false; }); };
  EXPECT_EQ(run("T, good.txt").status, 5);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"T, good.txt\nError in file '" + good + "':\n1"});
  EXPECT_EQ(run("T, missing.txt").status, 5);
}

}  // namespace
