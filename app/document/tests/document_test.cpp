/*
 * Drives the job document without a window through opening, parking, saving, autosave, milestones,
 * reverting, exports and the recent file list. The fixture supplies a temporary folder and a
 * recording host in place of the frame. Tests call the document or send it command ids, then check
 * its result against the job database, the error number, the status line and the boxes and file
 * requests kept by the headless UI. Much of that state is global and shared with the document, so
 * answers and file choices are queued before the call that asks for them, and the fixture resets
 * the shared state after each test.
 */
#include "app/document/document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <sstream>

#include "app/document/document_commands.h"
#include "formats/env_file.h"
#include "formats/import_commands.h"
#include "formats/report_file.h"
#include "model/clipboard_elements.h"
#include "model/commit.h"
#include "model/dump.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/picking.h"
#include "model/settings_block.h"
#include "model/tests/model_test_support.h"
#include "model/text_commands.h"
#include "platform/dialog_port.h"
#include "platform/file_type/tests/zip_writer.h"
#include "platform/headless/headless_ui.h"
#include "platform/settings_store.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/str_printf.h"
#include "utility/temp_files.h"
#include "utility/testing/test_files.h"

namespace fs = std::filesystem;

namespace {

// The test data folder comes from the build as a macro; files are copied out of it by copy_data()
// so that no test opens the originals in place.
const std::string DATA = DOCUMENT_TEST_DATA;
const std::string TWO_BOXES = "2-13-1_Two_square_boxes.gbr";
const std::string POLARITIES = "2-13-2_Polarities_and_Apertures.gbr";

// The frame as the document sees it: ready or not, with the posted actions and commands recorded.
struct TEST_HOST : DOC_HOST {
  bool ready = true;
  // Stands for the quote dialog being open. While it is set, saves are refused and the modified
  // flag reads as it did before.
  bool quote_open = false;
  int dont_ask_answer = 1;
  // Deferred actions are recorded here and not run, so a test can look at the state before the
  // action and then call apply_requested_path() itself to play the frame's part.
  std::vector<std::pair<int, intptr_t>> deferred;
  std::vector<unsigned> commands;
  std::vector<std::string> questions;

  int preferred_version = 0;  // 0: the preferences dialog is cancelled

  bool can_open_document_now() override { return ready; }
  // A cancelled dialog returns false and leaves both references untouched, so the caller has to
  // keep its old settings on false.
  bool edit_save_preferences(int& version, bool& keep_blocks) override {
    if (!preferred_version) return false;
    version = preferred_version;
    keep_blocks = true;
    return true;
  }
  void post_frame_command(unsigned id) override { commands.push_back(id); }
  void post_deferred_action(int code, intptr_t parameter) override { deferred.emplace_back(code, parameter); }
  bool quote_state_exists() override { return quote_open; }
  // The question is kept and the same preset answer is given each time; nothing is remembered
  // between calls.
  int ask_yes_dont_ask_again(const std::string& text) override {
    questions.push_back(text);
    return dont_ask_answer;
  }
};

// Members are destroyed in reverse order, so the host, which the document points to, is declared
// before the document, and the folder keeper is the last to go.
class Document : public JobTest {
 protected:
  FOLDER_KEEPER keep_current_directory;  // saves make the job's folder current
  TEST_FOLDER folder;
  TEST_HOST host;
  std::unique_ptr<CK4170Doc> doc;

  // The hooks are installed before the document is built, so they are in place for whatever the
  // test does with it first.
  void SetUp() override {
    install_document_hooks();
    doc = std::make_unique<CK4170Doc>(&host);
  }
  // The document is destroyed first, while the host and the global job state it works with still
  // exist. The globals are reset after that, and the base class cleans up last.
  void TearDown() override {
    doc.reset();
    settings_block.reset_defaults();
    platform::headless_dialogs().reset();
    // Tests compare this number exactly, some of them with 0, so a value left by one test would
    // fail the next.
    last_error_number = 0;
    current_board_layer = 0;
    JobTest::TearDown();
  }

  // The target name may contain a subfolder, but that folder must exist already because copy_file
  // creates none. An empty second name keeps the original one.
  std::string copy_data(const std::string& name, const std::string& as = "") {
    const std::string target = folder / (as.empty() ? name : as);
    fs::copy_file(DATA + "/" + name, target, fs::copy_options::overwrite_existing);
    return target;
  }
  // Copies the texts in the order the boxes were shown, so back() is the latest box and comparing
  // the whole list also proves that no other box appeared.
  static std::vector<std::string> box_texts() {
    std::vector<std::string> out;
    for (const auto& b : platform::headless_ui().boxes()) out.push_back(b.text);
    return out;
  }
  // Elements can sit in either of the two databases, so an empty job means that both are empty.
  static bool job_empty() { return element_dbs[0].is_empty() && element_dbs[1].is_empty(); }
  // A job of one pad on each of the layers, saved as a job file.
  std::string saved_job(const std::string& name, std::initializer_list<int> layers) {
    const uint32_t ap = round_aperture(10, 1000);
    // Each pad's x follows its layer, for example 3000 on layer 3, so no two of them share a
    // place.
    for (int layer : layers) add_pad(0, layer, 1, ap, layer * 1000, 0);
    const std::string path = folder / name;
    EXPECT_TRUE(save_job_file(path, JOB_FILE_VERSION, SAVE_NETS, LAYER_SET(true), 1));
    // Afterwards the pads exist in the file alone, so elements seen after an open must have been
    // read from it. This also wipes whatever job the test had before, so call it before building
    // one in memory.
    clear_database(true, false);
    return path;
  }
};

// Each case starts with a pad on layer 7 and no error, then opens one path. The old job goes even
// when the open fails, as with the missing file, and even for a quote file, which brings no layers
// of its own.
TEST_F(Document, OpenChoosesTheBranchByKindAndClearsTheJobFirst) {
  const std::string job = saved_job("board.bin", {1, 2});
  fs::copy_file(job, folder / "CAPS.BIN");
  fs::copy_file(job, folder / "board.job");  // a job under another name is still a job
  // The extension is that of a job but the content is not, so the open has to fail with error 61
  // instead of importing the text.
  write_test_file(folder / "plain.bin", "not a job at all\r\n");
  write_test_file(folder / "order.wbq", "<quote/>");
  ASSERT_TRUE(write_test_zip(folder / "gerbers.zip", {{"top.gbr", read_test_file(DATA + "/" + TWO_BOXES)},
                                                      {"bottom.gbr", read_test_file(DATA + "/" + POLARITIES)}}));
  struct CASE {
    std::string path;
    bool ok;
    int error;
    int layers;
  } cases[] = {
      {folder / "CAPS.BIN", true, 0, 2},      {folder / "board.job", true, 0, 2}, {folder / "plain.bin", false, 61, 0},
      {folder / "missing.gbr", false, 25, 0}, {copy_data(TWO_BOXES), true, 0, 1}, {folder / "gerbers.zip", true, 0, 2},
      {folder / "order.wbq", true, 0, 0},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.path);
    add_pad(0, 7, 1, round_aperture(11, 500), 0, 0);  // the job before: always gone
    last_error_number = 0;
    EXPECT_EQ(doc->OnOpenDocument(c.path), c.ok);
    EXPECT_EQ(last_error_number, c.error);
    EXPECT_FALSE(layer_has_elements(7));
    int layers = 0;
    // Each layer with elements adds 1. The zip holds two Gerber files and so gives 2; a surviving
    // pad on layer 7 would make it 3.
    for (int l = 1; l <= MAX_LAYER; ++l) layers += layer_has_elements(l);
    EXPECT_EQ(layers, c.layers);
  }
  // The slash binds tighter than the plus, so the path is joined before the message is put
  // together. Being the first box of all, it also shows that the two good jobs opened before it
  // raised none.
  EXPECT_EQ(box_texts().at(0), "Error 61:\n\"" + folder / "plain.bin" + "\" is not a Quenterra job file");
  EXPECT_EQ(host.commands, std::vector<unsigned>{doc_cmd::QUOTE_FILE}) << "a quote file opens the quote dialog";
}

// The name changes in two steps: the command gives the job the quote file's own path, and the
// deferred action then turns order.wbq into order.bin.
TEST_F(Document, TheQuoteCommandNamesTheJobAfterTheQuoteFile) {
  write_test_file(folder / "order.wbq", "<quote/>");
  ASSERT_TRUE(doc->open_document_file(folder / "order.wbq"));
  EXPECT_EQ(doc->m_quotePath, folder / "order.wbq");
  ASSERT_TRUE(doc->on_command(doc_cmd::QUOTE_FILE));
  EXPECT_EQ(doc->job_name(), folder / "order.wbq");
  ASSERT_EQ(host.deferred, (std::vector<std::pair<int, intptr_t>>{{0, 1}}));
  doc->apply_requested_path(true);
  EXPECT_EQ(doc->GetPathName(), folder / "order.bin");
}

TEST_F(Document, RandomBytesAfterAJobHeaderGiveTheReadersErrorAndAnEmptyJob) {
  std::mt19937 random(7);
  // A valid header in front of the noise gets the file past the check that gives error 61, so the
  // bytes reach the real reader.
  std::string bytes = str_printf(JOB_HEADER_FORMAT, JOB_FILE_VERSION);
  // The generator has a fixed seed, so the same 4000 bytes come up on every run and a failure can
  // be repeated. The cast keeps the low eight bits of each number.
  for (int i = 0; i < 4000; ++i) bytes += static_cast<char>(random());
  write_test_file(folder / "noise.bin", bytes);
  EXPECT_FALSE(doc->open_document_file(folder / "noise.bin"));
  EXPECT_GT(last_error_number, 0);
  EXPECT_NE(last_error_number, 61) << "the header is a job header: the reader must speak";
  EXPECT_TRUE(job_empty());
  EXPECT_EQ(doc->GetPathName(), "");
  EXPECT_FALSE(doc->IsModified());
}

// An opened job says where it came from, and the open leaves that in the status line.
TEST_F(Document, AnOpenedJobSaysWhereItCameFrom) {
  const std::string job = saved_job("board.bin", {1, 2});
  ASSERT_TRUE(doc->open_document_file(job));
  // A search from the back limited to position 0 matches at the start alone, so this is a prefix
  // test.
  EXPECT_EQ(status_line_text.rfind("Job loaded from ", 0), 0u) << status_line_text;
  EXPECT_NE(status_line_text.find(job), std::string::npos) << status_line_text;
}

// Files that name the job (the DRC errors file's "Job:" line, an environment file) name it as it was
// opened, with its own extension.
TEST_F(Document, FilesNamingTheJobNameItAsOpened) {
  for (const char* name : {"board.bin", "db.job"}) {
    SCOPED_TRACE(name);
    const std::string job = saved_job(name, {1});
    ASSERT_TRUE(doc->open_document_file(job));
    EXPECT_EQ(import_shell_hooks::job_file_name(), job);
  }
}

// A job file cut short opens what it holds before the cut, under no name, and says error 100 once.
TEST_F(Document, ATruncatedJobKeepsWhatWasReadWithoutAName) {
  const std::string job = saved_job("board.bin", {1, 2, 3});
  const std::string whole = read_test_file(job);
  // Dropping three bytes cuts the end of the file and leaves the early records whole, which is why
  // layer 1 must still be there.
  write_test_file(job, whole.substr(0, whole.size() - 3));
  // False here does not mean an empty job: the elements read before the cut stay loaded. The path
  // is left empty, so a later save cannot go over the damaged file without asking for a name.
  EXPECT_FALSE(doc->open_document_file(job));
  EXPECT_EQ(last_error_number, 100);
  EXPECT_TRUE(layer_has_elements(1));
  EXPECT_EQ(doc->GetPathName(), "");
  EXPECT_FALSE(doc->IsModified());
  const std::vector<std::string> boxes = box_texts();
  // Counting the matching boxes, and not just finding one, catches an error reported by both the
  // reader and the document.
  EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(),
                          [](const std::string& t) { return t.find("Error 100:") != std::string::npos; }),
            1);
  EXPECT_EQ(status_line_text.find("Error 100:"), std::string::npos) << status_line_text;
}

// While the host is not ready, opening returns true but loads nothing; it parks the path.
// open_parked_path() then does the real open, uses the path up, and returns false when called
// again.
TEST_F(Document, APathOpenedBeforeTheFrameIsShownOpensAtTheIdlePass) {
  const std::string job = saved_job("early.bin", {3});
  host.ready = false;
  EXPECT_TRUE(doc->open_document_file(job));
  EXPECT_TRUE(job_empty());
  EXPECT_EQ(doc->parked_path(), job);
  host.ready = true;
  EXPECT_TRUE(doc->open_parked_path());
  EXPECT_TRUE(layer_has_elements(3));
  EXPECT_EQ(doc->GetPathName(), job);
  EXPECT_FALSE(doc->open_parked_path()) << "parked once, opened once";
  EXPECT_EQ(doc->recent_files().paths(), std::vector<std::string>{job});
}

// A path named at start-up that then fails to open has no name and never enters the recent files.
TEST_F(Document, AParkedPathThatFailsToOpenIsNotRecent) {
  const std::string missing = folder / "missing.bin";
  const std::string broken = folder / "broken.bin";
  write_test_file(broken, "not a job");
  for (const std::string& path : {missing, broken}) {
    SCOPED_TRACE(path);
    host.ready = false;
    EXPECT_TRUE(doc->open_document_file(path));
    EXPECT_EQ(doc->GetPathName(), "");
    host.ready = true;
    // True means that there was a parked path to try, not that it opened. Success has to be judged
    // by the path name, which stays empty here.
    EXPECT_TRUE(doc->open_parked_path());
    EXPECT_EQ(doc->GetPathName(), "");
    EXPECT_TRUE(doc->recent_files().paths().empty());
  }
}

// The result depends on whether there was something to import: the empty folder gives false, and
// the folder with two files puts one on each of layers 1 and 2.
TEST_F(Document, AFolderImportsEveryFileAndAnEmptyFolderFails) {
  fs::create_directory(folder / "gerbers");
  copy_data(TWO_BOXES, "gerbers/" + TWO_BOXES);
  copy_data(POLARITIES, "gerbers/" + POLARITIES);
  fs::create_directory(folder / "empty");
  EXPECT_FALSE(doc->OnOpenDocument(folder / "empty"));
  EXPECT_TRUE(doc->OnOpenDocument(folder / "gerbers"));
  EXPECT_TRUE(layer_has_elements(1));
  EXPECT_TRUE(layer_has_elements(2));
}

TEST_F(Document, AnImportedFileAsksForItsJobFileName) {
  const std::string gerber = copy_data(TWO_BOXES, "board.gbr");
  ASSERT_TRUE(doc->open_document_file(gerber));
  ASSERT_EQ(host.deferred, (std::vector<std::pair<int, intptr_t>>{{0, 1}}));
  EXPECT_EQ(doc->GetPathName(), gerber) << "until the deferred action runs";
  // With true the extension is replaced, so board.gbr becomes board.bin. With false, further down,
  // it is kept and the new one added, giving board.gbr.bin.
  doc->apply_requested_path(true);
  EXPECT_EQ(doc->GetPathName(), folder / "board.bin");
  doc->apply_requested_path(false);
  EXPECT_EQ(doc->GetPathName(), folder / "board.gbr.bin");
  EXPECT_EQ(doc->recent_files().paths(), std::vector<std::string>{gerber}) << "a requested path is not recent";
}

// After an import the document's path is still that of the Gerber file. Saving straight to it
// would replace the source with a job file, so save() has to go through Save As.
TEST_F(Document, SaveNeverWritesAJobOverTheImportedFile) {
  const std::string gerber = copy_data(TWO_BOXES, "board.gbr");
  const std::string before = read_test_file(gerber);
  ASSERT_TRUE(doc->open_document_file(gerber));
  set_job_modified();
  // No file was queued for the dialog, which is what makes it cancel. The job must then still
  // count as modified, since nothing was written.
  EXPECT_FALSE(doc->save()) << "Save As is asked, and the headless dialog cancels";
  ASSERT_EQ(platform::headless_dialogs().file_requests().size(), 1u);
  EXPECT_TRUE(platform::headless_dialogs().file_requests()[0].save);
  EXPECT_EQ(read_test_file(gerber), before);
  EXPECT_TRUE(doc->IsModified());
}

// Goes through two failures and one success in turn: a folder that does not exist, an open quote
// dialog with error 176 and no file made, and then a normal save. The modified flag may drop at
// the last one only.
TEST_F(Document, SavingClearsTheFlagOnlyWhenTheFileWasWritten) {
  add_pad(0, 1, 1, round_aperture(10, 1000), 0, 0);
  set_job_modified();
  EXPECT_FALSE(doc->OnSaveDocument(folder / "no-such-folder/job.bin"));
  EXPECT_TRUE(doc->IsModified());
  host.quote_open = true;
  EXPECT_FALSE(doc->OnSaveDocument(folder / "job.bin"));
  EXPECT_EQ(last_error_number, 176);
  EXPECT_FALSE(fs::exists(folder / "job.bin"));
  host.quote_open = false;
  EXPECT_TRUE(doc->OnSaveDocument(folder / "job.bin"));
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(probe_job_file(folder / "job.bin"), 0);
}

TEST_F(Document, TheSaveQuestionGuardsNewOpenAndClose) {
  const std::string other = saved_job("other.bin", {2});
  // Gives the job a path that is not on disk yet, so whether mine.bin exists later tells if the
  // save question led to a save.
  auto modified_job = [&] {
    add_pad(0, 1, 1, round_aperture(10, 1000), 0, 0);
    doc->SetPathName(folder / "mine.bin");
    set_job_modified();
  };
  auto& ui = platform::headless_ui();
  modified_job();
  // One answer is queued for each expected question. Cancel must stop new, open and close alike
  // and leave the pad on layer 1 in place.
  ui.queue_answer(platform::BoxAnswer::cancel);
  EXPECT_FALSE(doc->new_document());
  EXPECT_TRUE(layer_has_elements(1));
  ui.queue_answer(platform::BoxAnswer::cancel);
  EXPECT_FALSE(doc->open_document_file(other));
  EXPECT_TRUE(layer_has_elements(1));
  ui.queue_answer(platform::BoxAnswer::cancel);
  EXPECT_FALSE(doc->can_close_frame());
  EXPECT_EQ(box_texts().back(), "Save changes to mine.bin?");

  // No drops the changes: the other job opens and mine.bin is not created.
  ui.queue_answer(platform::BoxAnswer::no);
  EXPECT_TRUE(doc->open_document_file(other));
  EXPECT_FALSE(fs::exists(folder / "mine.bin"));
  EXPECT_TRUE(layer_has_elements(2));

  modified_job();
  ui.queue_answer(platform::BoxAnswer::yes);
  EXPECT_TRUE(doc->new_document());
  EXPECT_EQ(probe_job_file(folder / "mine.bin"), 0) << "Yes saves first";
  EXPECT_TRUE(job_empty());
  EXPECT_EQ(doc->GetTitle(), "Untitled");
  // The box count is taken before the call and compared after it, which shows that closing an
  // unmodified job asks nothing.
  const size_t boxes = ui.boxes().size();
  EXPECT_TRUE(doc->can_close_frame()) << "nothing to ask about";
  EXPECT_EQ(ui.boxes().size(), boxes);
}

// While the quote and DFM dialog is open the flag stays as it was, but a change made then (by the
// user or by a command of the console) is not forgotten: the save question comes before the job
// goes, and once the dialog is gone the job counts as modified. Putting the job back clears it.
TEST_F(Document, AChangeWhileTheQuoteDialogIsOpenIsAskedAboutBeforeTheJobGoes) {
  const std::string other = saved_job("other.bin", {6});
  auto& ui = platform::headless_ui();
  doc->SetPathName(folder / "mine.bin");
  host.quote_open = true;
  add_pad(0, 1, 1, round_aperture(10, 1000), 0, 0);
  set_job_modified();
  EXPECT_FALSE(doc->IsModified()) << "frozen while the dialog is open";
  ui.queue_answer(platform::BoxAnswer::cancel);
  // The flag still reads false at this point, yet the question must come, so the open cannot rely
  // on IsModified() alone.
  ASSERT_FALSE(doc->open_document_file(other));
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Save changes to mine.bin?"});
  EXPECT_TRUE(layer_has_elements(1)) << "Cancel keeps the job";

  host.quote_open = false;
  EXPECT_TRUE(doc->IsModified()) << "the dialog is gone, the change stays";

  // The original job put back while the dialog is open: nothing to ask about afterwards.
  doc->SetModifiedFlag(false);
  host.quote_open = true;
  set_job_modified();
  // Clearing the flag while the dialog is open must also drop the change remembered in the
  // meantime. Otherwise IsModified() would turn true as soon as the dialog closes.
  doc->SetModifiedFlag(false);
  host.quote_open = false;
  EXPECT_FALSE(doc->IsModified());
  const size_t boxes = ui.boxes().size();
  EXPECT_TRUE(doc->open_document_file(other));
  EXPECT_EQ(ui.boxes().size(), boxes);
  EXPECT_TRUE(layer_has_elements(6));
}

// A save needs both a modified job and a path with the job extension. An empty path or an imported
// .gbr is skipped without a Save As, because a timer must not bring up a dialog.
TEST_F(Document, AutoSaveSavesOnlyAModifiedJobWithAJobPath) {
  struct CASE {
    bool modified;
    std::string path;
    bool written;
  } cases[] = {{true, "auto.bin", true}, {false, "clean.bin", false}, {true, "", false}, {true, "import.gbr", false}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.path);
    add_pad(0, 1, 1, round_aperture(10, 1000), 0, 0);
    doc->SetPathName(c.path.empty() ? "" : folder / c.path, false);
    doc->SetModifiedFlag(c.modified);
    doc->autosave();
    EXPECT_EQ(!c.path.empty() && fs::exists(folder / c.path), c.written);
    // The flag drops only if the file was written. The modified import.gbr case writes nothing and
    // so stays modified, while auto.bin is written and ends up clear.
    EXPECT_EQ(doc->IsModified(), c.modified && !c.written);
  }
  // While a quote is open the timer neither saves nor complains.
  host.quote_open = true;
  doc->SetPathName(folder / "quote-open.bin", false);
  doc->set_job_modified();
  doc->autosave();
  EXPECT_FALSE(fs::exists(folder / "quote-open.bin"));
  // No box was shown in the whole test, so the skipped cases above were silent as well.
  EXPECT_TRUE(box_texts().empty());
}

TEST_F(Document, SaveByBoardLayerWritesOneFilePerBoardNumber) {
  const uint32_t ap = round_aperture(10, 1000);
  // Entry 0 is a filler because layers count from 1. Layer 1 goes to board 1, layers 2 and 3 to
  // board 3, and layer 4 has number 0 and gets no file.
  const int board_numbers[] = {0, 1, 3, 3, 0, 3};  // by layer; layer 5 is hidden
  for (int layer = 1; layer <= 5; ++layer) {
    add_pad(0, layer, 1, ap, layer * 1000, 0);
    layer_attrs[layer].cfg.bnum = static_cast<uint8_t>(board_numbers[layer]);
  }
  layer_attrs[5].cfg.bnum = 3;
  // Clears the visible bit and leaves the other state bits alone. Layer 5 shares board 3 with
  // layers 2 and 3, so only its being hidden can keep it out of that file.
  layer_attrs[5].cfg.state &= static_cast<uint8_t>(~LAYER_VISIBLE);
  // A file of the base name is no file of the save: the dialog does not offer to replace it, and it
  // stays as it was.
  write_test_file(folder / "panel.bin", "not a board layer");
  platform::headless_dialogs().queue_files({folder / "panel.bin"});
  EXPECT_EQ(doc->save_by_board_layer(), 2);
  ASSERT_FALSE(platform::headless_dialogs().file_requests().empty());
  EXPECT_FALSE(platform::headless_dialogs().file_requests().back().confirm_overwrite);
  // The exact set of names is compared, so a stray file for board number 0 would fail the test.
  EXPECT_EQ(folder.names(), (std::set<std::string>{"panel.bin", "panel(L1).bin", "panel(L3).bin"}));
  EXPECT_EQ(read_test_file(folder / "panel.bin"), "not a board layer");
  EXPECT_EQ(box_texts().back(), "2 files saved: " + folder / "panel...");

  clear_database(true, false);
  ASSERT_TRUE(load_job_file(folder / "panel(L3).bin", false));
  EXPECT_TRUE(layer_has_elements(2));
  EXPECT_TRUE(layer_has_elements(3));
  EXPECT_FALSE(layer_has_elements(1));
  EXPECT_FALSE(layer_has_elements(4));
  EXPECT_FALSE(layer_has_elements(5)) << "hidden layers are never written";
}

// No keeps the job with its extra pad on layer 9 and returns false; Yes reloads the file. The
// reload clears the modified flag, so the third revert shows no box.
TEST_F(Document, RevertToSavedAsksOnlyWhenModified) {
  const std::string job = saved_job("rev.bin", {4});
  ASSERT_TRUE(doc->open_document_file(job));
  add_pad(0, 9, 1, round_aperture(12, 100), 0, 0);
  set_job_modified();
  platform::headless_ui().queue_answer(platform::BoxAnswer::no);
  EXPECT_FALSE(doc->revert_to_saved());
  EXPECT_TRUE(layer_has_elements(9));
  EXPECT_EQ(box_texts().back(), "Discard all changes");
  platform::headless_ui().queue_answer(platform::BoxAnswer::yes);
  EXPECT_TRUE(doc->revert_to_saved());
  EXPECT_FALSE(layer_has_elements(9));
  EXPECT_TRUE(layer_has_elements(4));
  const size_t boxes = platform::headless_ui().boxes().size();
  EXPECT_TRUE(doc->revert_to_saved());
  EXPECT_EQ(platform::headless_ui().boxes().size(), boxes);

  COMMAND_STATE state;
  // Without a path there is no file to go back to, so the command must be disabled. The true
  // result says that the id was handled, not that it is enabled.
  doc->SetPathName("", false);
  ASSERT_TRUE(doc->on_update_command(doc_cmd::REVERT_TO_SAVED, state));
  EXPECT_FALSE(state.enabled);
}

TEST_F(Document, AMilestoneRestoresTheJobAndDiesAtTheNextOpen) {
  // The other job is made first because saved_job() clears the database, which would wipe the pad
  // that the milestone is meant to hold.
  const std::string other = saved_job("other.bin", {6});
  add_pad(0, 2, 1, round_aperture(10, 1000), 0, 0);
  COMMAND_STATE state;
  doc->on_update_command(doc_cmd::REVERT_TO_MILESTONE, state);
  EXPECT_FALSE(state.enabled);
  ASSERT_TRUE(doc->save_milestone());
  // The path is copied now because the document forgets it at the next open, and the test must
  // still check that the file itself was deleted.
  const std::string milestone = doc->milestone_path();
  EXPECT_TRUE(in_temp_folder(milestone.c_str()));
  add_pad(0, 8, 1, round_aperture(10, 1000), 0, 0);
  set_job_modified();
  EXPECT_TRUE(doc->revert_to_milestone());
  EXPECT_EQ(status_line_text, "Milestone restored");
  EXPECT_TRUE(layer_has_elements(2));
  EXPECT_FALSE(layer_has_elements(8));
  EXPECT_FALSE(doc->IsModified());
  ASSERT_TRUE(doc->open_document_file(other));
  EXPECT_FALSE(fs::exists(milestone));
  EXPECT_EQ(doc->milestone_path(), "");
}

// The element lines of the canonical listing, sorted, selected or not: some roads bring elements
// back unselected.
std::string element_lines() {
  std::vector<std::string> lines;
  std::istringstream dump(dump_job());
  for (std::string line; std::getline(dump, line);) {
    // Both strings are eight characters long, so only the database number changes. An element that
    // comes back in database 0 after being in database 1 then gives the same line.
    if (line.rfind("EL db=1 ", 0) == 0) line.replace(0, 8, "EL db=0 ");
    if (line.rfind("EL ", 0) == 0) lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// Mark As Text over part of a layer makes plain groups (no font, empty text) of what was selected
// there. Every road that writes the job into a job file and reads it back keeps the groups with
// their members: Save As and reopen, a milestone, AutoSave, Save By Board Layer and the clipboard.
TEST_F(Document, MarkAsTextGroupsComeBackFromEveryRoadThroughAJobFile) {
  auto grouped_job = [] {
    const uint32_t d10 = round_aperture(10, 1000), d11 = round_aperture(11, 500);
    add_pad(0, 1, 1, d10, 0, 0);
    // The property goes to the current element, which is the pad just added. It must come before
    // the traces, since the cast to a pad record holds only while the pad is current.
    EXPECT_TRUE(set_property_from_token(static_cast<PAD_REC*>(current_element.record)->props, "Ref=U1", true));
    add_trace(0, 1, 1, d11, 0, 0, 5000, 0);
    add_trace(0, 1, 1, d11, 5000, 0, 5000, 5000);
    add_pad(0, 1, 1, d10, 50000, 50000);  // outside the window
    add_pad(0, 2, 1, d10, 1000, 1000);    // on another layer
    // Both layers share board number 1, so Save By Board Layer writes a single file that holds the
    // whole job and can be compared with the original.
    for (int layer : {1, 2}) layer_attrs[layer].cfg.bnum = 1;
    update_highest_layers(0x3);
    // The window takes in the pad at the origin and both traces, which reach 5000, but not the pad
    // at 50000. With the layer limit of 1 that makes the three elements grouped below.
    const lRECT window{-2000, -2000, 10000, 10000};
    select_passing_elements(0, LAYER_SET::from_range({1, 1}), &window, false, true);
    EXPECT_EQ(group_selected_as_text(true), 3);
  };
  const std::string path = folder / "marked.bin";
  std::vector<uint8_t> clipboard;
  // A road is a pair of steps, one that stores the job and one that brings it back. The database
  // is cleared in between, so the groups can return only through what was stored.
  struct ROAD {
    const char* name;
    std::function<bool()> write;
    std::function<bool()> read;
  } roads[] = {
      {"Save As and reopen", [&] { return doc->OnSaveDocument(path); }, [&] { return doc->open_document_file(path); }},
      {"milestone", [&] { return doc->save_milestone(); }, [&] { return doc->revert_to_milestone(); }},
      {"AutoSave",
       [&] {
         doc->SetPathName(path, false);
         doc->set_job_modified();
         doc->autosave();
         // autosave() is not asked for a result here; the cleared flag is the sign that the file
         // was written.
         return !doc->IsModified();
       },
       [&] { return load_job_file(path, false); }},
      {"Save By Board Layer",
       [&] {
         platform::headless_dialogs().queue_files({folder / "panel.bin"});
         return doc->save_by_board_layer() == 1;
       },
       [&] { return load_job_file(folder / "panel(L1).bin", false); }},
      {"clipboard copy and paste",
       [&] {
         // Copying works on the selection, so everything is selected first. The comparison ignores
         // the change because element_lines() treats both databases alike.
         select_all_elements(true);
         return copy_selection_block(clipboard, 0, 0, 0);
       },
       [&] { return paste_clipboard_block(clipboard, 0, 0, 0) == PASTE_RESULT::PASTED; }},
  };
  for (const ROAD& road : roads) {
    SCOPED_TRACE(road.name);
    doc->OnNewDocument();
    grouped_job();
    const std::string before = element_lines();
    // Checks that the group with its empty text is there to begin with; without it the comparison
    // at the end could pass with no groups on either side.
    ASSERT_NE(before.find("group[\"\"] PAD D10 0 0 net=-64 props=1"), std::string::npos) << before;
    ASSERT_TRUE(road.write());
    clear_database(true, false);
    ASSERT_TRUE(road.read());
    EXPECT_EQ(element_lines(), before);
    // Removes the shared file so that a later road cannot read one left by an earlier road. For
    // roads that did not write it, removing a missing file is no error.
    fs::remove(path);
  }
}

// Opening a missing path clears the job, but reverting to one must not: the loss has to be noticed
// before the job is dropped. Each failed revert shows one error box, and the job and its path stay
// as they were.
TEST_F(Document, RevertingToAFileThatIsGoneKeepsTheJob) {
  const std::string job = saved_job("gone.bin", {4});
  ASSERT_TRUE(doc->open_document_file(job));
  ASSERT_TRUE(doc->save_milestone());
  const std::string milestone = doc->milestone_path();
  fs::remove(job);
  fs::remove(milestone);
  EXPECT_FALSE(doc->revert_to_saved());
  EXPECT_EQ(last_error_number, 25);
  EXPECT_FALSE(doc->revert_to_milestone());
  EXPECT_TRUE(layer_has_elements(4));
  EXPECT_EQ(doc->GetPathName(), job);
  EXPECT_EQ(box_texts(), (std::vector<std::string>{"Error 25:\nCan't find file '" + job + "'",
                                                   "Error 25:\nCan't find file '" + milestone + "'"}));
}

TEST_F(Document, SavePreferencesChooseTheVersionSavesWrite) {
  add_pad(0, 1, 1, round_aperture(10, 1000), 0, 0);
  // The command counts as handled even when the dialog is cancelled, so the unchanged version is
  // the proof that the cancel was respected.
  EXPECT_TRUE(doc->on_command(doc_cmd::SAVE_PREFERENCES));
  EXPECT_EQ(save_version, JOB_FILE_VERSION) << "cancelled";
  host.preferred_version = 6;
  EXPECT_TRUE(doc->on_command(doc_cmd::SAVE_PREFERENCES));
  EXPECT_EQ(settings_block.word(SB_SAVE_PREFERENCES) & SAVE_KEEP_BLOCKS, SAVE_KEEP_BLOCKS);
  ASSERT_TRUE(doc->OnSaveDocument(folder / "v6.bin"));
  int version = 0;
  // The header is read back from the file itself. The chosen version is an upper limit, so the
  // writer may use a lower one and the check below is not for equality.
  ASSERT_EQ(std::sscanf(read_test_file(folder / "v6.bin").c_str(), "Morvast Technology K4170 JOB V%d", &version), 1);
  EXPECT_LE(version, 6) << "the highest version allowed";
  // A choice above the program's own format must end at JOB_FILE_VERSION, so 99 does not reach the
  // header.
  host.preferred_version = 99;
  doc->on_command(doc_cmd::SAVE_PREFERENCES);
  EXPECT_EQ(save_version, JOB_FILE_VERSION) << "never beyond what this program writes";
  save_version = JOB_FILE_VERSION;
}

TEST_F(Document, GenerateReportWritesEachChosenFile) {
  add_pad(0, 1, 1, round_aperture(10, 1000), 0, 0);
  // Both names answer a single file dialog, and the result counts the reports written.
  platform::headless_dialogs().queue_files({folder / "a.rep", folder / "b.txt"});
  EXPECT_EQ(doc->generate_reports(), 2);
  EXPECT_NE(read_test_file(folder / "a.rep").find(" D Code  Layers\r\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(folder / "b.txt"));
  EXPECT_EQ(platform::headless_dialogs().file_requests().at(0).title, "Report File");
  // The report name is global, so it is emptied again for the tests that follow.
  set_report_name("");
}

TEST_F(Document, ExportEnvironmentWritesTheChosenVersion) {
  add_pad(0, 1, 1, round_aperture(10, 1000), 0, 0);
  // The folder of the last saved job, deleted since: the current directory is gone.
  fs::create_directory(folder / "gone");
  // Removing the folder the process stands in leaves it without a valid current directory. The
  // export has to work from the absolute path alone.
  fs::current_path(folder / "gone");
  fs::remove(folder / "gone");
  layer_attrs[1].name = "top copper";
  struct CASE {
    // The setting is an index and not the version itself: index 2 writes version 4 and index 0
    // writes version 2.
    int8_t index;
    int version;
  } cases[] = {{2, 4}, {0, 2}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.version);
    env_version_index = c.index;
    const std::string path = folder / str_printf("v%d.env", c.version);
    platform::headless_dialogs().queue_files({path});
    ASSERT_TRUE(doc->on_command(doc_cmd::EXPORT_ENV));
    ENV_CONTENT content;
    ASSERT_TRUE(read_env_file(path.c_str(), true, content));
    EXPECT_EQ(content.version, c.version);
    ASSERT_EQ(content.layers.size(), 1u);
    // The space in the layer name comes back as an underscore, so the name does not survive the
    // export unchanged.
    EXPECT_EQ(content.layers[0].name, "top_copper");
  }
  env_version_index = 2;
  EXPECT_EQ(platform::headless_dialogs().file_requests().at(0).title, "Export Morvast .env File");
}

// Each session: a new document loads the list from the profile, and the shut-down saves it back.
TEST_F(Document, TheRecentFileListSurvivesThreeRestarts) {
  const std::string first = saved_job("first.bin", {1});
  const std::string second = saved_job("second.bin", {2});
  const std::string third = saved_job("third.bin", {3});
  // The list is saved before the document is destroyed, and the new document starts empty until
  // load(). A failed assertion in here leaves the lambda only, not the test.
  auto restart = [&] {
    ASSERT_TRUE(doc->recent_files().save());
    doc.reset();
    clear_database(true, false);
    doc = std::make_unique<CK4170Doc>(&host);
    doc->recent_files().load();
  };
  // Each recent entry has its own command id, counted up from the first, so index 2 is the third
  // entry in the list.
  auto choose = [&](size_t index) { return doc->on_command(doc_cmd::FILE_MRU_FIRST + static_cast<unsigned>(index)); };
  auto& ui = platform::headless_ui();

  for (const std::string& path : {first, second, third}) ASSERT_TRUE(doc->open_document_file(path));
  restart();
  ASSERT_EQ(doc->recent_files().paths(), (std::vector<std::string>{third, second, first}));
  // The entry chosen is the document's path and moves to the head of its own list.
  ASSERT_TRUE(choose(2));
  EXPECT_EQ(doc->GetPathName(), first);
  EXPECT_TRUE(layer_has_elements(1));
  restart();
  ASSERT_EQ(doc->recent_files().paths(), (std::vector<std::string>{first, third, second}));
  ASSERT_TRUE(choose(1));
  EXPECT_EQ(doc->GetPathName(), third);
  // A changed job, a recent file chosen, the Save As of the save question cancelled: nothing moves.
  doc->SetPathName("", false);
  set_job_modified();
  ui.queue_answer(platform::BoxAnswer::yes);
  ASSERT_TRUE(choose(2));
  EXPECT_EQ(box_texts().back(), "Save changes to Untitled?");
  EXPECT_TRUE(layer_has_elements(3)) << "the job stays";
  EXPECT_EQ(doc->recent_files().paths(), (std::vector<std::string>{third, first, second}));
  doc->SetModifiedFlag(false);
  restart();
  EXPECT_EQ(doc->recent_files().paths(), (std::vector<std::string>{third, first, second}));
  for (const std::string& path : doc->recent_files().paths())
    EXPECT_TRUE(fs::exists(path)) << "every entry is a real path: " << path;
  // A file that is gone leaves the list when chosen.
  fs::remove(first);
  // Index 1 is the deleted file. The command is still handled, but the entry is removed and the
  // others keep their order.
  EXPECT_TRUE(choose(1));
  EXPECT_EQ(doc->recent_files().paths(), (std::vector<std::string>{third, second}));
  // The settings store outlives the document, so it is cleared to keep these paths out of other
  // tests.
  platform::clear_default_settings_store();
}

// A relative path is taken against the folder current when it is named: the document, the recent list
// and a parked open keep it absolute, so a change of folder later still finds the file.
TEST_F(Document, ARelativePathIsKeptAbsolute) {
  const std::string job = saved_job("rel.bin", {1});
  fs::current_path(folder.path());
  ASSERT_TRUE(doc->open_document_file("rel.bin"));
  EXPECT_EQ(doc->GetPathName(), job);
  EXPECT_EQ(doc->recent_files().paths(), std::vector<std::string>{job});

  host.ready = false;
  ASSERT_TRUE(doc->open_document_file("./rel.bin"));
  EXPECT_EQ(doc->parked_path(), job);
  // From this folder the relative name would find nothing, so the parked open succeeds only
  // because the path was made absolute when it was parked.
  fs::current_path("/");
  host.ready = true;
  ASSERT_TRUE(doc->open_parked_path());
  EXPECT_TRUE(layer_has_elements(1));
  EXPECT_EQ(last_error_number, 0);
  // All the ways of naming the file come down to one absolute path, so the list still has a single
  // entry.
  EXPECT_EQ(doc->recent_files().paths(), std::vector<std::string>{job});
}

TEST(RecentFiles, NewestFirstWithoutDuplicatesAndRoundTripsThroughTheProfile) {
  RECENT_FILE_LIST list(3);
  // The list holds three. Adding a again moves it ahead of b, then c gives c, a, b, and the last
  // path pushes b out.
  for (const char* path : {"/a.bin", "/b.bin", "/a.bin", "/c.bin", "/d&e.bin"}) list.add(path);
  EXPECT_EQ(list.paths(), (std::vector<std::string>{"/d&e.bin", "/c.bin", "/a.bin"}));
  // The ampersand marks a menu's access key, so the one in the file name is doubled to show as a
  // plain character. The entry number counts from 1 and the folder is left out.
  EXPECT_EQ(list.menu_text(0, true), "&1 d&&e.bin");
  ASSERT_TRUE(list.save());
  RECENT_FILE_LIST loaded(3);
  loaded.load();
  EXPECT_EQ(loaded.paths(), list.paths());
  list.remove(0);
  // Index 5 is past the end and must change nothing, so just the newest entry is gone.
  list.remove(5);
  ASSERT_TRUE(list.save());
  // Loads into a list that already holds three entries. Two must remain, so load() replaces the
  // old content and the saved profile no longer has a third path.
  loaded.load();
  EXPECT_EQ(loaded.paths(), (std::vector<std::string>{"/c.bin", "/a.bin"})) << "a freed slot is emptied";
  platform::clear_default_settings_store();
}

}  // namespace
