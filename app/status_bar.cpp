#include "app/status_bar.h"

#include <QEvent>
#include <QMainWindow>
#include <QStatusBar>
#include <QStatusTipEvent>

#include "platform/ui_port.h"
#include "utility/process_state.h"

namespace {

std::string idle_prompt_text;
const bool registered = register_process_state(
    "idle prompt", [] { return idle_prompt_text.empty(); }, [] { idle_prompt_text.clear(); });

// Status tips go to pane 0 instead of covering both panes with a temporary message.
class STATUS_TIP_FILTER : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::StatusTip) return QObject::eventFilter(watched, event);
    const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
    platform::ui_port().set_status_pane(0, tip.isEmpty() ? idle_prompt_text : tip.toStdString());
    return true;
  }
};

}  // namespace

void create_status_bar(QMainWindow& frame) {
  auto* status = new QStatusBar(&frame);
  frame.setStatusBar(status);
  status->setObjectName("StatusBar");
  status->setSizeGripEnabled(true);
  frame.installEventFilter(new STATUS_TIP_FILTER(&frame));
}

void show_idle_prompt(const std::string& text) {
  idle_prompt_text = text;
  platform::ui_port().set_status_pane(0, text);
}

const std::string& idle_prompt() { return idle_prompt_text; }
