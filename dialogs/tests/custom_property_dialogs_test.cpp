// The custom property dialogs offscreen: the one-property entry refusing bad names and values with
// the focus on the field, the pick lists filling its edits, and the selection dialog writing its
// changes into the elements only on OK.

#include "dialogs/custom_property_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include "dialogs/tests/dialogs_test_support.h"
#include "edit/edit_engine.h"
#include "model/commit.h"
#include "utility/hooks.h"

namespace {

class CustomPropertyDialogs : public DialogsTest {
 protected:
  // As a member it is in force from before SetUp until after TearDown, so the refusals in the
  // tests do not wait for an answer.
  MESSAGES_MODE_SCOPE batch_{MESSAGES_BATCH};
  void SetUp() override { install_edit_engine(); }
  void TearDown() override {
    // The edit engine installed in SetUp works through global hooks, which would otherwise stay
    // set for the tests that follow.
    hooks::reset_all();
    DialogsTest::TearDown();
  }

  PAD_REC* selected_pad(std::initializer_list<const char*> props, int32_t x) {
    return add_pad_with_properties(1, props, x);
  }

  static std::string texts(const CUST_PROP* list) { return property_texts(list); }

  static QStringList rows(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }
};

// Runs the action once the next modal dialog is open, on that dialog.
template <class DIALOG>
void when_modal(std::function<void(DIALOG*)> action) {
  // The zero timer fires only when an event loop runs, so when_modal must be called before the
  // call that opens the dialog and blocks. The action is captured by copy because this function
  // has returned by then. A failed ASSERT leaves only the lambda, and the action is then skipped.
  QTimer::singleShot(0, [action] {
    auto* dialog = dynamic_cast<DIALOG*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    action(dialog);
  });
}

}  // namespace

TEST_F(CustomPropertyDialogs, EntryChecksKeepTheDialogOpenOnTheField) {
  selected_pad({"Width=5", "Ref=A"}, 0);
  // The entry text is taken apart on opening: the spaces around the equals sign and the
  // parentheses go, leaving "Width" and "7" in the fields.
  std::string result = "Width = (7)";
  CCustPropDlg dialog(&result, 0);
  EXPECT_EQ(dialog.name_edit->text(), "Width");
  EXPECT_EQ(dialog.value_edit->text(), "7");
  EXPECT_EQ(result, "") << "emptied while the dialog runs";
  dialog.show();

  struct CASE {
    const char* name;
    const char* value;
    QLineEdit* field;
    const char* message;
  };
  const CASE cases[] = {
      {"_Component_Name", "U1", dialog.name_edit,
       "Strings starting with an underscore\nare reserved for system properties"},
      {"Width", "wide", dialog.value_edit,
       "'wide' is not a valid value for property 'Width'\n(Property type is <Number>)"},
  };
  // Both cases use the same open dialog. Each refusal must leave it visible and result empty, or
  // the next case would start from a closed dialog.
  for (const CASE& c : cases) {
    dialog.name_edit->setText(c.name);
    dialog.value_edit->setText(c.value);
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible()) << c.name;
    EXPECT_EQ(dialog.focusWidget(), c.field) << c.name;
    EXPECT_EQ(platform::headless_ui().boxes().back().text, c.message);
    EXPECT_EQ(result, "");
  }
  dialog.name_edit->setText("Width");
  // The accepted value is trimmed and normalised as a number: " 7.50 " is stored as "7.5".
  dialog.value_edit->setText(" 7.50 ");
  dialog.accept();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(result, "Width=7.5");

  // Cancel leaves the string empty and does not restore "Ref=A", so a caller reads an empty string
  // as no change and must keep its own copy of the old text.
  std::string cancelled = "Ref=A";
  CCustPropDlg fixed(&cancelled, CUSTPROP_NAME_FIXED);
  EXPECT_FALSE(fixed.name_edit->isEnabled());
  EXPECT_FALSE(fixed.name_button->isEnabled());
  fixed.value_edit->setText("B");
  fixed.reject();
  EXPECT_EQ(cancelled, "");
}

TEST_F(CustomPropertyDialogs, PickListsFillTheEdits) {
  selected_pad({"Width=5", "Ref=A"}, 0);
  std::string result;
  CCustPropDlg dialog(&result, 0);
  // Armed before pick_name, which does not return until the list is closed. Row 2 is "Width",
  // after "<New name>" and "Ref".
  when_modal<CPropNameDlg>([](CPropNameDlg* names) {
    EXPECT_EQ(names->windowTitle(), "Property Name");
    EXPECT_EQ(names->delete_unused_action, nullptr);
    EXPECT_EQ(rows(names->list), (QStringList{"<New name>", "Ref", "Width"}));
    names->list->setCurrentRow(2);
    names->accept();
  });
  dialog.pick_name();
  EXPECT_EQ(dialog.name_edit->text(), "Width");

  // The values offered belong to the name picked just before, so the order of the two picks
  // matters. Row 0 is the pad's own value 5 and row 1 the placeholder.
  when_modal<CPropNameDlg>([](CPropNameDlg* values) {
    EXPECT_EQ(values->windowTitle(), "Numeric Value");
    EXPECT_EQ(rows(values->list), (QStringList{"5", "<A number>"}));
    values->list->setCurrentRow(1);
    values->accept();
  });
  dialog.pick_value();
  EXPECT_EQ(dialog.value_edit->text(), "") << "an entry in angle brackets is no value";

  when_modal<CPropNameDlg>([](CPropNameDlg* values) {
    values->list->setCurrentRow(0);
    values->accept();
  });
  dialog.pick_value();
  EXPECT_EQ(dialog.value_edit->text(), "5");
}

TEST_F(CustomPropertyDialogs, DeleteUnusedNames) {
  selected_pad({"Ref=A"}, 0);
  // A property that hangs on no element. Setting its text is enough to make the name appear among
  // the choices.
  CUST_PROP orphan;
  ASSERT_TRUE(orphan.set_from_text("Orphan", "3"));
  CPropNameDlg dialog("Property Name", property_name_choices, PROPNAME_DELETE_UNUSED, nullptr);
  ASSERT_NE(dialog.delete_unused_action, nullptr);
  EXPECT_EQ(dialog.delete_unused_action->text(), "Delete Unused");
  EXPECT_EQ(rows(dialog.list), (QStringList{"<New name>", "Orphan", "Ref"}));
  // The local orphan still exists at this point, so a name counts as unused when no element
  // carries it. "Ref" stays because the pad has it.
  dialog.delete_unused_action->trigger();
  EXPECT_EQ(status_line_text, "One name deleted");
  EXPECT_EQ(rows(dialog.list), (QStringList{"<New name>", "Ref"}));
}

TEST_F(CustomPropertyDialogs, SelectionDialogWritesOnlyOnOk) {
  PAD_REC* first = selected_pad({"Width=5", "Ref=A"}, 0);
  PAD_REC* second = selected_pad({"Width=5", "Ref=B"}, 1000);
  {
    CSelCustomPropDlg dialog;
    // A property goes into the common list when both pads have it with the same value. Ref differs
    // between them, so its two values appear separately in the other list.
    EXPECT_EQ(rows(dialog.common_list), (QStringList{"Width=5"}));
    EXPECT_EQ(rows(dialog.some_list), (QStringList{"Ref=A", "Ref=B"}));
    EXPECT_FALSE(dialog.edit_button->isEnabled());
    EXPECT_FALSE(dialog.remove_button->isEnabled());
    dialog.common_list->item(0)->setSelected(true);
    EXPECT_TRUE(dialog.edit_button->isEnabled());
    EXPECT_TRUE(dialog.remove_button->isEnabled());
    // Both steps change only what the dialog holds: the list now shows the new property, while the
    // check after the block finds the first pad as it was.
    dialog.remove_properties();
    dialog.take_in("Note=x");
    EXPECT_EQ(rows(dialog.common_list), (QStringList{"Note=x"}));
    dialog.reject();
  }
  EXPECT_EQ(texts(first->props), "Width=5; Ref=A") << "Cancel changes nothing";

  // Edit through the one-property dialog, then OK.
  when_modal<CSelCustomPropDlg>([](CSelCustomPropDlg* dialog) {
    dialog->common_list->item(0)->setSelected(true);
    // The second timer is armed from inside the first action, just before edit_property opens the
    // nested dialog. By the time it fires, the entry dialog is the active modal one.
    when_modal<CCustPropDlg>([](CCustPropDlg* entry) {
      EXPECT_EQ(entry->name_edit->text(), "Width");
      EXPECT_FALSE(entry->name_edit->isEnabled());
      entry->value_edit->setText("8");
      entry->accept();
    });
    dialog->edit_property();
    EXPECT_EQ(rows(dialog->common_list), (QStringList{"Width=8"}));
    dialog->accept();
  });
  edit_selection_properties();
  // The edited value keeps its place in front of Ref, and the differing Ref values of the two pads
  // are untouched.
  EXPECT_EQ(texts(first->props), "Width=8; Ref=A");
  EXPECT_EQ(texts(second->props), "Width=8; Ref=B");
  EXPECT_EQ(status_line_text, "2 elements changed");

  // The click alone ends the dialog as an OK does: nothing else here accepts it, and both pads
  // lose their properties.
  when_modal<CSelCustomPropDlg>([](CSelCustomPropDlg* dialog) { dialog->remove_all_button->click(); });
  edit_selection_properties();
  // Without properties the list pointer is null, not an empty list.
  EXPECT_EQ(first->props, nullptr);
  EXPECT_EQ(second->props, nullptr);
}
