#include "platform/headless/headless_progress_dialog.h"

#include <new>
#include <utility>

namespace platform {

void HEADLESS_PROGRESS_DIALOG::open(const std::string& title, WINDOW*) {
  std::string line = "open " + title;  // made first: a failure leaves the dialog closed
  open_ = true;
  range_ = 100;
  position_ = 0;
  note(std::move(line));
}

void HEADLESS_PROGRESS_DIALOG::set_text(const std::string& text) { note("text " + text); }

void HEADLESS_PROGRESS_DIALOG::close() {
  open_ = false;
  note("close");
}

void HEADLESS_PROGRESS_DIALOG::begin_wait_cursor() {
  ++wait_depth_;
  note("wait on");
}

void HEADLESS_PROGRESS_DIALOG::end_wait_cursor() {
  if (wait_depth_ > 0) --wait_depth_;
  note("wait off");
}

void HEADLESS_PROGRESS_DIALOG::note(std::string line) noexcept {
  try {
    log_.push_back(std::move(line));
  } catch (const std::bad_alloc&) {}
}

void HEADLESS_PROGRESS_DIALOG::reset() {
  log_.clear();
  open_ = false;
  wait_depth_ = 0;
  range_ = 100;
  position_ = 0;
}

HEADLESS_PROGRESS_DIALOG& headless_progress_dialog() {
  static HEADLESS_PROGRESS_DIALOG port;
  return port;
}

namespace {
PROGRESS_DIALOG_PORT* installed = nullptr;
}

PROGRESS_DIALOG_PORT& progress_dialog_port() { return installed ? *installed : headless_progress_dialog(); }

PROGRESS_DIALOG_PORT* set_progress_dialog_port(PROGRESS_DIALOG_PORT* port) {
  PROGRESS_DIALOG_PORT* old = installed;
  installed = port;
  return old;
}

bool progress_dialog_port_is_default() { return &progress_dialog_port() == &headless_progress_dialog(); }

}  // namespace platform
