// The custom toolbar: a fresh profile gives the one default button; adding refuses a path already
// mapped and stops at 31 buttons; images above 26 x 26 are refused; Alt+3 runs button 3; the bar
// round-trips through the profile; a crafted command path never reaches a file outside Bitmaps.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <memory>

#include "app/custom_toolbar.h"
#include "app/tests/app_test_support.h"
#include "platform/dialog_port.h"
#include "platform/headless/headless_ui.h"
#include "utility/testing/test_files.h"

namespace {

// A frame with a small menu: File > Open (57601), Setup > Visibility And Display (33001), Help >
// About (57664), and the bar's commands recorded as they run.
class BarFrame : public QMainWindow {
 public:
  BarFrame() {
    QMenu* file = menuBar()->addMenu("&File");
    // The action's data holds the command id, which is what a menu path resolves to: "File |
    // Open..." gives 57601.
    file->addAction("&Open...")->setData(57601);
    QMenu* setup = menuBar()->addMenu("&Setup");
    setup->addAction("Visibility And &Display")->setData(33001);
    QMenu* help = menuBar()->addMenu("&Help");
    help->addAction("&About...")->setData(57664);
  }
};

class CustomToolbar : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // On Linux, Qt takes the user's data folder from this variable, so what the bar stores there
    // stays inside the test folder.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(folder.path() + "/data"));
  }
  void TearDown() override {
    // The bar goes first: it is a child of the frame, which would otherwise delete it a second
    // time, and it saves itself to the profile as it is destroyed, so the profile and the data
    // folder must still be in place.
    bar.reset();
    frame.reset();
    platform::headless_ui().reset();
    platform::headless_dialogs().reset();
    qunsetenv("XDG_DATA_HOME");
    ShellTest::TearDown();
  }
  // Builds a new frame and bar and returns the bar, which the fixture owns. The reference dies
  // with the next call or with bar.reset(). A second call in one test starts from what the
  // previous bar saved, which the round trip test relies on.
  CCmdCustomToolBar& make_bar() {
    bar.reset();  // before its frame, which would delete it too
    frame = std::make_unique<BarFrame>();
    bar.reset(new CCmdCustomToolBar("CustomBar2", CUSTOM_BAR_FIRST_ID, CUSTOM_BAR_LAST_ID, frame.get()));
    bar->rebuild();
    return *bar;
  }
  std::string write_image(const char* name, int width, int height) const {
    const std::string path = folder.path() + "/" + name;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    EXPECT_TRUE(image.save(QString::fromStdString(path), "BMP"));
    return path;
  }
  // Texts of the message boxes shown since the last reset of the headless UI, oldest first; a test
  // that wants only later boxes resets it first.
  static std::vector<std::string> box_texts() {
    std::vector<std::string> out;
    for (const auto& box : platform::headless_ui().boxes()) out.push_back(box.text);
    return out;
  }

  // Members are destroyed in reverse order, so the bar goes before its frame and the folder is
  // removed last.
  TEST_FOLDER folder;
  std::unique_ptr<BarFrame> frame;
  std::unique_ptr<CCmdCustomToolBar> bar;
};

}  // namespace

TEST_F(CustomToolbar, FreshProfileGivesTheDefaultButtonAndAddingRefusesDuplicates) {
  CCmdCustomToolBar& b = make_bar();
  EXPECT_EQ(b.commands, std::vector<std::string>{"Setup | Visibility And Display"});
  EXPECT_EQ(b.actions().size(), 1);
  EXPECT_EQ(b.actions()[0]->text(), "1");
  EXPECT_EQ(b.actions()[0]->toolTip(), "Visibility And Display (Alt+1)");

  // Index -1 adds a button; the box counts from 1, so the entry at index 1 is reported as button
  // #2.
  EXPECT_TRUE(b.add_or_change("File | Open...", -1));
  // Only the case differs from the button just added, and that still counts as the same path.
  EXPECT_FALSE(b.add_or_change("file | open...", -1));
  EXPECT_EQ(b.commands.size(), 2u);
  EXPECT_EQ(box_texts(), (std::vector<std::string>{"Added button #2:\n\"File | Open...\"",
                                                   "\"file | open...\"\nis already mapped to button #2"}));
}

TEST_F(CustomToolbar, MenuHasNoAddAtThirtyOneAndRemoveOnlyWithTwo) {
  CCmdCustomToolBar& b = make_bar();
  auto texts = [&b](int index) {
    // The caller owns the menu that is returned. Index -1 asks for the menu away from any button,
    // which has no Change items.
    std::unique_ptr<QMenu> menu(b.build_context_menu(index));
    std::vector<std::string> out;
    for (const QAction* a : menu->actions()) out.push_back(a->text().toStdString());
    return out;
  };
  EXPECT_EQ(texts(0), (std::vector<std::string>{"Info", "Add A New Button", "Change Button 1", "Change Text 1",
                                                "Change Image 1", "Close the toolbar"}));
  // Filled directly, with no message box per button: the default one plus items 2 to 31 makes 31.
  // Commands and labels are parallel lists, so each command gets an empty label.
  for (int i = 2; i <= 31; ++i) b.commands.push_back("Menu | Item " + std::to_string(i)), b.labels.emplace_back();
  b.rebuild();
  EXPECT_EQ(texts(-1), (std::vector<std::string>{"Info", "Remove All", "Close the toolbar"}));
  EXPECT_FALSE(b.add_or_change("File | Open...", -1));
}

TEST_F(CustomToolbar, ImagesAboveTwentySixPixelsAreRefused) {
  CCmdCustomToolBar& b = make_bar();
  // One side past the limit is enough: 27 is too wide although the height of 20 would fit.
  EXPECT_FALSE(b.change_image(0, write_image("wide.bmp", 27, 20)));
  ASSERT_EQ(box_texts().size(), 1u);
  // Only the start of the message is compared; more text may follow it.
  EXPECT_EQ(
      box_texts()[0].rfind(
          folder.path() + "/wide.bmp is not a valid bitmap file.\nLargest supported bitmap is 26 by 26 pixels.", 0),
      0u);
  EXPECT_TRUE(b.actions()[0]->icon().isNull());

  // Exactly 26 by 26 is still accepted, so the limit is inclusive.
  EXPECT_TRUE(b.change_image(0, write_image("square.bmp", 26, 26)));
  EXPECT_TRUE(QFile::exists(QString::fromStdString(b.image_path_for_test(0))));
  EXPECT_FALSE(b.actions()[0]->icon().isNull());
}

TEST_F(CustomToolbar, AltThreeRunsButtonThreeWhenItExists) {
  CCmdCustomToolBar& b = make_bar();
  ASSERT_TRUE(b.add_or_change("File | Open...", -1));
  // Two buttons: Alt+3 does nothing, not even an error.
  platform::headless_ui().reset();
  // Ids run from zero: the first id plus 2 is button 3, while only buttons 1 and 2 exist here.
  b.execute(CUSTOM_BAR_FIRST_ID + 2);
  EXPECT_TRUE(box_texts().empty());
  ASSERT_TRUE(b.add_or_change("Help", -1));
  // Adding does not check that the path leads to a menu item. This becomes button 4, and the
  // failure shows only when it is executed below.
  ASSERT_TRUE(b.add_or_change("Help | Nowhere", -1));
  EXPECT_EQ(b.actions()[2]->toolTip(), "Help (Alt+3)");
  platform::headless_ui().reset();
  b.execute(CUSTOM_BAR_FIRST_ID + 3);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Cannot execute:\n\"Help | Nowhere\""});
  // A submenu has no command of its own and gives 0. The search ignores case and the & that marks
  // the shortcut letter.
  EXPECT_EQ(find_menu_path(frame->menuBar(), "help", nullptr), 0) << "Help finds &Help, a submenu";
  EXPECT_EQ(find_menu_path(frame->menuBar(), "File | Open...", nullptr), 57601);
}

TEST_F(CustomToolbar, ProfileRoundTrip) {
  {
    CCmdCustomToolBar& b = make_bar();
    ASSERT_TRUE(b.add_or_change("File | Open...", -1));
    b.change_text(1, "Op");
    b.change_text(0, "1");  // its own number clears the label
    bar.reset();            // saved on the way out
  }
  // The new bar has only the profile to learn from, since the old bar and its frame are gone. The
  // empty first label shows that a text equal to the button's own number is not kept.
  CCmdCustomToolBar& again = make_bar();
  EXPECT_EQ(again.commands, (std::vector<std::string>{"Setup | Visibility And Display", "File | Open..."}));
  EXPECT_EQ(again.labels, (std::vector<std::string>{"", "Op"}));
  EXPECT_EQ(again.button_label(1), "Op");
}

TEST_F(CustomToolbar, CraftedPathTouchesNothingOutsideBitmaps) {
  const std::string bitmaps = custom_bar_bitmaps_folder();
  // A file the crafted path would reach if its last part were taken as it is.
  const std::string victim = folder.path() + "/data/victim.bmp";
  const std::string square = write_image("square.bmp", 26, 26);
  // QFile::copy creates no folders, so the data folder must already exist at this point.
  ASSERT_TRUE(QFile::copy(QString::fromStdString(square), QString::fromStdString(victim)));
  for (const char* crafted : {"File | ../../../victim", "File | ..\\..\\..\\victim", "File | /tmp/../victim"}) {
    SCOPED_TRACE(crafted);
    // The image name must be a bare file name: no slash to climb with, and no leading dot, so it
    // cannot be "..".
    EXPECT_EQ(custom_bar_image_name(crafted).find('/'), std::string::npos);
    EXPECT_NE(custom_bar_image_name(crafted)[0], '.');
    CCmdCustomToolBar& b = make_bar();
    // Written straight into the list, as a path read from a profile could be, without passing
    // through add_or_change.
    b.commands[0] = crafted;
    b.change_text(0, "x");
    ASSERT_TRUE(b.change_image(0, square));
    // The picture is accepted despite the odd path, but it lands directly in the bitmaps folder.
    // The slash is added because that folder's name ends in one.
    EXPECT_EQ(QFileInfo(QString::fromStdString(b.image_path_for_test(0))).absolutePath().toStdString() + "/", bitmaps);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(victim)));
    EXPECT_EQ(QFileInfo(QString::fromStdString(victim)).size(), QFileInfo(QString::fromStdString(square)).size());
    bar.reset();
  }
}
