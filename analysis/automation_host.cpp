/*
 * Chooses which window host the automation commands reach and supplies the headless one, whose
 * window calls leave a text line in a record instead of touching a window. Callers go through
 * automation_host(), which looks at the installed pointer on each call, so a host set later takes
 * effect at once. Delayed calls wait in a queue until run_delayed_calls() is asked to run them.
 * The host and the pointer are process-wide state, registered with a test for the default and a
 * reset.
 */
#include "analysis/automation_host.h"

#include <utility>

#include "utility/process_state.h"

namespace {

HEADLESS_AUTOMATION_HOST headless_host;
AUTOMATION_HOST* installed_host = nullptr;

// The caption needs no test of its own: set_dialog_caption() also adds a line to calls.
bool host_is_default() {
  return installed_host == nullptr && headless_host.calls.empty() && !headless_host.status_open &&
         !headless_host.log_open && headless_host.delayed.empty() && headless_host.ready;
}

// Initialising this constant is what registers the state; its value is not read here. The reset
// drops the installed pointer without deleting the host.
const bool registered = register_process_state("automation host", host_is_default, [] {
  installed_host = nullptr;
  reset_headless_automation_host();
});

const char* show_name(WINDOW_SHOW how) {
  switch (how) {
    case WINDOW_SHOW::MINIMIZE: return "minimize";
    case WINDOW_SHOW::MAXIMIZE: return "maximize";
    case WINDOW_SHOW::RESTORE: return "restore";
    case WINDOW_SHOW::SHOW_NORMAL: return "show normal";
  }
  return "?";
}

std::string rect_text(const SCREEN_RECT& r) {
  return std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
         std::to_string(r.bottom);
}

}  // namespace

void HEADLESS_AUTOMATION_HOST::show_dialog(WINDOW_SHOW how) {
  calls.push_back(std::string("dialog ") + show_name(how));
}

void HEADLESS_AUTOMATION_HOST::set_dialog_caption(const std::string& text) {
  caption = text;
  calls.push_back("dialog caption " + text);
}

bool HEADLESS_AUTOMATION_HOST::place_dialog(const SCREEN_RECT& normal) {
  calls.push_back("dialog at " + rect_text(normal));
  return true;
}

void HEADLESS_AUTOMATION_HOST::show_main_window(WINDOW_SHOW how, bool to_front) {
  calls.push_back(std::string("main window ") + show_name(how) + (to_front ? ", to front" : ""));
}

void HEADLESS_AUTOMATION_HOST::set_main_window_compact(bool compact) {
  calls.push_back(compact ? "main window compact" : "main window placement restored");
}

bool HEADLESS_AUTOMATION_HOST::place_main_window(const SCREEN_RECT& normal) {
  calls.push_back("main window at " + rect_text(normal));
  return true;
}

bool HEADLESS_AUTOMATION_HOST::work_area(SCREEN_RECT& out) {
  out = {0, 0, 1400, 900};
  return true;
}

void HEADLESS_AUTOMATION_HOST::show_status_window(const std::string& text) {
  status_text = text;
  status_open = true;
}

void HEADLESS_AUTOMATION_HOST::close_status_window() {
  status_open = false;
  status_text.clear();
}

std::function<void(const std::string&)> HEADLESS_AUTOMATION_HOST::open_log_window() {
  log_open = true;
  // The sink keeps a pointer to this host, so it must not be used after the host is gone.
  return [this](const std::string& line) { log_lines.push_back(line); };
}

void HEADLESS_AUTOMATION_HOST::close_log_window() { log_open = false; }

void HEADLESS_AUTOMATION_HOST::call_later(int milliseconds, std::function<void()> fn) {
  delayed.emplace_back(milliseconds, std::move(fn));
}

int HEADLESS_AUTOMATION_HOST::run_delayed_calls(int most) {
  int ran = 0;
  while (!delayed.empty() && ran < most) {
    auto call = std::move(delayed.front());
    // The entry leaves the queue before it runs, because the call may append to delayed and move
    // its storage. With most = 2, and A adding B and B adding C, A and B run, C stays queued and 2
    // is returned.
    delayed.erase(delayed.begin());
    call.second();
    ++ran;
  }
  return ran;
}

AUTOMATION_HOST& automation_host() { return installed_host ? *installed_host : headless_host; }

// Null comes back when the headless host was in use, so passing the result in again restores the
// earlier state. Ownership stays with the caller.
AUTOMATION_HOST* set_automation_host(AUTOMATION_HOST* host) { return std::exchange(installed_host, host); }

HEADLESS_AUTOMATION_HOST& reset_headless_automation_host() {
  headless_host.calls.clear();
  headless_host.caption.clear();
  headless_host.status_text.clear();
  headless_host.status_open = false;
  headless_host.log_open = false;
  headless_host.log_lines.clear();
  headless_host.ready = true;
  headless_host.delayed.clear();
  return headless_host;
}
