/*
 * Widens the drop-down list of a combo box to fit its longest entry. Inserted rows mark the width
 * as stale, and the next showPopup measures all entries once and clears the mark.
 */
#include "dialogs/cor_width_combo_box.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QStyle>

#include <algorithm>

CCorWidthComboBox::CCorWidthComboBox(QWidget* parent) : QComboBox(parent) {
  // Every way of adding an entry goes through the model, so none can leave the width current.
  connect(model(), &QAbstractItemModel::rowsInserted, this, [this] { width_stale_ = true; });
}

// An empty box still gets the scroll bar and one digit of width.
int CCorWidthComboBox::dropped_width() const {
  const QFontMetrics metrics(font());
  int widest = 0;
  for (int i = 0; i < count(); ++i) widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
  return widest + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) + metrics.horizontalAdvance('0');
}

// The minimum width has to be set before the base class opens the list.
void CCorWidthComboBox::showPopup() {
  if (width_stale_) {
    view()->setMinimumWidth(dropped_width());
    width_stale_ = false;
  }
  QComboBox::showPopup();
}

// addItem appends, so the new entry has the last index.
int CCorWidthComboBox::add_string(const QString& text) {
  addItem(text);
  return count() - 1;
}
