// The layer colour dialog's palette rules and the colour settings commands: Factory Defaults that
// Cancel does not undo, OK storing the palette, the commands' enable rules, and the colours file.

#include "app/settings/layer_colour_choice.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/settings/tests/settings_fixture.h"
#include "model/job_file.h"
#include "model/layers.h"
#include "utility/messages.h"

namespace {

// Starts each test with the saved and current sets both equal to the built-in one, so any enabled
// command or reported change comes from the test's own edits. The messages mode is a member and
// therefore already in force during SetUp.
class LayerColourChoice : public SettingsFixture {
 protected:
  MESSAGES_MODE_SCOPE batch_{MESSAGES_BATCH};
  void SetUp() override {
    COLOR_SET(COLORS_BUILTIN).apply(APPLY_SAVED);
    COLOR_SET(COLORS_BUILTIN).apply(APPLY_CURRENT);
  }
  // Current colours unlike the built-in ones, and layer 5 on colour 9.
  static void vary_current() {
    // Equal components give greys, from 0x282828 for colour 0 to 0x383838 for colour 16.
    for (int i = 0; i < COLOUR_COUNT; ++i) job_display.colours[i] = 0x010101u * static_cast<COLORREF>(i + 40);
    layer_attrs[5].set_colour(9);
  }
  // Compares the palette only; layer indices may differ, as they do after vary_current.
  static bool current_table_is(const COLOR_SET& set) {
    return std::equal(set.colors, set.colors + COLOUR_COUNT, COLOR_SET(COLORS_CURRENT_TABLE).colors);
  }
};

}  // namespace

// Cancel is played by never calling store_current: what apply_factory_defaults wrote must already
// be in both the current and the saved table.
TEST_F(LayerColourChoice, FactoryDefaultsStayWhenTheDialogIsCancelled) {
  vary_current();
  // Makes the saved palette differ from the built-in one too; otherwise the check of the saved
  // table below would pass without anything being written.
  COLOR_SET(COLORS_CURRENT).apply(APPLY_SAVED);
  LAYER_COLOUR_CHOICE choice;
  choice.load_current();
  // The dialog keeps palette entry 16 apart from its other colours, as gray.
  EXPECT_EQ(choice.gray, job_display.colours[16]);
  EXPECT_TRUE(choice.factory_defaults_enabled());
  EXPECT_TRUE(choice.apply_factory_defaults());
  EXPECT_FALSE(choice.factory_defaults_enabled());
  // Cancel: nothing more is stored.
  const COLOR_SET builtin(COLORS_BUILTIN_TABLE);
  EXPECT_TRUE(current_table_is(builtin));
  EXPECT_TRUE(std::equal(builtin.colors, builtin.colors + COLOUR_COUNT, COLOR_SET(COLORS_SAVED_TABLE).colors));
  EXPECT_EQ(layer_attrs[5].colour, 9) << "layer indices are not part of the palette";
}

TEST_F(LayerColourChoice, OkStoresTheEditedPaletteAndGray) {
  LAYER_COLOUR_CHOICE choice;
  choice.load_current();
  EXPECT_FALSE(choice.factory_defaults_enabled());
  EXPECT_FALSE(choice.store_current()) << "unchanged";
  // One entry differs at a time, and each is put back before the next, so the first colour, a
  // middle one and the gray must each enable the button alone.
  for (COLORREF* edited : {&choice.colours[0], &choice.colours[3], &choice.gray}) {
    const COLORREF before = *edited;
    *edited = 0x123456;
    EXPECT_TRUE(choice.factory_defaults_enabled());
    *edited = before;
  }
  choice.colours[3] = 0x123456;
  choice.gray = 0x0A0B0C;
  int job_changes = 0;
  static int* counter = &job_changes;
  model_hooks::job_changed = [](bool, bool) { ++*counter; };
  EXPECT_TRUE(choice.store_current());
  EXPECT_EQ(job_display.colours[3], 0x123456u);
  EXPECT_EQ(job_display.colours[16], 0x0A0B0Cu);
  // Two entries were edited, yet the store reports a single job change.
  EXPECT_EQ(job_changes, 1);
  EXPECT_FALSE(choice.store_current());
}

TEST_F(LayerColourChoice, CommandsMoveWholeSets) {
  // Current, saved and built-in sets are all equal here, so no command would have an effect.
  for (int command : {CMD_COLORS_SAVE_DEFAULT, CMD_COLORS_RESTORE_DEFAULT, CMD_COLORS_RESTORE_FACTORY})
    EXPECT_FALSE(colour_command_enabled(command)) << command;
  vary_current();
  EXPECT_TRUE(colour_command_enabled(CMD_COLORS_SAVE_DEFAULT));
  EXPECT_TRUE(colour_command_enabled(CMD_COLORS_RESTORE_FACTORY));
  save_colours_as_default();
  EXPECT_EQ(status_line_text, "Current color settings saved as default");
  // Saving made the saved set equal to the current one, which leaves nothing to restore from it;
  // both still differ from the built-in set, so the factory command stays enabled.
  EXPECT_FALSE(colour_command_enabled(CMD_COLORS_RESTORE_DEFAULT));
  EXPECT_TRUE(colour_command_enabled(CMD_COLORS_RESTORE_FACTORY));

  EXPECT_TRUE(restore_colours_from_factory());
  EXPECT_TRUE(COLOR_SET(COLORS_CURRENT) == COLOR_SET(COLORS_BUILTIN));
  EXPECT_TRUE(COLOR_SET(COLORS_SAVED) == COLOR_SET(COLORS_BUILTIN)) << "the saved defaults are overwritten too";
  // The factory restore left saved and current equal, so restoring the default changes nothing and
  // returns false.
  EXPECT_FALSE(restore_colours_from_default());
}

TEST_F(LayerColourChoice, ColoursFileCommands) {
  vary_current();
  const COLOR_SET varied(COLORS_CURRENT);
  const std::string path = home_ / "colours.txt";
  ASSERT_TRUE(save_colours_to_file(path));
  EXPECT_EQ(status_line_text, "Current color settings saved to: '" + path + "'");
  // Moves the current set away from the file's contents, so the comparison below proves that the
  // restore brought them back.
  COLOR_SET(COLORS_BUILTIN).apply(APPLY_CURRENT);
  ASSERT_TRUE(restore_colours_from_file(path));
  EXPECT_TRUE(COLOR_SET(COLORS_CURRENT) == varied);

  COLOR_SET(COLORS_BUILTIN).apply(APPLY_CURRENT);
  EXPECT_FALSE(restore_colours_from_file(home_ / "missing.txt"));
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(status_line_text.rfind("Error 187", 0), 0u) << status_line_text;
  EXPECT_TRUE(COLOR_SET(COLORS_CURRENT) == COLOR_SET(COLORS_BUILTIN)) << "the colours stay";

  // The parent folders don't exist, so the file can't be created.
  EXPECT_FALSE(save_colours_to_file(home_ / "no/such/folder/colours.txt"));
  EXPECT_NE(status_line_text.find("Can't write file"), std::string::npos) << "a failed save is reported";
}
