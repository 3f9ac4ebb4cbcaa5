#pragma once
// View > Visibility > Element > Options... and Setup > Visibility and Display...: the display switches
// in one place. OK writes them and repaints the view; Cancel changes nothing.

#include <QDialog>

#include <vector>

#include "view/visibility_options.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QVBoxLayout;

class CVisOptions : public QDialog {
  Q_OBJECT

 public:
  explicit CVisOptions(QWidget* parent = nullptr);
  void accept() override;

  QButtonGroup* pad_fill = nullptr;
  QButtonGroup* trace_fill = nullptr;
  QButtonGroup* contrast_kind = nullptr;
  QCheckBox* pad_to_trace = nullptr;
  QCheckBox* allow_on_paint_scratch = nullptr;

 protected:
  // full: the labels of the larger dialog.
  CVisOptions(QWidget* parent, bool full);
  void read_controls(VIS_OPTIONS& values) const;
  // The pad-to-trace box enabled by the contrast rule.
  void update_pad_contrast();
  QVBoxLayout* column = nullptr;
  QVBoxLayout* second_column = nullptr;

 private:
  void build(bool full);
};

class CVisibilityDlg : public CVisOptions {
  Q_OBJECT

 public:
  explicit CVisibilityDlg(QWidget* parent = nullptr);
  void accept() override;

  // Traces, pads, polygons, selected, unselected.
  std::vector<QCheckBox*> visible_boxes;
  QCheckBox* scratch_contrast = nullptr;
  QButtonGroup* selection_shown = nullptr;
  QButtonGroup* blocks_as_boxes = nullptr;
};

bool run_vis_options_dialog(QWidget* parent);
bool run_visibility_dialog(QWidget* parent);
