#pragma once
// A combo box whose drop-down list is made wide enough for its longest entry, so long entries are
// readable in a narrow bar. The width is measured again only after entries were added.

#include <QComboBox>

class CCorWidthComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit CCorWidthComboBox(QWidget* parent = nullptr);

  // The width the drop-down list needs: the widest entry in the combo's font, a vertical scroll bar
  // and the width of "0".
  int dropped_width() const;
  void showPopup() override;
  // Adds an entry and returns its index.
  int add_string(const QString& text);
  bool width_out_of_date() const { return width_stale_; }

 private:
  bool width_stale_ = true;
};
