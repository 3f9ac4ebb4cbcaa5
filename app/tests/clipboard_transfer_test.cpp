// Elements through the system clipboard: a copy pasted elsewhere, a copy that cannot be made keeps
// the clipboard and says so, and blocks of our MIME type from elsewhere paste nothing.

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QMimeData>
#include <QProcess>

#include <cstdlib>
#include <memory>

#include "app/clipboard_transfer.h"
#include "app/tests/app_test_support.h"
#include "edit/edit_tool.h"
#include "model/clipboard_elements.h"
#include "model/tests/model_test_support.h"
#include "platform/headless/headless_ui.h"
#include "utility/le_codec.h"
#include "utility/messages.h"

namespace {

class ClipboardTransfer : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    register_clipboard_format();
    // The second process of the two-process test reads what the first one left.
    if (!second_process()) QGuiApplication::clipboard()->setText("before");
  }
  void TearDown() override {
    unregister_clipboard_format();
    if (!second_process()) QGuiApplication::clipboard()->clear();
    edit_tool.reset();
    platform::headless_ui().reset();
    clear_database(true, false);
    ShellTest::TearDown();
  }
  static bool second_process() { return std::getenv("LUMORA_CLIPBOARD_CHILD") != nullptr; }
  static bool two_processes() {
    return std::getenv("LUMORA_CLIPBOARD_PROCESSES") && QGuiApplication::platformName() == "xcb";
  }
  // Runs one test of this binary as a second process on the same display; it must pass.
  static void expect_passed_in_second_process(const char* test) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LUMORA_CLIPBOARD_CHILD", "1");
    child.setProcessEnvironment(environment);
    QEventLoop loop;  // the clipboard owner must keep answering while the child asks
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    child.start(QCoreApplication::applicationFilePath(), {QString("--gtest_filter=") + test});
    loop.exec();
    const std::string output = child.readAllStandardOutput().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
  }
  static void select_two_pads() {
    const uint32_t d10 = round_aperture(10, 1000);
    add_pad(1, 1, 1, d10, 1000, 2000);
    add_pad(1, 2, 1, d10, 5000, 2000);
  }
  static void offer(const std::vector<uint8_t>& block) {
    auto mime = std::make_unique<QMimeData>();
    mime->setData(ELEMENTS_MIME_TYPE,
                  QByteArray(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size())));
    QGuiApplication::clipboard()->setMimeData(mime.release());
  }
};

}  // namespace

TEST_F(ClipboardTransfer, CopyAtTheSelectionCornerPastesWhereAsked) {
  select_two_pads();
  ASSERT_TRUE(copy_selection_at_reference(false));
  EXPECT_TRUE(clipboard_has_elements());
  EXPECT_TRUE(edit_tool.overlay_flags & OVERLAY_REFERENCE_SHAPE);
  clear_database(true, false);

  paste_from_clipboard(100000, 0);  // the reference is the selection box's corner (500, 1500)
  const std::string dump = dump_job();
  EXPECT_NE(dump.find("PAD D10 100500 500"), std::string::npos) << dump;
  EXPECT_NE(dump.find("PAD D10 104500 500"), std::string::npos) << dump;
  EXPECT_EQ(status_line_text, "2 elements pasted");
  EXPECT_TRUE(platform::headless_ui().boxes().empty());
}

TEST_F(ClipboardTransfer, FailedCopyKeepsTheClipboardAndSaysSo) {
  select_two_pads();
  unregister_clipboard_format();
  EXPECT_FALSE(copy_selection_at_reference(false));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
  EXPECT_FALSE(edit_tool.overlay_flags & OVERLAY_REFERENCE_SHAPE) << "the reference shape is dropped";
  ASSERT_EQ(platform::headless_ui().boxes().size(), 1u);
  EXPECT_EQ(platform::headless_ui().boxes()[0].text, "Can't copy to clipboard");
}

TEST_F(ClipboardTransfer, ForeignBlocksPasteNothingAndShowNothing) {
  select_two_pads();
  std::vector<uint8_t> good;
  ASSERT_TRUE(copy_selection_block(good, 0, 0, 0));
  clear_database(true, false);
  const std::string empty_job = dump_job();

  std::vector<uint8_t> huge_text = good;
  le::put_u32(huge_text.data(), 0xFFFFFFFCu);
  std::vector<uint8_t> long_n = good;
  le::put_u32(long_n.data() + 4 + std::string_view("0 0 inch").size() + 1 + 4,
              static_cast<uint32_t>(good.size() - CLIPBOARD_BLOCK_OVERHEAD - 8 + 1));
  for (const std::vector<uint8_t>& block : {huge_text, long_n, std::vector<uint8_t>{1, 2, 3}}) {
    offer(block);
    paste_from_clipboard(0, 0);
    EXPECT_EQ(dump_job(), empty_job);
  }
  QGuiApplication::clipboard()->setText("text only");
  paste_from_clipboard(0, 0);
  EXPECT_EQ(dump_job(), empty_job);
  EXPECT_TRUE(platform::headless_ui().boxes().empty());
}

// Two processes on one display (run under Xvfb with QT_QPA_PLATFORM=xcb and
// LUMORA_CLIPBOARD_PROCESSES=1): a copy locked to this process, pasted by a second one, gives the
// paste-not-allowed error there and pastes nothing. The second process is this test binary running
// the child test below.
TEST_F(ClipboardTransfer, LockedCopyIsRefusedInASecondProcess) {
  if (!two_processes()) GTEST_SKIP() << "needs a shared X display";
  select_two_pads();
  ASSERT_TRUE(copy_to_clipboard(0, 0, true));
  expect_passed_in_second_process("ClipboardTransfer.PasteInTheSecondProcess");
}

TEST_F(ClipboardTransfer, PasteInTheSecondProcess) {
  if (!second_process()) GTEST_SKIP() << "the second process of the test above";
  ASSERT_TRUE(clipboard_has_elements());
  const std::string before = dump_job();
  paste_from_clipboard(1000, 1000);
  EXPECT_EQ(dump_job(), before);
  ASSERT_EQ(platform::headless_ui().boxes().size(), 1u);
  EXPECT_EQ(platform::headless_ui().boxes()[0].text, "Paste not allowed. Copy source does not allow save/export");
}

// A second instance starting clears its own new job, and Esc without a mode there drops only a copy of
// its own: the first instance's copy stays on the clipboard for both.
TEST_F(ClipboardTransfer, ASecondInstanceLeavesTheFirstInstancesCopy) {
  if (!two_processes()) GTEST_SKIP() << "needs a shared X display";
  select_two_pads();
  ASSERT_TRUE(copy_to_clipboard(0, 0, false));
  clear_database(true, false);
  expect_passed_in_second_process("FrameDocumentHost.AsASecondInstanceItLeavesTheFirstInstancesCopy");
  EXPECT_TRUE(clipboard_has_elements());
  paste_from_clipboard(0, 0);
  EXPECT_EQ(status_line_text, "2 elements pasted");
}
