#pragma once
// Small dialogs the system asks from everywhere: the modeless single-step window, a one-line text
// question and a Yes/No question with "Don't ask again".

#include <QDialog>

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Modeless window with a text line and "Next" through which a command runner single-steps. Closing
// it ends the step being waited for (on_close tells the runner) and the window deletes itself.
class CSingleStepDlg : public QDialog {
 public:
  explicit CSingleStepDlg(QWidget* parent = nullptr);

  // Shows the text and dispatches events, running the application's idle processing whenever none is
  // pending, until Next is pressed or the window is closed.
  void wait_step(const std::string& text);

  bool go = false;       // Next was pressed
  bool waiting = false;  // a step is being waited for
  QLabel* text_control;
  QPushButton* next_button;

 protected:
  virtual void on_close() = 0;
  void closeEvent(QCloseEvent* event) override;

 private:
  void next();
  bool closed_ = false;
};

// A one-line text dialog titled title, starting with text; on OK text becomes the edit's text.
class CTextDialog : public QDialog {
 public:
  CTextDialog(const char* title, std::string* text, QWidget* parent);
  void accept() override;
  QLineEdit* edit;

 private:
  std::string* text_;
};
bool ask_text(const char* title, std::string& text);

// A Yes/No question with the application's name as caption and a "Don't ask again" box.
class CDontAskAgainDlg : public QDialog {
 public:
  CDontAskAgainDlg(const char* message, QWidget* parent);
  QCheckBox* dont_ask;
  QPushButton* yes_button;
  QPushButton* no_button;
};
// Bit 0: Yes; bit 1: "Don't ask again" ticked. Without user interaction (the Batch and Background
// messages modes) the message goes to the status line and the answer is Yes.
int ask_yes_dont_ask_again(const char* message);
