#include "app/status_bar.h"

#include <QEvent>
#include <QMainWindow>
#include <QStatusBar>
#include <QStatusTipEvent>

#include "model/layers.h"
#include "model/selection_filter.h"
#include "platform/ui_port.h"
#include "utility/messages.h"
#include "utility/process_state.h"
#include "utility/str_printf.h"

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

void refresh_layer_status_line(std::string& last_line) {
  const int layer = selection_filter.layer;
  const std::string fresh =
      layer >= 1 && layer <= MAX_LAYER ? str_printf("%d) %s", layer, layer_full_text(layer, 25).c_str()) : "";
  if (fresh == last_line) return;
  // Only a line still showing this same layer as it was is rewritten: any later message stays, and
  // a layer made current without being shown is not announced here.
  const bool same_layer = last_line.starts_with(str_printf("%d) ", layer));
  if (same_layer && !fresh.empty() && status_line_text == last_line) set_status_text(fresh.c_str());
  last_line = fresh;
}
