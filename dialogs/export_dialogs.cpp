/*
 * Runs an export from choosing layers and a file name to calling the export driver, and builds the
 * option dialogs for each format. export_file_command opens CFileExport, takes the chosen layers,
 * method and path from it, marks the layers and hands over to export_files. The Options button
 * goes through run_export_options, which picks a sheet by command. The Gerber and NC sheets edit a
 * shared working copy through references and copy it to the global settings on confirmation, while
 * the DPF and HPGL dialogs store straight into their globals.
 */
#include "dialogs/export_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cstdio>
#include <filesystem>

#include "dialogs/edit_dialog_fields.h"
#include "dialogs/import_dialog.h"
#include "edit/edit_dialog_values.h"
#include "formats/dpf_writer.h"
#include "formats/export_driver.h"
#include "formats/nc_writer.h"
#include "formats/nc_writer_rout.h"
#include "model/layers.h"
#include "utility/paths.h"
#include "utility/qt/controls.h"
#include "utility/text_units.h"

namespace {

// Sets or clears one mask and leaves the other bits alone: with_bit(0x22, 0x20, false) gives 0x02.
// The cast is needed because the bit operators work on int.
uint8_t with_bit(uint8_t flags, uint8_t bit, bool on) { return static_cast<uint8_t>(on ? flags | bit : flags & ~bit); }

// Compares by order, so it depends on the metric units being numbered from UNIT_CM upwards and the
// others below it.
bool metric_display() { return display_unit >= UNIT_CM; }

std::string filter_of(int command) {
  std::string filter;
  export_command_filter(command, filter);
  return filter;
}

const char* title_of(int command) {
  const EXPORT_COMMAND* row = find_export_command(command);
  return row ? row->title : "Export";
}

std::string name_part(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Ten significant digits without trailing zeros, so 2.50 shows as "2.5". A value with more digits
// does not survive a round trip through this text, which is why the feed row compares texts before
// storing.
std::string double_text(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// "(X=.. Y=.. unit)" of the point in the display unit.
std::string point_text(const lPOINT& p) {
  std::string xy;
  format_xy_labelled(xy, p.x, p.y);
  return xy;
}

}  // namespace

// ---- The export dialog ---------------------------------------------------------------------------

CFileExport::CFileExport(int command_id, const std::string& initial_path, int32_t combined, const lPOINT& at,
                         QWidget* parent)
    : CCustomFileDialog(nullptr, false, parent, nullptr, initial_path, filter_of(command_id),
                        FILE_DIALOG_OVERWRITE_PROMPT | FILE_DIALOG_HIDE_READONLY, "&Export", title_of(command_id),
                        nullptr, false),
      command(command_id),
      cursor(at),
      layers(layer_visible_with_elements),
      method{name_part(initial_path), combined} {
  auto* panel = new QWidget(this);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  auto* caption = new QLabel("Layers to E&xport:", panel);
  layer_list = new QListWidget(panel);
  layer_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  layer_list->setProperty("control_id", 1063);
  caption->setBuddy(layer_list);
  // Layer numbers start at 1. The list shows only the layers in the offered set, so a row number
  // is not a layer number; the real one travels in Qt::UserRole and accept reads it back from
  // there.
  for (int layer = 1; layer <= MAX_LAYER; ++layer) {
    if (!layers.contains(layer)) continue;
    // Passing the list as parent inserts the item at once. That must happen before setSelected,
    // which has no effect on an item that is in no list.
    auto* item = new QListWidgetItem(QString::fromStdString(layer_list_text(layer, 2)), layer_list);
    item->setData(Qt::UserRole, layer);
    item->setSelected(true);
  }
  auto* group = new QGroupBox("Method", panel);
  auto* radios = new QHBoxLayout(group);
  layer_by_layer = new QRadioButton("&Layer by layer", group);
  combined_button = new QRadioButton("&Combined", group);
  (method.combined ? combined_button : layer_by_layer)->setChecked(true);
  radios->addWidget(layer_by_layer);
  radios->addWidget(combined_button);
  // The radios listen to clicked rather than toggled, so only the user's own choice runs these
  // handlers. The setChecked call in typed_name_changed moves the mark without entering them.
  connect(layer_by_layer, &QRadioButton::clicked, this, [this] {
    method.combined = 0;
    keep_export_button();
  });
  connect(combined_button, &QRadioButton::clicked, this, [this] {
    method.combined = 1;
    // One file needs its name again.
    if (QPushButton* button = export_button(); button && name_box_empty()) button->setEnabled(false);
  });
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(group);
  // DXF has no options of its own.
  if (command != ID_EXPORT_DXF) {
    options_button = new QPushButton("O&ptions", panel);
    options_button->setProperty("control_id", 1000);
    // The sheet stores into the global settings when it is confirmed, so options accepted here
    // stay in force even if the export dialog is cancelled afterwards.
    connect(options_button, &QPushButton::clicked, this, [this] { run_export_options(command, cursor, this); });
    bottom->addWidget(options_button);
  }
  column->addWidget(caption);
  column->addWidget(layer_list);
  column->addLayout(bottom);
  // The panel goes into a new last row of the file dialog's own grid; the column span of -1
  // stretches it to the right edge.
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) grid->addWidget(panel, grid->rowCount(), 0, 1, -1);
  // textEdited fires for typing only. Names set by the program do not raise it and are picked up
  // in on_file_name_change instead.
  if (auto* name_edit = findChild<QLineEdit*>("fileNameEdit"))
    connect(name_edit, &QLineEdit::textEdited, this, [this](const QString& text) { typed_name_changed(text); });
  // The filter reacts to later changes only, so the explicit call that follows handles a button
  // that is already grey when the dialog opens.
  if (QPushButton* button = export_button()) button->installEventFilter(this);
  keep_export_button();
}

// Looks the button up by its accept role, so the search does not depend on its caption. The result
// is null when the box or such a button is not found, and callers must check for that.
QPushButton* CFileExport::export_button() const {
  auto* box = findChild<QDialogButtonBox*>("buttonBox");
  if (!box) return nullptr;
  for (QAbstractButton* button : box->buttons())
    if (box->buttonRole(button) == QDialogButtonBox::AcceptRole) return qobject_cast<QPushButton*>(button);
  return nullptr;
}

// A name box that cannot be found counts as empty, so a click on Combined then disables the export
// button.
bool CFileExport::name_box_empty() const {
  const auto* name_edit = findChild<QLineEdit*>("fileNameEdit");
  return !name_edit || name_edit->text().trimmed().isEmpty();
}

// Acts only in layer by layer mode and only on a disabled button. The second test also ends the
// loop with eventFilter: enabling the button raises another EnabledChange, which finds it enabled
// and does nothing.
void CFileExport::keep_export_button() {
  QPushButton* button = export_button();
  if (button && !method.combined && !button->isEnabled()) button->setEnabled(true);
}

bool CFileExport::eventFilter(QObject* watched, QEvent* event) {
  // The save dialog greys its button again whenever the name box or the folder changes.
  if (event->type() == QEvent::EnabledChange && watched == export_button()) keep_export_button();
  // The event is passed on in every case, so the filter adds a reaction without swallowing
  // anything.
  return CCustomFileDialog::eventFilter(watched, event);
}

void CFileExport::on_file_name_change() {
  CCustomFileDialog::on_file_name_change();
  // What the name box holds counts, not the entry the list highlights (a folder leaves it empty).
  if (auto* name_edit = findChild<QLineEdit*>("fileNameEdit")) typed_name_changed(name_edit->text());
}

// Lets EXPORT_METHOD judge the new name and follows its decision on the screen. The radio is moved
// only when the method value really changed; checking Combined also clears the other radio,
// because both share one group box.
void CFileExport::typed_name_changed(const QString& text) {
  const int before = method.combined;
  method.file_name_changed(text.toStdString());
  if (method.combined != before) combined_button->setChecked(true);
}

// Collects the chosen layers afresh from the list on each attempt, then decides whether a name is
// needed. Layer by layer with no name or a folder name closes the dialog here; every other case
// goes to the base class.
void CFileExport::accept() {
  LAYER_SET chosen(false);
  for (QListWidgetItem* item : layer_list->selectedItems()) chosen.set(item->data(Qt::UserRole).toInt(), true);
  layers = chosen;
  // Emptied first because export_file_command takes a non-empty value as the sign that no file was
  // named.
  unnamed_folder.clear();
  if (!method.combined) {
    // The files are named after their layers: an empty name box or one naming a folder gives the
    // folder, where the save dialog would only open it.
    const auto* name_edit = findChild<QLineEdit*>("fileNameEdit");
    const QString typed = name_edit ? name_edit->text().trimmed() : QString();
    // A relative name is resolved against the folder on display, an absolute one is taken as it
    // is. With /jobs on display and an existing subfolder "out" typed, unnamed_folder is made from
    // /jobs/out.
    const QFileInfo named(directory(), typed);
    if (typed.isEmpty() || named.isDir()) {
      unnamed_folder = path_of((typed.isEmpty() ? directory().absolutePath() : named.absoluteFilePath()));
      // Calls QDialog directly, passing over the file dialog's own accept, which would navigate
      // into the folder instead of closing.
      QDialog::accept();
      return;
    }
  }
  CCustomFileDialog::accept();
}

// ---- Export option dialogs and pages -------------------------------------------------------------

std::unique_ptr<COptionSheet> make_dpf_export_options(QWidget* parent) {
  // With the single page unnamed, this is a plain dialog rather than a tabbed sheet of settings.
  // The callbacks write to dpf_options itself, so there is no working copy to keep alive.
  auto sheet = std::make_unique<COptionSheet>("DPF Export Options", false, parent);
  QBoxLayout* page = sheet->add_page(nullptr);
  // The stored unit byte is not the radio index, so one helper translates it for display and the
  // other translates the choice back. Both have to follow the order of the three captions.
  sheet->radios(page, "Units", {"&Inch", "MI&L", "&MM"}, dpf_units_index(dpf_options.dpf_units),
                [](int i) { dpf_options.dpf_units = dpf_units_byte(i); });
  sheet->check(page, "Include &netlist info", dpf_options.dpf_flags & DPF_NETLIST,
               [](bool on) { dpf_options.dpf_flags = with_bit(dpf_options.dpf_flags, DPF_NETLIST, on); });
  sheet->check(page, "&Force \".dpf\" extension for output files", dpf_options.dpf_flags & DPF_FORCE_EXTENSION,
               [](bool on) { dpf_options.dpf_flags = with_bit(dpf_options.dpf_flags, DPF_FORCE_EXTENSION, on); });
  return sheet;
}

std::unique_ptr<COptionSheet> make_hpgl_export_options(QWidget* parent) {
  auto sheet = std::make_unique<COptionSheet>("HPGL Export Options", false, parent);
  // Here the radio index is the stored value: 0 outputs no pads, 1 pen down, 2 circles. Reordering
  // the captions would change the meaning of settings already stored.
  sheet->radios(sheet->add_page(nullptr), "Pads",
                {"Do &not output pads", "Output pads as &Pen Down", "Output pads as &circles"},
                export_page_settings.hpgl_pads, [](int i) { export_page_settings.hpgl_pads = uint8_t(i); });
  return sheet;
}

namespace {

// The values a Gerber export sheet edits until it is confirmed.
struct GERBER_SHEET_VALUES {
  // Flags, integer digits and decimal digits, in that order; make_gerber_export_sheet fills and
  // unpacks the array by position.
  uint8_t format[3];
  uint8_t coding;
  uint8_t options;
  int flash_style;
  bool origin_is_absolute;
  uint8_t rs274x[2];
  int32_t small_limit, large_limit, knockout;
  uint8_t mda;
  uint8_t polygons_as_strips;
};

// Shows the choice between the absolute origin and the cursor. The callback keeps a reference to
// the caller's flag, so that flag must live as long as the sheet can store.
void add_origin_page(COptionSheet& sheet, const lPOINT& cursor, bool& origin_is_absolute) {
  QBoxLayout* page = sheet.add_page("Origin");
  sheet.radios(page, "", {"&Absolute origin (0, 0)", "Present &cursor location"}, origin_is_absolute ? 0 : 1,
               [&origin_is_absolute](int i) { origin_is_absolute = i == 0; });
  auto* where = new QLabel(QString::fromStdString("(" + point_text(cursor) + ")"));
  where->setProperty("control_id", 1966);
  page->addWidget(where);
  page->addStretch();
}

void add_fields_page(COptionSheet& sheet, int command, GERBER_SHEET_VALUES& v) {
  QBoxLayout* page = sheet.add_page("Fields");
  // The option bits are unpacked into separate values for the controls. Each callback holds a
  // shared pointer to them, because they must still exist after this function has returned.
  auto fields = std::make_shared<EXPORT_FIELDS_VALUES>(load_export_fields(v.options, v.flash_style));
  sheet.check(page, "&Both X and Y in each block", fields->both_xy, [fields](bool on) { fields->both_xy = on; });
  sheet.check(page, "G&54 before tool select (e.g. G54D10)", fields->g54, [fields](bool on) { fields->g54 = on; });
  sheet.check(page, "&2-digit D and G fields", fields->two_digits, [fields](bool on) { fields->two_digits = on; });
  sheet.check(page, "&D field in each block", fields->d_every_block, [fields](bool on) { fields->d_every_block = on; });
  sheet.check(page, "Each block in new &line", fields->new_line, [fields](bool on) { fields->new_line = on; });
  auto* row = new QHBoxLayout;
  auto* label = new QLabel("&Flash:");
  auto* flash = new QComboBox;
  for (const char* text : {"D3*", "D2*D3*", "D2*G55D3*", "D3*D3*"}) flash->addItem(text);
  // A stored style outside 0 to 3 shows the first entry. Since the index is read back on storing,
  // a stored 7 becomes 0 once the sheet is confirmed, even if the box was not touched.
  flash->setCurrentIndex(fields->flash_style >= 0 && fields->flash_style < 4 ? fields->flash_style : 0);
  label->setBuddy(flash);
  row->addWidget(label);
  row->addWidget(flash);
  row->addStretch();
  page->addLayout(row);
  sheet.on_store([fields, flash](DATA_EXCHANGE&) { fields->flash_style = flash->currentIndex(); });
  // The box exists for Basic Gerber only; elsewhere the stored choice is kept.
  if (fields_show_omit_g74_g75(command))
    sheet.check(page, "Omit G&74/G75", fields->omit_g74_g75, [fields](bool on) { fields->omit_g74_g75 = on; });
  sheet.check(page, "&X0Y0D02 before end of plot (M02)", fields->final_move,
              [fields](bool on) { fields->final_move = on; });
  // Registered after the page's other callbacks because it packs the values they write; run
  // earlier, it would pack the old ones. The present options byte is passed in too, as it also
  // carries the EXPORT_STRIPS bit that the Polygons page edits.
  sheet.on_store([fields, &v, command](DATA_EXCHANGE&) {
    v.options = store_export_fields(*fields, command, v.options);
    v.flash_style = fields->flash_style;
  });
}

// Adds a length box whose callback reads the typed text back into value. The callback keeps a
// reference, so value has to belong to the sheet's working copy and not to a local of the page
// builder. The label and edit are handed out so that the caller can enable or disable them
// together.
void add_distance(COptionSheet& sheet, QBoxLayout* page, const char* label, int32_t& value, QLabel** label_out,
                  QLineEdit** edit_out) {
  std::string text;
  format_length(text, value);
  *edit_out = sheet.edit(
      page, label, text,
      [&value](DATA_EXCHANGE& dx, QLineEdit*, const std::string& typed) {
        if (!read_page_distance(typed, value)) ddx_check_dimension(dx, typed);
        // A text that reads but lies outside the range gets the same message.
        if (!read_page_distance(typed, value)) ddx_fail_message(dx, dx.last_control, "Invalid dimension.");
      },
      label_out);
}

void add_extended_page(COptionSheet& sheet, GERBER_SHEET_VALUES& v) {
  QBoxLayout* page = sheet.add_page("RS274-X Options");
  // A reference into the shared values, not a copy. Callbacks that capture f refer to the byte
  // itself and stay valid after this function ends, as long as the values do.
  uint8_t& f = v.rs274x[0];
  const struct {
    const char* text;
    uint8_t bit;
  } checks[] = {{"Output &Thermal primitive (7)", 0x08},
                {"Output Step &And Repeat codes (SR)", 0x20},
                {"Output &MVTenv comments (useful for Quenterra products only)", 0x10},
                {"Output time stamp &header", 0x40}};
  // The bit is copied into each callback because the checks array is gone by the time the sheet
  // stores. Each callback changes just its own bit, so they can share the byte in any order.
  for (const auto& c : checks)
    sheet.check(page, c.text, f & c.bit, [&f, bit = c.bit](bool on) { f = with_bit(f, bit, on); });
  // This flag sits in the second option byte. The same mask 0x01 in the first byte belongs to the
  // LPD/LPC choice below.
  sheet.check(page, "Output LN (La&yer Name)", v.rs274x[1] & 0x01,
              [&v](bool on) { v.rs274x[1] = with_bit(v.rs274x[1], 0x01, on); });
  // The second caption sets the bit: picking LPD with the byte at 0x41 leaves 0x40, picking LPC
  // keeps 0x41.
  sheet.radios(page, "Negative layer is \"IPNEG\" followed by:", {"LP&D", "LP&C"}, f & 0x01,
               [&f](int i) { f = with_bit(f, 0x01, i == 1); });
  QLabel* unused = nullptr;
  QLineEdit* edit = nullptr;
  page->addWidget(new QLabel("Warn for D Codes of diameter..."));
  sheet.check(page, "...&smaller than:", f & 0x02, [&f](bool on) { f = with_bit(f, 0x02, on); });
  add_distance(sheet, page, "", v.small_limit, &unused, &edit);
  sheet.check(page, "...lar&ger than:", f & 0x80, [&f](bool on) { f = with_bit(f, 0x80, on); });
  add_distance(sheet, page, "", v.large_limit, &unused, &edit);
  QCheckBox* knockout = sheet.check(page, "Output Dark/Clear &knockout polarity", f & RS274X_KNOCKOUT,
                                    [&f](bool on) { f = with_bit(f, RS274X_KNOCKOUT, on); });
  QLabel* knockout_label = nullptr;
  QLineEdit* knockout_edit = nullptr;
  add_distance(sheet, page, "Knockout dimension:", v.knockout, &knockout_label, &knockout_edit);
  auto enable = [=](bool on) { enable_dlg_items(on, {knockout_label, knockout_edit}); };
  // toggled fires only on a change, so the first state has to be applied by hand. Without this
  // call the knockout box would be open for editing while its check is off.
  enable(knockout->isChecked());
  QObject::connect(knockout, &QCheckBox::toggled, &sheet, enable);
}

void add_polygons_page(COptionSheet& sheet, GERBER_SHEET_VALUES& v) {
  QBoxLayout* page = sheet.add_page("Polygons");
  page->addWidget(new QLabel("Holes cannot be represented in Gerber polygons syntax (G36/G37)."));
  // This bit shares the options byte with the Fields page, so only EXPORT_STRIPS is replaced and
  // whatever that page has packed is kept.
  sheet.radios(page, "To export polygons with holes", {"Put holes in &scratch layer", "&Decompose into strips"},
               (v.options & EXPORT_STRIPS) ? 1 : 0,
               [&v](int i) { v.options = with_bit(v.options, EXPORT_STRIPS, i == 1); });
  page->addWidget(new QLabel(
      "If picking \"Decompose\" it is best to export at maximum resolution, .6 in English or .5 in metric."));
}

void add_mda_page(COptionSheet& sheet, GERBER_SHEET_VALUES& v) {
  QBoxLayout* page = sheet.add_page("MDA Options");
  uint8_t& f = v.mda;
  // The bit runs against the radio index: the first caption, Mils, sets MDA_MILS and the second
  // clears it. Both the index shown and the test i == 0 must be changed together.
  sheet.radios(page, "Aperture Units", {"&Mils", "&Database units"}, (f & MDA_MILS) ? 0 : 1,
               [&f](int i) { f = with_bit(f, MDA_MILS, i == 0); });
  const struct {
    const char* text;
    uint8_t bit;
  } checks[] = {{"Output &Carriage Return/Line Feed", MDA_CRLF},
                {"Output cursor position as &X, Y offset", MDA_CURSOR_OFFSET},
                {"Output &frame dimensions as film size", MDA_FRAME_SIZE},
                {"Merge &paint and scratch", MDA_MERGE},
                {"Force &unique layer names", MDA_UNIQUE_NAMES},
                {"Output &MVTenv comments (useful for Quenterra products only)", MDA_ENVIRONMENT}};
  for (const auto& c : checks)
    sheet.check(page, c.text, f & c.bit, [&f, bit = c.bit](bool on) { f = with_bit(f, bit, on); });
}

}  // namespace

// Copies the Gerber settings into one shared object, lets the pages edit that copy and writes it
// back on confirmation. Cancelling therefore leaves export_settings as it was. The format, origin
// and field pages are common to all commands; the extended and MDA commands add their own.
std::unique_ptr<COptionSheet> make_gerber_export_sheet(int command, const lPOINT& cursor, QWidget* parent) {
  auto sheet = std::make_unique<COptionSheet>("Gerber Options", true, parent);
  EXPORT_SETTINGS& s = export_settings;
  const NUMBER_FORMAT format = s.gerber_format();
  auto v = std::make_shared<GERBER_SHEET_VALUES>(
      GERBER_SHEET_VALUES{{format.flags, format.integer_digits, format.decimal_digits},
                          static_cast<uint8_t>(s.coding()),
                          static_cast<uint8_t>(s.export_options()),
                          s.flash_style,
                          s.origin_is_absolute,
                          {static_cast<uint8_t>(s.rs274x_options(0)), static_cast<uint8_t>(s.rs274x_options(1))},
                          s.small_limit(),
                          s.large_limit(),
                          s.knockout_dimension(),
                          static_cast<uint8_t>(s.mda_options()),
                          0});
  add_gerber_format_page(*sheet, v->format, v->coding, false);
  add_origin_page(*sheet, cursor, v->origin_is_absolute);
  add_fields_page(*sheet, command, *v);
  if (command == ID_EXPORT_EXTENDED) {
    add_extended_page(*sheet, *v);
    add_polygons_page(*sheet, *v);
  } else if (command == ID_EXPORT_MDA) {
    add_mda_page(*sheet, *v);
  }
  // Capturing v by value keeps the working copy alive after this function returns. The pages hold
  // plain references into it, so without this shared pointer they would refer to freed memory.
  sheet->on_confirmed([v] {
    EXPORT_SETTINGS& out = export_settings;
    out.set_gerber_format({v->format[0], v->format[1], v->format[2]});
    out.coding() = v->coding;
    out.export_options() = v->options;
    // The narrowing is harmless for the range in use: the combo box on the Fields page yields 0 to
    // 3.
    out.flash_style = static_cast<int8_t>(v->flash_style);
    out.origin_is_absolute = v->origin_is_absolute;
    out.rs274x_options(0) = v->rs274x[0];
    out.rs274x_options(1) = v->rs274x[1];
    out.small_limit() = v->small_limit;
    out.large_limit() = v->large_limit;
    out.knockout_dimension() = v->knockout;
    out.mda_options() = v->mda;
  });
  return sheet;
}

// The Rout Options page: how routing paths are written. The chord method and its values are the
// job's chord parameters (those of Convert Arcs To Chords), stored only while arcs are converted.
void add_rout_page(COptionSheet& sheet, ROUT_OUTPUT_OPTIONS& r) {
  // The callbacks refer to r and to the chord values inside it, so the caller must keep r alive as
  // long as the sheet.
  QBoxLayout* page = sheet.add_page("Rout Options");
  sheet.radios(page, "", {"Output using &G41 or G42", "Output in &displaced location (G40)"},
               (r.options & ROUT_DISPLACED) ? 1 : 0,
               [&r](int i) { r.options = with_bit(r.options, ROUT_DISPLACED, i == 1); });
  sheet.check(page, "Relocate plunge from &vertex to mid-edge", r.options & ROUT_RELOCATE_PLUNGE,
              [&r](bool on) { r.options = with_bit(r.options, ROUT_RELOCATE_PLUNGE, on); });
  QCheckBox* chords = sheet.check(page, "&Convert arcs to chords", r.options & ROUT_ARCS_TO_CHORDS,
                                  [&r](bool on) { r.options = with_bit(r.options, ROUT_ARCS_TO_CHORDS, on); });
  CHORD_PARAMETERS& c = r.chords;
  // An unknown stored method falls back to the angle method. The value doubles as the radio index
  // and is later compared with checkedId, so the CHORD_ constants must follow the order of the
  // three captions.
  const int method = c.method >= CHORD_BY_LENGTH && c.method <= CHORD_BOUNDED_ANGLE ? c.method : CHORD_BY_ANGLE;
  QButtonGroup* methods =
      sheet.radios(page, "", {"Chord &length:", "Chord &angle:", "&Bounded angle"}, method, [&c, chords](int i) {
        if (chords->isChecked()) c.method = i;
      });
  // Each value is read (and checked) only for the method that uses it.
  const auto used_by = [chords, methods](int m) { return chords->isChecked() && methods->checkedId() == m; };
  // Two boxes start from the same length and two from the same angle, since there is only one
  // stored value of each. The guard in the callbacks stops the idle twin from overwriting the one
  // in use: with "Chord length" active, the old text under "Minimum chord length" is ignored.
  const std::string length = length_field_text(c.length).toStdString(), angle = double_text(c.angle);
  const struct {
    const char* label;
    int method;
    bool is_length;
  } fields[] = {{"Chord length:", CHORD_BY_LENGTH, true},
                {"Chord angle (degrees):", CHORD_BY_ANGLE, false},
                {"Desired angle (degrees):", CHORD_BOUNDED_ANGLE, false},
                {"Minimum chord length:", CHORD_BOUNDED_ANGLE, true}};
  // f is captured by copy because the fields array does not outlive this function. An idle box
  // returns before its check, so a bad text there cannot hold the sheet open. Bounded angle is the
  // one method that reads two boxes.
  for (const auto& f : fields)
    sheet.edit(page, f.label, f.is_length ? length : angle,
               [&c, used_by, f](DATA_EXCHANGE& dx, QLineEdit* e, const std::string&) {
                 if (!used_by(f.method)) return;
                 if (f.is_length) ddx_checked_text(dx, e, check_chord_length_text, c.length);
                 else ddx_checked_text(dx, e, check_chord_angle_text, c.angle);
               });
}

// Gathers the NC, origin and rout settings into one shared copy for all pages and stores them
// together on confirmation. The five format values exist twice, in nc and in the record: the pages
// edit the record, and the confirmation copies it back.
std::unique_ptr<COptionSheet> make_nc_export_sheet(const lPOINT& cursor, QWidget* parent) {
  auto sheet = std::make_unique<COptionSheet>("Export NC Setup", true, parent);
  struct VALUES {
    NC_EXPORT_VALUES nc;
    NC_FORMAT_RECORD record;
    uint8_t coding;
    bool origin_is_absolute;
    ROUT_OUTPUT_OPTIONS rout;
  };
  auto v = std::make_shared<VALUES>();
  v->nc = load_nc_export_values();
  v->rout = rout_output_options();
  // The position in the record gives the meaning: dialect, flags, format, left digits, right
  // digits. The confirmation callback unpacks the same order, so a change here needs the same
  // change there.
  v->record.bytes[0] = v->nc.dialect;
  v->record.bytes[1] = v->nc.flags;
  v->record.bytes[2] = v->nc.format;
  v->record.bytes[3] = v->nc.left_digits;
  v->record.bytes[4] = v->nc.right_digits;
  v->coding = static_cast<uint8_t>(export_settings.coding());
  v->origin_is_absolute = export_settings.origin_is_absolute;
  add_nc_format_page(*sheet, v->record, v->coding, false);
  add_origin_page(*sheet, cursor, v->origin_is_absolute);
  // The option pages edit the flag byte of the record the format page edits.
  uint8_t& flags = v->record.bytes[1];
  NC_EXPORT_VALUES& nc = v->nc;
  QBoxLayout* options = sheet->add_page("Options");
  sheet->check(options, "&Both X and Y in each block", flags & 0x02,
               [&flags](bool on) { flags = with_bit(flags, 0x02, on); });
  sheet->check(options, "Step &And Repeat codes", flags & NCO_SR_CODES,
               [&flags](bool on) { flags = with_bit(flags, NCO_SR_CODES, on); });
  sheet->check(options, "&Tool parameters header/trailer", flags & NCO_TOOL_PARAMETERS,
               [&flags](bool on) { flags = with_bit(flags, NCO_TOOL_PARAMETERS, on); });
  const bool metric = metric_display();
  // Both dialect pages show the shared zero set, feed switch and feed rate; a page stores them only
  // when its control was changed, so an edit on one page is not undone by the other's old value.
  const NC_EXPORT_VALUES original = nc;
  // The test is against the captured snapshot and not against nc, which the other page may already
  // have changed. With the offset stored as 1 and unticked on the Excellon page, nc holds 0; the
  // Sieb & Meyer box, still ticked, equals the snapshot and leaves that 0 in place.
  auto zero_set_check = [&](QBoxLayout* page) {
    sheet->check(page, "Offset (&Zero Set)", original.zero_set_offset != 0, [&nc, original](bool on) {
      if (on != (original.zero_set_offset != 0)) nc.zero_set_offset = on ? 1 : 0;
    });
  };
  // Adds the feed switch and rate to a dialect page. With sam set, the rate is converted for
  // display and converted back on storing; the Excellon page shows the stored number as it is.
  auto feed_row = [&](QBoxLayout* page, const char* unit, bool sam) {
    sheet->check(page, "&F:", original.feed_enabled != 0, [&nc, original](bool on) {
      if (on != (original.feed_enabled != 0)) nc.feed_enabled = on ? 1 : 0;
    });
    const std::string shown = double_text(sam ? sam_feed_shown(original.feed_rate, metric) : original.feed_rate);
    sheet->edit(page, unit, shown, [&nc, sam, metric, shown](DATA_EXCHANGE& dx, QLineEdit* e, const std::string& t) {
      double typed = 0;
      ddv_double_range(dx, e, t, FEED_RATE_MIN, FEED_RATE_MAX, typed);
      // Compares the text and not the number, so an untouched box keeps the stored rate exactly,
      // free of rounding by the ten-digit display and the unit conversion. The range limits apply
      // to the number as typed, before any conversion.
      if (t != shown) nc.feed_rate = sam ? sam_feed_stored(typed, metric) : typed;
    });
  };
  QBoxLayout* excellon = sheet->add_page("Excellon Options");
  // The flag is inverted against the index: "Format 1" is entry 0 and stores 1, "Format 2" is
  // entry 1 and stores 0.
  sheet->radios(excellon, "", {"Format 1", "Format 2"}, nc.excellon_format1_out ? 0 : 1,
                [&nc](int i) { nc.excellon_format1_out = i == 0 ? 1 : 0; });
  zero_set_check(excellon);
  excellon->addWidget(new QLabel(QString::fromStdString("G93 from cursor: " + point_text(cursor))));
  sheet->check(excellon, "&R Repeat Blocks (for step and repeat)", r_repeat_ticked(flags),
               [&flags](bool on) { flags = store_r_repeat(flags, on); });
  sheet->check(excellon, "&INCH/METRIC line", flags & NCO_UNITS_LINE,
               [&flags](bool on) { flags = with_bit(flags, NCO_UNITS_LINE, on); });
  sheet->check(excellon, "G&90/G91 and M71/M72", nc.g90_g91_m71_m72 != 0,
               [&nc](bool on) { nc.g90_g91_m71_m72 = on ? 1 : 0; });
  feed_row(excellon, excellon_feed_unit(metric), false);
  QBoxLayout* sam = sheet->add_page("Sieb & Meyer Options");
  zero_set_check(sam);
  sam->addWidget(new QLabel(QString::fromStdString("M49,FA from cursor: " + point_text(cursor))));
  sheet->check(sam, "Time stamp &header", flags & NCO_TIME_STAMP,
               [&flags](bool on) { flags = with_bit(flags, NCO_TIME_STAMP, on); });
  for (const auto& extra : {std::pair{"At To&p:", &nc.extra_m_top}, std::pair{"At B&ottom:", &nc.extra_m_bottom}}) {
    // Copied out of the pair so that the callback holds the pointer itself. It points into the
    // shared values and therefore outlasts the loop.
    uint32_t* field = extra.second;
    QLineEdit* edit =
        sheet->edit(sam, extra.first, m_command_text(*field),
                    [field](DATA_EXCHANGE&, QLineEdit*, const std::string& t) { *field = read_m_command(t); });
    // Only digits can be typed, and the pattern also accepts an empty box, so read_m_command has
    // to cope with an empty text. The edit owns the validator.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
  }
  feed_row(sam, sam_feed_unit(metric), true);
  add_rout_page(*sheet, v->rout);
  // Holds the shared copy alive for the pages' references, as in the Gerber sheet.
  sheet->on_confirmed([v] {
    set_rout_output_options(v->rout);
    // The record carries the edited bytes, while the matching fields in nc still have their loaded
    // values. They must be copied over before store_nc_export_values, or the format and option
    // flags chosen in the sheet would be lost.
    v->nc.dialect = v->record.bytes[0];
    v->nc.flags = v->record.bytes[1];
    v->nc.format = v->record.bytes[2];
    v->nc.left_digits = v->record.bytes[3];
    v->nc.right_digits = v->record.bytes[4];
    store_nc_export_values(v->nc);
    export_settings.coding() = v->coding;
    export_settings.origin_is_absolute = v->origin_is_absolute;
  });
  return sheet;
}

// Picks the sheet for the command and runs it. Each case that goes on to exec has set the pointer;
// a command without options, such as DXF, returns false before that.
bool run_export_options(int command, const lPOINT& cursor, QWidget* parent) {
  std::unique_ptr<COptionSheet> sheet;
  switch (command) {
    case ID_EXPORT_DPF: sheet = make_dpf_export_options(parent); break;
    case ID_EXPORT_HPGL: sheet = make_hpgl_export_options(parent); break;
    case ID_EXPORT_DRILL:
    case ID_EXPORT_DRILL_FORMAT: sheet = make_nc_export_sheet(cursor, parent); break;
    case ID_EXPORT_BASIC:
    case ID_EXPORT_EXTENDED:
    case ID_EXPORT_MDA: sheet = make_gerber_export_sheet(command, cursor, parent); break;
    // The format command has no layout of its own and borrows the extended one, so it also offers
    // the RS274-X and Polygons pages.
    case ID_EXPORT_GERBER_FORMAT: sheet = make_gerber_export_sheet(ID_EXPORT_EXTENDED, cursor, parent); break;
    default: return false;
  }
  return sheet->exec() == QDialog::Accepted;
}

// Returns false without exporting for an unknown command, for DXF, on Cancel and when no layer is
// selected. Otherwise the result is the driver's.
bool export_file_command(int command, const lPOINT& cursor, QWidget* parent) {
  const EXPORT_COMMAND* row = find_export_command(command);
  if (!row || row->format == EXPORT_DXF) return false;
  CFileExport dialog(command, export_state.export_path, export_state.combined, cursor, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList files = dialog.selectedFiles();
  const bool unnamed = !dialog.unnamed_folder.empty();
  // An empty file list is an error only when no folder stands in for it. This test comes before
  // the first change to export_state, so a refused export does not alter the remembered path or
  // method.
  if ((!unnamed && files.isEmpty()) || !dialog.layers.any()) return false;
  // Without a name the export path keeps its name and the next dialog its place.
  const std::string path = unnamed ? dialog.unnamed_folder : files.front().toStdString();
  if (!unnamed) export_state.export_path = path;
  export_state.combined = dialog.method.combined;
  // The old marks are removed from every layer first, so that layers marked before but not chosen
  // now do not stay marked. The mask clears LAYER_MARKED alone and keeps the other state bits.
  for (int l = 1; l <= MAX_LAYER; ++l)
    layer_attrs[l].cfg.state = static_cast<uint8_t>(layer_attrs[l].cfg.state & ~LAYER_MARKED);
  mark_layers(dialog.layers);
  // The cursor the dialog and its Options showed: the origin when the Origin page says so, the NC
  // zero set and the MDA offset.
  export_settings.cursor = dialog.cursor;
  // Combined passes the full file path. The other method passes an empty name plus a folder, which
  // is how the two calls to the driver differ.
  if (dialog.method.combined) return export_files(path, row->format);
  // Layer by layer names no file: the files go into the folder the dialog was in, under their
  // layers' names.
  std::string folder;
  folder_of(folder, path.c_str());
  return export_files(std::string(), row->format, folder);
}
