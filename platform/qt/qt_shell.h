#pragma once
// Qt shell port: QDesktopServices::openUrl with the path as a file URL (or a web address as it is).

#include "platform/shell.h"

namespace platform {

class QT_SHELL : public SHELL_PORT {
 public:
  bool open(const std::string& path) override;
  // The desktop offers no "Open With" choice that a program can call: always false.
  bool open_with(const std::string& path) override;
};

}  // namespace platform
