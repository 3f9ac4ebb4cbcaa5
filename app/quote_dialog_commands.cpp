/*
 * Ties the quote dialog's installation to the main window's lifetime, and passes the open test and
 * open request on to the quote module.
 */
#include "app/quote_dialog_commands.h"

#include <QObject>

#include "analysis/quote_module.h"
#include "app/tenderix_dialog.h"

void add_quote_dialog_commands(QWidget* main_window, const ADD_COMMAND&) {
  install_quote_dialog(main_window);
  QObject::connect(main_window, &QObject::destroyed, [main_window] { uninstall_quote_dialog(main_window); });
}

bool quote_dialog_open() { return quote_session() != nullptr; }

void open_quote_dialog_on(const std::string& job_path) { start_quote_module(job_path.c_str()); }
