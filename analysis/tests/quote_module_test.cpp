/*
 * Drives a quote session from the control's side: the tests send it events through a recording
 * control and compare the calls that come back. Commands run and answer inside DoDFM_Event, while
 * closes, initialisation retries and deferred restores are posted to the headless host and run
 * when run_posted drains it. The command T leads to a replaceable body, so a test can act in the
 * middle of a command. The open session, the hooks and the database are global, so the fixture's
 * teardown ends the session first and then resets what it used.
 */
#include "analysis/quote_module.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "analysis/command_table.h"
#include "analysis/window_commands.h"
#include "model/aperture_shapes.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/job_load_save.h"
#include "platform/headless/headless_cancel.h"
#include "platform/headless/headless_ui.h"
#include "platform/headless/ini_settings.h"
#include "platform/settings_store.h"
#include "utility/layer_set.h"
#include "utility/progress.h"
#include "utility/registry.h"
#include "utility/testing/test_files.h"
#include "view/pick_modes.h"
#include "view/transform.h"

namespace {

// The control's side of the exchange, recorded.
class RECORDING_CONTROL final : public platform::KESTABID {
 public:
  // Every notification goes into the one list, so a test can check the order between different
  // kinds of call as well as their arguments.
  void Initialize(const std::string& argument) override { calls.push_back("Initialize " + argument); }
  void DFMDone(const std::string& status, const std::string& command, const std::string& response) override {
    calls.push_back("DFMDone " + status + " | " + command + " | " + response);
  }
  void CursorPosition(const std::string& text) override { calls.push_back("CursorPosition " + text); }
  std::string SaveWBQFile(const std::string& path) override {
    calls.push_back("SaveWBQFile " + path);
    return save_answer;
  }
  bool Close() override {
    calls.push_back("Close");
    return agrees_to_close;
  }
  // The two queries are answered without being recorded, so comparisons of the whole list see
  // notifications only. The folder has no trailing slash; the session adds one when it stores it.
  std::string TempDirectory() const override { return folder; }
  std::string OriginalCustomerBinFile() const override { return original; }

  std::vector<std::string> calls;
  std::string save_answer = "OK";
  bool agrees_to_close = true;
  std::string folder = "/tmp/quote";
  std::string original;
};

// The handler for T is one fixed function that calls whatever this holds at that moment, so a test
// can swap the body between events. It must be set before T is sent, because calling an empty
// std::function throws.
std::function<void()> test_body;
void run_test_body() { test_body(); }
COMMAND_HANDLER test_lookup(const std::string& name) {
  return strcasecmp(name.c_str(), "T") == 0 ? run_test_body : nullptr;
}

class QuoteModule : public ::testing::Test {
 protected:
  void SetUp() override { extra_command_lookup = test_lookup; }
  void TearDown() override {
    // The session goes first, while the control and the host it works with still exist.
    end_quote_session();
    extra_command_lookup = nullptr;
    test_body = nullptr;
    reset_headless_automation_host();
    reset_window_commands();
    reset_pick_modes();
    reset_view_transform();
    clear_database(true, false);
    platform::headless_ui().reset();
  }
  // The dialog's next steps (posted closes, deferred restores).
  void run_posted() { host.run_delayed_calls(); }
  static void add_pad(int layer) {
    set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 1000));
    // add_pad_record is given no bucket, so it depends on this call coming directly before it.
    find_or_create_bucket({0, layer, 1}, EL_PAD, dcode_index(10));
    add_pad_record(0, 0);
  }

  HEADLESS_AUTOMATION_HOST& host = reset_headless_automation_host();
  RECORDING_CONTROL control;
};

TEST_F(QuoteModule, AnswersEachCommandAndClosesAfterACancel) {
  QUOTE_SESSION& session = open_quote_session(control, "");
  EXPECT_EQ(session.data.temp_folder, "/tmp/quote/");
  control.DoDFM_Event("NewQuote");
  // An unknown name is still answered, with status 4 in place of Yes.
  control.DoDFM_Event("NewQuotes");
  control.DoDFM_Event("DFMCancel");
  // The host starts out ready, so opening the session initialises the control at once, ahead of
  // the first answer.
  EXPECT_EQ(control.calls, (std::vector<std::string>{"Initialize ", "DFMDone Yes | NewQuote | ",
                                                     "DFMDone 4 | NewQuotes | ", "DFMDone Yes | DFMCancel | "}));
  ASSERT_NE(quote_session(), nullptr);  // the close is posted, not done inside the event
  run_posted();
  EXPECT_EQ(control.calls.back(), "Close");
  EXPECT_EQ(quote_session(), nullptr);
  EXPECT_EQ(quote, nullptr);
}

// A close while a command runs cancels that command (7 to the control) and closes after its answer;
// a refusing control keeps the dialog open and no cancel is left for the next command.
TEST_F(QuoteModule, CloseDuringACommandWaitsForItsAnswer) {
  for (bool agrees : {true, false}) {
    control.calls.clear();
    control.agrees_to_close = agrees;
    open_quote_session(control, "");
    platform::HEADLESS_CANCEL cancel;
    // The port is put back at the end of each pass, because cancel is a local object and the
    // global pointer would outlive it.
    platform::CANCEL_PORT* previous = platform::set_cancel_port(&cancel);
    test_body = [] {
      // The close request comes while the command is still on the stack, so the session has to
      // survive it. The cancel check is what ends the body; the failure line after it must not be
      // reached.
      quote_session()->on_close();
      EXPECT_NE(quote_session(), nullptr);
      check_user_cancel();
      ADD_FAILURE() << "the command went on after the close";
    };
    control.DoDFM_Event("T");
    run_posted();
    test_body = [] {};
    if (agrees) {
      EXPECT_EQ(quote_session(), nullptr);
    } else {
      ASSERT_NE(quote_session(), nullptr);
      control.DoDFM_Event("T");
      EXPECT_EQ(control.calls.back(), "DFMDone Yes | T | ");
      end_quote_session();
    }
    // Index 0 is the Initialize call from opening, so positions 1 and 2 show that the control gets
    // its answer before it is asked to close.
    EXPECT_EQ(control.calls[1], "DFMDone 7 | T | ") << agrees;
    EXPECT_EQ(control.calls[2], "Close") << agrees;
    platform::set_cancel_port(previous);
  }
}

TEST_F(QuoteModule, InitialisesOnceTheMainWindowIsUp) {
  host.ready = false;
  open_quote_session(control, "/jobs/a.bin");
  EXPECT_TRUE(control.calls.empty());
  // With the main window not ready, opening leaves one delayed try on the host instead of calling
  // the control.
  ASSERT_EQ(host.delayed.size(), 1u);
  EXPECT_EQ(host.delayed[0].first, INITIALIZE_RETRY_MS);
  host.run_delayed_calls(3);  // still not up: each try posts the next
  EXPECT_TRUE(control.calls.empty());
  host.ready = true;
  run_posted();
  EXPECT_EQ(control.calls, std::vector<std::string>{"Initialize /jobs/a.bin"});
}

TEST_F(QuoteModule, StartsOnceAndReinitialisesWithANewArgument) {
  EXPECT_FALSE(start_quote_module(""));  // no dialog can be made
  EXPECT_EQ(quote_session(), nullptr);
  ASSERT_FALSE(platform::headless_ui().boxes().empty());
  EXPECT_EQ(platform::headless_ui().boxes().back().text, "Could not start Zorvik DFM module!");

  // The lambda captures nothing, so it finds this test's control through a static pointer.
  static RECORDING_CONTROL* made = nullptr;
  made = &control;
  quote_dialog_hooks::open_dialog = [](const std::string&) { return QUOTE_DIALOG{made, nullptr}; };
  EXPECT_TRUE(start_quote_module(""));
  // Starting again with an empty argument finds the session open and sends nothing; the start with
  // a path initialises the same control again. Three starts therefore give two Initialize lines.
  EXPECT_TRUE(start_quote_module(""));
  EXPECT_TRUE(start_quote_module("/jobs/b.bin"));
  EXPECT_EQ(control.calls, (std::vector<std::string>{"Initialize ", "Initialize /jobs/b.bin"}));
  // The teardown does not reset the dialog hooks. Left in place, this one would hand a later test
  // a pointer to a destroyed control.
  quote_dialog_hooks::reset();
}

TEST_F(QuoteModule, ClicksAndQuoteFilesGoThroughTheControl) {
  std::string text = "unchanged";
  // No session is open yet, so there is no control to ask and the save fails.
  EXPECT_FALSE(save_quote_file("q.wbq", text));
  open_quote_session(control, "");
  struct CASE {
    const char* answer;
    bool ok;
    const char* text;
  };
  // A plain OK succeeds and leaves the caller's text alone, the Failed answer gives false without
  // copying its reason, and the third message counts as success and replaces the text.
  for (const CASE& c : {CASE{"OK", true, "unchanged"}, CASE{"Failed: disk full", false, "unchanged"},
                        CASE{"Saved as q.wbq", true, "Saved as q.wbq"}}) {
    control.save_answer = c.answer;
    text = "unchanged";
    EXPECT_EQ(save_quote_file("q.wbq", text), c.ok) << c.answer;
    EXPECT_EQ(text, c.text) << c.answer;
  }
  control.DoDFM_Event("ReportCursorPositionOnClick, True");
  // Positions are reported in inches, a million units each, so 250000 reads as 0.25.
  EXPECT_TRUE(report_view_click({250000, 0}));
  EXPECT_EQ(control.calls.back(), "CursorPosition 0.25, 0");
  end_quote_session();
  EXPECT_EQ(pick_mode.id, 0u);  // the link's end leaves the mode
}

// Only a job file replaces the job: anything else keeps it and says so.
TEST_F(QuoteModule, RestoreChecksTheFileBeforeTheJobGoes) {
  TEST_FOLDER folder;
  add_pad(3);
  const std::string job = folder / "saved.bin";
  ASSERT_TRUE(save_job_file(job, 12, 0, LAYER_SET(true), 1));
  const std::string text = folder / "notes.bin";
  std::ofstream(text, std::ios::binary) << "no job here";

  // A text file under a job's extension, a missing .bin and a missing .txt name are each refused
  // with the database untouched, which the pad on layer 3 shows.
  for (const std::string& bad : {text, folder / "missing.bin", folder / "saved.txt"}) {
    EXPECT_FALSE(restore_saved_job(bad)) << bad;
    EXPECT_TRUE(element_dbs[0].layers[3].has_sublayers()) << bad;
  }
  EXPECT_FALSE(restore_saved_job(""));
  // Emptied first, so that the pad found next can only have come from the file.
  clear_database(true, false);
  EXPECT_TRUE(restore_saved_job(job));
  EXPECT_TRUE(element_dbs[0].layers[3].has_sublayers());

  // Closing restores the control's original job afterwards, once the main window is ready.
  clear_database(true, false);
  control.original = job;
  open_quote_session(control, "");
  host.ready = false;
  quote_session()->on_close();
  // The close goes through here, but the restore finds the window not ready and waits, so the
  // layer stays empty until the later run.
  run_posted();
  EXPECT_FALSE(element_dbs[0].layers[3].has_sublayers());
  host.ready = true;
  run_posted();
  EXPECT_TRUE(element_dbs[0].layers[3].has_sublayers());
}

TEST_F(QuoteModule, PlacementPersistsUnderItsOwnSection) {
  TEST_FOLDER folder;
  platform::INI_SETTINGS store(folder.path());
  platform::SETTINGS_STORE* previous = platform::set_settings_store(&store);
  persist_quote_placement(false);  // never set: nothing written
  // The flag gives the direction: true loads quote_wp from the store, false saves it. With nothing
  // stored, loading leaves the default.
  persist_quote_placement(true);
  EXPECT_EQ(quote_wp, QUOTE_PLACEMENT());
  quote_wp = {2, 1, {10, 20, 810, 620}};
  persist_quote_placement(false);
  // Blanked between saving and loading, so the equality below can only come from the stored
  // values.
  quote_wp = {};
  persist_quote_placement(true);
  EXPECT_EQ(quote_wp, (QUOTE_PLACEMENT{2, 1, {10, 20, 810, 620}}));
  store.write_string(
      registry_key_path(REG_ROOT::CURRENT_USER, "Software\\Quenterra\\Lumora Dudove\\Persistance\\Tenderix"), "x1",
      "-40");
  persist_quote_placement(true);
  // The stored left edge of -40 is loaded as 0.
  EXPECT_EQ(quote_wp.normal.left, 0);
  // The placement and the store pointer are global and the teardown touches neither; the store
  // itself ends with this scope.
  quote_wp = {};
  platform::set_settings_store(previous);
}

}  // namespace
