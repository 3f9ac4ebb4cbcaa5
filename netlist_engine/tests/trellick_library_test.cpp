/*
 * Drives the engine as a shared library through its exported functions, the way a host program
 * does. A run goes through init (options from a macro string or the sheet), start, the D-codes,
 * tlk_ready_for_board_data, one build per board layer and the extraction; extract with null
 * releases it. Results come back as return codes, as net numbers written into the caller's
 * elements, and through the host's ports, whose headless versions record boxes and progress. The
 * tests follow this order and also break it, with bad values, cancels and refused conversions.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "netlist_engine/layer_stack.h"
#include "netlist_engine/options.h"
#include "netlist_engine/tests/netlist_fixture.h"
#include "platform/headless/headless_cancel.h"
#include "platform/headless/headless_progress_dialog.h"
#include "platform/headless/headless_ui.h"
#include "utility/testing/test_files.h"

namespace {

// The library as the main program loads it, with the host's ports handed over.
class TrellickLibrary : public ::testing::Test {
 protected:
  // RTLD_NOW resolves the library's undefined symbols at load, so a missing one fails here and not
  // in the middle of a test; RTLD_LOCAL keeps its symbols from serving libraries loaded later. The
  // ports are passed in the order message UI, progress dialog, cancel.
  void SetUp() override {
    handle_ = dlopen(TRELLICK_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    init_ = reinterpret_cast<decltype(init_)>(dlsym(handle_, "tlk_init"));
    start_ = reinterpret_cast<decltype(start_)>(dlsym(handle_, "tlk_start"));
    put_dcode_ = reinterpret_cast<decltype(put_dcode_)>(dlsym(handle_, "tlk_put_dcode_data"));
    build_layer_ = reinterpret_cast<decltype(build_layer_)>(dlsym(handle_, "tlk_build_layer_data"));
    extract_ = reinterpret_cast<decltype(extract_)>(dlsym(handle_, "tlk_extract_nets"));
    ports_ = {&platform::headless_ui(), &platform::headless_progress_dialog(), &platform::headless_cancel()};
  }
  // A test that stops at a failed assertion can leave a run open, so it is released before the
  // library is unloaded. extract_ is null when the library did not load.
  void TearDown() override {
    if (extract_) extract_(nullptr);
    platform::headless_ui().reset();
    platform::headless_progress_dialog().reset();
    if (handle_) dlclose(handle_);
  }
  // The parameters point at ports_ itself, so a later change to it, such as clearing option_sheet,
  // reaches parameters made earlier.
  KRX_APP_PARAMS params(const TEST_JOB& job, int mode) {
    KRX_APP_PARAMS p = job.params();
    p.mode = mode;
    p.ports = &ports_;
    return p;
  }
  std::vector<std::string> box_texts() const {
    std::vector<std::string> out;
    for (const auto& b : platform::headless_ui().boxes()) out.push_back(b.text);
    return out;
  }

  void* handle_ = nullptr;
  int (*init_)(KRX_APP_PARAMS*, TLK_PARAM_BLOCK*) = nullptr;
  int (*start_)(KRX_APP_PARAMS*, TLK_PARAM_BLOCK*) = nullptr;
  int (*put_dcode_)(const KRX_DCODE_DATA*) = nullptr;
  int (*build_layer_)(int, pkPOLY*, int) = nullptr;
  int (*extract_)(KRX_APP_PARAMS*) = nullptr;
  TLK_HOST_PORTS ports_;
};

}  // namespace

TEST(TrellickExports, ExactlyTheNineFunctions) {
  const std::string command = std::string("nm -D --defined-only ") + TRELLICK_PATH;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[512];
  while (fgets(line, sizeof line, pipe)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // The name is the last field of the line. Without a space find_last_of gives npos, and npos +
    // 1 wraps to 0, so the whole line is taken.
    const size_t space = text.find_last_of(' ');
    names.insert(text.substr(space + 1));
  }
  // A failed nm shows here instead of as a puzzling difference between the name sets.
  ASSERT_EQ(pclose(pipe), 0);
  const std::set<std::string> expected = {"tlk_init",
                                          "tlk_start",
                                          "tlk_put_dcode_data",
                                          "tlk_put_NC_data",
                                          "tlk_ready_for_board_data",
                                          "tlk_build_layer_data",
                                          "tlk_extract_nets",
                                          "tlk_progress_message",
                                          "tlk_export_net_list"};
  EXPECT_EQ(names, expected);
}

TEST_F(TrellickLibrary, ReleaseTwiceAndModesOutOfRange) {
  EXPECT_EQ(extract_(nullptr), 5);
  EXPECT_EQ(extract_(nullptr), 5);
  TEST_JOB job;
  TLK_PARAM_BLOCK block{};
  KRX_APP_PARAMS p = params(job, 2);
  p.message_out = "old";
  EXPECT_EQ(init_(&p, &block), 2);
  EXPECT_EQ(start_(&p, &block), 2);
  p.mode = 1;
  // Mode 1 exports, which needs an earlier extraction; there is none, so init returns 4 and shows
  // one box.
  EXPECT_EQ(init_(&p, &block), 4);
  EXPECT_EQ(p.message_out, "");
  ASSERT_EQ(box_texts().size(), 1u);
  EXPECT_EQ(box_texts()[0].rfind("You must first extract the netlist data before you may export it.", 0), 0u);
}

TEST_F(TrellickLibrary, MacroStartAndFailuresReachTheHostPorts) {
  TEST_JOB job;
  job.set_layer(1, LT_CPU, 1);
  job.set_layer(2, LT_CPL, 2);
  job.add_pad(1, 0, 0, 0, NO_NET);
  job.add_pad(2, 0, 0, 0, NO_NET);
  TLK_PARAM_BLOCK block{};
  KRX_APP_PARAMS p = params(job, 0);
  p.macro = "ExportFiles=True, Format2=True";
  ASSERT_EQ(init_(&p, &block), 0);
  EXPECT_TRUE(block.options & TLK_OPT_WRITE_EXPORT_FILES);
  EXPECT_EQ(p.options_out, "ExportFiles=True, Format2=True");
  EXPECT_EQ(block.min_plane_size, 3000);
  // The block still carries the flag from the call before, so False has to clear it, not just
  // leave it unset.
  p.macro = "ExportFiles=False, Format2=True";
  ASSERT_EQ(init_(&p, &block), 0);
  EXPECT_FALSE(block.options & TLK_OPT_WRITE_EXPORT_FILES);
  p.macro = "MinPlane=0";
  EXPECT_EQ(init_(&p, &block), 2);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Bad or missing MinPlaneSize property value in macro string"});
  platform::headless_ui().reset();

  p.macro = "Combine=T";
  ASSERT_EQ(init_(&p, &block), 0);
  ASSERT_EQ(start_(&p, &block), 0);
  EXPECT_TRUE(platform::headless_progress_dialog().is_open());
  KRX_DCODE_DATA bad;
  bad.index = 10000;
  // 10000 is refused as a table index; besides returning 2 this ends the run, so start is called
  // again below.
  EXPECT_EQ(put_dcode_(&bad), 2);
  EXPECT_FALSE(platform::headless_progress_dialog().is_open());  // the failure released the run
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Internal error: D-code index."});
  platform::headless_ui().reset();

  ASSERT_EQ(start_(&p, &block), 0);
  EXPECT_EQ(build_layer_(5, nullptr, 0), 1);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Missing board layer list node (Board layer 5)"});
  platform::headless_ui().reset();

  TEST_JOB empty;
  KRX_APP_PARAMS q = params(empty, 0);
  EXPECT_EQ(start_(&q, &block), 4);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"No board layers contain data."});
  EXPECT_EQ(extract_(nullptr), 5);
}

namespace {

// The sheet as a user drives it: a base filename that is a folder first (refused, page kept), then
// the entries below and OK, or Cancel.
class SCRIPTED_SHEET : public TRELLICK_SHEET_VIEW {
 public:
  std::string folder, good_name;
  bool press_ok = true;
  int refusals = 0;
  std::string shown_base;
  // Returning false is a Cancel, which init reports as 5. The folder is tried first and the same
  // sheet must accept the good name afterwards, so a refusal may not spoil the page.
  bool run_modal(TRELLICK_SHEET& sheet) override {
    shown_base = sheet.extract.base_filename;
    if (!press_ok) return false;
    sheet.extract.base_filename = folder;
    if (!sheet.confirm_extract_page(platform::headless_ui())) ++refusals;
    sheet.extract.base_filename = good_name;
    sheet.extract.net_count_report = true;
    sheet.export_page.format4 = true;
    return sheet.confirm_extract_page(platform::headless_ui());
  }
};

}  // namespace

TEST_F(TrellickLibrary, OptionSheetRefusesAFolderAndKeepsThePage) {
  TEST_FOLDER folder;
  SCRIPTED_SHEET sheet;
  sheet.folder = folder.path();
  // The extension is dropped on the way: options_out below gives the base name as out/board.
  sheet.good_name = folder / "out/board.net";
  ports_.option_sheet = &sheet;
  TEST_JOB job;
  TLK_PARAM_BLOCK block{};
  KRX_APP_PARAMS p = params(job, 0);
  p.title = folder / "jobs/board";
  ASSERT_EQ(init_(&p, &block), 0);
  EXPECT_EQ(sheet.shown_base, folder / "jobs/board");
  EXPECT_EQ(sheet.refusals, 1);
  ASSERT_EQ(platform::headless_ui().boxes().size(), 1u);
  EXPECT_EQ(platform::headless_ui().boxes()[0].caption, INVALID_ENTRY_CAPTION);
  EXPECT_EQ(platform::headless_ui().boxes()[0].text,
            "Your base output filename is a directory.\nIt needs to be a name inside the directory.\n\n"
            "Please enter a valid base output filename.");
  // The script sets the net count and format 4 but not the export flag, which the block carries as
  // well.
  EXPECT_EQ(block.options, TLK_OPT_NET_COUNT_REPORT | TLK_OPT_WRITE_EXPORT_FILES);
  EXPECT_EQ(block.export_word, TLK_EXP_FORMAT4);
  EXPECT_EQ(block.min_net_separation, 500);  // the inch defaults
  EXPECT_EQ(block.min_plane_size, 3000);
  EXPECT_EQ(
      p.options_out.rfind("BaseFilename=" + (folder / "out/board") + ", CombineLayers=True, NetCountReport=True", 0),
      0u)
      << p.options_out;

  sheet.press_ok = false;
  EXPECT_EQ(init_(&p, &block), 5);
  // Without a macro and without a sheet there is nowhere to take options from, and init answers 5
  // as for a Cancel.
  ports_.option_sheet = nullptr;
  EXPECT_EQ(init_(&p, &block), 5);
}

TEST_F(TrellickLibrary, RunNumbersTheCallersElementsAndCancelReleasesSilently) {
  auto ready = reinterpret_cast<int (*)()>(dlsym(handle_, "tlk_ready_for_board_data"));
  auto put_tools = reinterpret_cast<void (*)(const NC_TOOL_TABLE*)>(dlsym(handle_, "tlk_put_NC_data"));
  auto progress_message = reinterpret_cast<bool (*)(const char*)>(dlsym(handle_, "tlk_progress_message"));
  ASSERT_TRUE(ready && put_tools && progress_message);
  TEST_JOB job;
  job.set_layer(1, LT_CPU, 1);
  job.set_layer(2, LT_CPL, 2);
  job.set_layer(3, LT_DRI, 0);
  PAD_REC& top_a = job.add_pad(1, 1, 5, 5, 1 * 64);
  PAD_REC& top_b = job.add_pad(1, 1, 105, 5, 2 * 64);
  PAD_REC& bottom = job.add_pad(2, 1, 5, 5, 1 * 64);
  PAD_REC& hole = job.add_pad(3, 2, 5, 5, NO_NET);
  TLK_PARAM_BLOCK block{};
  KRX_APP_PARAMS p = params(job, 0);
  p.macro = "Combine=T";
  p.title = ::testing::TempDir() + "library_board";
  // An ASSERT in a lambda returns from the lambda only, so a failed step does not stop the test
  // itself.
  auto start_run = [&] {
    ASSERT_EQ(init_(&p, &block), 0);
    ASSERT_EQ(start_(&p, &block), 0);
    KRX_DCODE_DATA pad;
    pad.index = 1;
    pad.kind = DCODE_APERTURE;
    KRX_DCODE_DATA tool;
    tool.index = 2;
    tool.kind = DCODE_PLATED;
    tool.shape = 15;
    ASSERT_EQ(put_dcode_(&pad), 0);
    ASSERT_EQ(put_dcode_(&tool), 0);
    put_tools(nullptr);
  };
  start_run();
  ASSERT_EQ(ready(), 0);
  EXPECT_TRUE(progress_message("Preparing"));
  CONTOURS top, bottom_contours;
  top.add_rect(0, 0, 10, 10, 1);
  top.add_rect(100, 0, 110, 10, 2);
  bottom_contours.add_rect(0, 0, 10, 10, 1);
  ASSERT_EQ(build_layer_(1, top.data(), top.count()), 0);
  ASSERT_EQ(build_layer_(2, bottom_contours.data(), bottom_contours.count()), 0);
  // The net number sits above six low bits, hence >> 6. Here the numbers start at 200 and follow
  // the contours as the layers come in: 200 and 201 on top, 202 at the bottom. The hole at 5,5
  // lies in both 200 and 202 and ends with that of the layer built last.
  EXPECT_EQ(top_a.net >> 6, 200);
  EXPECT_EQ(top_b.net >> 6, 201);
  EXPECT_EQ(bottom.net >> 6, 202);
  EXPECT_EQ(hole.net >> 6, 202);

  // The plated hole joins the top and bottom pads; the lone pad is not connected.
  ASSERT_EQ(extract_(&p), 0);
  EXPECT_EQ(top_a.net, 200 * 64 | 0x01);
  // The merge keeps the lower number: bottom pad and hole go from 202 to 200, so the value is 200
  // * 64 + 1 = 12801.
  EXPECT_EQ(bottom.net, 200 * 64 | 0x01);
  EXPECT_EQ(top_b.net, 201 * 64 | 0x01 | 0x20);
  EXPECT_EQ(hole.net, 200 * 64 | 0x01);
  EXPECT_EQ(p.message_out, "");
  EXPECT_FALSE(platform::headless_progress_dialog().is_open());
  EXPECT_TRUE(platform::headless_ui().boxes().empty());
  // The export reopens the run in mode 1 under its own caption.
  p.mode = 1;
  // Mode 1 is accepted now that an extraction has gone through; before one, init returns 4.
  ASSERT_EQ(init_(&p, &block), 0);
  ASSERT_EQ(start_(&p, &block), 0);
  EXPECT_EQ(extract_(nullptr), 5);
  p.mode = 0;
  EXPECT_FALSE(std::ifstream(p.title + ".__c_pn__").good());  // released with the run
  EXPECT_FALSE(progress_message("after release"));
  const auto& log = platform::headless_progress_dialog().log();
  std::vector<std::string> opened;
  for (const std::string& line : log)
    if (line.rfind("open ", 0) == 0) opened.push_back(line);
  EXPECT_EQ(opened, (std::vector<std::string>{"open Extracting Netlist Data (library_board)",
                                              "open Exporting Netlist Files (library_board)"}));
  EXPECT_NE(std::find(log.begin(), log.end(), "text Processing board layer 2..."), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "text Preparing"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "text Merging..."), log.end());

  // Cancel pressed while the drill layers are walked: 5, no message, the run released.
  start_run();
  platform::headless_cancel().request_cancel();
  EXPECT_EQ(ready(), 5);
  EXPECT_TRUE(platform::headless_ui().boxes().empty());
  EXPECT_FALSE(platform::headless_progress_dialog().is_open());
  EXPECT_EQ(build_layer_(1, top.data(), top.count()), 1);  // nothing left to build on
  platform::headless_ui().reset();
}

// Repeats the whole run with the Cancel one poll later every time, 0, 1, 2 and so on, until an
// extraction finishes. Each cancelled run must return 5 and leave no intermediate file, whichever
// pass it was in.
TEST_F(TrellickLibrary, ACancelAtAnyPollOfTheExtractionReleasesTheRunAndItsFiles) {
  auto ready = reinterpret_cast<int (*)()>(dlsym(handle_, "tlk_ready_for_board_data"));
  ASSERT_TRUE(ready);
  TEST_JOB job;
  job.set_layer(1, LT_CPU, 1);
  job.set_layer(2, LT_GD1, 2);
  job.set_layer(3, LT_CPL, 3);
  job.set_layer(4, LT_DRI, 0);
  job.set_layer(5, LT_SPU, 0);
  job.add_pad(1, 1, 5, 5, 1 * 64);
  job.add_pad(2, 1, 5, 5, 1 * 64);
  job.add_pad(3, 1, 5, 5, 1 * 64);
  job.add_pad(4, 2, 5, 5, NO_NET);
  job.add_pad(5, 1, 5, 5, NO_NET);
  TLK_PARAM_BLOCK block{};
  KRX_APP_PARAMS p = params(job, 0);
  p.title = ::testing::TempDir() + "cancelled_board";
  const char* const intermediate_files[] = {"__c_pn__",    "__c_nftpd__",  "__c_nftpu__",
                                            "__c_nftpl__", "__c_nftpau__", "__c_nftpal__"};
  auto files_left = [&] {
    std::string left;
    for (const char* extension : intermediate_files)
      if (std::ifstream(p.title + "." + extension).good()) left += std::string(" ") + extension;
    return left;
  };
  KRX_DCODE_DATA pad;
  pad.index = 1;
  pad.kind = DCODE_APERTURE;
  KRX_DCODE_DATA tool;
  tool.index = 2;
  tool.kind = DCODE_PLATED;
  tool.shape = 15;
  CONTOURS layers[3];
  for (auto& contours : layers) contours.add_rect(0, 0, 10, 10, 1);

  // A Cancel found at poll number `polls` of the extraction.
  struct CANCEL_AT_POLL : platform::CANCEL_PORT {
    int polls_left = 0;
    // True at a single poll: with polls_left at 2 the first two polls pass, the third finds 0 and
    // cancels, and later polls see negative values and say no. The engine must carry the cancel
    // through from that one answer.
    bool escape_pressed() override { return polls_left-- == 0; }
    bool take_cancel_key() override { return false; }
    void request_cancel() override { polls_left = 0; }
  } cancel;
  // These ports live on the test's stack, so a run that uses them has to be released before the
  // test returns, which the null extract at the end of each round does.
  TLK_HOST_PORTS ports{&platform::headless_ui(), &platform::headless_progress_dialog(), &cancel};
  p.ports = &ports;
  // Combined layers run the merging; individual layers the marking walk with its five files.
  for (const char* macro : {"Combine=T", "Combine=F"}) {
    p.macro = macro;
    // Starting from 5 lets the loop in; it ends at the first other result. The bound of 1000 stops
    // the test if the extraction never gets through.
    int result = 5;
    int polls = 0;
    for (; result == 5 && polls < 1000; ++polls) {
      // Far more polls than the preparation should make, so the Cancel waits for the extraction,
      // which then counts down from polls.
      cancel.polls_left = 1 << 30;
      ASSERT_EQ(init_(&p, &block), 0);
      ASSERT_EQ(start_(&p, &block), 0);
      ASSERT_EQ(put_dcode_(&pad), 0);
      ASSERT_EQ(put_dcode_(&tool), 0);
      ASSERT_EQ(ready(), 0);
      for (int layer = 0; layer < 3; ++layer)
        ASSERT_EQ(build_layer_(layer + 1, layers[layer].data(), layers[layer].count()), 0);
      cancel.polls_left = polls;
      result = extract_(&p);
      EXPECT_FALSE(platform::headless_progress_dialog().is_open());
      EXPECT_TRUE(platform::headless_ui().boxes().empty());
      // A finished extraction may still hold its files until the release, so it is checked after
      // that.
      if (result == 5) {
        EXPECT_EQ(files_left(), "") << macro << " cancelled at poll " << polls;
      }
      EXPECT_EQ(extract_(nullptr), 5);
      EXPECT_EQ(files_left(), "") << macro << " after the release";
    }
    EXPECT_EQ(result, 0) << macro;
    // polls is raised once more after the finishing run, so 6 means that five runs were cancelled
    // before it.
    EXPECT_GT(polls, 5) << macro;  // cancels were seen in several passes before one ran through
  }
}

// Outside conversions reach the two outside libraries, whose stand-ins refuse: the run ends
// cancelled before anything is written. Without the flag the same run starts, so they were not called.
TEST_F(TrellickLibrary, OutsideConversionsRefusedByTheStandInsWithoutFiles) {
  TEST_FOLDER folder;
  TEST_JOB job;
  job.set_layer(1, LT_CPU, 1);
  job.add_pad(1, 0, 0, 0, NO_NET);
  for (const bool outside : {true, false}) {
    SCOPED_TRACE(outside);
    TLK_PARAM_BLOCK block{};
    KRX_APP_PARAMS p = params(job, 0);
    p.title = folder / "board";
    p.macro = "StepAndRepeat=True, Format4=True";
    p.outside_conversions = outside ? 1 : 0;
    const int expected = outside ? 5 : 0;
    // The refusal already comes from init, so start is not tried in that case.
    ASSERT_EQ(init_(&p, &block), expected);
    if (!outside) {
      ASSERT_EQ(start_(&p, &block), 0);
      EXPECT_EQ(extract_(nullptr), 5);
    }
    EXPECT_TRUE(folder.names().empty());
  }
}
