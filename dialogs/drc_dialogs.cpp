/*
 * Edits the design-rule settings and steps the user through the violations found. CDRCSetupSheet
 * fills its fields from the settings words and writes them back only in accept, once the fields
 * have passed their checks. CDRCErrorsDisplay asks navigate_drc_violations for a record, moves the
 * crosshair or view to it and shows the returned texts, while CDRCErrorTypesSheet changes the kind
 * mask and colours. The review window's life is tied to the NAV_DRC_VIOLATIONS mode through
 * review_window and review_window_id, and install_drc_review_window must run first to connect the
 * hooks and supply the owner.
 */
#include "dialogs/drc_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "analysis/drc_run.h"
#include "dialogs/ins_loc_dlg.h"
#include "dialogs/layer_color_dialog.h"
#include "dialogs/option_sheet.h"
#include "dialogs/report_name_edit.h"
#include "dialogs/tool_pages.h"
#include "formats/report_file.h"
#include "model/layers.h"
#include "model/settings_block.h"
#include "utility/command_ids.h"
#include "utility/dialog_values.h"
#include "utility/qt/dialog_exchange.h"
#include "utility/text_units.h"
#include "view/overlays.h"
#include "view/point_navigation.h"
#include "view/transform.h"

namespace {

// A rule length that does not read as one is named as typed: the dimension message would show the 0
// it reads as.
void check_rule_length(DATA_EXCHANGE& dx, const std::string& text) {
  int value = 0;
  if (!parse_length_checked(text, value)) {
    std::string format;
    dimension_message(format);
    // Only the tail of the standard message, from " is not" on, follows the typed text; when that
    // phrase is absent, npos is turned into 0 and the whole message is appended.
    const size_t verb = format.find(" is not");
    ddx_fail_message(dx, dx.last_control, "'%s'%s", QString::fromStdString(text).trimmed().toStdString().c_str(),
                     format.substr(verb == std::string::npos ? 0 : verb).c_str());
  }
  ddx_check_dimension(dx, text);
}

// Returns a reference into the settings, so assigning to rules_word or option_word changes the
// stored rule at once.
int32_t& rules_word(int word) { return drc_settings_word(word); }
int32_t& option_word() { return rules_word(DRC_W_OPTIONS); }

// Setting the layout also makes the page the parent of the widgets already added to it, so they
// are freed with the page.
QWidget* page_with(QLayout* layout) {
  auto* page = new QWidget;
  page->setLayout(layout);
  return page;
}

// Becomes null by itself when the window is destroyed, and is also cleared by hand in
// close_review_window before that happens.
QPointer<CDRCErrorsDisplay> review_window;
// The window review_window was last set to, compared as an address: while a window's destroyed signal
// runs it is no longer a CDRCErrorsDisplay, and the QPointer may not be read as one.
const QObject* review_window_id = nullptr;
QWidget* review_owner = nullptr;

}  // namespace

// Builds one of two sheets from the same parts. The histogram has a single length, no rule checks
// and no error limit, so max_errors stays null there and accept has to test for it.
CDRCSetupSheet::CDRCSetupSheet(QWidget* parent, bool histogram) : QDialog(parent), histogram_(histogram) {
  setWindowTitle(histogram ? "Design Rules Histogram" : "Design Rules Check");
  tabs = new QTabWidget(this);

  // The tool layers page in its check mode: the source list only, every visible layer with elements
  // chosen at the start.
  layers_page = new CToolLayers(false, 5, nullptr, 0, "&Layers To Check:");
  tabs->addTab(layers_page, "Layers");

  auto* rules = new QFormLayout;
  auto add_edit = [&](const char* label, int word) {
    std::string text;
    auto* edit = new QLineEdit(QString::fromStdString(format_length(text, rules_word(word))));
    // The settings word is kept beside its edit, and accept matches the parsed lengths to these
    // pairs by position.
    rule_edits.push_back({word, edit});
    rules->addRow(label, edit);
  };
  auto add_check = [&](const char* label, uint32_t bit) {
    auto* check = new QCheckBox(label);
    check->setChecked(option_word() & bit);
    rule_checks.push_back({bit, check});
    rules->addRow(check);
  };
  if (histogram) {
    // The histogram borrows the trace to trace word for its one gap; accept copies the value to
    // the trace to pad and pad to pad words as well.
    add_edit("Max air gap:", DRC_W_TRACE_TRACE);
    tabs->addTab(page_with(rules), "Max Air Gap");
  } else {
    add_check("&Trace to trace gap:", DRC_TRACE_TRACE);
    add_edit("Trace to trace:", DRC_W_TRACE_TRACE);
    add_check("T&race to pad gap:", DRC_TRACE_PAD);
    add_edit("Trace to pad:", DRC_W_TRACE_PAD);
    add_check("&Pad to pad gap:", DRC_PAD_PAD);
    add_edit("Pad to pad:", DRC_W_PAD_PAD);
    add_check("&Soldermask gap", DRC_SOLDERMASK);
    add_edit("Pad to &mask:", DRC_W_PAD_MASK);
    add_edit("Trace to mas&k:", DRC_W_TRACE_MASK);
    add_check("&Annular ring to drill gap", DRC_ANNULAR_RING);
    add_edit("Drill to outer &layers:", DRC_W_DRILL_OUTER);
    add_edit("Drill to oth&er layers:", DRC_W_DRILL_OTHER);
    add_edit("Drill to plane la&yers:", DRC_W_DRILL_PLANE);
    add_edit("Drill to t&hermal:", DRC_W_DRILL_THERMAL);
    add_check("&Outline to copper area:", DRC_OUTLINE);
    add_edit("Outline to copper:", DRC_W_OUTLINE);
    add_check("Pad to pad &contact", DRC_PAD_CONTACT);
    add_check("Ce&nterline disconnection", DRC_CENTERLINE);
    add_check("&Unterminated traces", DRC_UNTERMINATED);
    add_check("Trace &intersections", DRC_INTERSECTIONS);
    tabs->addTab(page_with(rules), "Rules");
  }

  auto* options = new QFormLayout;
  text_report = new QCheckBox(histogram ? "Display aft&er operation" : "Output a text &error report");
  text_report->setChecked(option_word() & (histogram ? DRC_SHOW_HISTOGRAM : DRC_TEXT_REPORT));
  options->addRow(text_report);
  report_name = new QLineEdit;
  report_browse = new QPushButton("&Browse...");
  report_control_ = std::make_unique<REPORT_NAME_EDIT>(report_name);
  // False loads the stored name into the control; accept passes true to store it.
  report_name_exchange(false, report_control_.get());
  connect(report_browse, &QPushButton::clicked, this, [this] { browse_report_name(report_control_.get()); });
  auto* report_row = new QHBoxLayout;
  report_row->addWidget(report_name, 1);
  report_row->addWidget(report_browse);
  options->addRow(histogram ? "Histogram Name:" : "Report Name:", report_row);
  frame_only = new QCheckBox("Check only data inside the &frame");
  frame_only->setChecked(option_word() & DRC_FRAME_ONLY);
  options->addRow(frame_only);
  if (!histogram) {
    max_errors = new QLineEdit(QString::number(rules_word(DRC_W_MAX_ERRORS)));
    options->addRow("&Maximum errors before aborting DRC:", max_errors);
  }
  same_net = new QCheckBox("Check gaps within same &net");
  same_net->setChecked(option_word() & DRC_SAME_NET);
  options->addRow(same_net);
  tabs->addTab(page_with(options), "Options");

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs);
  layout->addWidget(buttons);
}

// The control has to be forgotten here, while it still exists: report_control_ frees it as soon as
// this body has finished.
CDRCSetupSheet::~CDRCSetupSheet() { forget_report_name_control(report_control_.get()); }

void CDRCSetupSheet::accept() {
  // Every field is checked before anything is stored, so a refused sheet changes nothing.
  std::vector<int32_t> lengths;
  int errors = 0;
  // Follows the field being examined, so that after a failed exchange it points at the one that
  // was refused.
  QLineEdit* checking = nullptr;
  const bool valid = update_data(this, true, [&](DATA_EXCHANGE& dx) {
    for (auto& [word, edit] : rule_edits) {
      std::string text;
      ddx_text(dx, checking = edit, text);
      check_rule_length(dx, text);
      lengths.push_back(parse_length(text));
    }
    int32_t lo = 0, hi = 0;
    // The assignment doubles as the null test: in the histogram max_errors is null, so the limit
    // is skipped. Otherwise the number is tested against the range drc_rule_range gives and lands
    // in errors, not yet in the settings.
    if ((checking = max_errors) && drc_rule_range(DRC_W_MAX_ERRORS, lo, hi))
      ddv_int_range(dx, max_errors, max_errors->text().trimmed().toStdString(), lo, hi, errors);
  });
  if (!valid) {
    // The refused field's page comes to the front, so the focus can reach the field.
    for (int i = 0; i < tabs->count(); ++i)
      if (tabs->widget(i)->isAncestorOf(checking)) tabs->setCurrentIndex(i);
    checking->setFocus();
    checking->selectAll();
    return;
  }
  // From here on values are stored. lengths holds one entry for each rule edit in the same order,
  // because a valid pass went through the whole loop.
  for (size_t i = 0; i < rule_edits.size(); ++i) rules_word(rule_edits[i].first) = lengths[i];
  if (histogram_) rules_word(DRC_W_TRACE_PAD) = rules_word(DRC_W_PAD_PAD) = lengths[0];
  // Starts from the stored word so that option bits without a control on this sheet keep their
  // state. With bits 5, for example, switching bit 4 off gives 5 & ~4 = 1 and leaves bit 1 alone.
  uint32_t bits = uint32_t(option_word());
  auto set_bit = [&](uint32_t bit, bool on) { bits = on ? bits | bit : bits & ~bit; };
  for (auto& [bit, check] : rule_checks) set_bit(bit, check->isChecked());
  // One check box serves two options, so the bit must be chosen by the same histogram test as in
  // the constructor.
  set_bit(histogram_ ? DRC_SHOW_HISTOGRAM : DRC_TEXT_REPORT, text_report->isChecked());
  set_bit(DRC_FRAME_ONLY, frame_only->isChecked());
  set_bit(DRC_SAME_NET, same_net->isChecked());
  option_word() = int32_t(bits);
  if (max_errors) rules_word(DRC_W_MAX_ERRORS) = errors;
  report_name_exchange(true, report_control_.get());
  layers_page->apply();
  QDialog::accept();
}

// The mode argument is unnamed and has no effect; only histogram selects the form of the sheet.
bool drc_setup_sheet(QWidget* parent, int, bool histogram) {
  CDRCSetupSheet sheet(parent, histogram);
  return sheet.exec() == QDialog::Accepted;
}

CDRCErrorsDisplay::CDRCErrorsDisplay(QWidget* parent) : CFloatingDialog(parent) {
  setWindowTitle("Inspect DRC Errors");
  first = new QPushButton("&First");
  next = new QPushButton("&Next");
  previous = new QPushButton("&Previous");
  closest = new QPushButton("C&losest");
  error_types = new QPushButton("Error &Types");
  x_marker = new QCheckBox("&X marker for all");
  x_marker->setChecked(settings_block.word(SB_DRC_DISPLAY_FLAGS) & DRC_X_MARKER_FOR_ALL);
  zoom_in = new QPushButton("Zoom &In");
  zoom_out = new QPushButton("Zoom &Out");
  status = new QLabel;
  connect(first, &QPushButton::clicked, this, [this] { navigate(DRC_NAV::FIRST); });
  connect(next, &QPushButton::clicked, this, [this] { navigate(DRC_NAV::NEXT); });
  connect(previous, &QPushButton::clicked, this, [this] { navigate(DRC_NAV::PREVIOUS); });
  connect(closest, &QPushButton::clicked, this, [this] { navigate(DRC_NAV::CLOSEST); });
  connect(error_types, &QPushButton::clicked, this, &CDRCErrorsDisplay::show_error_types);
  connect(x_marker, &QCheckBox::toggled, this, [](bool on) {
    // The flag is changed directly in the settings block, so it takes effect without an OK, and
    // the redraw makes the new marker style visible.
    int32_t& flags = settings_block.word(SB_DRC_DISPLAY_FLAGS);
    flags = on ? flags | DRC_X_MARKER_FOR_ALL : flags & ~DRC_X_MARKER_FOR_ALL;
    navigation_hooks::invalidate_view();
  });
  // The frame's own zoom commands: they redraw the view around the crosshair.
  connect(zoom_in, &QPushButton::clicked, this, [] { post_frame_command(ID_VIEW_ZOOM_UP); });
  connect(zoom_out, &QPushButton::clicked, this, [] { post_frame_command(ID_VIEW_ZOOM_DOWN); });
  auto* grid = new QGridLayout(this);
  grid->addWidget(first, 0, 0);
  grid->addWidget(next, 0, 1);
  grid->addWidget(previous, 0, 2);
  grid->addWidget(closest, 0, 3);
  grid->addWidget(error_types, 1, 0);
  grid->addWidget(x_marker, 1, 1);
  grid->addWidget(zoom_in, 1, 2);
  grid->addWidget(zoom_out, 1, 3);
  grid->addWidget(status, 2, 0, 1, 4);
  grid->addWidget(new QLabel("Ctrl+PgUp to toggle focus to/from main window"), 3, 0, 1, 4);
}

// The crosshair position is handed over with the request, which gives the closest search its
// reference point. Moving to the found record then makes that record the starting point of the
// next request.
void CDRCErrorsDisplay::navigate(DRC_NAV how) {
  const DRC_NAV_RESULT r = navigate_drc_violations(how, view_window.crosshair_x, view_window.crosshair_y);
  // With nothing found only the status line changes; the title, the buttons and the crosshair stay
  // as they were.
  if (!r.found) {
    status->setText("No errors");
    return;
  }
  // On screen the crosshair moves with its overlays; off screen the view goes there.
  if (point_on_screen({r.record.x1, r.record.y1})) overlay_hooks::move_crosshair(r.record.x1, r.record.y1);
  else view_window.go_to(r.record.x1, r.record.y1, true);
  status->setText(QString::fromStdString(r.status));
  setWindowTitle(QString::fromStdString(r.title));
  previous->setEnabled(r.previous_enabled);
  next->setEnabled(r.next_enabled);
  // The marks show which violation is current.
  navigation_hooks::invalidate_view();
}

void CDRCErrorsDisplay::show_error_types() {
  CDRCErrorTypesSheet sheet(this);
  if (sheet.exec() != QDialog::Accepted) return;
  navigation_hooks::invalidate_view();
  // Counted after the sheet has closed, because its accept is what stores the new drc_kind_mask.
  drc_violations.shown = count_shown_violations();
  setWindowTitle(QString("%1 DRC Errors").arg(drc_violations.shown));
}

// Lays out one row per kind, with kinds from 11 on starting again at row 0 of the second page.
// Kind 8 is a ring kind: row 8, column 1, label RING_LABELS[8 - 6], "T&hermal". Kind 13 goes to
// row 13 - 11 = 2 of the second page and takes its name from its button, "&Unterminated".
CDRCErrorTypesSheet::CDRCErrorTypesSheet(QWidget* parent) : QDialog(parent) {
  // The colour buttons carry the kinds' names; the ring kinds share one button and name themselves.
  static const char* const BUTTON_LABELS[DRC_KIND_COUNT] = {
      "&Trace to trace", "Trace to pa&d", "&Pad to pad",    "&Soldermask",   "&Outline",
      "Sil&kscreen",     "&Annular ring", nullptr,          nullptr,         nullptr,
      nullptr,           "PP &Contact",   "&Disconnection", "&Unterminated", "&Intersection"};
  static const char* const RING_LABELS[5] = {"O&uter", "Plan&e", "T&hermal", "&No pad", "Othe&r"};
  constexpr int FIRST_RING_KIND = 6, LAST_RING_KIND = 10, FIRST_MORE_KIND = 11;
  // Work on a copy, so that Cancel leaves the stored colours untouched.
  for (int i = 0; i < DRC_COLOUR_COUNT; ++i) colours[i] = drc_colour(i);
  int counts[DRC_KIND_COUNT];
  count_violations_per_kind(counts);
  // The title's total covers the hidden kinds too, unlike the review window's title after this
  // sheet, which uses the shown count.
  int total = 0;
  for (int c : counts) total += c;
  setWindowTitle(QString("%1 DRC Violations").arg(total));
  auto* pages = new QTabWidget(this);
  QGridLayout* grids[2] = {new QGridLayout, new QGridLayout};
  for (int kind = 0; kind < DRC_KIND_COUNT; ++kind) {
    const bool more = kind >= FIRST_MORE_KIND;
    QGridLayout* grid = grids[more ? 1 : 0];
    const int row = more ? kind - FIRST_MORE_KIND : kind;
    const bool ring = kind >= FIRST_RING_KIND && kind <= LAST_RING_KIND;
    kind_checks[kind] = new QCheckBox(ring ? RING_LABELS[kind - FIRST_RING_KIND] : "");
    kind_checks[kind]->setChecked((drc_kind_mask >> kind) & 1);
    kind_counts[kind] = new QLabel(QString::number(counts[kind]));
    grid->addWidget(kind_checks[kind], row, ring ? 1 : 0);
    grid->addWidget(kind_counts[kind], row, 2);
    // Kinds 7 to 10 end here, leaving their button and swatch pointers null; paint_swatches relies
    // on that to skip them.
    if (!BUTTON_LABELS[kind]) continue;
    colour_buttons[kind] = new QPushButton(BUTTON_LABELS[kind]);
    swatches[kind] = new QLabel;
    swatches[kind]->setFixedSize(24, 16);
    swatches[kind]->setFrameShape(QFrame::Box);
    grid->addWidget(colour_buttons[kind], row, 3);
    grid->addWidget(swatches[kind], row, 4);
    // Captured by value in the click handler, since the button must remember its colour and not
    // the loop's last one.
    const int colour_index = drc_kind_colour_index(kind);
    connect(colour_buttons[kind], &QPushButton::clicked, this, [this, colour_index] { pick_colour(colour_index); });
  }
  paint_swatches();
  pages->addTab(page_with(grids[0]), "Violations");
  pages->addTab(page_with(grids[1]), "More Violations");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages);
  layout->addWidget(buttons);
}

void CDRCErrorTypesSheet::paint_swatches() {
  for (int kind = 0; kind < DRC_KIND_COUNT; ++kind) {
    if (!swatches[kind]) continue;
    // A colour keeps red in its low byte and blue in the third, the reverse of the style sheet's
    // order. The value 0xFF8040 therefore becomes "#4080ff".
    const uint32_t c = colours[drc_kind_colour_index(kind)];
    swatches[kind]->setStyleSheet(
        QString::asprintf("background-color: #%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
  }
}

void CDRCErrorTypesSheet::pick_colour(int colour_index) {
  // Keeps an index outside the colour table from reaching the array accesses below.
  if (colour_index < 0 || colour_index >= DRC_COLOUR_COUNT) return;
  COLORREF chosen = colours[colour_index];
  // The picker receives the sheet's whole colour array besides the current colour. When it returns
  // false, nothing is taken over or repainted.
  if (!CLayerColor::colour_picker(colours[colour_index], colours, chosen)) return;
  colours[colour_index] = chosen;
  // Repaints all swatches rather than one, because several kinds may map to the same colour index.
  paint_swatches();
}

void CDRCErrorTypesSheet::accept() {
  // Bit n of the mask stands for kind n. Unticking kind 3 in a mask of 0x000F clears 1 << 3 = 8
  // and leaves 0x0007; bits beyond the last kind are carried over unchanged.
  uint16_t mask = drc_kind_mask;
  for (int kind = 0; kind < DRC_KIND_COUNT; ++kind)
    mask = kind_checks[kind]->isChecked() ? uint16_t(mask | (1u << kind)) : uint16_t(mask & ~(1u << kind));
  drc_kind_mask = mask;
  // Colours and mask are both written only here, so the dialog's Cancel drops them together.
  for (int i = 0; i < DRC_COLOUR_COUNT; ++i) set_drc_colour(i, colours[i]);
  QDialog::accept();
}

namespace {

// The review is the view's navigation in the DRC mode: the view draws the violations while it is open.
void create_review_window() {
  // An existing window is reused: it is shown again, raised and sent back to the first violation.
  if (!review_window) {
    auto* window = new CDRCErrorsDisplay(review_owner);
    review_window = window;
    // Must be set together with review_window, as the destroyed handler compares against it.
    review_window_id = window;
    // A window closed while a newer one opened (a load right after a clear) leaves the mode alone.
    QObject::connect(window, &QObject::destroyed, [window] {
      // Null means that no newer window has taken over, and an equal address means this one is
      // still the latest. If window A is closed and B opens before A is deleted, both variables
      // refer to B, so A's end does not switch off the mode B is using.
      const bool newest = review_window.isNull() || review_window_id == window;
      // The mode test leaves another navigation alone if the user has meanwhile switched to it.
      if (newest && nav_state.mode == NAV_DRC_VIOLATIONS) close_navigation();
    });
  }
  review_window->show();
  review_window->raise();
  review_window->navigate(DRC_NAV::FIRST);
}

void open_review_window() {
  // With a window present or the mode already on, the window is built or restarted directly.
  // Otherwise the mode is set, and create_review_window is registered as the navigation's
  // open_drc_review hook for that route.
  if (review_window || nav_state.mode == NAV_DRC_VIOLATIONS) create_review_window();
  else set_navigation_mode(NAV_DRC_VIOLATIONS, nullptr, nullptr);
}

void close_review_window() {
  // Forgotten at once: the window goes only when the event loop deletes it.
  CDRCErrorsDisplay* window = review_window.data();
  // The pointer was copied out first because this clears the only reference to the window. An open
  // request that follows at once then creates a fresh window instead of reviving the closing one.
  review_window = nullptr;
  if (window) window->close();
}

}  // namespace

void install_drc_review_window(QWidget* owner) {
  // Stored as a plain pointer and used as parent for review windows made later, so the owner has
  // to outlive the use of these hooks.
  review_owner = owner;
  navigation_hooks::open_drc_review = create_review_window;
  drc_overlay_hooks::collect_marks = collect_drc_marks;
  drc_review_hooks::open_review = open_review_window;
  drc_review_hooks::close_review = close_review_window;
}

// Null while no review is open, and also from the moment close_review_window is called, even if
// the old window has yet to be deleted.
CDRCErrorsDisplay* drc_review_window() { return review_window.data(); }
