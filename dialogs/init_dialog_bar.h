#pragma once
// A bar of controls that the main frame docks. Creating it builds the controls and then runs the
// derived bar's initialisation, so that virtual set-up runs on a complete bar; the frame calls
// OnUpdateCmdUI on every command-update pass to bring the controls in step with the job.

#include <QWidget>

#include "dialogs/control_tips.h"

class CInitDialogBar : public QWidget {
  Q_OBJECT

 public:
  explicit CInitDialogBar(QWidget* parent = nullptr);

  // Builds the controls into parent and runs OnInitDialogBar; its result.
  bool Create(QWidget* parent);
  // Brings the controls in step with the values they show.
  virtual void OnUpdateCmdUI() {}

 signals:
  // The frame gives the keyboard focus back to the view.
  void focus_view_requested();
  // The frame runs one of its menu commands (a button of the bar that opens a setup dialog).
  void command_requested(int command_id);

 protected:
  virtual void create_controls() = 0;
  // The values go into the controls; derived bars fill their lists first.
  virtual bool OnInitDialogBar();
};
