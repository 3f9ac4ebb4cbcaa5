/*
 * Checks the program's start and exit: the command line is parsed and its shell steps run,
 * settings are dropped when a restore was asked for, and the busy guard, idle pump and crash
 * reporter behave as startup sets them up. Much of this works on process-wide state such as
 * environment variables, recorded message boxes, the settings store and the main window pointer.
 * Fixtures and tests set that state before use and put it back or clear it afterwards, so that
 * tests do not depend on their order.
 */
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/crash_reporting.h"
#include "app/idle_pump.h"
#include "app/k4170_app.h"
#include "app/settings/profile.h"
#include "app/settings/settings_file.h"
#include "app/settings/tests/settings_fixture.h"
#include "app/shell_registration.h"
#include "app/tests/app_test_support.h"
#include "app/window_state.h"
#include "platform/crash_report.h"
#include "platform/headless/headless_ui.h"
#include "platform/qt/qt_window.h"
#include "platform/settings_store.h"
#include "utility/busy_scope.h"
#include "utility/hooks.h"

namespace fs = std::filesystem;

namespace {

TEST(CommandLine, SwitchesAndFileName) {
  struct CASE {
    std::vector<std::string> arguments;
    bool help;
    SHELL_COMMAND command;
    std::string file;
    bool console_help = false;
  };
  // Slash help is matched by its beginning and in either case, so /HELP and /helpme count while
  // /he and /h do not. The dash forms also set console_help, even when one follows /help. An
  // unknown switch leaves the command at file_new, and of two file names the first is taken.
  const CASE cases[] = {
      {{"/HELP"}, true, SHELL_COMMAND::file_new, ""},
      {{"/helpme"}, true, SHELL_COMMAND::file_new, ""},
      {{"/?"}, true, SHELL_COMMAND::file_new, ""},
      {{"-help"}, true, SHELL_COMMAND::file_new, "", true},
      {{"--help"}, true, SHELL_COMMAND::file_new, "", true},
      {{"-h"}, true, SHELL_COMMAND::file_new, "", true},
      {{"/help", "-h"}, true, SHELL_COMMAND::file_new, "", true},
      {{"/h"}, false, SHELL_COMMAND::file_new, ""},
      {{"--hx"}, false, SHELL_COMMAND::file_new, ""},
      {{"/he"}, false, SHELL_COMMAND::file_new, ""},
      {{"/runfast"}, false, SHELL_COMMAND::file_new, ""},
      {{"/Register"}, false, SHELL_COMMAND::register_types, ""},
      {{"/UNREGISTER"}, false, SHELL_COMMAND::unregister_types, ""},
      {{"board.gbr", "second.gbr"}, false, SHELL_COMMAND::file_open, "board.gbr"},
      // An absolute path is a file, not a switch.
      {{"/tmp/boards/board.gbr"}, false, SHELL_COMMAND::file_open, "/tmp/boards/board.gbr"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    const COMMAND_LINE line = parse_command_line(c.arguments);
    EXPECT_EQ(line.help, c.help);
    EXPECT_EQ(line.shell_command, c.command);
    EXPECT_EQ(line.file_name, c.file);
    EXPECT_EQ(line.console_help, c.console_help);
  }
  EXPECT_FALSE(parse_command_line({"/nologo"}).show_splash);
}

// Every spelling of the help switch shows the help text on standard output and stops; "/help" shows it in
// a box as well, the shell's "--help" and "-h" do not.
TEST(Startup, HelpSwitchShowsTheHelpTextAndStops) {
  for (const char* argument : {"/helpme", "--help", "-h"}) {
    SCOPED_TRACE(argument);
    // Drops the boxes of the previous spelling, so that the counts below are of this run alone.
    platform::headless_ui().reset();
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_shell_command_steps(parse_command_line({argument}), "/opt/lumoradlx"), STARTUP_STOP::help);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), COMMAND_LINE_HELP_TEXT);
    // The dash forms answer on standard output only, so there is no box to look at.
    if (argument[0] == '-') {
      EXPECT_TRUE(platform::headless_ui().boxes().empty());
      continue;
    }
    ASSERT_EQ(platform::headless_ui().boxes().size(), 1u);
    EXPECT_EQ(platform::headless_ui().boxes()[0].text, COMMAND_LINE_HELP_TEXT);
    EXPECT_EQ(platform::headless_ui().boxes()[0].flags & platform::BOX_ICON_MASK, platform::BOX_ICON_INFORMATION);
  }
  platform::headless_ui().reset();
}

// A scratch home for the desktop's per-user files; the environment is put back afterwards.
class ScratchHome : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      const char* value = std::getenv(name);
      // An unset variable is saved as nullopt rather than as an empty string, because TearDown has
      // to unset it again, not set it to nothing.
      saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
    // The process id keeps test processes running side by side out of each other's folder; a
    // leftover folder of an earlier process with the same id is removed first.
    home_ = fs::temp_directory_path() / ("lumora-home-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_);
    setenv("HOME", home_.c_str(), 1);
    // With the XDG variables unset the folders fall back to their defaults below HOME, such as
    // .local/share, and so land in the scratch folder.
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    fs::remove_all(home_);
  }
  // A missing file reads as an empty string, so a search for text in it finds nothing instead of
  // failing the test.
  static std::string read(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void write(const fs::path& path, const std::string& text) {
    // An ofstream does not create folders, and writing into a missing one would fail silently.
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }

  fs::path home_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(ScratchHome, RegisterThenUnregisterCreatesAndRemovesTheProgramsFiles) {
  const XDG_FOLDERS folders = xdg_folders();
  EXPECT_EQ(folders.data_home, (home_ / ".local/share").string());
  // The space and the dollar sign are there to exercise the quoting in the desktop entry.
  const std::string program = "/opt/Lumora $1/lumoradlx";
  EXPECT_EQ(run_shell_command_steps(parse_command_line({"/Register"}), program), STARTUP_STOP::registered);
  EXPECT_NE(read(mime_package_path(folders)).find("<glob pattern=\"*.wbq\"/>"), std::string::npos);
  const std::string entry = read(desktop_entry_path(folders));
  // The file holds two backslashes before $1: quoting the argument puts one before the dollar
  // sign, and the escaping of string values in desktop entries doubles it. The space needs only
  // the quotes.
  EXPECT_NE(entry.find("Exec=\"/opt/Lumora \\\\$1/lumoradlx\" %f\n"), std::string::npos) << entry;
  EXPECT_NE(read(mime_apps_path(folders))
                .find("[Default Applications]\napplication/x-quenterra-quotefile=quenterra-lumoradlx.desktop\n"),
            std::string::npos);

  EXPECT_EQ(run_shell_command_steps(parse_command_line({"/Unregister"}), program), STARTUP_STOP::unregistered);
  EXPECT_FALSE(fs::exists(mime_package_path(folders)));
  EXPECT_FALSE(fs::exists(desktop_entry_path(folders)));
  EXPECT_EQ(read(mime_apps_path(folders)).find("quenterra-lumoradlx"), std::string::npos);
}

// Another program already owns the *.wbq pattern and the default for the type. Registration still
// succeeds, but it must neither claim the pattern a second time nor replace that default, and
// unregistering must leave both foreign files byte for byte as they were.
TEST_F(ScratchHome, AnotherProgramsAssociationIsKept) {
  const XDG_FOLDERS folders = xdg_folders();
  const std::string foreign_package = "<mime-type type=\"application/x-other\"><glob pattern=\"*.wbq\"/></mime-type>";
  const std::string foreign_apps = "[Default Applications]\napplication/x-quenterra-quotefile=other.desktop\n";
  write(fs::path(folders.data_home) / "mime/packages/other.xml", foreign_package);
  write(mime_apps_path(folders), foreign_apps);

  ASSERT_TRUE(register_quote_file_type("/opt/lumoradlx", folders));
  EXPECT_EQ(read(mime_package_path(folders)).find("*.wbq"), std::string::npos);
  EXPECT_EQ(read(mime_apps_path(folders)), foreign_apps);
  unregister_quote_file_type(folders);
  EXPECT_EQ(read((fs::path(folders.data_home) / "mime/packages/other.xml").string()), foreign_package);
  EXPECT_EQ(read(mime_apps_path(folders)), foreign_apps);
}

class RestoreDefaults : public SettingsFixture {};

TEST_F(RestoreDefaults, ThenExitLeavesNoSettings) {
  reset_app_state();
  platform::clear_default_settings_store();
  ASSERT_FALSE(settings_file(SETTINGS_FILE_LOAD, PROGRAM_NAME)) << "a fresh home has no settings file";
  // Puts a settings file on disk, so that its absence after the exit proves a removal.
  ASSERT_TRUE(settings_file(SETTINGS_FILE_SAVE, PROGRAM_NAME));
  const std::string file = settings_file_path();
  ASSERT_TRUE(fs::exists(file));
  // Each section gets a value first; otherwise the key_exists checks below would pass without
  // anything having been cleared.
  for (const char* section : {PROFILE_SETTINGS, PROFILE_WINDOW_POSITIONS, PROFILE_PERSISTANCE})
    ASSERT_TRUE(write_profile_int(section, "Probe", 1));

  // With these flags set, the save at exit removes the settings file and the profile sections
  // instead of writing them.
  restore_flags = RESTORE_ALL_SETTINGS | RESTORE_BAR_LAYOUT;
  save_settings_at_exit(nullptr);
  EXPECT_FALSE(fs::exists(file));
  for (const char* section : {PROFILE_SETTINGS, PROFILE_WINDOW_POSITIONS, PROFILE_PERSISTANCE})
    EXPECT_FALSE(platform::settings_store().key_exists(profile_section_key(section))) << section;
  reset_app_state();
  platform::clear_default_settings_store();
}

class BusyGuard : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    platform::set_main_window(&window);
    install_busy_guard_hooks();
  }
  void TearDown() override {
    // The window is a member and dies with the fixture, so the global pointer to it must be
    // cleared before that.
    platform::set_main_window(nullptr);
    ShellTest::TearDown();
  }
  QWidget window;
};

// Level 1 leaves the window enabled, level 2 disables it together with its floating dialog. Once
// disabled, both stay so until the outermost scope ends: neither the inner level 1 nor the level 2
// scope that disabled them gives them back.
TEST_F(BusyGuard, OnlyTheOutermostLeaveReenablesTheWindow) {
  QWidget floating_dialog(&window, Qt::Tool);
  window.show();
  floating_dialog.show();
  {
    BUSY_SCOPE outer(1);
    EXPECT_TRUE(window.isEnabled());
    {
      BUSY_SCOPE middle(2);
      EXPECT_FALSE(window.isEnabled());
      EXPECT_FALSE(floating_dialog.isEnabled());
      { BUSY_SCOPE inner(1); }
      EXPECT_FALSE(window.isEnabled());
    }
    EXPECT_FALSE(window.isEnabled());
  }
  EXPECT_TRUE(window.isEnabled());
  EXPECT_TRUE(floating_dialog.isEnabled());
}

// Level 3 minimises the window and records in presentation_state that the guard did it. Leaving
// restores the earlier maximised state. A window that was already minimised on entry is the user's
// doing and stays minimised.
TEST_F(BusyGuard, LevelThreeRestoresAMaximisedWindowAndLeavesAUserMinimisedOne) {
  window.showMaximized();
  {
    BUSY_SCOPE scope(3);
    EXPECT_TRUE(window.isMinimized());
    EXPECT_EQ(window_state.presentation_state, PRESENTATION_BY_GUARD);
  }
  EXPECT_TRUE(window.isMaximized());
  EXPECT_FALSE(window.isMinimized());
  EXPECT_EQ(window_state.presentation_state, PRESENTATION_NORMAL);

  window.showMinimized();
  { BUSY_SCOPE scope(3); }
  EXPECT_TRUE(window.isMinimized());
}

// Runs the event loop as the program does, so that it rests when the events are drained.
void run_event_loop(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

TEST(IdlePump, RunsPassesWhenEventsAreDrainedUntilTheFunctionIsDone) {
  std::vector<int> counts;
  // Returning true asks for another pass: counts 0 and 1 do, count 2 returns false, which makes
  // three passes.
  IDLE_PUMP pump([&](int count) {
    counts.push_back(count);
    return count < 2;
  });
  run_event_loop(50);
  EXPECT_EQ(counts, (std::vector<int>{0, 1, 2}));
  // A new event starts the passes again at count 0.
  QObject target;
  // A queued call is posted as an event and delivered only when the next loop runs; its body is
  // empty because the event itself is what matters.
  QMetaObject::invokeMethod(
      &target, [] {}, Qt::QueuedConnection);
  run_event_loop(50);
  // Three passes from the first loop and three from the second; index 3 is the first of the new
  // round. The assertion also guards that index.
  ASSERT_EQ(counts.size(), 6u);
  EXPECT_EQ(counts[3], 0);
}

TEST(CrashReporter, InstallsLocallyWithTheProgramsProperties) {
  ASSERT_TRUE(install_crash_reporter());
  // A match at position 0 tests the beginning only, so the version number that follows may change.
  EXPECT_EQ(platform::crash_install_info().email_subject.rfind("Lumora Dudove V", 0), 0u);
  ASSERT_EQ(platform::crash_properties().size(), 2u);
  EXPECT_EQ(platform::crash_properties()[0].first, "User");
  EXPECT_EQ(platform::crash_properties()[1].first, "Computer");
  uninstall_crash_reporter();
  EXPECT_FALSE(platform::crash_installed());
  // After the uninstall, adding a property must report failure, which is a result other than 0.
  EXPECT_NE(platform::crash_add_property("User", "x"), 0);
}

}  // namespace
