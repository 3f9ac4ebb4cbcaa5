#pragma once
// The report-name field of a dialog (NC tool setup, rule check set-up) as the report services see it.

#include <QLineEdit>

#include <string>

#include "formats/report_file.h"

class REPORT_NAME_EDIT : public REPORT_NAME_CONTROL {
 public:
  explicit REPORT_NAME_EDIT(QLineEdit* edit) : edit_(edit) {}
  std::string text() const override { return edit_->text().toStdString(); }
  void set_text(const std::string& text) override { edit_->setText(QString::fromStdString(text)); }

 private:
  QLineEdit* edit_;
};
