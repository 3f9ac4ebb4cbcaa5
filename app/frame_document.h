#pragma once
// The document on the command route and the frame's services to the document.

#include "app/command_route.h"
#include "app/document/document.h"

// Routes the document's commands through its own handlers and update rules.
class DOCUMENT_COMMANDS : public COMMAND_TARGET {
 public:
  explicit DOCUMENT_COMMANDS(CK4170Doc& document) : document_(document) {}
  bool run_command(int id) const override;
  bool update_command(int id, CMD_UI& ui) const override;

 private:
  CK4170Doc& document_;
};

// The document's host in the desktop program: the main frame's readiness, posted commands and
// deferred actions, the layer and net controls, the view's pick mode, the quote and DFM dialog and
// the questions and dialogs the document asks.
// wait_for_render_end keeps DOC_HOST's default in the window too: post_frame_command holds a command
// back while a drawing pass runs, and the pass dispatches no user input while it polls for cancel, so
// no caller ever finds a pass to wait for.
class FRAME_DOC_HOST : public DOC_HOST {
 public:
  bool can_open_document_now() override;
  void post_frame_command(unsigned id) override;
  void post_deferred_action(int code, intptr_t parameter) override;
  bool application_closing() override;
  void redraw_if_needed() override;
  void restart_extents_task() override;
  void refresh_layers_ui() override;
  void refresh_net_list() override;
  void show_imported_data() override;
  void quote_job_changed() override;
  void close_quote_dialog() override;
  unsigned current_pick_mode() override;
  int ask_yes_dont_ask_again(const std::string& text) override;
  bool edit_save_preferences(int& version, bool& keep_blocks) override;
  void show_loaded_job() override;
  bool copy_selection_to_clipboard(bool lock_to_process) override;
  void paste_clipboard() override;
  bool clipboard_has_elements() override;
  bool quote_state_exists() override;
  void open_quote_dialog(const std::string& path) override;
  void show_text_window(const std::string& title, const std::string& text) override;
};

// True when the start-up has loaded the profile and the main frame is fully shown.
bool can_open_document_now();
