#include "app/design_check_mail.h"

#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include <chrono>
#include <filesystem>

#include "model/job_load_save.h"
#include "utility/files.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/progress_dialog.h"
#include "utility/registry.h"
#include "utility/temp_files.h"
#include "version.h"

namespace {

constexpr const char* ATTACHMENT_NAME = "Design Data.chkd";
constexpr const char* ATTACHMENT_FOLDER_PREFIX = "QTRmail";
// Another running instance may have handed a mail over moments ago: its folder is left alone.
constexpr auto KEPT_ATTACHMENT_AGE = std::chrono::hours(1);
constexpr int JOB_FILE_VERSION_FOR_CHECK = -12;
constexpr uint8_t SAVE_ALL_LAYERS_OPTIONS = 0x03;
// xdg-email returns once the composer has the mail; a composer that never starts is not waited for.
constexpr int MAIL_START_TIMEOUT_MS = 60000;

std::string address_setting(const char* name, const char* fallback) {
  std::string value;
  registry_read_string(value, REG_ROOT::CURRENT_USER,
                       (std::string(APP_REGISTRY_KEY) + "\\" + MAIL_ADDRESS_SECTION).c_str(), name);
  return value.empty() ? fallback : value;
}

// The job in a folder of its own, so the composer shows the attachment's display name; empty when
// the folder or the file cannot be made, with cancelled set when the user stopped the save.
std::string write_attachment(std::string& folder, bool& cancelled) {
  cancelled = false;
  folder = make_temp_folder(ATTACHMENT_FOLDER_PREFIX);
  if (folder.empty()) return {};
  const std::string path = folder + "/" + ATTACHMENT_NAME;
  if (!save_job_file(path, JOB_FILE_VERSION_FOR_CHECK, SAVE_ALL_LAYERS_OPTIONS, LAYER_SET(true), 1)) {
    cancelled = last_error_number == -1;  // a save's own failures are numbered
    return {};
  }
  if (!scramble_file_head(path.c_str())) return {};
  return path;
}

}  // namespace

void remove_kept_mail_attachments() {
  const std::string temp = temp_folder();
  if (temp.empty()) return;
  std::error_code error;
  const auto now = std::filesystem::file_time_type::clock::now();
  for (const auto& entry : std::filesystem::directory_iterator(temp, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(ATTACHMENT_FOLDER_PREFIX, 0) != 0 || !entry.is_directory(error)) continue;
    const auto modified = entry.last_write_time(error);
    if (!error && now - modified > KEPT_ATTACHMENT_AGE) delete_temp_folder(entry.path().c_str());
  }
}

std::string design_check_address() { return address_setting("DesignCheckAddress", "designcheck@lumora-cam.example"); }
// One support address for About, the design-check fallback and every other place: the profile's
// setting, else the one the program was built with.
std::string support_address() { return address_setting("SupportAddress", LUMORA_SUPPORT_ADDRESS); }
std::string quote_page_address() { return address_setting("QuotePage", "https://www.lumora-cam.example/pcb-quote"); }

std::string design_check_body(const std::string& dfm_text) {
  std::string body = dfm_text.empty() ? std::string() : "DFM: " + dfm_text + "\n";
  body +=
      "We will analyze your design and send you a DFM report by return email.\n"
      "It is best to send all the layers for your job, preferably with the layer types assigned appropriately in "
      "the \"Setup/Layers\" dialog.\n"
      "You can add any comments or requests to this email before sending.\n"
      "If you want us to contact you via phone please include your phone number in this email.";
  return body;
}

bool send_mail_with_attachment(QWidget* window, const std::string& address, const std::string& subject,
                               const std::string& body, const std::string& attachment_path) {
  if (!window) return false;
  const QString program = QStandardPaths::findExecutable("xdg-email");
  if (program.isEmpty()) return false;
  QStringList arguments{"--subject", QString::fromStdString(subject), "--body", QString::fromStdString(body)};
  if (!attachment_path.empty()) arguments << "--attach" << QString::fromStdString(attachment_path);
  arguments << QString::fromStdString(address);
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(MAIL_START_TIMEOUT_MS)) {
    process.kill();
    process.waitForFinished();
    return false;
  }
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void check_my_design(QWidget* window) {
  const char* failure = nullptr;
  std::string folder;
  bool cancelled = false;
  {
    WAIT_CURSOR wait;
    const std::string attachment = write_attachment(folder, cancelled);
    if (cancelled) failure = "";
    else if (attachment.empty()) failure = "Failed to generate attachment";
    else if (!send_mail_with_attachment(window, design_check_address(), DESIGN_CHECK_SUBJECT, design_check_body({}),
                                        attachment))
      failure = "Could not create the email";
  }
  if (!failure) return;
  if (!folder.empty()) delete_temp_folder(folder.c_str());
  if (!cancelled) show_error("%s.\nPlease email %s.", failure, support_address().c_str());
}
