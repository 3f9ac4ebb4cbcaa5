// Elements on the system clipboard.
#include "app/clipboard_transfer.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

#include <unistd.h>

#include <memory>
#include <span>
#include <vector>

#include "edit/edit_tool.h"
#include "model/clipboard_elements.h"
#include "model/model_hooks.h"
#include "utility/messages.h"
#include "view/qt/edit_tool_adapter.h"

namespace {

bool format_registered = false;
// What this process put on the clipboard; the clipboard deletes it once another copy replaces it.
QPointer<QMimeData> placed_data;

QClipboard* system_clipboard() { return qGuiApp ? QGuiApplication::clipboard() : nullptr; }

// Only what this process placed is ever emptied: a copy of another instance, or of another program,
// stays. The window system's word counts where it has one; our own record where it has none.
bool owns_clipboard(QClipboard* clipboard) {
  return clipboard->ownsClipboard() || (placed_data && clipboard->mimeData() == placed_data);
}

uint32_t own_process_id() { return static_cast<uint32_t>(::getpid()); }

bool place_on_clipboard(const std::vector<uint8_t>& block) {
  QClipboard* clipboard = system_clipboard();
  if (!clipboard) return false;
  auto mime = std::make_unique<QMimeData>();
  mime->setData(ELEMENTS_MIME_TYPE,
                QByteArray(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size())));
  placed_data = mime.get();
  clipboard->setMimeData(mime.release());  // the clipboard owns it from here
  // Setting can fail without a word (no clipboard owner, a platform that refuses the size): only
  // what the clipboard offers afterwards counts, so that Cut never deletes what was not copied.
  return clipboard_has_elements();
}

}  // namespace

void register_clipboard_format() {
  format_registered = true;
  // Esc without a mode drops the copy's reference shape together with the copied elements.
  edit_tool_hooks::clear_clipboard_elements = drop_clipboard_elements;
}

void unregister_clipboard_format() {
  format_registered = false;
  edit_tool_hooks::clear_clipboard_elements = [] { return false; };
}
bool clipboard_format_registered() { return format_registered; }

bool clipboard_has_elements() {
  QClipboard* clipboard = system_clipboard();
  if (!clipboard) return false;
  const QMimeData* mime = clipboard->mimeData();
  return mime && mime->hasFormat(ELEMENTS_MIME_TYPE);
}

bool copy_to_clipboard(int32_t reference_x, int32_t reference_y, bool lock_to_process) {
  bool copied = false;
  if (format_registered) {
    std::vector<uint8_t> block;
    copied = copy_selection_block(block, reference_x, reference_y, lock_to_process ? own_process_id() : 0) &&
             place_on_clipboard(block);
  }
  if (!copied) show_error("Can't copy to clipboard");
  return copied;
}

void paste_from_clipboard(int32_t x, int32_t y) {
  if (!format_registered || !clipboard_has_elements()) return;
  const QByteArray data = system_clipboard()->mimeData()->data(ELEMENTS_MIME_TYPE);
  paste_clipboard_block(std::span(reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size())),
                        x, y, own_process_id());
}

bool clear_own_clipboard() {
  QClipboard* clipboard = system_clipboard();
  if (!clipboard || !owns_clipboard(clipboard)) return false;
  clipboard->clear();
  return true;
}

bool drop_clipboard_elements() {
  if (!clipboard_has_elements() || !owns_clipboard(system_clipboard())) return false;
  system_clipboard()->clear();
  return true;
}

bool copy_selection_at_reference(bool lock_to_process) {
  lRECT box;
  if (!edit_tool.set_reference_from_selection(box, false)) return false;
  const bool copied = copy_to_clipboard(edit_tool.reference_anchor.x, edit_tool.reference_anchor.y, lock_to_process);
  if (!copied) edit_tool.set_reference_shape(nullptr);
  return copied;
}

void paste_at_crosshair() {
  const lPOINT at = model_hooks::cursor_position();
  edit_tool.set_reference_shape(nullptr);
  paste_from_clipboard(at.x, at.y);
}
