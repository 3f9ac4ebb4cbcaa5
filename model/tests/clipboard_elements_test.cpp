// The clipboard block: its codec, blocks from outside that must paste nothing, and copy and paste
// through the job: the reference text carries its unit, a locked copy pastes only in its own
// process, one undo removes a paste.

#include "model/clipboard_elements.h"

#include <cstring>
#include <sstream>

#include "model/nc_tools.h"
#include "model/routing_path.h"
#include "model/tests/job_file_support.h"
#include "model/undo.h"
#include "platform/headless/headless_ui.h"
#include "utility/le_codec.h"
#include "utility/messages.h"

namespace {

std::vector<uint8_t> bytes_of(const char* text) { return std::vector<uint8_t>(text, text + std::strlen(text)); }

// The display unit alone; the job's unit system stays.
void show_in(int unit) {
  display_unit = static_cast<int8_t>(unit);
  display_factor = db_units_per(unit);
  display_decimals = unit_decimals(unit);
}

// Pads and a trace on layers 1 and 2 in steps of `step` database units (254 in a metric job and
// 100 in an inch job are the same length), moved by dx, every element selected when asked.
void build_job(int32_t step, int32_t dx, bool selected = true) {
  const uint32_t d10 = round_aperture(10, 10 * step);
  add_pad(0, 1, 1, d10, 100 * step + dx, 200 * step);
  add_pad(0, 2, 1, d10, -30 * step + dx, 7 * step);
  add_trace(0, 2, 1, d10, dx, 0, 1000 * step + dx, 500 * step);
  if (selected) select_all_elements(true);
}

// The dump without the drill tools (a metric job brings its own default tool table).
std::string dump_without_tools() {
  std::string out;
  std::istringstream lines(dump_job());
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("TOOL ", 0) != 0) out += line + "\n";
  return out;
}

constexpr int32_t METRIC_STEP = 254, INCH_STEP = 100;

class ClipboardElements : public JobTest {
 protected:
  void TearDown() override {
    platform::headless_ui().reset();
    JobTest::TearDown();
  }
};

}  // namespace

TEST(ClipboardBlock, RoundTripKeepsEveryPart) {
  const std::vector<uint8_t> job = bytes_of("job file bytes");
  for (const std::string_view text : {std::string_view("1.5 -2 mm"), std::string_view()}) {
    std::vector<uint8_t> block;
    ASSERT_TRUE(encode_clipboard_block(block, text, 4711, job));
    EXPECT_EQ(block.size(), CLIPBOARD_BLOCK_OVERHEAD + text.size() + job.size());
    EXPECT_EQ(block[4 + text.size()], 0);
    const auto view = decode_clipboard_block(block);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->reference_text, text);
    EXPECT_EQ(view->source_process, 4711u);
    EXPECT_EQ(std::vector<uint8_t>(view->job_file.begin(), view->job_file.end()), job);
  }
}

// Blocks another process may have put there: every malformed one is refused without reading past
// its end (the test runs under the sanitizers in the fuzz build too).
TEST(ClipboardBlock, MalformedBlocksAreRefused) {
  std::vector<uint8_t> good;
  ASSERT_TRUE(encode_clipboard_block(good, "0 0 inch", 0, bytes_of("JOB")));
  const size_t n_field = 4 + 8 + 1 + 4;

  struct CASE {
    const char* what;
    std::vector<uint8_t> block;
  };
  std::vector<CASE> cases;
  cases.push_back({"three bytes", {3, 0, 0}});
  cases.push_back({"empty", {}});
  {
    std::vector<uint8_t> b = good;
    le::put_u32(b.data(), 0xFFFFFFFCu);  // 32-bit header arithmetic would wrap to a tiny header
    cases.push_back({"text length 0xFFFFFFFC", b});
  }
  {
    std::vector<uint8_t> b = good;
    b[4 + 8] = ' ';
    cases.push_back({"no zero after the text", b});
  }
  {
    std::vector<uint8_t> b = good;
    le::put_u32(b.data() + n_field, 4);
    cases.push_back({"N one too large", b});
  }
  {
    std::vector<uint8_t> b = good;
    le::put_u32(b.data() + n_field, 2);
    cases.push_back({"N one too small", b});
  }
  {
    std::vector<uint8_t> b = good;
    b.pop_back();
    cases.push_back({"block cut short", b});
  }
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(decode_clipboard_block(c.block));
    EXPECT_EQ(paste_clipboard_block(c.block, 0, 0, 1), PASTE_RESULT::IGNORED);
  }
  EXPECT_TRUE(decode_clipboard_block(good));
}

TEST_F(ClipboardElements, PasteLandsWhereTheReferenceMovesWhateverTheUnit) {
  build_job(INCH_STEP, 500000, false);  // pastes come in unselected
  const std::string expected = dump_without_tools();
  clear_database(true, false);

  // Copied from a metric job shown in mm, pasted into an inch job: the unit travels with the text.
  set_unit_globals(UNIT_MM);
  show_in(UNIT_MM);
  build_job(METRIC_STEP, 0);
  std::vector<uint8_t> block;
  ASSERT_TRUE(copy_selection_block(block, 2540000, 5080000, 0));
  const auto view = decode_clipboard_block(block);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->reference_text, "25.4 50.8 mm");
  clear_database(true, false);
  set_unit_globals(UNIT_INCH);
  show_in(UNIT_INCH);

  uint32_t pasted = 0;
  ASSERT_EQ(paste_clipboard_block(block, 1500000, 2000000, 0, &pasted), PASTE_RESULT::PASTED);
  EXPECT_EQ(pasted, 3u);
  EXPECT_EQ(status_line_text, "3 elements pasted");
  EXPECT_EQ(dump_without_tools(), expected);
}

// One undo takes the paste back whole: its elements, and the tools its routing paths took (pasted
// onto a job whose tools of those numbers and sizes are plated drills).
TEST_F(ClipboardElements, OneUndoRemovesThePaste) {
  static const int tools[] = {6, 7, 9};
  struct CASE {
    const char* what;
    void (*copied)();  // the selection copied, in a job of its own
    void (*job)();     // the job pasted into
  };
  const CASE cases[] = {
      {"pads and a trace", [] { build_job(INCH_STEP, 0); }, [] { build_job(INCH_STEP, 0, false); }},
      {"routing paths",
       [] {
         for (const int t : tools) {
           nc_tool_table.set({t, 10000 * t, TOOL_ROUT});
           find_or_create_bucket({1, 3, 1}, EL_PATH, static_cast<uint32_t>(t));
           add_path_record(new pkPOLY_D(make_poly({{0, 0}, {50000, 0}, {50000, 50000 * t}}, true), t));
         }
         update_highest_layers(0x3);
       },
       [] {
         build_job(INCH_STEP, 0, false);
         for (const int t : tools) nc_tool_table.set({t, 10000 * t, TOOL_PLATED});
       }},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    clear_database(true, false);
    c.copied();
    std::vector<uint8_t> block;
    ASSERT_TRUE(copy_selection_block(block, 0, 0, 0));
    clear_database(true, false);
    c.job();
    undo_clear();
    const std::string before = dump_job();

    ASSERT_EQ(paste_clipboard_block(block, 7000, -3000, 0), PASTE_RESULT::PASTED);
    EXPECT_NE(dump_job(), before);
    ASSERT_TRUE(undo_available());
    undo_last();
    EXPECT_EQ(dump_job(), before);
    EXPECT_FALSE(undo_available());
  }
}

// Pasted routing paths take the job's tool of the same number when its size is theirs, and that tool
// keeps its type: a plated drill tool is not turned into a rout tool by a path that uses it. A tool
// the job does not define yet becomes a rout tool.
TEST_F(ClipboardElements, PastedPathsKeepTheTypeOfTheirJobTool) {
  for (const int t : {6, 7}) {
    nc_tool_table.set({t, 10000 * t, TOOL_ROUT});
    find_or_create_bucket({1, 3, 1}, EL_PATH, static_cast<uint32_t>(t));
    add_path_record(new pkPOLY_D(make_poly({{0, 0}, {50000, 0}, {50000, 50000 * t}}, true), t));
  }
  update_highest_layers(0x3);
  std::vector<uint8_t> block;
  ASSERT_TRUE(copy_selection_block(block, 0, 0, 0));
  clear_database(true, false);
  build_job(INCH_STEP, 0, false);
  nc_tool_table.set({6, 60000, TOOL_PLATED});
  ASSERT_EQ(paste_clipboard_block(block, 0, 0, 0), PASTE_RESULT::PASTED);
  EXPECT_EQ(nc_tool_table.type[6], TOOL_PLATED);
  EXPECT_EQ(nc_tool_table.size[6], 60000u);
  EXPECT_EQ(nc_tool_table.type[7], TOOL_ROUT);
  EXPECT_EQ(nc_tool_table.size[7], 70000u);
  EXPECT_EQ(path_counts[6], 1u);
  EXPECT_EQ(path_counts[7], 1u);
}

TEST_F(ClipboardElements, LockedCopyPastesOnlyInItsOwnProcess) {
  build_job(INCH_STEP, 0);
  std::vector<uint8_t> block;
  ASSERT_TRUE(copy_selection_block(block, 0, 0, 42));
  select_all_elements(false);
  const std::string before = dump_job();

  EXPECT_EQ(paste_clipboard_block(block, 10, 10, 43), PASTE_RESULT::LOCKED);
  EXPECT_EQ(dump_job(), before);
  ASSERT_EQ(platform::headless_ui().boxes().size(), 1u);
  EXPECT_EQ(platform::headless_ui().boxes()[0].text, "Paste not allowed. Copy source does not allow save/export");

  EXPECT_EQ(paste_clipboard_block(block, 10, 10, 42), PASTE_RESULT::PASTED);
}

TEST_F(ClipboardElements, ReferenceWithoutAKnownUnitPastesNothing) {
  build_job(INCH_STEP, 0);
  std::vector<uint8_t> copied;
  ASSERT_TRUE(copy_selection_block(copied, 0, 0, 0));
  const auto view = decode_clipboard_block(copied);
  ASSERT_TRUE(view);
  std::vector<uint8_t> block;
  ASSERT_TRUE(encode_clipboard_block(block, "0 0 furlong", 0, view->job_file));
  clear_database(true, false);
  const std::string before = dump_job();
  EXPECT_EQ(paste_clipboard_block(block, 0, 0, 0), PASTE_RESULT::IGNORED);
  EXPECT_EQ(dump_job(), before);
}
