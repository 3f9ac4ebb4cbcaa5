#pragma once
// "Software updates for ...": shown when the browser cannot open the updates page. It shows the
// page's address for the user to open by hand and the choice of how often to check.

#include <QDialog>

#include <string>

class QButtonGroup;
class QLabel;

class CUpdateDlg : public QDialog {
  Q_OBJECT

 public:
  // interval: 0 Monthly, 1 Weekly, 2 Never.
  CUpdateDlg(const std::string& title, const std::string& url, int interval, QWidget* parent = nullptr);
  int interval() const;

  QLabel* address_label = nullptr;
  QButtonGroup* interval_group = nullptr;  // 1957..1959
};

// Shows the dialog; OK and Cancel alike return the chosen interval.
int run_update_dialog(const std::string& title, const std::string& url, int interval);
