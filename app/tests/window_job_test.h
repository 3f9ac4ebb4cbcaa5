#pragma once
// A job in the shown main window with its document: the fixture of the window tests that drive the
// view with keys and clicks. The frame is shown, active and focused on its view; everything the
// window and its commands set process-wide goes back afterwards.

#include <QCoreApplication>
#include <QTest>

#include <memory>

#include "app/app_state.h"
#include "app/document/document.h"
#include "app/frame_document.h"
#include "app/main_frame.h"
#include "edit/edit_engine.h"
#include "model/job_file.h"
#include "model/model_hooks.h"
#include "model/nc_tools.h"
#include "model/selection_filter.h"
#include "model/settings_block.h"
#include "model/tests/model_test_support.h"
#include "model/undo.h"
#include "platform/headless/headless_ui.h"
#include "platform/settings_store.h"
#include "utility/hooks.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "view/pick_modes.h"
#include "view/qt/main_view.h"

// The main frame over the document's commands, shown at the window tests' size and exposed.
inline void show_main_frame(std::unique_ptr<CMainFrame>& frame, DOCUMENT_COMMANDS* commands) {
  frame = std::make_unique<CMainFrame>();
  frame->set_route_targets(commands, nullptr);
  frame->OnCreate();
  frame->resize(1000, 760);
  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
}

class WindowJobTest : public JobTest {
 protected:
  void SetUp() override {
    reset_app_state();
    platform::clear_default_settings_store();
    install_document_hooks();
    install_selection_filter();
    install_edit_engine();
    document = std::make_unique<CK4170Doc>(&host);
    g_document = document.get();
    document_commands = std::make_unique<DOCUMENT_COMMANDS>(*document);
    ASSERT_NO_FATAL_FAILURE(show_main_frame(frame, document_commands.get()));
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    view = frame->view();
    ASSERT_NE(view, nullptr);
    view->setFocus();
  }
  void TearDown() override {
    pick_mode.cancel(true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    frame.reset();
    g_document = nullptr;
    document.reset();
    undo_clear();
    nc_tool_table = NC_TOOL_TABLE();
    job_display.frame = JOB_DISPLAY_STATE{}.frame;
    settings_block.reset_defaults();
    last_error_number = 0;
    platform::headless_ui().reset();
    reset_app_state();
    platform::clear_default_settings_store();
    JobTest::TearDown();
    hooks::reset_all();
    model_hooks::reset_all();
    for (const PROCESS_STATE& state : process_states())
      if (state.name == "selection filter" || state.name == "profile values" || state.name == "edit tool" ||
          state.name == "view options" || state.name == "last command and popup context")
        state.reset();
  }

  // Lets the posted events run and the view draw what they invalidated.
  void settle() {
    for (int pass = 0; pass < 5; ++pass) {
      QCoreApplication::processEvents();
      view->render_if_invalid();
    }
  }

  FRAME_DOC_HOST host;
  std::unique_ptr<CK4170Doc> document;
  std::unique_ptr<DOCUMENT_COMMANDS> document_commands;
  std::unique_ptr<CMainFrame> frame;
  CK4170View* view = nullptr;
};
