#pragma once
// The exception family of the system. Operations throw by value; the guards at the command boundary
// catch by reference in the order USER_CANCEL_EXCEPTION, QTR_EXCEPTION, DEBUG_EXCEPTION, then the
// standard library's exceptions (std::bad_alloc for memory).

#include <exception>
#include <new>
#include <string>

struct QTR_EXC_BASE {
  virtual ~QTR_EXC_BASE() = default;
  virtual std::string message() const = 0;
};

struct QTR_EXCEPTION : QTR_EXC_BASE {
  std::string text;  // the complete message; empty when it was shown already
  // The error the text is shown as (an entry whose table text is "%s", such as 42); 0 shows it
  // unnumbered.
  int number = 0;

  QTR_EXCEPTION() = default;
  explicit QTR_EXCEPTION(std::string t) : text(std::move(t)) {}
  // Shows error `number` with the printf arguments, exactly as show_error_number does, and leaves
  // the text empty so that the guard that catches it shows nothing further.
  explicit QTR_EXCEPTION(int number, ...);
  std::string message() const override { return text; }
};

struct USER_CANCEL_EXCEPTION : QTR_EXC_BASE {
  std::string message() const override { return "Aborted by user"; }
};

// Work refused for its size: an operation whose work grows with the square of its input stops at a
// bound before it runs for minutes or exhausts the memory. A std::bad_alloc to the guards that
// recover from memory exhaustion, with the text that says which bound it met (shown as error 42
// where a guard can name it).
struct WORK_BOUND_EXCEPTION : std::bad_alloc {
  std::string text;
  explicit WORK_BOUND_EXCEPTION(std::string t) : text(std::move(t)) {}
  const char* what() const noexcept override { return text.c_str(); }
};

// Thrown and handled only by the automation command interface, which gives the two words meaning.
struct DEBUG_EXCEPTION : QTR_EXC_BASE {
  int code = 0;
  int word2 = 0;
  std::string text;
  DEBUG_EXCEPTION() = default;
  DEBUG_EXCEPTION(int c, int w, std::string t) : code(c), word2(w), text(std::move(t)) {}
  std::string message() const override { return text; }
};

// The unwinding of an exchange-format reader or writer back to its entry after it reported an error
// by number (or -1 for a cancel). Deliberately outside the QTR_EXC_BASE family: only the operation
// that set up the recovery point catches it.
struct OPERATION_ABORT {
  int code = -1;
};

// With a nonzero code unwinds to the running reader's or writer's recovery point; with 0 returns 0.
int abort_operation(int code);

[[noreturn]] void throw_error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void throw_system_error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The guards' reporting step for a caught QTR_EXCEPTION: nothing for an empty text, otherwise the
// text as an error (beep and box in the interactive modes): as its numbered error when it carries
// a number, else unnumbered (last error number -1).
void report_exception(const QTR_EXCEPTION& e);

// The message of a standard exception, cut to what fits a 200-character buffer.
void exception_text(std::string& out, const std::exception& e);
