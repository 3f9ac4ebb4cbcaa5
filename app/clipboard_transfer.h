#pragma once
// Selected elements on the system clipboard, under the program's own MIME type, so that they can be
// copied between jobs and between running programs. The bytes are the clipboard block of the job
// model (model/clipboard_elements.h).

#include <cstdint>

inline constexpr const char* ELEMENTS_MIME_TYPE = "application/x-qtr-cam-data2";

// Registered once the main window exists; before that, copy fails with its message and paste does
// nothing. Unregistering (tests) forgets the registration.
void register_clipboard_format();
void unregister_clipboard_format();
bool clipboard_format_registered();

// The clipboard offers elements.
bool clipboard_has_elements();
// The selection with its reference point; with lock_to_process only this process may paste it.
// True only when the clipboard offers the elements afterwards; otherwise "Can't copy to clipboard".
bool copy_to_clipboard(int32_t reference_x, int32_t reference_y, bool lock_to_process);
// The clipboard's elements with their reference point at (x, y); nothing, silently, when the
// clipboard holds no well-formed block.
void paste_from_clipboard(int32_t x, int32_t y);
// Empties the clipboard when it holds what this program put there; false when it does not.
bool clear_own_clipboard();
// Empties the clipboard when it offers elements this process put there (Esc without a mode); false
// when it offers none, or another instance's copy, which stays.
bool drop_clipboard_elements();

// The document's Copy: the selection becomes the edit tool's reference shape and is copied at its
// reference point; the shape is dropped again when the copy fails.
bool copy_selection_at_reference(bool lock_to_process);
// The document's Paste: at the crosshair, where the reference shape is drawn; the shape goes.
void paste_at_crosshair();
