#include "dialogs/layers_combo.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>

#include "model/layers.h"
#include "model/selection_filter.h"
#include "utility/layer_set.h"

int minimum_list_item_height = 18;

namespace {

// The item's label without the blanks that right-align its number: what typing completes against.
constexpr int TYPED_LABEL_ROLE = Qt::UserRole + 1;

// Draws the item's label from its layer number in one line, unclipped, highlighted when selected.
class LAYER_ITEM_DELEGATE : public QStyledItemDelegate {
 public:
  LAYER_ITEM_DELEGATE(const CLayersCombo* combo)
      : QStyledItemDelegate(const_cast<CLayersCombo*>(combo)), combo_(combo) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    painter->save();
    if (selected) painter->fillRect(option.rect, palette.highlight());
    painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
    const std::string text = layer_list_text(index.data(Qt::UserRole).toInt(), combo_->text_mode);
    painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                      QString::fromStdString(text));
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), minimum_list_item_height};
  }

 private:
  const CLayersCombo* combo_;
};

}  // namespace

CLayersCombo::CLayersCombo(QWidget* parent) : QComboBox(parent) {
  view()->setItemDelegate(new LAYER_ITEM_DELEGATE(this));
  // Only a choice of the user's: the bars select items themselves on every update pass.
  connect(this, &QComboBox::activated, this, &CLayersCombo::on_selection_changed);
}

void CLayersCombo::fill(const LAYER_SET& layers) {
  const int first_new = count();
  for (int l = allow_layer0 ? -1 : layers.first; layers.next(l);) add_layer(l);
  if (count() == first_new) add_layer(1);
  int index = index_of_layer(layer);
  if (index < 0) {
    index = 0;
    layer = itemData(index).toInt();
  }
  setCurrentIndex(index);
}

int CLayersCombo::add_layer(int layer_number) {
  const QString label = QString::fromStdString(layer_list_text(layer_number, text_mode));
  addItem(label, layer_number);
  setItemData(count() - 1, label.trimmed(), TYPED_LABEL_ROLE);
  return count() - 1;
}

void CLayersCombo::fill_all_layers() { fill(LAYER_SET(true, allow_layer0 ? -1 : 0)); }

int CLayersCombo::index_of_layer(int layer_number) const { return findData(layer_number); }

void CLayersCombo::refresh_current_text() {
  const int index = currentIndex();
  if (index < 0) return;
  const QString text = QString::fromStdString(layer_list_text(itemData(index).toInt(), text_mode));
  if (itemText(index) == text) return;
  setItemText(index, text);
  setItemData(index, text.trimmed(), TYPED_LABEL_ROLE);
}

void CLayersCombo::make_typable() {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  // The labels right-align numbers below 100 with blanks, so against the shown text "20" would
  // complete to "200) ..." and a number typed whole would never match its own layer.
  if (QCompleter* completion = completer()) completion->setCompletionRole(TYPED_LABEL_ROLE);
  connect(lineEdit(), &QLineEdit::editingFinished, this, &CLayersCombo::take_typed_label);
}

// A completed label (Enter, Tab or a click elsewhere) selects its item, so OK reads that item and
// not a text that is no layer number.
void CLayersCombo::take_typed_label() {
  const QString typed = currentText().trimmed();
  if (typed.isEmpty()) return;
  const int index = findData(typed, TYPED_LABEL_ROLE, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (index < 0) return;
  setCurrentIndex(index);
  // The same item again keeps its index, and the edit its trimmed text.
  if (currentText() != itemText(index)) setEditText(itemText(index));
}

void CLayersCombo::on_selection_changed(int index) {
  if (index < 0) return;
  layer = itemData(index).toInt();
  if (set_current_on_select) selection_filter.set_layer(layer, true);
}
