// The custom toolbar.
#include "app/custom_toolbar.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStandardPaths>
#include <QToolButton>

#include <algorithm>
#include <cctype>
#include <memory>

#include "app/main_frame.h"
#include "app/settings/profile.h"
#include "dialogs/generic_dialogs.h"
#include "platform/dialog_port.h"
#include "platform/ui_port.h"
#include "utility/messages.h"
#include "utility/qt/small_dialogs.h"

namespace {

// Also names the default button's image file: custom_bar_image_name turns it into "Visibility And
// Display.bmp".
constexpr const char* DEFAULT_COMMAND = "Setup | Visibility And Display";
constexpr int BUTTON_WIDTH = 50, BUTTON_HEIGHT = 32;
// Larger files are no toolbar image; the reader never decodes them.
constexpr qint64 LARGEST_IMAGE_FILE = 256 * 1024;

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  // For " Open " the first kept index is 1 and the last is 4, so 4 characters are taken. A text of
  // blanks and tabs alone has already returned empty.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string lowercase(std::string text) {
  // The cast matters: std::tolower is undefined for negative values, which a plain char can hold
  // for bytes above 127.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// "Setup | Visibility And Display" gives "Visibility And Display"; a path without a bar is its own
// last part.
std::string last_part(const std::string& path) {
  const size_t bar = path.rfind('|');
  return trimmed(bar == std::string::npos ? path : path.substr(bar + 1));
}

// The menu picker leaves the trailing dots out of its paths; saved paths may hold them.
std::string plain_menu_text(const QString& text) {
  std::string plain = lowercase(trimmed(menu_item_text(text)));
  while (!plain.empty() && plain.back() == '.') plain.pop_back();
  // Trimmed a second time because cutting the dots can uncover a blank: "Open ..." becomes "open "
  // and then "open".
  return trimmed(plain);
}

// Empty parts are kept, so "A||B" gives three parts and an empty path gives one empty part. The
// result therefore has at least one element, which find_menu_path relies on to return from inside
// its loop.
std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t bar = path.find('|', start);
    parts.push_back(trimmed(path.substr(start, bar == std::string::npos ? std::string::npos : bar - start)));
    if (bar == std::string::npos) return parts;
    start = bar + 1;
  }
}

// The image is a toolbar image only when it reads and fits 26 x 26; the size comes from the header.
bool fits_button(const QString& path, QImage* image = nullptr) {
  // A missing file has size 0 and passes this test; the invalid image size below turns it away.
  if (QFileInfo(path).size() > LARGEST_IMAGE_FILE) return false;
  QImageReader reader(path);
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > CUSTOM_BAR_IMAGE_SIZE || size.height() > CUSTOM_BAR_IMAGE_SIZE) return false;
  QImage read = reader.read();
  if (read.isNull()) return false;
  // The caller's image is written only on success, so it stays null for a file that is refused.
  if (image) *image = std::move(read);
  return true;
}

// True when the path names an entry directly inside the folder (the folder's links resolved, the
// entry's own name not followed).
bool directly_inside(const std::string& path, const std::string& folder) {
  const QFileInfo info(QString::fromStdString(path));
  return QDir(info.absolutePath()).canonicalPath() == QDir(QString::fromStdString(folder)).canonicalPath() &&
         info.fileName() != "." && info.fileName() != "..";
}

}  // namespace

// ---- helpers ---------------------------------------------------------------------------------------

std::string custom_bar_bitmaps_folder() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  const QString folder = base + "/Quenterra/" + QCoreApplication::applicationName() + "/Bitmaps";
  // mkpath also succeeds when the folder is already there, so callers can ask for the path again
  // at no risk to its contents.
  QDir().mkpath(folder);
  return folder.toStdString() + "/";
}

// The name depends on the last part alone, so "File | Open" and "Project | Open" share "Open.bmp".
std::string custom_bar_image_name(const std::string& command_path) {
  std::string name = last_part(command_path);
  for (char& c : name)
    if (c == '/' || c == '\\' || c == ':' || c == '\0') c = '_';
  // Runs after the separators are replaced, so "../x" is first ".._x" and then "_x". A name made
  // only of dots finds no other character; min turns that npos into the full length, the name
  // empties and "_" takes its place.
  name.erase(0, std::min(name.find_first_not_of('.'), name.size()));
  if (name.empty()) name = "_";
  return name + ".bmp";
}

// Goes down one menu level per path part and gives up at the first part that has no match. submenu
// is written only when the result is 0.
int find_menu_path(const QMenuBar* bar, const std::string& path, QMenu** submenu) {
  if (!bar) return -1;
  QList<QAction*> level = bar->actions();
  const std::vector<std::string> parts = split_path(path);
  for (size_t depth = 0; depth < parts.size(); ++depth) {
    const std::string wanted = plain_menu_text(QString::fromStdString(parts[depth]));
    const QAction* match = nullptr;
    for (const QAction* action : level)
      if (!action->isSeparator() && plain_menu_text(action->text()) == wanted) match = action;  // the lower wins
    if (!match) return -1;
    if (depth + 1 == parts.size()) {
      if (match->menu()) {
        if (submenu) *submenu = match->menu();
        return 0;
      }
      // An action without data reads as 0, which is reported as -1 so that 0 keeps its one
      // meaning, a submenu.
      const int id = match->data().toInt();
      return id >= 1 ? id : -1;
    }
    // More parts follow but this item opens no menu, so the path cannot be completed.
    if (!match->menu()) return -1;
    level = match->menu()->actions();
  }
  return -1;
}

// ---- the bar -------------------------------------------------------------------------------------

CCustomToolBar::CCustomToolBar(const char* name, int first, int last, QMainWindow* frame)
    : QToolBar(QString::fromUtf8(name), frame),
      section(std::string(PROFILE_PERSISTANCE) + "\\" + name),
      max_buttons(last - first + 1),
      first_id(first),
      frame_(frame) {
  // QMainWindow tells toolbars apart by object name when it saves and restores its layout, so the
  // name has to be stable and unique.
  setObjectName(QString::fromUtf8(name));
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // With this policy Qt delivers right clicks to contextMenuEvent.
  setContextMenuPolicy(Qt::DefaultContextMenu);
}

// The derived class is already destroyed here, so saving must not call the virtual members; save
// uses only the section name and the two lists.
CCustomToolBar::~CCustomToolBar() { save_if_modified(); }

void CCustomToolBar::save_if_modified() {
  if (!modified) return;
  save();
  modified = false;
}

// Appends to the lists, so they must be empty; rebuild calls it once, before loaded is set. A
// missing count reads as -1 and leaves them empty, and rebuild then adds the default button.
void CCustomToolBar::load() {
  int count = get_profile_int(section.c_str(), "NumButtons", -1);
  if (count < 0) return;
  // A larger saved count would give buttons ids beyond the bar's last one.
  count = std::min(count, max_buttons);
  for (int i = 0; i < count; ++i) {
    const std::string number = std::to_string(i + 1);
    commands.push_back(get_profile_string(section.c_str(), number.c_str(), ""));
    labels.push_back(get_profile_string(section.c_str(), (number + "Text").c_str(), ""));
  }
}

void CCustomToolBar::save() {
  // The section goes first, or the keys of removed buttons would stay behind when the list has
  // become shorter.
  delete_profile_section(section.c_str());
  write_profile_int(section.c_str(), "NumButtons", static_cast<int32_t>(commands.size()));
  for (size_t i = 0; i < commands.size(); ++i) {
    const std::string number = std::to_string(i + 1);
    write_profile_string(section.c_str(), number.c_str(), commands[i]);
    // Empty labels are left out, because load reads a missing "1Text" key as empty anyway.
    if (!labels[i].empty()) write_profile_string(section.c_str(), (number + "Text").c_str(), labels[i]);
  }
}

// The first call also loads the saved buttons; later calls only redraw the lists. Button ids and
// numbers come from list positions, so after a removal the following buttons shift and the whole
// row is made anew.
void CCustomToolBar::rebuild() {
  const bool was_loaded = loaded;
  if (!loaded) {
    before_load();
    load();
    if (commands.empty()) add_default_button();
    setIconSize(QSize(CUSTOM_BAR_IMAGE_SIZE, CUSTOM_BAR_IMAGE_SIZE));
  }
  clear();
  buttons_width = 0;
  for (int i = 0; i < static_cast<int>(commands.size()); ++i) set_up_button(i);
  if (was_loaded && frame_) frame_->update();
  loaded = true;
}

void CCustomToolBar::set_up_button(int i) {
  auto* action = new QAction(this);
  action->setData(first_id + i);
  QImage image;
  // A button shows its image or its label, not both, and a usable image wins. That is why
  // change_text removes the image file.
  if (fits_button(QString::fromStdString(image_path(i)), &image)) action->setIcon(QPixmap::fromImage(image));
  else action->setText(QString::fromStdString(button_label(i)));
  action->setToolTip(QString::fromStdString(tooltip_text(i)));
  const int id = first_id + i;
  connect(action, &QAction::triggered, this, [this, id] { execute(id); });
  connect(action, &QAction::hovered, this, [this] { show_status_hint(); });
  addAction(action);
  // The tool button exists only after addAction, so its size can be set no earlier.
  if (QWidget* button = widgetForAction(action)) {
    button->setMinimumSize(BUTTON_WIDTH, BUTTON_HEIGHT);
    // A button that asks for 30 pixels counts as 50, one that asks for 80 counts as 80.
    buttons_width += std::max(BUTTON_WIDTH, button->sizeHint().width());
  }
}

// Compares the whole path text, blanks around the bars included.
int CCustomToolBar::find_button(const std::string& path) const {
  const std::string wanted = lowercase(path);
  for (size_t i = 0; i < commands.size(); ++i)
    if (lowercase(commands[i]) == wanted) return static_cast<int>(i);
  return -1;
}

// The index must be valid, as it is not checked. Button 0 without a label shows "1".
std::string CCustomToolBar::button_label(int i) const {
  return labels[static_cast<size_t>(i)].empty() ? std::to_string(i + 1) : labels[static_cast<size_t>(i)];
}

void CCustomToolBar::show_status_hint() { platform::ui_port().set_status_pane(0, "Right click to customize toolbar"); }

// The menu belongs to the bar, but contextMenuEvent deletes it after use. Adding is offered while
// there is room, the change rows need a button under the click, and removal needs at least two
// buttons.
QMenu* CCustomToolBar::build_context_menu(int index) {
  auto* menu = new QMenu(this);
  auto add = [menu](const std::string& text, int command) {
    menu->addAction(QString::fromStdString(text))->setData(command);
  };
  const int count = static_cast<int>(commands.size());
  add("Info", CUSTOM_BAR_INFO);
  if (count < max_buttons) add("Add A New Button", CUSTOM_BAR_ADD);
  if (index >= 0 && index < count) {
    const std::string number = std::to_string(index + 1);
    add("Change Button " + number, CUSTOM_BAR_CHANGE);
    add("Change Text " + number, CUSTOM_BAR_CHANGE_TEXT);
    add("Change Image " + number, CUSTOM_BAR_CHANGE_IMAGE);
  }
  if (count > 1) {
    if (index >= 0 && index < count) add("Remove Button " + std::to_string(index + 1), CUSTOM_BAR_REMOVE);
    add("Remove All", CUSTOM_BAR_REMOVE_ALL);
  }
  add("Close the toolbar", CUSTOM_BAR_CLOSE);
  return menu;
}

void CCustomToolBar::contextMenuEvent(QContextMenuEvent* event) {
  context_index = -1;
  // A click beside the buttons finds no action and leaves the index at -1.
  if (QAction* under = actionAt(event->pos())) context_index = under->data().toInt() - first_id;
  std::unique_ptr<QMenu> menu(build_context_menu(context_index));
  // exec returns null when the menu is dismissed. The chosen action belongs to the menu, so its
  // data is read while the menu still lives.
  if (QAction* chosen = menu->exec(event->globalPos())) run_context_command(chosen->data().toInt(), context_index);
}

// Returns false without touching the lists for an empty path (a cancelled pick), a command already
// on a button, this one included, or a full bar. commands and labels run in parallel, so every
// edit changes both.
bool CCustomToolBar::add_or_change(const std::string& path, int index) {
  if (path.empty()) return false;
  if (const int existing = find_button(path); existing >= 0) {
    show_error("\"%s\"\nis already mapped to button #%d", path.c_str(), existing + 1);
    return false;
  }
  if (index < 0) {
    if (static_cast<int>(commands.size()) >= max_buttons) return false;
    commands.push_back(path);
    labels.emplace_back();
    show_message("Added button #%d:\n\"%s\"", static_cast<int>(commands.size()), path.c_str());
  } else {
    commands[static_cast<size_t>(index)] = path;
    // The old label described the previous command.
    labels[static_cast<size_t>(index)].clear();
    show_message("Button #%d changed to:\n\"%s\"", index + 1, path.c_str());
  }
  modified = true;
  rebuild();
  return true;
}

void CCustomToolBar::change_text(int index, const std::string& text) {
  // A text equal to the button's own number is stored as no label: "3" on index 2 becomes empty,
  // so the shown number follows the button if it moves.
  labels[static_cast<size_t>(index)] = text == std::to_string(index + 1) ? std::string() : text;
  // The image goes so that the text shows; only a file directly inside the Bitmaps folder.
  const std::string image = image_path(index);
  if (directly_inside(image, custom_bar_bitmaps_folder())) QFile::remove(QString::fromStdString(image));
  set_status_text("Text changed");
  modified = true;
  rebuild();
}

// All tests come before the old image is removed, so a refused file leaves the button as it was.
bool CCustomToolBar::change_image(int index, const std::string& chosen) {
  const std::string target = image_path(index);
  // Without this test the removal below would delete the very file that is to be copied.
  if (chosen == target) {
    show_error("This bitmap is already mapped to the button");
    return false;
  }
  if (!fits_button(QString::fromStdString(chosen))) {
    show_error(
        "%s is not a valid bitmap file.\nLargest supported bitmap is %d by %d pixels.\nFree icon images "
        "are offered at https://icons.quenterra.example",
        chosen.c_str(), CUSTOM_BAR_IMAGE_SIZE, CUSTOM_BAR_IMAGE_SIZE);
    return false;
  }
  if (!directly_inside(target, custom_bar_bitmaps_folder())) return false;
  const QString target_path = QString::fromStdString(target);
  QFile::remove(target_path);  // a link is removed itself, never written through
  // QFile::copy does not overwrite an existing file, which is why the old one has to go first.
  if (!QFile::copy(QString::fromStdString(chosen), target_path)) return false;
  set_status_text("Image changed");
  modified = true;
  rebuild();
  return true;
}

void CCustomToolBar::run_context_command(int command, int index) {
  // Checked again here because the index comes from the caller; commands that need a button do
  // nothing without one.
  const bool on_button = index >= 0 && index < static_cast<int>(commands.size());
  switch (command) {
    case CUSTOM_BAR_ADD: add_or_change(pick_command(), -1); break;
    case CUSTOM_BAR_CHANGE:
      if (on_button) add_or_change(pick_command(), index);
      break;
    case CUSTOM_BAR_REMOVE:
      if (on_button && ask_question("Remove \"%s\"", commands[static_cast<size_t>(index)].c_str())) {
        // Both lists lose the same position, or the later labels would move to the wrong commands.
        commands.erase(commands.begin() + index);
        labels.erase(labels.begin() + index);
        modified = true;
        rebuild();
      }
      break;
    case CUSTOM_BAR_REMOVE_ALL:
      if (ask_question("Remove all buttons")) {
        commands.clear();
        labels.clear();
        // The bar goes back to its default button so that there is still something to click.
        add_default_button();
        modified = true;
        rebuild();
      }
      break;
    case CUSTOM_BAR_INFO: {
      std::string text;
      for (size_t i = 0; i < commands.size(); ++i)
        text += "Button " + std::to_string(i + 1) + ": " + commands[i] + "\n";
      message_box_f("Custom Toolbar", "%s", text.c_str());
      break;
    }
    case CUSTOM_BAR_CLOSE: hide(); break;
    case CUSTOM_BAR_CHANGE_TEXT:
      if (on_button) {
        std::string text = button_label(index);
        if (ask_text("Enter the text you want on the button", text)) change_text(index, text);
      }
      break;
    case CUSTOM_BAR_CHANGE_IMAGE:
      if (on_button) {
        platform::FILE_DIALOG_REQUEST request;
        request.title = "Pick a bitmap image";
        request.accept_text = "Pick";
        request.filter = "Bitmaps (*.bmp)|*.bmp||";
        request.start = image_path(index);
        request.default_extension = "bmp";
        const std::vector<std::string> chosen = platform::dialog_port().choose_files(request);
        // An empty list means that no file was chosen.
        if (!chosen.empty()) change_image(index, chosen.front());
      }
      break;
    default: break;
  }
}

// Clicks, routed command ids and the Alt shortcuts all arrive here; the derived bar decides what a
// button does.
void CCustomToolBar::execute(int command_id) { run_button(command_id); }

// ---- the menu-command bar --------------------------------------------------------------------------

CCmdCustomToolBar::~CCmdCustomToolBar() = default;

std::string CCmdCustomToolBar::tooltip_text(int i) const {
  std::string tip = last_part(commands[static_cast<size_t>(i)]);
  // Indexes 0 to 8 are buttons 1 to 9, the ones that have an Alt key.
  if (i < 9) tip += " (Alt+" + std::to_string(i + 1) + ")";
  return tip;
}

// Leaves modified alone, so a default button added while loading is not written to the profile
// until the user edits the bar.
void CCmdCustomToolBar::add_default_button() {
  commands.emplace_back(DEFAULT_COMMAND);
  labels.emplace_back();
  const std::string target = custom_bar_bitmaps_folder() + custom_bar_image_name(DEFAULT_COMMAND);
  const QString supplied = QCoreApplication::applicationDirPath() + "/Bitmaps/" +
                           QString::fromStdString(custom_bar_image_name(DEFAULT_COMMAND));
  // The supplied image is copied only when the user's folder has none of that name, so an image
  // the user chose is kept.
  if (!QFileInfo::exists(QString::fromStdString(target)) && QFileInfo::exists(supplied))
    QFile::copy(supplied, QString::fromStdString(target));
}

std::string CCmdCustomToolBar::pick_command() {
  // The menu tree as the user knows it, not a flat list of every path.
  CMenuPicker picker(frame_ ? frame_->menuBar() : nullptr, '|', frame_);
  // An empty path tells add_or_change that nothing was picked.
  if (picker.exec() != QDialog::Accepted) return {};
  return picker.picked;
}

std::string CCmdCustomToolBar::image_path(int i) const {
  return custom_bar_bitmaps_folder() + custom_bar_image_name(commands[static_cast<size_t>(i)]);
}

// The path is looked up in the live menu at each run, so a button whose item has since gone ends
// in the error below.
void CCmdCustomToolBar::run_button(int command_id) {
  const int i = command_id - first_id;
  // All 31 ids are routed even when the bar holds fewer buttons. Id 33681 gives index 2, which
  // needs at least three.
  if (i < 0 || i >= static_cast<int>(commands.size())) return;
  const std::string& path = commands[static_cast<size_t>(i)];
  QMenu* submenu = nullptr;
  const int id = find_menu_path(frame_ ? frame_->menuBar() : nullptr, path, &submenu);
  if (id >= 1) {
    // Only a CMainFrame can take the command; with another kind of frame the click does nothing.
    if (auto* frame = dynamic_cast<CMainFrame*>(frame_)) frame->post_frame_command(id);
  } else if (id == 0 && submenu) {
    submenu->popup(QCursor::pos());
  } else {
    show_error("Cannot execute:\n\"%s\"", path.c_str());
  }
}

CCmdCustomToolBar* add_custom_toolbar(QMainWindow* frame, const ADD_COMMAND& add) {
  auto* bar = new CCmdCustomToolBar(CUSTOM_BAR_NAME, CUSTOM_BAR_FIRST_ID, CUSTOM_BAR_LAST_ID, frame);
  frame->addToolBar(Qt::TopToolBarArea, bar);
  // rebuild calls pure virtual members, so it has to wait until the derived bar is fully
  // constructed and cannot run in the base constructor.
  bar->rebuild();
  // The handlers given to add may outlive the bar; the guarded pointer turns null when it is
  // destroyed, and they then do nothing.
  const QPointer<CCmdCustomToolBar> guarded(bar);
  for (int id = CUSTOM_BAR_FIRST_ID; id <= CUSTOM_BAR_LAST_ID; ++id)
    add(id,
        [guarded, id] {
          if (guarded) guarded->execute(id);
        },
        {});
  for (int id = CUSTOM_BAR_ALT_FIRST_ID; id <= CUSTOM_BAR_ALT_LAST_ID; ++id) {
    // The two id ranges lie 32 apart: 33713 becomes 33681, the third button.
    const int button_id = id - (CUSTOM_BAR_ALT_FIRST_ID - CUSTOM_BAR_FIRST_ID);
    add(id,
        [guarded, button_id] {
          if (guarded) guarded->execute(button_id);
        },
        {});
    auto* shortcut = new QAction(frame);
    // For id 33713 the key is Key_1 + 2, so Alt+3 runs button 3.
    shortcut->setShortcut(QKeySequence(Qt::ALT | static_cast<Qt::Key>(Qt::Key_1 + id - CUSTOM_BAR_ALT_FIRST_ID)));
    shortcut->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QAction::triggered, bar, [guarded, button_id] {
      if (guarded) guarded->execute(button_id);
    });
    // The shortcut works only once its action is added to a widget of the window, here the frame
    // itself.
    frame->addAction(shortcut);
  }
  return bar;
}
