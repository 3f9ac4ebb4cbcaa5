#pragma once
// The quote and DFM control the program hosts: an outside component that decides which checks to
// run. It sends each command line through its DoDFM_Event and receives the answer through DFMDone.
// The desktop program's stand-in is a command console in the hosted dialog; camtool's is the script
// runner. Only these members are used.

#include <functional>
#include <string>

namespace platform {

class KESTABID {
 public:
  virtual ~KESTABID() = default;

  // Starts the control's session; the argument is a job file path or empty.
  virtual void Initialize(const std::string& start_argument) = 0;
  // The answer to one command: status "Yes" or the number, the command line, the response lines.
  virtual void DFMDone(const std::string& status, const std::string& command, const std::string& response) = 0;
  // A click in the view while cursor reporting is on: "x, y" in display units.
  virtual void CursorPosition(const std::string& text) = 0;
  // Writes the quote file; "OK", a text containing "Failed", or a text for the user.
  virtual std::string SaveWBQFile(const std::string& path) = 0;
  // Asked before the hosted dialog closes; false keeps it open.
  virtual bool Close() = 0;
  // The control's working folder: relative paths in commands are taken from it.
  virtual std::string TempDirectory() const = 0;
  // The job file the control replaced, restored when the dialog closes; empty for none.
  virtual std::string OriginalCustomerBinFile() const = 0;

  // Raised with each command line; the host runs the command before it returns.
  std::function<void(const std::string& rule)> DoDFM_Event;
};

}  // namespace platform
