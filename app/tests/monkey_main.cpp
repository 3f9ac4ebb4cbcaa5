// lumora_monkey: the desktop program under seeded random keys and mouse, to find crashes that only a
// working session reaches. It starts the program as lumoradlx does (the files named are opened), can run
// an automation script in the DFM console first (a comparison, say), then sends random input to whatever
// has the input: a popup menu, else a modal dialog, else the view or the frame. The seed and every event
// go to the log, flushed line by line, so a crash can be replayed with the same seed.
//
//   lumora_monkey --seed N (--minutes M | --events N) [--log FILE] [--script FILE] [FILE...]
//
// Exit status 0 when the time or event budget ran out or the program closed itself, 2 for bad
// arguments, 3 when the program stopped answering (no event for the stall limit).

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/k4170_app.h"
#include "app/main_frame.h"
#include "app/quote_dialog_commands.h"
#include "app/tenderix_dialog.h"
#include "platform/cancel_port.h"

namespace {

struct OPTIONS {
  uint64_t seed = 1;
  double minutes = 0;
  uint64_t events = 0;
  std::string log_path;
  std::string script;
};

FILE* log_file = stderr;
std::atomic<int64_t> last_tick_ms{0};
std::atomic<uint64_t> event_count{0};

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void log_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(log_file, format, args);
  va_end(args);
  std::fputc('\n', log_file);
  std::fflush(log_file);
}

std::string widget_name(const QWidget* w) {
  if (!w) return "-";
  std::string name = w->metaObject()->className();
  const QString title = w->windowTitle();
  if (!title.isEmpty()) name += " '" + title.toStdString() + "'";
  return name;
}

// Keys a user presses in this program: the view's letters and function keys, editing keys, the
// navigation keys and the digits of the dialogs' fields.
const Qt::Key KEYS[] = {
    Qt::Key_A,      Qt::Key_B,      Qt::Key_C,        Qt::Key_D,    Qt::Key_E,    Qt::Key_F,      Qt::Key_G,
    Qt::Key_H,      Qt::Key_I,      Qt::Key_J,        Qt::Key_K,    Qt::Key_L,    Qt::Key_M,      Qt::Key_N,
    Qt::Key_O,      Qt::Key_P,      Qt::Key_Q,        Qt::Key_R,    Qt::Key_S,    Qt::Key_T,      Qt::Key_U,
    Qt::Key_V,      Qt::Key_W,      Qt::Key_X,        Qt::Key_Y,    Qt::Key_Z,    Qt::Key_0,      Qt::Key_1,
    Qt::Key_2,      Qt::Key_3,      Qt::Key_4,        Qt::Key_5,    Qt::Key_6,    Qt::Key_7,      Qt::Key_8,
    Qt::Key_9,      Qt::Key_F1,     Qt::Key_F2,       Qt::Key_F3,   Qt::Key_F4,   Qt::Key_F5,     Qt::Key_F6,
    Qt::Key_F7,     Qt::Key_F8,     Qt::Key_F9,       Qt::Key_F10,  Qt::Key_F11,  Qt::Key_F12,    Qt::Key_Escape,
    Qt::Key_Return, Qt::Key_Delete, Qt::Key_Insert,   Qt::Key_Home, Qt::Key_End,  Qt::Key_PageUp, Qt::Key_PageDown,
    Qt::Key_Left,   Qt::Key_Right,  Qt::Key_Up,       Qt::Key_Down, Qt::Key_Plus, Qt::Key_Minus,  Qt::Key_Space,
    Qt::Key_Tab,    Qt::Key_Period, Qt::Key_Backspace};

class MONKEY : public QObject {
 public:
  MONKEY(CK4170App& app, const OPTIONS& options) : app_(app), options_(options), random_(options.seed) {}

  void start() {
    started_ms_ = now_ms();
    schedule();
  }

 private:
  uint32_t pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random_); }
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }

  bool budget_spent() const {
    if (options_.events && event_count >= options_.events) return true;
    return options_.minutes > 0 && double(now_ms() - started_ms_) >= options_.minutes * 60000.0;
  }

  // What has the input now: a popup, a modal dialog, else the frame's view (or now and then the frame,
  // whose menu bar and shortcuts answer there).
  QWidget* target() {
    if (QWidget* w = QApplication::activePopupWidget()) return w;
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    CMainFrame* frame = app_.frame();
    if (!frame) return nullptr;
    if (QWidget* focus = QApplication::focusWidget(); focus && chance(0.3)) return focus;
    if (frame->view() && chance(0.85)) return frame->view();
    return frame;
  }

  // Qt does not fire a timer again while its own slot runs, so each tick arms a new one first: the
  // next event then also reaches a modal loop the current one opened.
  void schedule() {
    QTimer::singleShot(2, this, [this] { tick(); });
  }

  void tick() {
    last_tick_ms = now_ms();
    if (finishing_) return;
    schedule();
    if (budget_spent()) {
      finish("the budget ran out");
      return;
    }
    // A handler that opens a modal loop runs this timer again inside it: deep enough, only close what
    // is open so the stack unwinds.
    if (depth_ > 6) {
      if (QWidget* w = QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                         : QApplication::activeModalWidget()) {
        log_line("%llu escape-deep %s", (unsigned long long)event_count.load(), widget_name(w).c_str());
        ++event_count;
        QTest::keyClick(w, Qt::Key_Escape);
      }
      return;
    }
    ++depth_;
    act();
    --depth_;
  }

  void act() {
    QWidget* w = target();
    if (!w) return;
    const uint64_t n = event_count++;
    const bool modal = w == QApplication::activeModalWidget();
    // A dialog held open for long gets Escape, so the run is not spent in one file chooser.
    if (modal && w == last_modal_) {
      if (++modal_events_ > 15 && chance(0.2)) {
        log_line("%llu escape %s", (unsigned long long)n, widget_name(w).c_str());
        QTest::keyClick(w, Qt::Key_Escape);
        return;
      }
    } else {
      last_modal_ = modal ? w : nullptr;
      modal_events_ = 0;
    }
    const int width = std::max(1, w->width()), height = std::max(1, w->height());
    const QPoint at{int(pick(uint32_t(width))), int(pick(uint32_t(height)))};
    const uint32_t roll = pick(100);
    if (w == QApplication::activeModalWidget() && !logged_texts_.count(w)) {
      // What a message box asks tells the log reader where the run was.
      logged_texts_.insert(w);
      if (auto* box = qobject_cast<QMessageBox*>(w)) log_line("   text: %s", box->text().toStdString().c_str());
    }
    // A menu row is chosen as the user chooses it, from the event loop: not while an operation
    // dispatches events from its cancel poll (which lets no user input through).
    if (roll < 8 && !modal && !QApplication::activePopupWidget() && !platform::cancel_port().pumping() &&
        menu_command(n))
      return;
    if (roll < 50) {
      const Qt::Key key = KEYS[pick(sizeof(KEYS) / sizeof(KEYS[0]))];
      Qt::KeyboardModifiers mods = Qt::NoModifier;
      const uint32_t m = pick(100);
      if (m < 12) mods = Qt::ShiftModifier;
      else if (m < 27) mods = Qt::ControlModifier;
      else if (m < 30) mods = Qt::AltModifier;
      else if (m < 32) mods = Qt::ControlModifier | Qt::ShiftModifier;
      // Closing the program's window ends the run early: leave those two to the menu.
      if ((mods & Qt::AltModifier) && key == Qt::Key_F4) mods = Qt::NoModifier;
      log_line("%llu key %d mods %d %s", (unsigned long long)n, int(key), int(mods), widget_name(w).c_str());
      QTest::keyClick(w, key, mods);
    } else if (roll < 80) {
      const Qt::MouseButton button = roll < 65 ? Qt::LeftButton : (roll < 73 ? Qt::RightButton : Qt::MiddleButton);
      const Qt::KeyboardModifiers mods = chance(0.15) ? Qt::ShiftModifier : Qt::NoModifier;
      log_line("%llu click %d at %d,%d %s", (unsigned long long)n, int(button), at.x(), at.y(), widget_name(w).c_str());
      QTest::mouseClick(w, button, mods, at);
    } else if (roll < 86) {
      log_line("%llu dclick at %d,%d %s", (unsigned long long)n, at.x(), at.y(), widget_name(w).c_str());
      QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, at);
    } else if (roll < 94) {
      const QPoint to{int(pick(uint32_t(width))), int(pick(uint32_t(height)))};
      log_line("%llu drag %d,%d to %d,%d %s", (unsigned long long)n, at.x(), at.y(), to.x(), to.y(),
               widget_name(w).c_str());
      QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at);
      if (!alive(w)) return;
      for (int step = 1; step <= 4 && alive(w); ++step) QTest::mouseMove(w, at + (to - at) * step / 4);
      if (alive(w)) QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, to);
    } else {
      log_line("%llu move %d,%d %s", (unsigned long long)n, at.x(), at.y(), widget_name(w).c_str());
      QTest::mouseMove(w, at);
    }
  }

  // A row of the frame's menus chosen at random and run as a click on it would; false when none.
  bool menu_command(uint64_t n) {
    CMainFrame* frame = app_.frame();
    if (!frame || !frame->menuBar()) return false;
    std::vector<QAction*> rows;
    std::vector<QMenu*> menus;
    for (QAction* a : frame->menuBar()->actions())
      if (a->menu()) menus.push_back(a->menu());
    while (!menus.empty()) {
      QMenu* menu = menus.back();
      menus.pop_back();
      // Menus fill their rows as they open.
      emit menu->aboutToShow();
      for (QAction* a : menu->actions()) {
        if (a->menu()) menus.push_back(a->menu());
        else if (!a->isSeparator() && a->isEnabled() && !a->text().contains("Exit")) rows.push_back(a);
      }
    }
    if (rows.empty()) return false;
    QAction* row = rows[pick(uint32_t(rows.size()))];
    log_line("%llu menu '%s'", (unsigned long long)n, row->text().toStdString().c_str());
    row->trigger();
    return true;
  }

  // Whether the widget still exists after an event that may have closed it.
  static bool alive(QWidget* w) {
    for (QWidget* top : QApplication::allWidgets())
      if (top == w) return true;
    return false;
  }

  void finish(const char* why) {
    finishing_ = true;
    log_line("end after %llu events: %s", (unsigned long long)event_count.load(), why);
    std::fflush(log_file);
    // Leave without the save question or the program's own shut-down dialogs.
    std::_Exit(0);
  }

  CK4170App& app_;
  OPTIONS options_;
  std::mt19937_64 random_;
  int64_t started_ms_ = 0;
  int depth_ = 0;
  QWidget* last_modal_ = nullptr;
  std::set<const QWidget*> logged_texts_;
  uint32_t modal_events_ = 0;
  bool finishing_ = false;
};

void usage() {
  std::fputs("usage: lumora_monkey --seed N (--minutes M | --events N) [--log FILE] [--script FILE] [FILE...]\n",
             stderr);
}

}  // namespace

int main(int argc, char** argv) {
  OPTIONS options;
  std::vector<char*> program_args{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        usage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--seed") options.seed = std::strtoull(value().c_str(), nullptr, 10);
    else if (a == "--minutes") options.minutes = std::atof(value().c_str());
    else if (a == "--events") options.events = std::strtoull(value().c_str(), nullptr, 10);
    else if (a == "--log") options.log_path = value();
    else if (a == "--script") options.script = value();
    else if (a.rfind("--", 0) == 0) {
      usage();
      return 2;
    } else program_args.push_back(argv[i]);
  }
  if (options.minutes <= 0 && options.events == 0) {
    usage();
    return 2;
  }
  if (!options.log_path.empty()) {
    log_file = std::fopen(options.log_path.c_str(), "w");
    if (!log_file) {
      std::perror(options.log_path.c_str());
      return 2;
    }
  }
  log_line("seed %llu", (unsigned long long)options.seed);

  // A stalled run (a loop that never returns to the event loop) is reported, not waited for.
  last_tick_ms = now_ms();
  std::thread([] {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::seconds(5));
      if (now_ms() - last_tick_ms > 300000) {
        log_line("stalled after %llu events", (unsigned long long)event_count.load());
        std::_Exit(3);
      }
    }
  }).detach();

  int program_argc = int(program_args.size());
  program_args.push_back(nullptr);
  CK4170App app(program_argc, program_args.data());
  if (!app.InitInstance()) return 0;
  MONKEY monkey(app, options);
  // The files named open at the first idle pass; the script and the input start after it.
  QTimer::singleShot(500, &app, [&] {
    if (!options.script.empty()) {
      open_quote_dialog_on("");
      if (CTenderixDlg* dialog = tenderix_dialog()) {
        const bool ran = dialog->run_script_file(options.script);
        log_line("script %s: %s", options.script.c_str(), ran ? "ran" : "could not be read");
        log_line("%s", dialog->history ? dialog->history->toPlainText().toStdString().c_str() : "");
      }
    }
    monkey.start();
  });
  const int result = app.exec();
  log_line("the program closed after %llu events", (unsigned long long)event_count.load());
  app.ExitInstance();
  return result;
}
