/*
 * Lists the NC tools 1 to 255 so that their type and diameter can be set, tools renumbered and the
 * drill report written; given a D code, it picks one tool for it instead. The D code decides the
 * mode and with it the widgets: tool_edit exists only when mapping, the report and transcode
 * controls only otherwise. Edits take effect at once, not on OK, and the rows are then rewritten
 * from the tool data. Edits that set changed are announced to the rest of the job by the
 * destructor, while on_type_only calls its hooks itself.
 */
#include "dialogs/nc_tools_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "dialogs/generic_dialogs.h"
#include "dialogs/report_name_edit.h"
#include "edit/nc_tools_setup.h"
#include "formats/drill_report.h"
#include "formats/report_file.h"
#include "model/aperture_shapes.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/model_hooks.h"
#include "model/routing_path.h"
#include "model/selection_filter.h"
#include "platform/qt/qt_dialogs.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/qt/controls.h"
#include "utility/qt/dialog_exchange.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

namespace {

// Column 0 of a row holds its tool number under this role. Rows are found by it and not by
// position, since sorting reorders them.
constexpr int TOOL_ROLE = Qt::UserRole;

// The tool of the current routing path, else of the filter's D code when it is a tool.
int current_tool() {
  // The current element was set by an earlier walk: its record is read only while its bucket holds it.
  if (current_element.bucket && current_element.bucket->type == EL_PATH && current_element.record)
    for (const EL_REC* r = current_element.bucket->first; r; r = r->next)
      if (r == current_element.record) return static_cast<int>(static_cast<const pkPOLY_D*>(r)->tool);
  // Without a routing path that still holds the record, the filter's D code decides. The result 0
  // means no tool, and the table then opens with no row selected.
  const APERTURE* a = aperture_by_dcode(selection_filter.dcode);
  if (a && a->shape.type == SHAPE_NC_TOOL) return a->shape.tool_number();
  return 0;
}

// Shows the error itself on an empty selection, so callers only have to return. After true,
// tools.front() may be read.
bool require_tool_selection(const std::vector<int>& tools) {
  if (!tools.empty()) return true;
  show_error_number(87, "one entry", "tool");
  return false;
}

}  // namespace

// ---- One tool's settings --------------------------------------------------------------------------

CToolSettings::CToolSettings(int tool_number, bool several_tools, QWidget* parent)
    : QDialog(dialog_parent(parent)), tool(tool_number), several(several_tools) {
  setWindowTitle(QString::fromStdString(str_printf("Tool Settings (%s)", tool_subject(tool, several).c_str())));
  // Clamping keeps the table index within 0 to 255 whatever number was passed. The fields show
  // this one tool even when several are about to be set.
  format_length(diameter, static_cast<int>(nc_tool_table.size[std::clamp(tool, 0, 255)]));
  diameter_edit = new QLineEdit(QString::fromStdString(diameter), this);
  type_combo = new QComboBox(this);
  // The user may type a type as well as pick one, so accept converts the combo's text and not its
  // item index.
  type_combo->setEditable(true);
  for (const std::string& name : dialog_items(tool_type_items().c_str()))
    type_combo->addItem(QString::fromStdString(name));
  type_combo->setCurrentIndex(nc_tool_table.type[std::clamp(tool, 0, 255)]);
  auto* form = new QFormLayout;
  form->addRow("&Diameter:", diameter_edit);
  form->addRow("&Type:", type_combo);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

// The diameter has to pass the dimension check before anything is stored; a refused text keeps the
// dialog open and the tool as it was.
void CToolSettings::accept() {
  const bool ok = update_data(this, true, [this](DATA_EXCHANGE& dx) {
    ddx_text(dx, diameter_edit, diameter);
    ddx_check_dimension(dx, diameter);
  });
  if (!ok) return;
  // Only this one tool is stored, even when several is set. on_type_and_diameter copies it to the
  // others once exec has returned.
  set_tool(tool, parse_length(diameter), tool_type_from_text(type_combo->currentText().toStdString()));
  QDialog::accept();
}

// ---- The tool table ---------------------------------------------------------------------------------

CSetupToolcodes::CSetupToolcodes(APERTURE* dcode, int tool_number, QWidget* parent)
    : QDialog(dialog_parent(parent)), tool(tool_number), dcode_(dcode) {
  // map_mode() has to be tested before dcode_ is dereferenced, because on_setup_tool_codes passes
  // a null one.
  if (map_mode()) {
    descriptor = initial_map_tool(*dcode_, changed);
    // When mapping, the descriptor's tool replaces the number the caller passed.
    tool = descriptor.tool;
    setWindowTitle(QString::fromStdString(str_printf("Pick a tool (mapping: %s)", dcode_->label().c_str())));
  } else {
    descriptor = {0, -1, TOOL_UNDEFINED};
    // A caller's 0 means no preference, so the tool of the current path or D code is preselected
    // if there is one.
    if (tool == 0) tool = current_tool();
    setWindowTitle("Tool Codes");
  }

  list = new QTreeWidget(this);
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  list->setHeaderLabels({"T#", "Type", "Diameter", "Count"});
  list->setSelectionMode(map_mode() ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
  const int m = QFontMetrics(list->font()).horizontalAdvance('M');
  const int widths[4] = {4, 10, 7, 7};
  for (int c = 0; c < 4; ++c) list->setColumnWidth(c, widths[c] * m);
  // The rows get only their numbers here; rewrite_rows looks them up by number to fill in the
  // texts. Tool 0 has no row.
  for (int t = 1; t <= 255; ++t) {
    auto* item = new QTreeWidgetItem(list);
    item->setData(0, TOOL_ROLE, t);
  }
  rewrite_rows();
  list->header()->setSectionsClickable(true);
  connect(list->header(), &QHeaderView::sectionClicked, this, &CSetupToolcodes::sort_by_column);
  connect(list, &QTreeWidget::itemDoubleClicked, this, [this] { on_type_and_diameter(); });
  connect(list, &QTreeWidget::itemClicked, this, &CSetupToolcodes::on_row_clicked);
  // The filter sees a key before the list does, which lets Space open the settings instead of
  // acting on the selection.
  list->installEventFilter(this);
  list->setMinimumSize(32 * m, 300);

  type_diameter_button = new QPushButton("Type + &Diameter", this);
  connect(type_diameter_button, &QPushButton::clicked, this, &CSetupToolcodes::on_type_and_diameter);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  if (map_mode()) {
    buttons->addButton(QDialogButtonBox::Cancel);
    tool_edit = new QLineEdit(QString::number(tool), this);
    // The validator lets larger numbers through, so 300 can be typed and is then answered by
    // accept's message about the range 1 to 255.
    tool_edit->setValidator(new QIntValidator(0, 999999, tool_edit));
    auto* row = new QHBoxLayout;
    auto* label = new QLabel("Tool Number  &T", this);
    label->setBuddy(tool_edit);
    row->addWidget(label);
    row->addWidget(tool_edit);
    row->addStretch();
    row->addWidget(type_diameter_button);
    layout->addLayout(row);
    layout->addWidget(list, 1);
    // Moving to another row writes its number into the edit, but typing does not move the row. The
    // two can therefore differ, and accept compares them.
    connect(list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
      if (item) tool_edit->setText(QString::number(item->data(0, TOOL_ROLE).toInt()));
    });
  } else {
    type_only_button = new QPushButton("Type &Only", this);
    connect(type_only_button, &QPushButton::clicked, this, &CSetupToolcodes::on_type_only);
    auto* setup = new QGroupBox("Setup Selected Tools", this);
    auto* setup_row = new QHBoxLayout(setup);
    setup_row->addWidget(type_diameter_button);
    setup_row->addWidget(type_only_button);

    auto* report = new QGroupBox("Report", this);
    generate_button = new QPushButton("&Generate", report);
    report_name_edit = new QLineEdit(report);
    browse_button = new QPushButton("&Browse...", report);
    auto* report_row = new QHBoxLayout(report);
    report_row->addWidget(generate_button);
    report_row->addWidget(report_name_edit, 1);
    report_row->addWidget(browse_button);
    report_control_ = std::make_unique<REPORT_NAME_EDIT>(report_name_edit);
    report_name_exchange(false, report_control_.get());
    connect(generate_button, &QPushButton::clicked, this, &CSetupToolcodes::on_generate_report);
    connect(browse_button, &QPushButton::clicked, this, [this] { browse_report_name(report_control_.get()); });

    by_size_button = new QPushButton("&Transcode By Size...", this);
    selected_button = new QPushButton("Transcode &Selected...", this);
    connect(by_size_button, &QPushButton::clicked, this, &CSetupToolcodes::on_transcode_by_size);
    connect(selected_button, &QPushButton::clicked, this, &CSetupToolcodes::on_transcode_selected);
    auto* transcode_row = new QHBoxLayout;
    transcode_row->addWidget(by_size_button);
    transcode_row->addWidget(selected_button);
    transcode_row->addStretch();

    layout->addWidget(list, 1);
    layout->addWidget(setup);
    layout->addWidget(report);
    layout->addLayout(transcode_row);
  }
  layout->addWidget(buttons);

  // This comes after the currentItemChanged connection, so when mapping the preselected row also
  // reaches tool_edit.
  if (tool >= 1 && tool <= 255) select_only(tool);
}

CSetupToolcodes::~CSetupToolcodes() {
  // The control is forgotten before report_control_ frees it, so no pointer to it stays
  // registered. When mapping there is none.
  if (report_control_) forget_report_name_control(report_control_.get());
  // This also runs after Cancel, because the edits have already been made by then. However many
  // edits set changed, the hooks are called once.
  if (changed) {
    nc_tool_hooks::aperture_shapes_changed();
    nc_tool_hooks::refresh_dcode_table();
    model_hooks::job_changed(false, true);
  }
}

// Searches all rows, because after a sort the position says nothing about the number. A number
// outside 1 to 255 gives null.
QTreeWidgetItem* CSetupToolcodes::row_of(int tool_number) const {
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    if (list->topLevelItem(i)->data(0, TOOL_ROLE).toInt() == tool_number) return list->topLevelItem(i);
  return nullptr;
}

void CSetupToolcodes::rewrite_row(int tool_number) {
  QTreeWidgetItem* item = row_of(tool_number);
  if (!item) return;
  const auto texts = tool_row_texts(tool_number);
  for (int c = 0; c < 4; ++c) item->setText(c, QString::fromStdString(texts[c]));
}

void CSetupToolcodes::rewrite_rows() {
  for (int i = 0; i < list->topLevelItemCount(); ++i) rewrite_row(list->topLevelItem(i)->data(0, TOOL_ROLE).toInt());
}

// The numbers come in row order, so after a sort the front one, whose values the edit dialogs
// start from, need not be the lowest.
std::vector<int> CSetupToolcodes::selected_tools() const {
  std::vector<int> tools;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    if (list->topLevelItem(i)->isSelected()) tools.push_back(list->topLevelItem(i)->data(0, TOOL_ROLE).toInt());
  return tools;
}

// A number without a row just clears the selection.
void CSetupToolcodes::select_only(int tool_number) {
  list->clearSelection();
  if (QTreeWidgetItem* item = row_of(tool_number)) {
    list->setCurrentItem(item);
    item->setSelected(true);
    list->scrollToItem(item);
  }
}

// Moves the existing items rather than rewriting their texts: the numbers are sorted, then the
// items are put back in that order.
void CSetupToolcodes::sort_by_column(int column) {
  std::vector<int> tools;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    tools.push_back(list->topLevelItem(i)->data(0, TOOL_ROLE).toInt());
  const std::vector<int> selected = selected_tools();
  sort_tool_rows(tools, column);
  std::vector<QTreeWidgetItem*> items;
  // The items must be looked up while they are still in the list, since row_of searches it.
  // takeTopLevelItem then hands them over without deleting them.
  for (int t : tools) items.push_back(row_of(t));
  while (list->topLevelItemCount()) list->takeTopLevelItem(0);
  for (QTreeWidgetItem* item : items) list->addTopLevelItem(item);
  // Taking an item out drops its selection, so the selection saved above is restored by number.
  for (int t : selected) row_of(t)->setSelected(true);
}

void CSetupToolcodes::on_row_clicked(QTreeWidgetItem* item) {
  if (!item) return;
  const int clicked = item->data(0, TOOL_ROLE).toInt();
  // claim_free_tool decides whether the click takes the tool for the descriptor. Only on true is
  // the row's text written again and the job marked as changed.
  if (claim_free_tool(descriptor, clicked)) {
    changed = true;
    rewrite_row(clicked);
  }
}

// Edits one tool and spreads the result: CToolSettings stores the edited tool on OK, then
// copy_tool_to carries it to the rest. With T3, T5 and T9 selected in that row order, T3 is shown
// and T5 and T9 follow it. When mapping, the typed number names the tool, not the selected row.
void CSetupToolcodes::on_type_and_diameter() {
  int edited = 0;
  bool several = false;
  std::vector<int> tools;
  if (map_mode()) {
    edited = tool_edit->text().toInt();
    if (edited < 1 || edited > 255) {
      show_error("%d is not a valid tool number", edited);
      return;
    }
    // The range check above guarantees a row here, since the constructor makes one for each number
    // from 1 to 255.
    row_of(edited)->setSelected(true);
    tools = {edited};
  } else {
    tools = selected_tools();
    if (!require_tool_selection(tools)) return;
    edited = tools.front();
    several = tools.size() > 1;
  }
  CToolSettings settings(edited, several, this);
  if (settings.exec() == QDialog::Accepted) {
    copy_tool_to(edited, tools);
    for (int t : tools) rewrite_row(t);
    changed = true;
  }
  list->setFocus();
}

void CSetupToolcodes::on_type_only() {
  const std::vector<int> tools = selected_tools();
  if (!require_tool_selection(tools)) return;
  // The first selected tool supplies the type the dialog starts with.
  int type = nc_tool_table.type[tools.front()];
  const std::string title = "Tool Type (" + tool_subject(tools.front(), tools.size() > 1) + ")";
  CComboBoxDlg dialog(title, dialog_items(tool_type_items().c_str()), &type, nullptr, this);
  if (dialog.exec() != QDialog::Accepted) return;
  for (int t : tools) {
    // Each tool's own size is passed back with the new type, so tools of different diameters keep
    // them.
    set_tool(t, nc_tool_table.size[t], type);
    rewrite_row(t);
  }
  // Called here and not left to the destructor, so the D code table follows while this dialog is
  // still open.
  nc_tool_hooks::refresh_dcode_table();
  nc_tool_hooks::job_data_changed();
}

void CSetupToolcodes::on_generate_report() {
  // write_drill_report takes no name, so the name field has to be exchanged before the call.
  report_name_exchange(true, report_control_.get());
  write_drill_report();
}

void CSetupToolcodes::on_transcode_by_size() {
  if (!pick_from_list("Transcode All Tools", TRANSCODE_ORDER_ITEMS, &transcode_order)) return;
  transcode_all(transcode_order);
  // Renumbering is not limited to the selected rows, so the whole list is written again.
  rewrite_rows();
}

void CSetupToolcodes::on_transcode_selected() {
  const std::vector<int> tools = selected_tools();
  if (!require_tool_selection(tools)) return;
  // The first unused number, searched from 1, is only a proposal; the dialog accepts 1 to 255.
  int start = first_unused_tool(1);
  const std::string title =
      tools.size() == 1 ? str_printf("Transcode T%d to T...", tools.front()) : std::string("Starting Tool Number");
  CDialogInt dialog(title.c_str(), &start, 1, 255, this);
  if (dialog.exec() != QDialog::Accepted) return;
  const std::vector<int> map = transcode_selected_map(tools, start);
  // An empty map ends the command before any tool is renumbered.
  if (map.empty()) return;
  transcode_tools(map, 255);
  rewrite_rows();
  list->clearSelection();
  // The selection follows the tools to their new consecutive numbers: three tools started at 20
  // leave T20, T21 and T22 selected.
  for (int t = start; t < start + static_cast<int>(tools.size()); ++t) row_of(t)->setSelected(true);
}

void CSetupToolcodes::accept() {
  int typed = tool;
  if (map_mode()) {
    const bool ok = update_data(this, true, [&](DATA_EXCHANGE& dx) {
      std::string text;
      ddx_text(dx, tool_edit, text);
      // Empty text counts as 0 and so fails the range check just as 300 does.
      typed = text.empty() ? 0 : std::atoi(text.c_str());
      if (typed < 1 || typed > 255) ddx_fail_message(dx, tool_edit, "Please enter an integer between 1 and 255.");
    });
    if (!ok) return;
  }
  const std::vector<int> tools = selected_tools();
  // 0 stands for no selection, which is unambiguous because the rows start at 1.
  const int chosen = tools.empty() ? 0 : tools.front();
  if (map_mode()) {
    // A typed number that differs from the selected row may never have been clicked, so it is
    // claimed here instead of in on_row_clicked.
    if (chosen != typed && claim_free_tool(descriptor, typed)) changed = true;
    tool = typed;
  } else {
    // Without a selection, tool keeps the value it got on opening.
    if (chosen) tool = chosen;
    report_name_exchange(true, report_control_.get());
  }
  QDialog::accept();
}

bool CSetupToolcodes::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
    on_type_and_diameter();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void on_setup_tool_codes() {
  // The null D code opens the full table, and 0 lets the constructor look for the current tool. As
  // a local, the dialog is destroyed on return, which is when its pending changes are announced.
  CSetupToolcodes dialog(nullptr, 0);
  dialog.exec();
}
