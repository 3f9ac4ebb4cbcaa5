#pragma once
// A job with a few D codes and nets for the bar and dialog tests; the filter, the options and the
// model's hooks are put back after each test.

#include <QCoreApplication>
#include <QFocusEvent>
#include <QWidget>

#include <string>

#include "dialogs/selection_options.h"
#include "model/model_hooks.h"
#include "model/nets.h"
#include "model/selection_filter.h"
#include "model/tests/model_test_support.h"
#include "platform/headless/headless_ui.h"
#include "utility/messages.h"

class DialogsTest : public JobTest {
 protected:
  void TearDown() override {
    JobTest::TearDown();
    selection_filter.restore_defaults();
    selection_options = SELECTION_OPTIONS{};
    model_hooks::reset_all();
  }

  // D10 and D11 defined; pads on layer 1 carry the nets GND, 2 and 9.
  void make_job() {
    const uint32_t d10 = round_aperture(10, 1000);
    round_aperture(11, 2000);
    const int32_t gnd = parse_net("GND");
    for (int32_t net : {gnd, 2, 9}) {
      add_pad(0, 1, 1, d10, net, 0);
      static_cast<PAD_REC*>(current_element.record)->net = net_word_of(net);
    }
  }
};

// The control loses the focus to another control, as a Tab away would do.
inline void focus_away(QWidget* control) {
  QFocusEvent event(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(control, &event);
}

// The text of the last message the user saw, as a box or in the status line.
inline std::string last_message() {
  const auto& boxes = platform::headless_ui().boxes();
  return boxes.empty() ? status_line_text : boxes.back().text;
}
