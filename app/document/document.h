#pragma once
// The one document of the program. The job itself lives in the job model's global state; the document
// holds the framework's title, path name and modified flag, decides how a path becomes a job (job
// file, quote file, folder, any other exchange file) and how the job is written back (save, milestone,
// one file per board layer), asks the save question before a modified job is dropped, and keeps the
// recent-file list. Plain C++: the frame reaches it through g_document and gives it the few upward
// calls it needs through a DOC_HOST.

#include <cstdint>
#include <string>

#include "app/document/recent_files.h"

class LAYER_SET;

// What the document needs from the frame, the view and the application above it. The defaults are the
// headless behaviour: ready at once, nothing to refresh, no quote and DFM dialog. FRAME_DOC_HOST gives
// the window's; a default it keeps says here why it is right in the window too.
class DOC_HOST {
 public:
  virtual ~DOC_HOST() = default;
  // The start-up is far enough and the main frame is shown; until then an open parks its path.
  virtual bool can_open_document_now() { return true; }
  // A command posted to the main frame (runs after the current message).
  virtual void post_frame_command(unsigned /*id*/) {}
  // The frame's deferred action (code 0 comes back as CK4170Doc::apply_requested_path).
  virtual void post_deferred_action(int /*code*/, intptr_t /*parameter*/) {}
  virtual void restart_extents_task() {}
  // The layer bar, the layer boxes and the open layer table show the layers again.
  virtual void refresh_layers_ui() {}
  // The current-net box lists the nets again (an import brought net names).
  virtual void refresh_net_list() {}
  virtual void redraw_if_needed() {}
  // Data was imported into the job: the view fits it.
  virtual void show_imported_data() {}
  // A job file was opened: the view shows the window the job saved, or fits its data. Headless there
  // is no view to place.
  virtual void show_loaded_job() {}
  // Waits until a drawing pass of the renderer has ended. Right in the window too: a pass dispatches
  // no user input while it polls for cancel, and the frame holds a posted command back until the
  // pass has ended, so no command that calls this runs while a pass is in progress (and one running
  // inside the pass could not wait for it: the pass goes on only after the command returns).
  virtual void wait_for_render_end() {}
  // The quote and DFM dialog's automation state exists (the dialog is open).
  virtual bool quote_state_exists() { return false; }
  // A request to mark the job modified while the automation state exists: the state's job-changed
  // flag is raised when no automation command runs.
  virtual void quote_job_changed() {}
  virtual void open_quote_dialog(const std::string& /*path*/) {}
  // The document goes: the quote and DFM dialog closes when its window exists.
  virtual void close_quote_dialog() {}
  // The application is shutting down: clearing skips the reset of the layer setups.
  virtual bool application_closing() { return false; }
  // The view's current pick mode (a command id, 0 when none).
  virtual unsigned current_pick_mode() { return 0; }
  // The selection to the clipboard at the edit tool's reference point (only this process may paste
  // it when locked); true only when the clipboard holds it afterwards.
  virtual bool copy_selection_to_clipboard(bool /*lock_to_process*/) { return false; }
  // The clipboard's elements pasted at the crosshair.
  virtual void paste_clipboard() {}
  virtual bool clipboard_has_elements() { return false; }
  // A read-only text window (components text, elements under the crosshair).
  virtual void show_text_window(const std::string& /*title*/, const std::string& /*text*/) {}
  // A Yes/No question with a "Don't ask again" box: bit 0 Yes, bit 1 the box ticked. The default
  // answers as the Batch messages mode does: the text to the status line, Yes.
  virtual int ask_yes_dont_ask_again(const std::string& text);
  // The "Save Jobfile Preferences" dialog over the save version (2 to 12) and the keep-blocks choice,
  // with SAVE_PREFERENCES_INFO behind its "< Info" button; false for Cancel (the default).
  virtual bool edit_save_preferences(int& /*version*/, bool& /*keep_blocks*/) { return false; }
};

// The text of the "< Info" button of the "Save Jobfile Preferences" dialog.
extern const char* const SAVE_PREFERENCES_INFO;

// The enabled and check state of a menu item or bar button.
struct COMMAND_STATE {
  bool enabled = true;
  bool checked = false;
  bool checkable = false;  // a switch: its row shows the check box also when it is off
  void set_check(bool on) {
    checkable = true;
    checked = on;
  }
};

class CK4170Doc {
 public:
  // Null host: the headless defaults.
  explicit CK4170Doc(DOC_HOST* host = nullptr);
  ~CK4170Doc();
  CK4170Doc(const CK4170Doc&) = delete;
  CK4170Doc& operator=(const CK4170Doc&) = delete;

  // ---- The framework's members ------------------------------------------------------------------
  const std::string& GetTitle() const { return title_; }
  void SetTitle(const std::string& title) { title_ = title; }
  const std::string& GetPathName() const { return path_name_; }
  // Sets the path and the title (the file's name); with add_to_recent the path, made absolute against
  // the current folder, is the document's and heads the recent list.
  void SetPathName(const std::string& path, bool add_to_recent = true);
  // The flag; a change made while it was frozen counts once the quote and DFM dialog is gone.
  bool IsModified() const { return modified_ || (changed_while_frozen_ && !host_->quote_state_exists()); }
  // Frozen while the quote and DFM automation state exists (a set request is passed to it instead,
  // and remembered: the console's commands change the user's job as well).
  void SetModifiedFlag(bool modified);
  void DeleteContents();
  // Opens the path as the job; parks it while the application is not ready.
  bool OnOpenDocument(const std::string& path);
  // Writes the whole job as a job file; the flag is cleared only on success.
  bool OnSaveDocument(const std::string& path);
  // The empty job: contents deleted, no path, title "Untitled", not modified.
  bool OnNewDocument();

  // ---- The framework's commands, rebuilt ----------------------------------------------------------
  // The save question before a modified job is dropped: Yes saves (false when that fails or is
  // cancelled), No discards, Cancel keeps the job. True when the job may go.
  bool SaveModified();
  // File > New, File > Open of a chosen path, a dropped file, a recent file, the command line: the save
  // question first; on success the path is the document's and heads the recent list.
  bool new_document();
  bool open_document_file(const std::string& path);
  // File > 1..n: the save question first (a refusal keeps the list as it is); a path that no longer
  // opens leaves the list.
  bool open_recent_file(size_t index);
  // File > Open with the file dialog.
  bool open_with_dialog();
  // File > Save (Save As when the job has no path or the path is not a job file), File > Save As.
  bool save();
  bool save_as();
  // The frame is about to close: the save question.
  bool can_close_frame() { return SaveModified(); }
  // The end of every import into the job: the view fits the data, the layer lists show the new layers,
  // the job is marked changed (so that dropping it asks the save question) and redrawn.
  void after_import(bool nets_seen);
  // The AutoSave timer: saves a modified job that has a path; does nothing otherwise.
  void autosave();
  // The idle pass: opens the parked path, if any; true when there was one.
  bool open_parked_path();
  const std::string& parked_path() const { return m_parkedPath; }

  // ---- Job state ----------------------------------------------------------------------------------
  void set_job_modified();
  void job_changed(bool layers_changed, bool full_redraw);
  void flush_pending_job_change();
  // The permission of every save, milestone and export (error 176 while a quote is open).
  bool may_save_or_export();
  void set_job_name(const std::string& name);
  std::string job_name() const;
  // Names an empty job; false (nothing changed) when either element database holds a layer.
  bool name_empty_job(const std::string& name);
  // Deferred action 0: posts it; apply_requested_path runs it (the job name with the extension
  // replaced by "bin", or with ".bin" appended).
  void request_document_path(bool replace_extension);
  void apply_requested_path(bool replace_extension);
  std::string job_file_name(bool with_extension) const;
  std::string job_title() const { return title_; }
  std::string job_title_with_extension(const std::string& extension) const;
  std::string job_directory() const;
  // "%s(L%d).%s" of the base, the current board layer and the extension.
  std::string board_layer_file_name(const std::string& base, const std::string& extension) const;
  // Clears the job (quiet: no questions, no status texts).
  void clear_job(bool quiet);
  // Replaces the job by a job file without questions; the flag is cleared.
  bool restore_job_file(const std::string& path);
  void reset_netlist_state();

  // ---- File commands ------------------------------------------------------------------------------
  bool revert_to_saved();
  bool save_milestone();
  bool revert_to_milestone();
  void delete_milestone_file();
  const std::string& milestone_path() const { return milestone_path_; }
  // Asks for the base name, then one job file per board layer; the number of files written, -1 on a
  // failure or when refused, 0 when cancelled.
  int save_by_board_layer();
  // The quote file branch of an open: posts the quote command.
  void open_quote_file(const std::string& path);
  // File > Save Options > Preferences...: true when the dialog's choice was stored.
  bool edit_save_preferences();
  // File > Report > Generate... and View...: the files chosen in the "Report File" browser; the
  // number of reports written or opened.
  int generate_reports();
  int view_reports();
  // File > Export > .env...: the environment file of the job in the version env_version_index + 2.
  bool export_environment();

  // ---- Commands -----------------------------------------------------------------------------------
  // The document's command handlers; false when the id is not the document's.
  bool on_command(unsigned id);
  // The update rule of a document command; false when the id is not the document's.
  bool on_update_command(unsigned id, COMMAND_STATE& state) const;

  // Edit > Edit Selection > Delete: the number of elements deleted (-1 when declined).
  int delete_selection();
  // File > Properties and View > Selection Properties: the texts and their boxes.
  std::string job_properties_text() const;
  std::string selection_properties_text() const;
  void show_job_properties() const;
  void show_selection_properties() const;

  RECENT_FILE_LIST& recent_files() { return recent_files_; }
  DOC_HOST& host() const { return *host_; }

  std::string m_parkedPath;
  std::string m_componentsText;
  std::string m_quotePath;

 private:
  bool open_path(const std::string& path);
  bool open_job_branch(const std::string& path);
  bool save_to_chosen_path();

  DOC_HOST* host_;
  std::string title_;
  std::string path_name_;
  bool modified_ = false;
  // A change of the job while the flag was frozen: the save question asks about it, so that the
  // job never goes unasked, and once the dialog is gone it is the flag.
  bool changed_while_frozen_ = false;
  std::string milestone_path_;
  std::string board_layer_base_name_;
  RECENT_FILE_LIST recent_files_;
};

// The document; null while none exists.
extern CK4170Doc* g_document;

// The job's change notifications, for every caller (they work without a document too).
void set_job_modified();
void job_data_changed();
void job_changed(bool layers_changed, bool full_redraw);
bool may_save_or_export();

// The job file version saves write (2 to 12); the save flags are the settings block's byte 392.
extern int8_t save_version;
// The environment file version of File > Export > .env, as an index 0..2 into the versions 2, 3, 4.
extern int8_t env_version_index;

// Visits the board layer numbers of the visible layers that hold elements, ascending; the callback
// reads current_board_layer. Returns the number visited, or -1 when the callback returned false.
using BOARD_LAYER_FILTER = bool (*)(int layer);
using BOARD_LAYER_CALLBACK = bool (*)(void* argument);
int for_each_board_layer(BOARD_LAYER_CALLBACK callback, void* argument, BOARD_LAYER_FILTER filter);
// The layer noted by the last step of the walk as the current board layer's first layer.
extern int32_t board_layer_first_layer;

// Installs the document's functions in the job model's and the importers' hooks.
void install_document_hooks();
