/*
 * Shows the selection filter's current layer, D code and net, and writes the user's changes back
 * to it. The controls hold no state of their own for the filter: OnUpdateCmdUI and show_net copy
 * it into them, while clicks, Enter and loss of focus carry edits the other way. Other modules
 * reach the main frame's bar through a guarded global pointer, set by set_main_current_bar, that
 * the net hook and refresh_net_combo test before use.
 */
#include "dialogs/current_bar.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

#include "dialogs/layers_combo.h"
#include "model/dcode_table.h"
#include "model/model_hooks.h"
#include "model/nets.h"
#include "model/selection_filter.h"
#include "utility/process_state.h"
#include "utility/qt/controls.h"

namespace {

// QPointer turns null by itself when the bar is destroyed, so its users need only a null test.
QPointer<CCurrentBar> main_current_bar;
const bool registered = register_process_state(
    "main current bar", [] { return main_current_bar.isNull(); }, [] { main_current_bar = nullptr; });

// The net box as the job model's list of net choices sees it.
class NET_COMBO_CHOICES : public NET_CHOICE_BOX {
 public:
  // The combo is borrowed, not owned, and must outlive this adapter.
  explicit NET_COMBO_CHOICES(QComboBox* combo) : combo_(combo) {}
  std::string text() const override { return combo_->currentText().toStdString(); }
  void clear() override { combo_->clear(); }
  bool add(const std::string& entry) override {
    combo_->addItem(QString::fromStdString(entry));
    return true;
  }
  // The match is exact and case-sensitive, so "gnd" does not select "GND". When nothing matches,
  // the present entry stays and false is returned.
  bool select(const std::string& entry) override {
    const int index = combo_->findText(QString::fromStdString(entry), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) return false;
    combo_->setCurrentIndex(index);
    return true;
  }

 private:
  QComboBox* combo_;
};

// Without a focus policy a click leaves the keyboard focus where it is, so pressing a button does
// not by itself end an edit in the D code or net box. Null tips leave the button without any.
QToolButton* bar_button(QWidget* bar, const char* text, const char* tips, bool checkable) {
  auto* button = new QToolButton(bar);
  button->setText(text);
  button->setCheckable(checkable);
  button->setFocusPolicy(Qt::NoFocus);
  if (tips) set_control_tips(button, tips);
  return button;
}

// Shows the text as the box's entry when it has one, else in its edit field.
void show_combo_text(QComboBox* combo, const QString& text) {
  const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (index >= 0) combo->setCurrentIndex(index);
  // The text is set even when no entry matches. The index then still points at the previous entry,
  // so index and text can disagree; OnNetKillFocus compares them for that reason.
  combo->setEditText(text);
}

}  // namespace

// No controls are built here, so the control pointers stay null until create_controls has run.
CCurrentBar::CCurrentBar(QWidget* parent) : CInitDialogBar(parent) {}

void CCurrentBar::create_controls() {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  const QFontMetrics metrics(font());

  only_layer_button =
      bar_button(this, "Only", "Limit selection to only the current layer\nOnly Current Layer (Zero)", true);
  layer_combo = new CLayersCombo(this);
  layer_combo->set_current_on_select = 1;
  layer_combo->text_mode = 3;
  layer_combo->setMinimumContentsLength(16);
  layer_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  set_control_tips(layer_combo, "Current (active) layer\nCurrent Layer");
  layers_button = bar_button(this, "<", nullptr, false);
  only_dcode_button =
      bar_button(this, "Only", "Limit selection to only the current D Code\n Only Current D Code (Ctrl+D)", true);
  shape_button = bar_button(this, "D", "D Code Shape and Dimensions\nShape", false);
  dcode_edit = new QLineEdit(this);
  // The range allows six digits, which is also what the fixed width below is measured for.
  dcode_edit->setValidator(new QIntValidator(0, 999999, dcode_edit));
  dcode_edit->setFixedWidth(metrics.horizontalAdvance("000000") + 8);
  set_control_tips(dcode_edit, "Current D Code\nCurrent D Code");
  dcode_edit->installEventFilter(this);
  shape_text = new QLabel(this);
  shape_text->setMinimumWidth(metrics.horizontalAdvance("C 0.0000  0.0000"));
  set_control_tips(shape_text, "Current D Code Shape\nShape");
  dcodes_button = bar_button(this, "<", nullptr, false);
  only_net_button =
      bar_button(this, "Only", "Limit selection to only the curent net\n Only Current Net (Ctrl+F)", true);
  auto* net_label = new QLabel("Net", this);
  net_combo = new QComboBox(this);
  net_combo->setEditable(true);
  net_combo->setInsertPolicy(QComboBox::NoInsert);
  // The box completes a typed prefix itself when it loses the focus, not while the user types.
  net_combo->setCompleter(nullptr);
  net_combo->setMinimumContentsLength(12);
  net_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  set_control_tips(net_combo, "Current Net\nCurrent Net (Ctrl+Shift+N)");
  net_combo->installEventFilter(this);

  for (QWidget* w :
       std::initializer_list<QWidget*>{only_layer_button, layer_combo, layers_button, only_dcode_button, shape_button,
                                       dcode_edit, shape_text, dcodes_button, only_net_button, net_label, net_combo})
    layout->addWidget(w);
  layout->addStretch(1);

  // Shared end of the three "Only" clicks. Qt has already flipped the checkable button, so
  // OnUpdateCmdUI sets its pressed state again from the filter's flags, and then the focus goes
  // back to the view.
  auto toggled = [this] {
    OnUpdateCmdUI();
    emit focus_view_requested();
  };
  connect(only_layer_button, &QToolButton::clicked, this, [toggled] {
    selection_filter.set_all_layers(!selection_filter.all_layers);
    toggled();
  });
  connect(only_dcode_button, &QToolButton::clicked, this, [toggled] {
    selection_filter.set_all_dcodes(!selection_filter.all_dcodes);
    toggled();
  });
  connect(only_net_button, &QToolButton::clicked, this, [toggled] {
    // Any non-zero value counts as on and becomes 0, which shows the button pressed; 0 becomes 1.
    selection_filter.all_nets = selection_filter.all_nets ? 0 : 1;
    toggled();
  });
  connect(layer_combo, &QComboBox::activated, this, [this] { emit focus_view_requested(); });
  connect(layers_button, &QToolButton::clicked, this, [this] { emit command_requested(ID_SETUP_LAYERS); });
  connect(shape_button, &QToolButton::clicked, this, [this] { emit command_requested(ID_DCODE_SHAPE); });
  connect(dcodes_button, &QToolButton::clicked, this, [this] { emit command_requested(ID_SETUP_DCODES); });
  // Enter does not take the number itself. It asks for the focus to move to the view, and the
  // FocusOut that follows runs on_dcode_kill_focus.
  connect(dcode_edit, &QLineEdit::returnPressed, this, [this] { emit focus_view_requested(); });
  // textEdited is sent for the user's typing but not for text set by code, so show_net does not
  // mark the box as edited.
  connect(net_combo->lineEdit(), &QLineEdit::textEdited, this, [this] { net_edited_ = true; });
  // Enter takes what was typed as well as a chosen entry: the box only activates an exact entry.
  // The net is taken here, not by the focus leaving, which a window that is not active never sees.
  connect(net_combo->lineEdit(), &QLineEdit::returnPressed, this, [this] {
    OnNetKillFocus();
    emit focus_view_requested();
  });
  // Choosing an entry only sets the mark; the net is taken by OnNetKillFocus when the focus leaves
  // the box.
  connect(net_combo, &QComboBox::activated, this, [this] {
    net_edited_ = true;
    emit focus_view_requested();
  });
}

// The lists are filled before the current values are shown, because show_net looks for the name
// among the entries.
bool CCurrentBar::OnInitDialogBar() {
  layer_combo->layer = selection_filter.layer;
  layer_combo->fill_all_layers();
  fill_net_combo();
  show_net(selection_filter.net);
  return CInitDialogBar::OnInitDialogBar();
}

void CCurrentBar::OnUpdateCmdUI() {
  only_layer_button->setChecked(selection_filter.all_layers == 0);
  only_dcode_button->setChecked(selection_filter.all_dcodes == 0);
  only_net_button->setChecked(selection_filter.all_nets == 0);
  combo_select(layer_combo, layer_combo->index_of_layer(selection_filter.layer));
  layer_combo->refresh_current_text();
  // While the field has the focus it is left alone, so a refresh cannot overwrite a number being
  // typed. The shape text below still follows the filter's D code, not the typed one.
  if (!dcode_edit->hasFocus()) dcode_edit->setText(QString::number(selection_filter.dcode));
  shape_text->setText(QString::fromStdString(aperture_at(dcode_index(selection_filter.dcode)).shape.description()));
}

// The event is always passed on to the base class, so the boxes still handle their own loss of
// focus.
bool CCurrentBar::eventFilter(QObject* watched, QEvent* event) {
  // Opening a list or a message box takes the focus for a moment: only a real move away counts.
  if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
    if (watched == dcode_edit) on_dcode_kill_focus();
    if (watched == net_combo) OnNetKillFocus();
  }
  return CInitDialogBar::eventFilter(watched, event);
}

// isModified is true only after typing, and setText clears it, so leaving the field untouched does
// nothing. The field is refilled from the filter afterwards, so it shows the D code in force
// whether or not the number was accepted. taking_dcode_ stops a nested call while the selection is
// still running.
void CCurrentBar::on_dcode_kill_focus() {
  if (taking_dcode_ || !dcode_edit->isModified()) return;
  taking_dcode_ = true;
  select_current_dcode(dlg_item_int(dcode_edit));
  dcode_edit->setText(QString::number(selection_filter.dcode));
  taking_dcode_ = false;
}

void CCurrentBar::OnNetKillFocus() {
  // Passing through the box changes nothing: the net's flags are not in its text.
  if (!net_edited_) return;
  // Cleared before the work starts, so a further focus change during it returns at the test above.
  net_edited_ = false;
  int index = net_combo->currentIndex();
  QString text = net_combo->currentText();
  // An editable combo keeps its old index while the user types. With "GND" current and "VC" typed,
  // the index still means "GND" but the texts differ, so the typed text is looked up. If that
  // finds nothing, the index moves to the "?" entry, while the typed text, read earlier, is still
  // what goes to the filter.
  if (index < 0 || text != net_combo->itemText(index)) {
    index = combo_select_text(net_combo);
    if (index >= 0) text = net_combo->itemText(index);
    else net_combo->setCurrentIndex(net_combo->findText("?", Qt::MatchExactly));
  }
  std::string net_text = text.trimmed().toStdString();
  set_current_net_text(true, net_text, false);
  show_combo_text(net_combo, QString::fromStdString(net_text));
}

// The mark is cleared because the box now shows what it was told to, and leaving it must not set
// the net again.
void CCurrentBar::show_net(int32_t net_word) {
  std::string name;
  net_name(name, net_of_word(net_word));
  show_combo_text(net_combo, QString::fromStdString(name));
  net_edited_ = false;
}

void CCurrentBar::fill_net_combo() {
  NET_COMBO_CHOICES choices(net_combo);
  refresh_net_choices(choices);
}

// The hook reads the global pointer instead of capturing the bar, so it follows a later change of
// bar. After a null bar it stays installed and does nothing.
void set_main_current_bar(CCurrentBar* bar) {
  main_current_bar = bar;
  model_hooks::show_current_net = [](int32_t net_word) {
    if (main_current_bar) main_current_bar->show_net(net_word);
  };
}

void refresh_net_combo() {
  if (main_current_bar) main_current_bar->fill_net_combo();
}
