#pragma once
// The view's cursor images, by resource number: our own drawings of a thin cross at the hot spot with
// a small sign of the tool beside it. 0 is the standard arrow.

#include <QCursor>

QCursor view_cursor(int resource);
// The sign drawn beside the cross for a resource ("" for none); tests check every mode has an image.
const char* view_cursor_sign(int resource);
