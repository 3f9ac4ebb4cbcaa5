/*
 * Exercises the profile store from single table rows up to whole save and load passes, the startup
 * directory and the factory reset. The tests share process-wide state such as profile_values and
 * the favourite lists. The round trips set that state, save it, clear or change it, and load
 * again, so that a match can only come from the store. The fixture gives every test its own home
 * folder, so a section exists only when the test or the code it calls has written it.
 */
#include "app/settings/profile.h"

#include <gtest/gtest.h>

#include "app/settings/settings_file.h"
#include "app/settings/tests/settings_fixture.h"
#include "formats/report_file.h"
#include "model/settings_block.h"
#include "platform/settings_store.h"
#include "utility/registry.h"

namespace {

class Profile : public SettingsFixture {
 protected:
  // Tells a section that was never written from one that holds default values, which a read with a
  // fallback value cannot do.
  static bool section_exists(const char* section) {
    return platform::settings_store().key_exists(profile_section_key(section));
  }
};

TEST_F(Profile, FirstRunLeavesEverythingAtItsStartValue) {
  profile_values.printer_font_name = "Courier";
  profile_values.printer_font_size = 10;
  // Nothing is stored yet, so the load has to keep the values set just above, as well as the
  // report name and the current directory.
  PROFILE_VALUES expected = profile_values;
  const std::string directory = current_directory(false);
  load_profile_values();
  EXPECT_EQ(profile_values, expected);
  EXPECT_EQ(preset_report_name(), "");
  EXPECT_EQ(current_directory(false), directory);
  // A backslash inside the section name goes into the key unchanged and so names a nested key.
  EXPECT_EQ(profile_section_key("Persistance\\NavigationView"),
            "HKEY_CURRENT_USER\\Software\\Quenterra\\Lumora Dudove\\Persistance\\NavigationView");
}

TEST_F(Profile, IntegerOf32767CountsAsMissing) {
  int32_t size = 9;
  std::string name = "Arial";
  // Each row points at one live variable, through the int or the string pointer according to its
  // type; the other pointer stays null.
  const PROFILE_ENTRY rows[] = {{"PrinterFontName", PROFILE_STRING, nullptr, &name, 1},
                                {"PrinterFontSize", PROFILE_INT, &size, nullptr, 1}};
  // 32767 marks a missing value: the read returns false and size keeps its 9, whereas a stored 12
  // is taken.
  write_profile_int("Settings", "PrinterFontSize", 32767);
  EXPECT_FALSE(profile_read_entry(rows[1], "Settings"));
  EXPECT_EQ(size, 9);
  write_profile_int("Settings", "PrinterFontSize", 12);
  EXPECT_TRUE(profile_read_entry(rows[1], "Settings"));
  EXPECT_EQ(size, 12);

  // A missing name stops the table before the size is read.
  write_profile_int("Settings", "PrinterFontSize", 14);
  profile_read_table("Settings", rows, 2, true);
  EXPECT_EQ(size, 12);
  // The last argument decides whether the first missing value ends the pass. With false the absent
  // name is passed over, so the stored 14 arrives and name keeps "Arial".
  profile_read_table("Settings", rows, 2, false);
  EXPECT_EQ(size, 14);
  EXPECT_EQ(name, "Arial");

  // Values of 32767 and above, and empty texts, are not written.
  for (int32_t value : {32767, 40000}) {
    // A stored 32767 would read back as missing, so the write refuses it. A refused write must not
    // create the section either, which the last check of this test confirms.
    size = value;
    EXPECT_FALSE(profile_write_entry(rows[1], "Fresh"));
  }
  name.clear();
  EXPECT_FALSE(profile_write_entry(rows[0], "Fresh"));
  EXPECT_FALSE(section_exists("Fresh"));
}

TEST_F(Profile, WindowPlacements) {
  PROFILE_PLACEMENT unfilled;
  // The first argument is false to save and true to load. A placement that was never filled is not
  // saved and leaves no section.
  EXPECT_FALSE(profile_window_placement(false, unfilled, "Persistance"));
  EXPECT_FALSE(section_exists("Persistance"));

  const PROFILE_PLACEMENT placed{2, 3, {10, 20, 810, 620}};
  PROFILE_PLACEMENT copy = placed;
  EXPECT_TRUE(profile_window_placement(false, copy, "Persistance\\SetupLayers"));
  PROFILE_PLACEMENT loaded;
  // A load returns false even though it has filled the placement, so its success has to be judged
  // by the placement and not by the result.
  EXPECT_FALSE(profile_window_placement(true, loaded, "Persistance\\SetupLayers"));
  EXPECT_EQ(loaded, placed);

  // Negative coordinates come back as 0; missing values keep what the placement had.
  platform::settings_store().remove_key(profile_section_key("Persistance\\SetupLayers"));
  write_profile_int("Persistance\\SetupLayers", "x1", -40);
  loaded = placed;
  profile_window_placement(true, loaded, "Persistance\\SetupLayers");
  EXPECT_EQ(loaded, (PROFILE_PLACEMENT{2, 3, {0, 20, 810, 620}}));
}

TEST_F(Profile, SaveAndLoadRoundTrip) {
  const TEST_FOLDER last_used;
  PROFILE_SAVE_INPUT input;
  input.screen_width = 1920;
  input.screen_height = 1080;
  input.frame = {0, 1, {5, 6, 700, 500}};
  input.navigation_view_open = true;
  const PROFILE_PLACEMENT navigation{0, 1, {1, 2, 3, 4}};
  // The input holds a pointer, so navigation has to outlive both saves.
  input.navigation_view = &navigation;

  save_profile_values(input, false);
  EXPECT_FALSE(section_exists("Settings")) << "a frame never shown saves nothing";
  EXPECT_FALSE(section_exists("Persistance"));

  set_report_name("/tmp/report.txt");
  profile_values = {"", PROFILE_REMEMBER_DIRECTORIES, "/in", "/out", "Mono", 11, VIEW_FLAG_SCROLL_BARS};
  set_startup_directory_mode(1);
  // set_current_folder is given a trailing slash here, while current_directory(false) returns the
  // path without one, as the checks below show.
  set_current_folder((last_used.path() + "/").c_str());
  save_profile_values(input, true);
  EXPECT_EQ(get_profile_int("Persistance", "CXScreen", 0), 1920);
  EXPECT_EQ(get_profile_int("Persistance\\NavigationView", "On", 0), 1);
  EXPECT_EQ(get_profile_int("Persistance\\NavigationView", "y2", 0), 4);
  EXPECT_FALSE(section_exists("Persistance\\Tenderix")) << "an unfilled placement writes nothing";
  PROFILE_PLACEMENT frame;
  profile_window_placement(true, frame, "Persistance");
  EXPECT_EQ(frame, input.frame);

  const PROFILE_VALUES saved = profile_values;
  profile_values = {};
  set_report_name("");
  // Moving to the home folder first means that only the load can bring the last used directory
  // back.
  set_current_folder((home_.path() + "/").c_str());
  load_profile_values();
  EXPECT_EQ(profile_values, saved);
  EXPECT_EQ(preset_report_name(), "/tmp/report.txt");
  EXPECT_EQ(current_directory(false), last_used.path()) << "mode 1 returns to the last used directory";

  // A last used directory that is gone leaves the current directory alone.
  write_profile_string("Settings", "LastUsedDirectory", home_ / "gone");
  load_profile_values();
  EXPECT_EQ(current_directory(false), last_used.path());
  // Steps out of last_used before that folder object ends with the test; home_ belongs to the
  // fixture and lives longer.
  set_current_folder((home_.path() + "/").c_str());
}

TEST_F(Profile, FavouriteListsRoundTripNewestFirstAndCapped) {
  // Seven entries go into a list that keeps six: 0 drops out and 6, 5, 4, 3, 2, 1 remain. Adding 3
  // again moves it to the front without pushing another entry out.
  for (int index = 0; index < 7; ++index)
    add_recent_entry(favourite_positions, std::to_string(index) + ", 0, 1", FAVORITE_POSITIONS_KEY.capacity);
  add_recent_entry(favourite_positions, "3, 0, 1", FAVORITE_POSITIONS_KEY.capacity);
  favourite_directories = {"/work/a", "/work/b"};
  const std::vector<std::string> positions = {"3, 0, 1", "6, 0, 1", "5, 0, 1", "4, 0, 1", "2, 0, 1", "1, 0, 1"};
  ASSERT_EQ(favourite_positions, positions) << "a repeated entry moves up, the oldest drops out";
  save_profile_values({}, true);
  // The stored names count from 1, and number 1 is the newest entry.
  EXPECT_EQ(get_profile_string("Favorite Positions", "XYZ1", ""), "3, 0, 1");
  EXPECT_EQ(get_profile_string("Favorite Directories", "Dir2", ""), "/work/b");

  // A shorter list leaves no stale entry behind.
  favourite_directories = {"/work/c"};
  // The first save stored /work/b as Dir2. This one has to remove it, or the load below would
  // bring it back beside /work/c.
  save_profile_values({}, true);
  favourite_positions.clear();
  favourite_directories.clear();
  // Entries written as paths by an earlier program keep only the position after the last backslash.
  write_profile_string("Favorite Positions", "XYZ2", "C:\\Jobs\\6, 0, 1");
  load_profile_values();
  EXPECT_EQ(favourite_positions, positions);
  EXPECT_EQ(favourite_directories, std::vector<std::string>{"/work/c"});
  favourite_positions.clear();
  favourite_directories.clear();
}

TEST_F(Profile, StartupDirectoryCommands) {
  set_startup_directory_mode(2);
  // The choice takes effect at once: the current directory and the title follow it, while the mode
  // stays 2.
  choose_startup_directory(home_.path());
  EXPECT_EQ(startup_directory_mode(), 2);
  EXPECT_EQ(current_directory(false), home_.path());
  EXPECT_EQ(startup_directory_title(), "Current startup directory: " + home_.path());
  set_startup_directory_mode(3);
  EXPECT_EQ(startup_directory_mode(), 2) << "no fourth mode";
}

TEST_F(Profile, RestoreFactoryDefaultsLeavesNoSettingsAndKeepsTheLists) {
  // The settings file must be loaded before it can be saved, and the save below gives the delete
  // something to remove.
  settings_file(SETTINGS_FILE_LOAD, "lumoradlx");
  for (const char* section : {"Settings", "WindowPositions", "Persistance", "Persistance\\CustomBar1"})
    write_profile_int(section, "x", 1);
  write_profile_string(FAVORITE_DIRECTORIES_KEY.section, "Dir1", "/tmp");
  write_profile_string(FAVORITE_POSITIONS_KEY.section, "XYZ1", "1, 2, 3");
  ASSERT_TRUE(settings_file(SETTINGS_FILE_SAVE, "lumoradlx"));

  // The reset has two halves: this call removes the profile sections and the next one the settings
  // file. The favourite lists are the user's own collection and outlive both.
  delete_profile_settings();
  settings_file(SETTINGS_FILE_DELETE, "lumoradlx");
  for (const char* section : {"Settings", "WindowPositions", "Persistance"})
    EXPECT_FALSE(section_exists(section)) << section;
  for (const char* section : {FAVORITE_DIRECTORIES_KEY.section, FAVORITE_POSITIONS_KEY.section})
    EXPECT_TRUE(section_exists(section)) << section;
  EXPECT_FALSE(std::filesystem::exists(config_folder() + "lumoradlx.cfg"));
}

}  // namespace
