#include "app/k4170_app.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "analysis/redundant_zero_width.h"
#include "app/app_state.h"
#include "app/clipboard_transfer.h"
#include "app/crash_reporting.h"
#include "app/design_check_mail.h"
#include "app/frame_document.h"
#include "app/idle_pump.h"
#include "app/main_frame.h"
#include "app/main_view.h"
#include "app/settings/profile.h"
#include "app/settings/settings_file.h"
#include "app/settings/startup_defaults.h"
#include "app/shell_registration.h"
#include "app/splash_window.h"
#include "app/window_hooks.h"
#include "app/window_state.h"
#include "dialogs/aperture_shape_dialogs.h"
#include "dialogs/layers_range_dialog.h"
#include "dialogs/selection_options.h"
#include "dialogs/text_dialog_hooks.h"
#include "model/selection_filter.h"
#include "model/settings_block.h"
#include "platform/qt/qt_cancel.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_settings.h"
#include "platform/qt/qt_shell.h"
#include "platform/qt/qt_ui.h"
#include "platform/shell.h"
#include "utility/busy_scope.h"
#include "utility/command_ids.h"
#include "utility/debug_log.h"
#include "utility/hooks.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/qt/progress_dialog_qt.h"
#include "utility/registry.h"
#include "view/pick_modes.h"
#include "view/render_pass.h"

namespace {

constexpr const char* APPLICATION_NAME = "Lumora Dudove";
constexpr const char* COMPANY_NAME = "Quenterra";
// The maker's pages; the paths are the implementer's to choose.
constexpr const char* PRODUCT_WEB_SITE = "quenterra.example";
constexpr const char* FORUM_WEB_SITE = "forum.quenterra.example";
constexpr const char* SHOP_WEB_SITE = "shop.quenterra.example";

void open_web_page(const char* host) {
  const std::string address = std::string("http://") + host;
  // Without a browser the desktop only writes to standard error: the user gets the address.
  if (!platform::shell_port().open(address))
    show_error("No web browser could be started.\nPlease visit %s", address.c_str());
}

std::string per_version_key() { return std::string(APP_REGISTRY_KEY) + "\\" + version_key_name(); }

}  // namespace

STARTUP_STOP run_shell_command_steps(const COMMAND_LINE& line, const std::string& program_path) {
  if (line.help) {
    // Also on standard output, where a help switch typed at a shell is read.
    std::fputs(COMMAND_LINE_HELP_TEXT, stdout);
    std::fflush(stdout);
    if (line.console_help) return STARTUP_STOP::help;
    // A box whatever the messages mode: it is all the user asked for.
    platform::UI_PORT& ui = platform::ui_port();
    ui.message_box(ui.application_title(), COMMAND_LINE_HELP_TEXT, platform::BOX_OK | platform::BOX_ICON_INFORMATION);
    return STARTUP_STOP::help;
  }
  if (line.shell_command == SHELL_COMMAND::unregister_types) {
    unregister_quote_file_type(xdg_folders());
    return STARTUP_STOP::unregistered;
  }
  if (line.shell_command == SHELL_COMMAND::register_types) {
    return register_quote_file_type(program_path, xdg_folders()) ? STARTUP_STOP::registered : STARTUP_STOP::failed;
  }
  return STARTUP_STOP::none;
}

CK4170App::CK4170App(int& argc, char** argv) : QApplication(argc, argv) {
  // Readers and writers format numbers with the C library: a decimal comma would corrupt files.
  std::setlocale(LC_NUMERIC, "C");
  setApplicationName(APPLICATION_NAME);
  setOrganizationName(COMPANY_NAME);
  add_app_commands();
}

CK4170App::~CK4170App() {
  idle_pump_.reset();
  frame_.reset();
  if (g_document == document_.get()) g_document = nullptr;
  if (progress_) platform::set_progress_dialog_port(nullptr);
}

void CK4170App::install_ports() {
  ui_ = std::make_unique<platform::QT_UI>();
  platform::set_ui_port(ui_.get());
  settings_ = std::make_unique<platform::QT_SETTINGS>(COMPANY_NAME, APPLICATION_NAME);
  platform::set_settings_store(settings_.get());
  shell_ = std::make_unique<platform::QT_SHELL>();
  platform::set_shell_port(shell_.get());
  cancel_ = std::make_unique<platform::QT_CANCEL>();
  platform::set_cancel_port(cancel_.get());
  // Long operations with Cancel (printing, imports, edits) show the program's progress dialog.
  progress_ = std::make_unique<QT_PROGRESS_DIALOG>();
  platform::set_progress_dialog_port(progress_.get());
  dialogs_ = std::make_unique<platform::QT_DIALOGS_SCOPE>();
  text_dialog_hooks_ = std::make_unique<TEXT_DIALOG_HOOKS>();
  install_selection_options();
  // Imports, walks, inserts, global selections and picks ask the current layer and the selection
  // filter through the model's hooks.
  install_selection_filter();
  install_busy_guard_hooks();
  install_aperture_shape_dialogs();
  install_layers_range_dialog();
  install_zero_width_redundancy();
  install_window_hooks();
  hooks::on_idle = [](int count) {
    auto* app = static_cast<CK4170App*>(QCoreApplication::instance());
    return app ? app->OnIdle(count) : false;
  };
}

bool CK4170App::InitInstance() {
  install_ports();
  first_run_of_version = !registry_key_exists(REG_ROOT::CURRENT_USER, per_version_key().c_str());
  MESSAGE_SCOPE messages;
  reset_startup_defaults();
  settings_file(SETTINGS_FILE_LOAD, PROGRAM_NAME);
  install_crash_reporter();

  QStringList arguments = QCoreApplication::arguments();
  arguments.removeFirst();
  std::vector<std::string> words;
  for (const QString& argument : arguments) words.push_back(argument.toStdString());
  const COMMAND_LINE line = parse_command_line(words);
  if (run_shell_command_steps(line, QCoreApplication::applicationFilePath().toStdString()) != STARTUP_STOP::none)
    return false;
  app_stage = 1;
  // Settings byte 557 bit 6: Setup > Preferences > Splash Screen switched off.
  enable_splash(line.show_splash && (settings_block.word(SB_PREFERENCES) & 0x40) == 0);
  remove_kept_mail_attachments();

  doc_host_ = std::make_unique<FRAME_DOC_HOST>();
  document_ = std::make_unique<CK4170Doc>(doc_host_.get());
  g_document = document_.get();
  install_document_hooks();
  document_commands_ = std::make_unique<DOCUMENT_COMMANDS>(*document_);
  document_->recent_files().load();

  frame_ = std::make_unique<CMainFrame>();
  frame_->set_route_targets(document_commands_.get(), this);
  ui_->set_owner(frame_.get());
  frame_->OnCreate();
  register_clipboard_format();
  apply_saved_placement();
  // A path named now is parked by the document and opened by the first idle pass.
  const bool opened =
      line.file_name.empty() ? document_->OnNewDocument() : document_->open_document_file(line.file_name);
  if (!opened && line.file_name.empty()) return false;
  frame_->show();
  if (frame_->statusBar()) ui_->attach_status_bar(frame_->statusBar());

  quit_after_idle_ = std::getenv(QUIT_AFTER_IDLE_VARIABLE) != nullptr;
  idle_pump_ = std::make_unique<IDLE_PUMP>([this](int count) { return OnIdle(count); });
  return true;
}

void CK4170App::apply_saved_placement() {
  PROFILE_PLACEMENT placement;
  const QRect current = frame_->normalGeometry();
  placement.show_cmd = SHOW_NORMAL;
  placement.normal = {current.left(), current.top(), current.right() + 1, current.bottom() + 1};
  const QSize screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize();
  const bool fresh = first_run_of_version || screen.width() != get_profile_int(PROFILE_PERSISTANCE, "CXScreen", 0) ||
                     screen.height() != get_profile_int(PROFILE_PERSISTANCE, "CYScreen", 0);
  if (!fresh) profile_window_placement(true, placement, PROFILE_PERSISTANCE);
  std::vector<PLACEMENT_RECT> screens;
  for (QScreen* each : QGuiApplication::screens()) {
    const QRect area = each->availableGeometry();
    screens.push_back({area.left(), area.top(), area.right() + 1, area.bottom() + 1});
  }
  const PLACEMENT_RECT fitted = fit_placement(placement.normal, screens);
  frame_->setGeometry(fitted.left, fitted.top, fitted.right - fitted.left, fitted.bottom - fitted.top);
  if (placement.show_cmd == SHOW_MAXIMIZED) frame_->setWindowState(Qt::WindowMaximized);
}

bool idle_pass(int count) {
  // Long operations pump events (progress dialogs run idle passes): nothing may open a job or run
  // queued work under them.
  if (busy_state.nesting != 0) return false;
  // A parked file takes the whole pass.
  if (g_document && !g_document->parked_path().empty()) {
    g_document->open_parked_path();
    return true;
  }
  if (painting_suspended()) return false;
  // Move, Copy Tool, Rotate and Mirror have nothing to work on once the selection is gone.
  cancel_modes_on_empty_selection();
  bool more = false;
  if (!idle_queue.empty()) {
    void (*callback)() = idle_queue.front();
    idle_queue.pop_front();
    callback();
    more = !idle_queue.empty();
  }
  if (count == 0)
    if (CMainFrame* frame = main_frame()) frame->update_bars();
  return more;
}

bool CK4170App::OnIdle(int count) {
  const bool more = idle_pass(count);
  if (quit_after_idle_) {
    quit_after_idle_ = false;
    QTimer::singleShot(0, frame_.get(), [this] { frame_->close(); });
  }
  return more;
}

void save_settings_at_exit(CK4170Doc* document) {
  if (restore_flags & RESTORE_ALL_SETTINGS) {
    delete_profile_settings();
    settings_file(SETTINGS_FILE_DELETE, PROGRAM_NAME);
  } else {
    settings_file(SETTINGS_FILE_SAVE, PROGRAM_NAME);
  }
  // The recent-file list is the user's, not a setting: the factory reset keeps it.
  if (document) document->recent_files().save();
  if (restore_flags & RESTORE_BAR_LAYOUT) {
    const std::string persistance = std::string(APP_REGISTRY_KEY) + "\\" + PROFILE_PERSISTANCE;
    platform::settings_store().remove_key(registry_key_path(REG_ROOT::CURRENT_USER, per_version_key().c_str()));
    for (const char* bar_key : {"CustomBar1", "CustomBar2", "NavigationView"})
      platform::settings_store().remove_key(
          registry_key_path(REG_ROOT::CURRENT_USER, (persistance + "\\" + bar_key).c_str()));
  }
}

void restore_factory_defaults() {
  restore_flags |= RESTORE_ALL_SETTINGS | RESTORE_BAR_LAYOUT;
  message_box_f("", "Defaults will be restored after you restart %s", APPLICATION_NAME);
}

int CK4170App::ExitInstance() {
  // The frame's own saves (profile, bars, custom toolbar) come first, also when the event loop ended
  // without closing it: nothing may write after a Restore Factory Defaults has deleted the settings.
  if (frame_) frame_->DestroyWindow();
  clear_own_clipboard();
  save_settings_at_exit(document_.get());
  uninstall_crash_reporter();
  return 0;
}

void CK4170App::add_app_commands() {
  on_command(ID_SETUP_RESTORE_DEFAULTS, restore_factory_defaults);
  on_command(ID_HELP_WEBSITE, [] { open_web_page(PRODUCT_WEB_SITE); });
  on_command(ID_HELP_FORUMS, [] { open_web_page(FORUM_WEB_SITE); });
  on_command(ID_HELP_SHOP, [] { open_web_page(SHOP_WEB_SITE); });
  on_command(
      ID_HELP_LOGFILE, [] { show_log_file(); }, [](CMD_UI& ui) { ui.enabled = debug_log_stream != nullptr; });
}
