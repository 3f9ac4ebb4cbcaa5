#pragma once
// The application's busy state. Every long operation opens a BUSY_SCOPE with a level:
//   1  redraws suspended (after a drawing pass in progress has ended),
//   2  as 1, and the main window with its floating dialogs disabled,
//   3  as 2, and the main window minimised.
// Scopes nest; an inner scope can raise the level, and everything is restored once, when the
// outermost scope closes. The window effects are hooks that the view and the application shell fill.

#include <cstdint>

struct BUSY_STATE {
  uint32_t nesting = 0;  // scopes open, all levels together
  int level = 0;         // highest level requested since the outermost scope opened; 0 when idle
  bool busy = false;     // from the first entry with a raised level until the outermost scope closes
};

extern BUSY_STATE busy_state;

class BUSY_SCOPE {
 public:
  explicit BUSY_SCOPE(int level);
  ~BUSY_SCOPE();
  BUSY_SCOPE(const BUSY_SCOPE&) = delete;
  BUSY_SCOPE& operator=(const BUSY_SCOPE&) = delete;
};
