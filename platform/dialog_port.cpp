#include "platform/dialog_port.h"

namespace platform {

std::vector<std::string> HEADLESS_DIALOGS::choose_files(const FILE_DIALOG_REQUEST& request) {
  file_requests_.push_back(request);
  if (file_answers_.empty()) return {};
  std::vector<std::string> answer = std::move(file_answers_.front());
  file_answers_.pop_front();
  return answer;
}

int HEADLESS_DIALOGS::choose_item(const CHOICE_REQUEST& request) {
  choice_requests_.push_back(request);
  if (choice_answers_.empty()) return request.preselected;
  const int answer = choice_answers_.front();
  choice_answers_.pop_front();
  return answer;
}

void HEADLESS_DIALOGS::reset() {
  file_requests_.clear();
  choice_requests_.clear();
  file_answers_.clear();
  choice_answers_.clear();
}

bool HEADLESS_DIALOGS::is_clean() const {
  return file_requests_.empty() && choice_requests_.empty() && file_answers_.empty() && choice_answers_.empty();
}

namespace {
DIALOG_PORT* installed_port = nullptr;
}

HEADLESS_DIALOGS& headless_dialogs() {
  static HEADLESS_DIALOGS dialogs;
  return dialogs;
}

DIALOG_PORT& dialog_port() { return installed_port ? *installed_port : headless_dialogs(); }

DIALOG_PORT* set_dialog_port(DIALOG_PORT* port) {
  DIALOG_PORT* old = installed_port;
  installed_port = port;
  return old;
}

}  // namespace platform
