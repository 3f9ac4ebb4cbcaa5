#pragma once
// The dialog port: the file dialogs (open and save) and the combo-box choice dialog the core asks
// through. The desktop program installs the Qt implementation; the headless one records every
// request and answers from scripted answers, else as the Batch messages mode would: a file dialog
// is cancelled and a choice takes its preselected item.

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace platform {

struct FILE_DIALOG_REQUEST {
  std::string title;
  std::string filter;             // "Description (*.a;*.b)|*.a;*.b|...|" as build_filter_string makes it
  std::string start;              // the path the dialog starts at; may be empty
  std::string default_extension;  // added to a typed name without one (no dot); may be empty
  bool save = false;              // a save dialog (else open)
  // A save dialog asks "replace?" for an existing file; not for a file that is only appended to.
  bool confirm_overwrite = true;
  std::string accept_text;  // the OK button's caption ("&Export"); empty: the dialog's own
  // An extra button below the standard controls ("&Version") and what it runs while the dialog
  // stays open; no button when the text is empty. The headless port never presses it.
  std::string options_button;
  std::function<void()> on_options;
};

struct CHOICE_REQUEST {
  std::string title;
  std::vector<std::string> items;
  int preselected = 0;
};

class DIALOG_PORT {
 public:
  virtual ~DIALOG_PORT() = default;
  // The chosen paths (one for a save dialog); empty when the dialog was cancelled.
  virtual std::vector<std::string> choose_files(const FILE_DIALOG_REQUEST& request) = 0;
  // The index of the chosen item, or -1 for Cancel.
  virtual int choose_item(const CHOICE_REQUEST& request) = 0;
};

class HEADLESS_DIALOGS : public DIALOG_PORT {
 public:
  std::vector<std::string> choose_files(const FILE_DIALOG_REQUEST& request) override;
  int choose_item(const CHOICE_REQUEST& request) override;

  // Scripts the answers of the next dialogs, taken in order: paths (none: Cancel) and item indexes
  // (-1: Cancel).
  void queue_files(std::vector<std::string> paths) { file_answers_.push_back(std::move(paths)); }
  void queue_choice(int index) { choice_answers_.push_back(index); }

  const std::vector<FILE_DIALOG_REQUEST>& file_requests() const { return file_requests_; }
  const std::vector<CHOICE_REQUEST>& choice_requests() const { return choice_requests_; }

  void reset();
  // Nothing recorded or queued.
  bool is_clean() const;

 private:
  std::vector<FILE_DIALOG_REQUEST> file_requests_;
  std::vector<CHOICE_REQUEST> choice_requests_;
  std::deque<std::vector<std::string>> file_answers_;
  std::deque<int> choice_answers_;
};

// The port in force. Never null: the headless port serves until another is installed.
DIALOG_PORT& dialog_port();
// Installs a port (null restores the headless default). Returns the previous one.
DIALOG_PORT* set_dialog_port(DIALOG_PORT* port);
HEADLESS_DIALOGS& headless_dialogs();

}  // namespace platform
