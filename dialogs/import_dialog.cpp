/*
 * Takes an import command from the file dialog to the import itself, and builds the option sheets
 * reachable from that dialog. import_file_command shows the dialog, turns its final state into an
 * answer, has plan_import make an action of it and runs that action. The options button leads to
 * run_import_options, which loads a copy of the page values, builds the sheet for the command's
 * format and shows it modally. The sheet's setters write into that copy by reference and
 * confirming stores it, so the values must outlive the sheet.
 */
#include "dialogs/import_dialog.h"

#include <cstdio>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/layers_combo.h"
#include "formats/netlist_import.h"
#include "model/job_file.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "utility/layer_type_names.h"
#include "utility/qt/controls.h"
#include "utility/str_printf.h"

namespace {

// Sets or clears one bit and leaves the rest alone: with_bit(0x05, 0x04, false) gives 0x01. The
// cast is needed because | and ~ work on promoted ints.
uint8_t with_bit(uint8_t flags, uint8_t bit, bool on) { return static_cast<uint8_t>(on ? flags | bit : flags & ~bit); }

// A QButtonGroup's clicks as a call with the checked index.
void on_choice(QButtonGroup* group, QObject* context, std::function<void(int)> fn) {
  // idClicked reports user clicks, not checks made by code, so callers must apply the initial
  // state themselves. Passing context drops the connection when that object is destroyed.
  QObject::connect(group, &QButtonGroup::idClicked, context, fn);
}

bool one_job_file(const std::string& path) { return probe_job_file(path) == 0; }

}  // namespace

// ---- Number-format pages -------------------------------------------------------------------------

void add_gerber_format_page(COptionSheet& sheet, uint8_t (&format)[3], uint8_t& coding, bool import_mode) {
  // format[0] packs the four two-way choices as bits 0x01, 0x02, 0x04 and 0x08, while format[1]
  // and format[2] hold the digit counts. The setters refer to the caller's array and coding byte,
  // so both must live as long as the sheet.
  QBoxLayout* page = sheet.add_page("Data Format");
  QLabel *left_label = nullptr, *right_label = nullptr;
  QComboBox* left = sheet.digits(
      page, "&Left of decimal:", format[1], [&format](int d) { format[1] = uint8_t(d); }, &left_label);
  QComboBox* right = sheet.digits(
      page, "&Right of decimal:", format[2], [&format](int d) { format[2] = uint8_t(d); }, &right_label);
  // Bit 0x01 set means leading zeros are omitted. Being the lowest bit, it serves directly as the
  // button index; the higher bits below need a conversion to 0 or 1 first.
  QButtonGroup* zeros = sheet.radios(page, "Omit Zeros", {"&Trailing", "Leadin&g"}, format[0] & 0x01,
                                     [&format](int i) { format[0] = with_bit(format[0], 0x01, i == 1); });
  sheet.radios(page, "Position Coordinates", {"&Incremental", "&Absolute"}, (format[0] & 0x02) ? 1 : 0,
               [&format](int i) { format[0] = with_bit(format[0], 0x02, i == 1); });
  sheet.radios(page, "Units", {"Englis&h", "&Metric"}, (format[0] & 0x04) ? 1 : 0,
               [&format](int i) { format[0] = with_bit(format[0], 0x04, i == 1); });
  sheet.radios(page, "Character Coding", {"A&SCII", "E&BCDIC", "&EIA RS-244"}, coding,
               [&coding](int i) { coding = uint8_t(i); });
  sheet.radios(page, "Arc Interpretation", {"&Quadrant", "&360 Degree"}, (format[0] & 0x08) ? 1 : 0,
               [&format](int i) { format[0] = with_bit(format[0], 0x08, i == 1); });
  // Captures by value, since the lambda runs on later clicks when this function's local pointers
  // are gone. Each label is greyed together with its list.
  auto enable = [=](int choice) {
    const DIGIT_ENABLING e = digit_enabling(import_mode, choice);
    enable_dlg_items(e.left, {left_label, left});
    enable_dlg_items(e.right, {right_label, right});
  };
  // Applies the stored choice before the first click, which would otherwise leave both lists in
  // their default state until the user touched the zeros group.
  enable(zeros->checkedId());
  on_choice(zeros, &sheet, enable);
}

// Same layout idea as the Gerber page but over different bytes: b[0] is the language index, b[1]
// carries the tool-unit bit 0x80, b[2] the coordinate and unit bits, b[3] and b[4] the digit
// counts. The setters keep a pointer into record, which must therefore outlive the sheet.
void add_nc_format_page(COptionSheet& sheet, NC_FORMAT_RECORD& record, uint8_t& coding, bool import_mode) {
  QBoxLayout* page = sheet.add_page("Data Format");
  uint8_t* b = record.bytes;
  sheet.radios(page, "Language", {"E&xcellon", "&Wessel", "Sieb && Me&yer"}, b[0], [b](int i) { b[0] = uint8_t(i); });
  QLabel *left_label = nullptr, *right_label = nullptr;
  QComboBox* left = sheet.digits(
      page, "&Left of decimal:", b[3], [b](int d) { b[3] = uint8_t(d); }, &left_label);
  QComboBox* right = sheet.digits(
      page, "&Right of decimal:", b[4], [b](int d) { b[4] = uint8_t(d); }, &right_label);
  // Four choices do not fit one flag bit, so zero_choice and store_zero_choice translate between
  // the record and the button index in both directions.
  QButtonGroup* zeros = sheet.radios(
      page, "Zeros", {"Omit &trailing zeros", "Omit leading &zeros", "All &digits present", "Explicit de&cimal point"},
      zero_choice(record), [&record](int i) { store_zero_choice(record, i); });
  sheet.radios(page, "Position Coordinates", {"&Incremental", "&Absolute"}, (b[2] & 0x02) ? 1 : 0,
               [b](int i) { b[2] = with_bit(b[2], 0x02, i == 1); });
  sheet.radios(page, "Units", {"Englis&h", "&Metric"}, (b[2] & 0x04) ? 1 : 0,
               [b](int i) { b[2] = with_bit(b[2], 0x04, i == 1); });
  // Tool sizes in the other unit only mean something when reading.
  if (import_mode)
    sheet.check(page, "Tool diameters in &opposite units", b[1] & 0x80,
                [b](bool on) { b[1] = with_bit(b[1], 0x80, on); });
  sheet.radios(page, "Character Coding", {"A&SCII", "E&BCDIC", "&EIA RS-244"}, coding,
               [&coding](int i) { coding = uint8_t(i); });
  auto enable = [=](int choice) {
    const DIGIT_ENABLING e = digit_enabling(import_mode, choice);
    enable_dlg_items(e.left, {left_label, left});
    enable_dlg_items(e.right, {right_label, right});
  };
  enable(zeros->checkedId());
  on_choice(zeros, &sheet, enable);
}

// ---- The import dialog ---------------------------------------------------------------------------

namespace {

std::string filter_of(int command) {
  std::string filter;
  import_command_filter(command, filter);
  return filter;
}

unsigned flags_of(const IMPORT_COMMAND& row) {
  return FILE_DIALOG_FILE_MUST_EXIST | FILE_DIALOG_HIDE_READONLY |
         (row.several_files ? FILE_DIALOG_ALLOW_MULTI_SELECT : 0u);
}

// Returns null and leaves button untouched when the command has no options, so the dialog's
// options_button stays null. Otherwise the panel is created without a parent and gets one when the
// caller adds it to a layout.
QWidget* options_panel(const IMPORT_COMMAND& row, QPushButton*& button) {
  if (row.options == IMPORT_OPTIONS_BUTTON::none) return nullptr;
  auto* panel = new QWidget;
  auto* row_layout = new QHBoxLayout(panel);
  row_layout->setContentsMargins(0, 0, 0, 0);
  button = new QPushButton(row.options == IMPORT_OPTIONS_BUTTON::from_dir ? "From &Dir" : "O&ptions", panel);
  button->setProperty("control_id", 1123);
  row_layout->addWidget(button);
  row_layout->addStretch();
  return panel;
}

// Falls back to the ID_IMPORT_GUESS row for an unknown command. That row has to exist in the
// table, because the second lookup is dereferenced without a test.
const IMPORT_COMMAND& row_of(int command) {
  const IMPORT_COMMAND* row = find_import_command(command);
  return row ? *row : *find_import_command(ID_IMPORT_GUESS);
}

}  // namespace

// The base class is constructed before the row member, so its arguments look the row up again
// through row_of instead of reading the member. The member is a reference, so the row it names
// must outlive the dialog.
CFileImportDialog::CFileImportDialog(int command, QWidget* parent, std::string* folder)
    : CCustomFileDialog(nullptr, true, parent, nullptr, std::string(), filter_of(command), flags_of(row_of(command)),
                        row_of(command).options == IMPORT_OPTIONS_BUTTON::none ? nullptr : "&Import",
                        row_of(command).title, folder, false),
      row(row_of(command)) {
  if (QWidget* panel = options_panel(row, options_button)) {
    // rowCount() is one past the last used row, so the panel becomes a new bottom row; the column
    // span of -1 stretches it to the right edge.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) grid->addWidget(panel, grid->rowCount(), 0, 1, -1);
    connect(options_button, &QPushButton::clicked, this, [this] { on_options(); });
  }
  // A job or netlist import starts two layers above the data present.
  if (row.options == IMPORT_OPTIONS_BUTTON::job_options || row.options == IMPORT_OPTIONS_BUTTON::netlist_options)
    import_first_layer = netlist_first_layer(model_hooks::filter_layer());
}

void CFileImportDialog::on_options() {
  if (row.options == IMPORT_OPTIONS_BUTTON::from_dir) {
    // The dialog closes as cancelled; the folder it shows is imported.
    from_dir_pressed = true;
    // To exec() this looks the same as Cancel. from_dir_pressed is what lets answer() tell the two
    // apart.
    reject();
    return;
  }
  // The result is not needed: a confirmed sheet has already stored its values, and a cancelled one
  // changed only its own copy.
  run_import_options(row.options, this);
}

// Gathers the dialog's state into plain strings for plan_import. It is filled in after a cancel
// too, because the From Dir button closes the dialog that way and still needs the shown folder.
IMPORT_ANSWER CFileImportDialog::answer(bool confirmed) const {
  IMPORT_ANSWER a;
  a.confirmed = confirmed;
  a.from_dir_pressed = from_dir_pressed;
  for (const QString& file : selectedFiles()) a.paths.push_back(file.toStdString());
  a.shown_folder = directory().absolutePath().toStdString();
  // Makes the folder ready for a file name to be appended: "/data/job" becomes "/data/job/", the
  // root "/" stays as it is, and an empty folder is not turned into the root.
  if (!a.shown_folder.empty() && a.shown_folder.back() != '/') a.shown_folder += '/';
  return a;
}

// ---- Option sheets -------------------------------------------------------------------------------

namespace {

// Common start of the sheets below. The confirm hook holds values by reference and stores the
// whole set, not just the fields the sheet shows, so the set must be fully loaded beforehand.
std::unique_ptr<COptionSheet> new_sheet(const char* title, bool tabbed, IMPORT_PAGE_VALUES& values, QWidget* parent) {
  auto sheet = std::make_unique<COptionSheet>(title, tabbed, parent);
  sheet->on_confirmed([&values] { store_import_page_values(values); });
  return sheet;
}

// Most groups here show one bit of gerber_interpret_flags through flag_pair; the remaining ones
// store a button index, or a value derived from it, in a field of their own.
void add_interpretation_page(COptionSheet& sheet, IMPORT_PAGE_VALUES& v) {
  QBoxLayout* page = sheet.add_page("File Interpretation");
  uint8_t& f = v.gerber_interpret_flags;
  // first_is_on says whether the first button stands for the set bit. For "Keep all" and "Keep
  // only one" it is false, so the list starts with "Keep only one": a set bit checks index 1, and
  // clicking index 0 clears the bit. The inner setter copies bit and first_is_on because it
  // outlives this call.
  auto flag_pair = [&](const char* title, const char* on_text, const char* off_text, uint8_t bit, bool first_is_on) {
    // The conversion to bool matters: the masked value may be something like 0x10, which would not
    // compare equal to true.
    const bool on = f & bit;
    sheet.radios(page, title, {first_is_on ? on_text : off_text, first_is_on ? off_text : on_text},
                 on == first_is_on ? 0 : 1,
                 [&f, bit, first_is_on](int i) { f = with_bit(f, bit, (i == 0) == first_is_on); });
  };
  flag_pair("D03 Commands", "&Modal", "&Non-modal", GIF_D03_MODAL, true);
  flag_pair("Consecutive flashes at same position", "Keep a&ll", "&Keep only one", GIF_KEEP_ALL_FLASHES, false);
  flag_pair("D04 - D09 Apertures", "&Allowed", "&Illegal", GIF_D04_D09_ALLOWED, false);
  flag_pair("Isolated D01 (no X,Y,I or J in block)", "Treat as &Zero-Length", "Ignor&e", GIF_ISOLATED_D01_DRAWS, true);
  sheet.radios(page, "Zero-Length Draws", {"Make &pads", "A&sk", "Ignor&e"}, v.zero_length_draws,
               [&v](int i) { v.zero_length_draws = uint8_t(i); });
  // The order is reversed against the stored value: index 0 stores 1 and index 1 stores 0.
  sheet.radios(page, "Missing D field after a D Code change", {"Assume D2 (move)", "Keep last encountered D command"},
               v.missing_d_assume_d2 ? 0 : 1, [&v](int i) { v.missing_d_assume_d2 = i == 0 ? 1 : 0; });
  sheet.radios(page, "End of Block Characters", {"* &or $", "&CR or LF", "A&uto"}, v.end_of_block,
               [&v](int i) { v.end_of_block = uint8_t(i); });
  flag_pair("Inexact arcs (different radii at endpoints)", "Mo&ve center", "Add connec&tor",
            GIF_INEXACT_ARC_MOVES_CENTRE, false);
  sheet.radios(page, "If data follows M02", {"Make new la&yer", "Same layer", "Discard data that follows"},
               static_cast<int>(v.data_after_m02), [&v](int i) { v.data_after_m02 = uint32_t(i); });
}

// Bit 0x01 set means positive rotation is clockwise and bit 0x02 lets LN name the layer. The two
// three-way groups store their button index unchanged, so reordering the texts would change what
// saved settings mean.
void add_rs274x_import_page(COptionSheet& sheet, IMPORT_PAGE_VALUES& v) {
  QBoxLayout* page = sheet.add_page("RS274-X Options");
  sheet.radios(page, "\"AM\" (Aperture Macro) Rotation. Positive rotation is:", {"Coun&terclockwise", "Clock&wise"},
               v.rs274x_import_flags & 0x01,
               [&v](int i) { v.rs274x_import_flags = with_bit(v.rs274x_import_flags, 0x01, i == 1); });
  sheet.radios(page, "Rotate around:", {"Center of each &primitive", "&Aperture center", "Aut&omatic (recommended)"},
               v.am_rotate_around, [&v](int i) { v.am_rotate_around = uint8_t(i); });
  sheet.radios(page, "Negative layer starts with:", {"LP&D", "LP&C", "Auto&matic (recommended)"},
               v.negative_layer_start, [&v](int i) { v.negative_layer_start = uint8_t(i); });
  sheet.check(page, "\"LN\" diirective sets layer &name", v.rs274x_import_flags & 0x02,
              [&v](bool on) { v.rs274x_import_flags = with_bit(v.rs274x_import_flags, 0x02, on); });
}

void add_auto_features_page(COptionSheet& sheet, IMPORT_PAGE_VALUES& v) {
  QBoxLayout* page = sheet.add_page("Auto Features");
  QCheckBox* autoload = sheet.check(page, "&Autoload Aperture Files", v.autoload_apertures != 0,
                                    [&v](bool on) { v.autoload_apertures = on ? 1 : 0; });
  // The three boxes share this byte, so each setter replaces its own bit and keeps the other two.
  uint8_t& a = v.aperture_auto_flags;
  QCheckBox* same = sheet.check(page, "All aperture files use same &units", a & AAF_SAME_UNITS,
                                [&a](bool on) { a = with_bit(a, AAF_SAME_UNITS, on); });
  QCheckBox* units = sheet.check(page, "&Gerber units same as aperture file", a & AAF_GERBER_UNITS,
                                 [&a](bool on) { a = with_bit(a, AAF_GERBER_UNITS, on); });
  QCheckBox* inside = sheet.check(page, "Ap info &inside Gerber file (not 274-X)", a & AAF_COMMENTS,
                                  [&a](bool on) { a = with_bit(a, AAF_COMMENTS, on); });
  inside->setToolTip("Aps as comments in Gerber file (non-standard)");
  // This bit lives in general_flags rather than the aperture byte, and the box is left out of the
  // enabling below, so it stays usable with Autoload off.
  sheet.check(page, "Autotranscode &D Codes", v.general_flags & GENERAL_AUTOTRANSCODE,
              [&v](bool on) { v.general_flags = with_bit(v.general_flags, GENERAL_AUTOTRANSCODE, on); });
  // Greyed boxes keep their values: only the enabling follows Autoload.
  auto enable = [=](bool on) { enable_dlg_items(on, {same, units, inside}); };
  // toggled fires only on a change, so the starting state is applied by hand first.
  enable(autoload->isChecked());
  QObject::connect(autoload, &QCheckBox::toggled, &sheet, enable);
}

}  // namespace

// Pages are added in the order they are to appear, and all four edit the same v, which is stored
// as one set on confirmation.
std::unique_ptr<COptionSheet> make_gerber_import_sheet(IMPORT_PAGE_VALUES& v, QWidget* parent) {
  auto sheet = new_sheet("Gerber Options", true, v, parent);
  add_gerber_format_page(*sheet, v.gerber_import_format, v.gerber_import_coding, true);
  add_interpretation_page(*sheet, v);
  add_rs274x_import_page(*sheet, v);
  add_auto_features_page(*sheet, v);
  return sheet;
}

std::unique_ptr<COptionSheet> make_drill_import_sheet(IMPORT_PAGE_VALUES& v, QWidget* parent) {
  auto sheet = new_sheet("Drill Options", true, v, parent);
  // The coding byte is the one the Gerber sheet edits, so a change confirmed here also shows up
  // there.
  add_nc_format_page(*sheet, v.nc_import_format, v.gerber_import_coding, true);
  QBoxLayout* options = sheet->add_page("Options");
  sheet->edit(options, "First New &D Code:", std::to_string(v.drill_first_dcode),
              [&v](DATA_EXCHANGE& dx, QLineEdit* edit, const std::string& text) {
                // The number is read into an int, as ddv_int_range expects, and then converted to
                // the unsigned field. The limits passed along are those of the drill D code, which
                // differ by name from the HPGL ones.
                int d = 0;
                ddv_int_range(dx, edit, text, DRILL_FIRST_DCODE_MIN, DRILL_FIRST_DCODE_MAX, d);
                v.drill_first_dcode = uint32_t(d);
              });
  sheet->check(options, "Ignore Zero Set (&G92/G93; M49,FA)", v.drill_ignore_zero_set != 0,
               [&v](bool on) { v.drill_ignore_zero_set = on ? 1 : 0; });
  QBoxLayout* excellon = sheet->add_page("Excellon");
  sheet->radios(excellon, "", {"Format&1", "Format&2"}, v.excellon_format2 ? 1 : 0,
                [&v](int i) { v.excellon_format2 = uint8_t(i); });
  // This group and the M00 group store the button index as the setting, so the order of the texts
  // is part of the stored format.
  sheet->radios(excellon, "Block Delete (\"/\")", {"Follow &BLKD command", "&Read in always", "Delete &always"},
                v.excellon_block_delete, [&v](int i) { v.excellon_block_delete = uint8_t(i); });
  sheet->radios(excellon, "M00", {"Treat as &end of program", "&Ignore", "Increment &tool"}, v.excellon_m00,
                [&v](int i) { v.excellon_m00 = uint8_t(i); });
  return sheet;
}

std::unique_ptr<COptionSheet> make_hpgl_import_sheet(IMPORT_PAGE_VALUES& v, QWidget* parent) {
  auto sheet = new_sheet("HPGL Options", true, v, parent);
  QBoxLayout* page = sheet->add_page("Options");
  uint8_t& f = v.hpgl_flags;
  // The first button stands for the set bit here: with 0x04 set, index 0 "Make pads" is checked,
  // and choosing index 1 clears it.
  sheet->radios(page, "Zero-Length Draws", {"&Make pads", "I&gnore"}, (f & 0x04) ? 0 : 1,
                [&f](int i) { f = with_bit(f, 0x04, i == 0); });
  sheet->edit(page, "&First new D Code:", std::to_string(v.hpgl_first_dcode),
              [&v](DATA_EXCHANGE& dx, QLineEdit* edit, const std::string& text) {
                int d = 0;
                ddv_int_range(dx, edit, text, HPGL_FIRST_DCODE_MIN, HPGL_FIRST_DCODE_MAX, d);
                v.hpgl_first_dcode = uint32_t(d);
              });
  // Bit 0x04 is absent because the radio group above owns it. Bits named in neither place pass
  // through with_bit unchanged.
  const struct {
    const char* text;
    uint8_t bit;
  } checks[] = {{"Ignore &IP commands", 0x01},
                {"Isotropic &scaling", 0x02},
                {"&Auto-Select text D Code", 0x08},
                {"Ignore &polygon fills", 0x20}};
  // The bit is copied into the setter, since c refers to a local table that is gone by the time a
  // box is clicked.
  for (const auto& c : checks)
    sheet->check(page, c.text, f & c.bit, [&f, bit = c.bit](bool on) { f = with_bit(f, bit, on); });
  return sheet;
}

std::unique_ptr<COptionSheet> make_import_bitmap_options(IMPORT_PAGE_VALUES& v, QWidget* parent) {
  auto sheet = new_sheet("Import Bitmap Options", false, v, parent);
  QBoxLayout* page = sheet->add_page(nullptr);
  // Bit 0x01 set means darker pixels are copper, which is index 0, so both the reading and the
  // setter are inverted.
  sheet->radios(page, "Treat as copper pixels that are:", {"&Darker", "&Lighter"},
                (v.bitmap_import_flags & 0x01) ? 0 : 1,
                [&v](int i) { v.bitmap_import_flags = with_bit(v.bitmap_import_flags, 0x01, i == 0); });
  char text[32];
  // %.10g drops trailing zeros, so 50.0 shows as "50" and 12.5 as "12.5". Ten digits with sign,
  // point and exponent stay well below 32 characters.
  std::snprintf(text, sizeof text, "%.10g", v.bitmap_white_threshold);
  sheet->edit(page, "&White starts at:", text, [&v](DATA_EXCHANGE& dx, QLineEdit* line, const std::string& typed) {
    ddv_double_range(dx, line, typed, WHITE_THRESHOLD_MIN, WHITE_THRESHOLD_MAX, v.bitmap_white_threshold);
  });
  // Follows the edit in the page layout, so it reads as the unit of the number above it.
  page->addWidget(new QLabel("% intensity"));
  return sheet;
}

std::unique_ptr<COptionSheet> make_import_job_options(IMPORT_PAGE_VALUES& v, QWidget* parent) {
  auto sheet = new_sheet("Import Job Options", false, v, parent);
  QBoxLayout* page = sheet->add_page(nullptr);
  auto* label = new QLabel("&Layers Start At:");
  auto* combo = new CLayersCombo;
  // text_mode and layer are set ahead of fill_all_layers, which takes no arguments and can learn
  // of them only through the combo itself.
  combo->text_mode = 1;
  combo->layer = v.import_first_layer;
  combo->fill_all_layers();
  label->setBuddy(combo);
  page->addWidget(label);
  page->addWidget(combo);
  // The layer comes from the item's data, not its position, so the list need not start at layer 1
  // or be complete. With nothing selected the index is -1 and the old value stays.
  sheet->on_store([&v, combo](DATA_EXCHANGE&) {
    const int index = combo->currentIndex();
    if (index >= 0) v.import_first_layer = combo->itemData(index).toInt();
  });
  return sheet;
}

std::unique_ptr<COptionSheet> make_import_netlist_options(IMPORT_PAGE_VALUES& v, QWidget* parent) {
  auto sheet = new_sheet("Import Netlist Options", false, v, parent);
  QBoxLayout* page = sheet->add_page(nullptr);
  auto* label = new QLabel("&Layers Start At:");
  auto* combo = new QComboBox;
  combo->setEditable(true);
  // Keeps typed text from becoming a new item, which would upset the rule that item index plus one
  // is the layer number.
  combo->setInsertPolicy(QComboBox::NoInsert);
  for (int layer = 1; layer <= MAX_LAYER; ++layer)
    combo->addItem(QString::fromStdString(str_printf(
        "%3d) (%s) %s", layer, LayerTypeName(layer_attrs[layer].cfg.type).c_str(), layer_name(layer).c_str())));
  // Layer 5 selects index 4; a stored value outside 1 to MAX_LAYER selects index 0, which is layer
  // 1.
  combo->setCurrentIndex(v.import_first_layer >= 1 && v.import_first_layer <= MAX_LAYER ? v.import_first_layer - 1 : 0);
  label->setBuddy(combo);
  page->addWidget(label);
  page->addWidget(combo);
  // The combo is editable and may hold typed text matching no item, so the layer is read through
  // ddx_layer_combo instead of the current index.
  sheet->on_store([&v, combo](DATA_EXCHANGE& dx) {
    dx.last_control = combo;
    v.import_first_layer = ddx_layer_combo(dx, combo);
  });
  uint8_t& f = v.netlist_import_flags;
  // check returns the box it made, which lets the tooltip be chained on. Bits 0x01 and 0x02 are
  // the same ones CImportNetlistOptions edits.
  sheet->check(page, "&Add feature (if present in 317)", f & 0x01, [&f](bool on) { f = with_bit(f, 0x01, on); })
      ->setToolTip("If both hole and feature, add two pads");
  sheet->check(page, "Rename &N/C to N/C-x", f & 0x02, [&f](bool on) { f = with_bit(f, 0x02, on); })
      ->setToolTip("Rename N/C names to unique names (N/C-x)");
  return sheet;
}

bool run_import_options(IMPORT_OPTIONS_BUTTON kind, QWidget* parent) {
  // Declared before the sheet so that it is destroyed after it: the sheet's callbacks hold
  // references into these values.
  IMPORT_PAGE_VALUES values = load_import_page_values();
  std::unique_ptr<COptionSheet> sheet;
  switch (kind) {
    case IMPORT_OPTIONS_BUTTON::gerber_sheet: sheet = make_gerber_import_sheet(values, parent); break;
    case IMPORT_OPTIONS_BUTTON::drill_sheet: sheet = make_drill_import_sheet(values, parent); break;
    case IMPORT_OPTIONS_BUTTON::hpgl_sheet: sheet = make_hpgl_import_sheet(values, parent); break;
    case IMPORT_OPTIONS_BUTTON::bitmap_options: sheet = make_import_bitmap_options(values, parent); break;
    case IMPORT_OPTIONS_BUTTON::job_options: sheet = make_import_job_options(values, parent); break;
    case IMPORT_OPTIONS_BUTTON::netlist_options: sheet = make_import_netlist_options(values, parent); break;
    // Covers none and from_dir, which have no sheet to show.
    default: return false;
  }
  return sheet->exec() == QDialog::Accepted;
}

bool import_file_command(int command, QWidget* parent, std::string* folder) {
  // Stops unknown commands here, before the dialog would fall back to the guess row.
  if (!find_import_command(command)) return false;
  CFileImportDialog dialog(command, parent, folder);
  const bool confirmed = dialog.exec() == QDialog::Accepted;
  // Taken whether or not the dialog was confirmed, so plan_import can distinguish a plain cancel
  // from a From Dir request.
  const IMPORT_ANSWER answer = dialog.answer(confirmed);
  // import_first_layer is read only now because the dialog's constructor resets it for job and
  // netlist imports. one_job_file is passed as a function, so the planning can probe a path when
  // it needs to.
  const IMPORT_ACTION action =
      plan_import(command, answer, model_hooks::filter_layer(), import_first_layer, one_job_file);
  const bool imported = run_import_action(command, action);
  // The folder the user was in is kept (or becomes the current directory) only after the import: a job
  // without a file names its layers from the current directory, which must not be the files' own folder
  // already, or Discard Path In Layer Names off would keep no path either.
  std::string chosen;
  dialog.chosen_folder(chosen);
  return imported;
}
