#include "dialogs/layer_list.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

#include "dialogs/control_tips.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/layers.h"
#include "model/selection_filter.h"

namespace {

constexpr int SWATCH_SIZE = 12;

QColor colour_of(uint32_t colorref) {
  return QColor(static_cast<int>(colorref & 0xFF), static_cast<int>((colorref >> 8) & 0xFF),
                static_cast<int>((colorref >> 16) & 0xFF));
}

QIcon swatch(uint32_t colorref) {
  QPixmap pixmap(SWATCH_SIZE, SWATCH_SIZE);
  pixmap.fill(colour_of(colorref));
  return QIcon(pixmap);
}

QString row_text(int layer) {
  const std::string& name = layer_attrs[layer].name;
  return name.empty() ? QString::number(layer) : QString("%1  %2").arg(layer).arg(QString::fromStdString(name));
}

bool layer_shown(int layer) { return (layer_attrs[layer].cfg.state & LAYER_VISIBLE) != 0; }

}  // namespace

CLayersListBox::CLayersListBox(QWidget* parent) : QListWidget(parent) {
  setObjectName("LayerList");
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(true);
  set_control_tips(this, 1262);
  syncing_ = true;
  for (int layer = 1; layer <= MAX_LAYER; ++layer) {
    auto* item = new QListWidgetItem(this);
    item->setData(Qt::UserRole, layer);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  }
  syncing_ = false;
  refresh_items(false);
  connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
    if (syncing_ || row < 0) return;
    selection_filter.set_layer(row + 1, true);
    emit current_layer_chosen(row + 1);
  });
  connect(this, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (syncing_) return;
    const int layer = item->data(Qt::UserRole).toInt();
    if ((item->checkState() == Qt::Checked) != layer_shown(layer)) toggle_visibility(layer);
  });
}

void CLayersListBox::refresh_row(int layer, bool only_changed) {
  QListWidgetItem* row = item(layer - 1);
  const QString text = row_text(layer);
  const uint32_t colour = layer_color(layer);
  const Qt::CheckState check = layer_shown(layer) ? Qt::Checked : Qt::Unchecked;
  const bool colour_changed = row->data(Qt::UserRole + 1).toUInt() != colour || row->icon().isNull();
  if (only_changed && row->text() == text && !colour_changed && row->checkState() == check) return;
  if (row->text() != text) row->setText(text);
  if (colour_changed || !only_changed) {
    row->setIcon(swatch(colour));
    row->setData(Qt::UserRole + 1, colour);
  }
  if (row->checkState() != check) row->setCheckState(check);
}

void CLayersListBox::refresh_items(bool only_changed) {
  syncing_ = true;
  for (int layer = 1; layer <= MAX_LAYER; ++layer) refresh_row(layer, only_changed);
  syncing_ = false;
  sync_current_layer();
}

void CLayersListBox::sync_current_layer() {
  const int row = selection_filter.layer - 1;
  if (row < 0 || row >= count() || currentRow() == row) return;
  syncing_ = true;
  setCurrentRow(row);
  syncing_ = false;
}

void CLayersListBox::toggle_visibility(int layer) {
  if (layer < 1 || layer > MAX_LAYER) return;
  set_layer_state_bits(layer, !layer_shown(layer), LAYER_VISIBLE);
  syncing_ = true;
  refresh_row(layer, true);
  syncing_ = false;
  emit layer_visibility_changed(layer);
}

void CLayersListBox::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentRow() >= 0) {
    toggle_visibility(currentRow() + 1);
    event->accept();
    return;
  }
  QListWidget::keyPressEvent(event);
}

CLayerVisDlg::CLayerVisDlg(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  auto* buttons = new QGridLayout;
  auto make_button = [this](int id, const char* text) {
    auto* button = new QToolButton(this);
    button->setText(QString::fromUtf8(text));
    button->setFocusPolicy(Qt::NoFocus);
    set_control_tips(button, id);
    connect(button, &QToolButton::clicked, this, [this, id] { emit command_requested(id); });
    return button;
  };
  all_visible_button = make_button(1261, "All");
  toggle_all_button = make_button(1260, "Toggle");
  next_layer_button = make_button(32797, "Next");
  previous_layer_button = make_button(32798, "Prev");
  buttons->addWidget(all_visible_button, 0, 0);
  buttons->addWidget(toggle_all_button, 0, 1);
  buttons->addWidget(previous_layer_button, 1, 0);
  buttons->addWidget(next_layer_button, 1, 1);
  layout->addLayout(buttons);
  list = new CLayersListBox(this);
  layout->addWidget(list, 1);
}
