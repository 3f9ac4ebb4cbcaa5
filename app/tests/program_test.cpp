// The program as a whole: a start and quit in a fresh home, and a file named before the window shows.

#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/app_state.h"
#include "app/command_line.h"
#include "app/document/document.h"
#include "app/frame_document.h"
#include "app/idle_pump.h"
#include "app/k4170_app.h"
#include "app/main_frame.h"
#include "model/dcode_table.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "model/settings_block.h"
#include "model/tests/model_test_support.h"
#include "platform/headless/headless_ui.h"
#include "platform/settings_store.h"
#include "utility/busy_scope.h"
#include "utility/command_ids.h"
#include "utility/layer_set.h"
#include "utility/numbered_messages.h"

namespace {

// Two levels of test share these helpers. The first group starts the built executable as a child
// process with an altered environment and judges it from outside, by exit status, output and the
// files left under a temporary home. The second builds the document and the main frame inside the
// test process through a fixture, then drives idle passes, posted actions, auto-save and closing
// directly. Those tests work on process-wide state such as g_document and app_stage, so the
// fixture resets it around each test.
std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The program started in a fresh home with the arguments, quitting after its first idle pass.
void run_program(const QTemporaryDir& home, const QStringList& arguments, const QString& working_folder = {}) {
  // The child inherits the whole system environment apart from the entries changed here. With the
  // XDG variables gone, configuration falls back to .config under HOME, which is where the tests
  // look for it.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", home.path());
  environment.remove("XDG_CONFIG_HOME");
  environment.remove("XDG_DATA_HOME");
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  // Nobody is there to close the child's window, so this variable is what ends its event loop
  // before the wait below runs out.
  environment.insert(QUIT_AFTER_IDLE_VARIABLE, "1");
  QProcess program;
  program.setProcessEnvironment(environment);
  if (!working_folder.isEmpty()) program.setWorkingDirectory(working_folder);
  program.start(LUMORADLX_PATH, arguments);
  ASSERT_TRUE(program.waitForFinished(60000));
  // An exit code means something only after a normal exit, so the status is checked first.
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
}

TEST(Program, StartAndQuitInAFreshHomeWritesTheDefaultSettingsFile) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  run_program(home, {});

  const std::string written = home.path().toStdString() + "/.config/Quenterra/lumoradlx.cfg";
  ASSERT_TRUE(std::filesystem::exists(written));
  // The comparison is byte for byte, so a changed default, key order or line end fails here until
  // the reference file is changed with it.
  EXPECT_EQ(file_bytes(written), file_bytes(std::string(APP_TEST_DATA) + "/lumoradlx_default.cfg"));
}

// The help and registration switches need no display: with none to connect to (the X11 platform and
// no DISPLAY), each form of help prints the text on standard output, /Register writes the desktop
// entry and /Unregister removes it, and each ends well, before any window or box.
TEST(Program, HelpAndRegistrationSwitchesWorkWithoutADisplay) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", home.path());
  environment.remove("XDG_CONFIG_HOME");
  environment.remove("XDG_DATA_HOME");
  // The offscreen platform would start without a display and so prove nothing here; xcb has to
  // connect to one.
  environment.insert("QT_QPA_PLATFORM", "xcb");
  environment.remove("DISPLAY");
  environment.remove("WAYLAND_DISPLAY");
  const std::string entry = home.path().toStdString() + "/.local/share/applications/quenterra-lumoradlx.desktop";
  // The rows share one home, so their order matters: /Register leaves the entry that /Unregister
  // must then remove, and the help forms run while no entry exists yet.
  const struct {
    const char* argument;
    bool help;
    bool entry_after;
  } cases[] = {
      {"--help", true, false}, {"-h", true, false},        {"/HELP", true, false},
      {"/?", true, false},     {"/Register", false, true}, {"/Unregister", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(LUMORADLX_PATH, {c.argument});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_EQ(program.readAllStandardOutput().toStdString(), c.help ? COMMAND_LINE_HELP_TEXT : "");
    EXPECT_EQ(std::filesystem::exists(entry), c.entry_after);
  }
}

// Anything else needs the window: without a display to open it on (none named, or one that cannot
// be reached), the program says so and ends with 1, never with Qt's abort.
TEST(Program, WithoutADisplayTheProgramSaysSoAndEndsWithOne) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  for (const char* display : {"", ":1999"}) {
    SCOPED_TRACE(display);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.remove("WAYLAND_DISPLAY");
    // The first character decides: ":1999" is put into DISPLAY, while a text without one takes the
    // variable out of the inherited environment.
    if (*display) environment.insert("DISPLAY", display);
    else environment.remove("DISPLAY");
    QProcess program;
    program.setProcessEnvironment(environment);
    // "/he" is only the beginning of "/HELP", so this also checks that a shortened switch does not
    // count as a request for help.
    program.start(LUMORADLX_PATH, {"/he"});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_NE(program.readAllStandardError().toStdString().find("lumoradlx: there is no display to open the window on"),
              std::string::npos);
  }
}

// A job named by a relative path on the command line is opened, and the recent list keeps it by its
// absolute path, so that it opens again from wherever the next session starts.
using ProgramJob = JobTest;
TEST_F(ProgramJob, ARelativePathOnTheCommandLineIsRememberedAbsolute) {
  QTemporaryDir home, work;
  ASSERT_TRUE(home.isValid() && work.isValid());
  const QString job = work.path() + "/board.bin";
  add_pad(0, 1, 1, round_aperture(10, 1000), 0, 0);
  ASSERT_TRUE(save_job_file(job.toStdString(), JOB_FILE_VERSION, 0, LAYER_SET(true), 1));
  // The bare name resolves only because the child starts in the work folder; the home folder holds
  // no such file.
  run_program(home, {"board.bin"}, work.path());
  QSettings profile(home.path() + "/.config/Quenterra/Lumora Dudove.ini", QSettings::IniFormat);
  QString first;
  // Keys are matched by their parts, whatever groups surround them. "File10" does not end with
  // "File1", so only the first entry matches; with no match the text stays empty and the
  // comparison fails.
  for (const QString& key : profile.allKeys())
    if (key.contains("Recent File List") && key.endsWith("File1")) first = profile.value(key).toString();
  EXPECT_EQ(first.toStdString(), job.toStdString());
}

class FrameWithDocument : public JobTest {
 protected:
  void SetUp() override {
    reset_app_state();
    platform::clear_default_settings_store();
    install_document_hooks();
    document = std::make_unique<CK4170Doc>(&host);
    // g_document only borrows the pointer; the fixture's unique_ptr owns the document.
    g_document = document.get();
    document_commands = std::make_unique<DOCUMENT_COMMANDS>(*document);
  }
  // The frame goes first, while the document it works with still exists, and g_document is cleared
  // before its target is deleted.
  void TearDown() override {
    frame.reset();
    g_document = nullptr;
    document.reset();
    settings_block.reset_defaults();
    last_error_number = 0;
    reset_app_state();
    platform::clear_default_settings_store();
    JobTest::TearDown();
  }

  void make_shown_frame() {
    frame = std::make_unique<CMainFrame>();
    frame->set_route_targets(document_commands.get(), nullptr);
    frame->OnCreate();
    frame->show();
    QCoreApplication::processEvents();
  }

  // Declared before the document, which is given its address, so that it is destroyed after it.
  FRAME_DOC_HOST host;
  std::unique_ptr<CK4170Doc> document;
  std::unique_ptr<DOCUMENT_COMMANDS> document_commands;
  std::unique_ptr<CMainFrame> frame;
};

TEST_F(FrameWithDocument, APathGivenBeforeTheFirstShowingOpensAtTheFirstIdlePass) {
  const std::string board = std::string(APP_TEST_DATA) + "/2-13-1_Two_square_boxes.gbr";
  // make_shown_frame does not fit here, because the path must arrive between OnCreate and show.
  frame = std::make_unique<CMainFrame>();
  frame->OnCreate();
  // Success here means the path was accepted: it is parked, and layer 1 stays empty until an idle
  // pass.
  ASSERT_TRUE(document->open_document_file(board));
  EXPECT_EQ(document->parked_path(), board);
  EXPECT_FALSE(layer_has_elements(1));

  frame->show();
  IDLE_PUMP pump(idle_pass);
  QEventLoop loop;
  // The loop has no other end, so the pump has these 100 ms to run the pass that loads the file.
  QTimer::singleShot(100, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_TRUE(document->parked_path().empty());
  EXPECT_TRUE(layer_has_elements(1));
}

TEST_F(FrameWithDocument, NoIdlePassOpensAParkedFileUnderALongOperation) {
  frame = std::make_unique<CMainFrame>();
  frame->OnCreate();
  const std::string board = std::string(APP_TEST_DATA) + "/2-13-1_Two_square_boxes.gbr";
  ASSERT_TRUE(document->open_document_file(board));
  frame->show();
  {
    // The operation lasts until the block closes. The same idle_pass call is refused inside it,
    // leaving the path parked, and loads the file after it.
    BUSY_SCOPE operation(1);
    EXPECT_FALSE(idle_pass(0));
    EXPECT_EQ(document->parked_path(), board);
  }
  EXPECT_TRUE(idle_pass(0));
  EXPECT_TRUE(layer_has_elements(1));
}

TEST_F(FrameWithDocument, DocumentPathActionNamesTheJobFile) {
  make_shown_frame();
  // From "board.gbr", flag 1 replaces the extension and gives "board.bin", while flag 0 appends to
  // the full name and gives "board.gbr.bin".
  const std::pair<intptr_t, const char*> cases[] = {{1, "board.bin"}, {0, "board.gbr.bin"}};
  for (const auto& [flag, expected] : cases) {
    document->set_job_name("board.gbr");
    frame->PostDeferredAction(DEFERRED_DOCUMENT_PATH, flag);
    QCoreApplication::processEvents();
    EXPECT_EQ(document->GetPathName(), expected);
  }
  EXPECT_TRUE(document->recent_files().paths().empty()) << "the path is not a recent file";
}

TEST_F(FrameWithDocument, AutoSaveSavesOnlyAModifiedJobFileWithAPath) {
  make_shown_frame();
  QTemporaryDir folder;
  const std::string job = folder.path().toStdString() + "/job.bin";
  struct CASE {
    const char* what;
    std::string path;
    bool modified;
    bool saved;
  };
  // The saving row must stay last: each row checks the same job.bin, and the file it leaves would
  // make a later unsaved row fail.
  const CASE cases[] = {
      {"no path", "", true, false},
      {"not modified", job, false, false},
      {"an imported file's path", folder.path().toStdString() + "/board.gbr", true, false},
      {"a modified job file", job, true, true},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    document->SetPathName(c.path, false);
    document->SetModifiedFlag(c.modified);
    frame->autosave_tick();
    QCoreApplication::processEvents();
    EXPECT_EQ(std::filesystem::exists(job), c.saved);
    // Only a save clears the flag: the first row stays modified (true and not false), the last
    // ends unmodified (true and not true).
    EXPECT_EQ(document->IsModified(), c.modified && !c.saved);
  }
}

TEST_F(FrameWithDocument, ClosingAModifiedJobAsksAndCancelKeepsTheWindow) {
  make_shown_frame();
  document->SetModifiedFlag(true);
  // The answer is queued beforehand because the question is asked and answered inside close().
  platform::headless_ui().queue_answer(platform::BoxAnswer::cancel);
  EXPECT_FALSE(frame->close());
  EXPECT_EQ(platform::headless_ui().boxes().size(), 1u);
  EXPECT_EQ(app_stage, 2);

  // No lets the window close with the job still modified, and the stage moves from 2 to 3.
  platform::headless_ui().queue_answer(platform::BoxAnswer::no);
  EXPECT_TRUE(frame->close());
  EXPECT_EQ(app_stage, 3);
}

}  // namespace

// The document greys the commands it has no work for; commands the frame handles must reach the frame.
TEST_F(FrameWithDocument, SelectionEditsOfTheFrameAreNotGreyedByTheDocument) {
  // This also makes the document's commands a route target, so the updates below can meet the
  // document's greying.
  make_shown_frame();
  // The D code is defined first because the trace refers to it through dcode_index(10).
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 1000));
  add_trace(1, 1, 1, dcode_index(10), 0, 0, 10000, 0);
  for (const int id : {ID_EDIT_TRIM_SELECTED_TRACES, ID_EDIT_POLY_STRIPS, ID_EDIT_MERGE_COLLINEAR,
                       ID_EDIT_SELECTION_MOVE_BY, ID_EDIT_ALIGN_VISIBLE_LAYERS, ID_TOOLS_SORT_BY_DISTANCE})
    EXPECT_TRUE(frame->route().update(id).enabled) << id;
}
