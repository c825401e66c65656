// Docked form requests (UI callback code 116): a form docked in the main window, found again by its title, and
// a form that does not compile leaving nothing behind.
#include "forms/form_widget.h"
#include "forms/inputs/input_requests.h"

#include "core/ui_callback.h"
#include "tests/forms/form_test_support.h"
#include "tests/forms/support/dialog_dispatcher.h"
#include "tests/ui/app/event_pump.h"
#include "tests/ui/dock_test_support.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

// ui is declared before dispatcher, and members are constructed in declaration order, so the
// dispatcher is built from an already constructed ui.
class DockedFormRequests : public DockFixture
{
protected:
  recording_ui_callback_t ui;
  dialog_dispatcher_t dispatcher {ui};
};

// The dock options word of a form that goes in as a tab (the commit details' own, without the remembered place).
constexpr int as_tab = dock_place_as_tab << dock_placement_shift;

// Shared by every test in this file; each test that reads it clears it first.
std::vector<int> heard;
// Records every callback code the form reports and returns 1 for each.
int record_ids(int id, form_actions_t &)
{
  heard.push_back(id);
  return 1;
}

// Returns the first control, in controls() order, whose widget is a QComboBox, or null when there
// is none.
QComboBox *first_combo(form_widget_t &form)
{
  for ( const form_control_t &control : form.controls() )
    if ( auto *combo = qobject_cast<QComboBox *>(control.widget) )
      return combo;
  return nullptr;
}

TEST_F(DockedFormRequests, AFormOpensAsADockAndComesToTheFrontWhenAskedAgain)
{
  heard.clear();
  qstring first_name = "first";
  auto *details = static_cast<form_widget_t *>(form_widget_printf(
    "BUTTON YES NONE\nBUTTON CANCEL NONE\nDetails\n%/\n<~N~ame:q:0:20::>\n", as_tab, &record_ids, &first_name));
  ASSERT_NE(details, nullptr);
  // Only the ready code has arrived at this point, so ready is reported once, before the form is
  // shown.
  EXPECT_EQ(heard, std::vector<int> {form_code_ready}) << "the form hears it is ready before it shows";
  DockWidget *details_dock = enclosing_dock_widget(details);
  ASSERT_NE(details_dock, nullptr);
  EXPECT_EQ(enclosing_dock_area(details_dock), area);
  EXPECT_EQ(details_dock->title(), "Details");
  EXPECT_EQ(details->host_dialog(), nullptr);
  QComboBox *combo = first_combo(*details);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->currentText(), "first");
  EXPECT_TRUE(pump_until([&] { return combo->lineEdit()->hasFocus(); })) << "its start field has the focus";

  qstring other_name;
  // A form with a different title gets its own dock, which the later dock count of 2 relies on.
  auto *other = static_cast<form_widget_t *>(form_widget_printf("Other\n\n<~N~ame:q:0:20::>\n", as_tab, &other_name));
  ASSERT_NE(other, nullptr);
  ASSERT_NE(other, details);
  ASSERT_NE(enclosing_dock_widget(other), nullptr);
  // The first dock is hidden so that the repeated request can show it being brought back.
  area->hide_dock(details_dock);
  ASSERT_TRUE(details_dock->hidden);

  qstring unused = "unused";
  // The same text with placement 0 and a different argument returns the existing widget. No new
  // ready callback follows and no dock is added.
  EXPECT_EQ(form_widget_printf("BUTTON YES NONE\nBUTTON CANCEL NONE\nDetails\n%/\n<~N~ame:q:0:20::>\n", 0, &record_ids,
                               &unused),
            details);
  EXPECT_FALSE(details_dock->hidden) << "the first form's dock came to the front";
  EXPECT_EQ(combo->currentText(), "first") << "the arguments of the second request are not used";
  EXPECT_EQ(heard.size(), 1u);
  EXPECT_EQ(area->countDockWidgets(false), 2);
}

// Closes the form when its Cancel button is pressed, from inside the callback, as the commit details form does.
int close_on_cancel(int id, form_actions_t &actions)
{
  heard.push_back(id);
  if ( id == form_code_cancel )
    actions.close_form(false);
  return 1;
}

TEST_F(DockedFormRequests, ClosingAFormFromItsCallbackTakesItsDockAlong)
{
  answer_deletion_requests();
  heard.clear();
  const int before = area->countDockWidgets(false);
  const char *text = "BUTTON YES NONE\nReview\n%/\n<~N~ame:q:0:20::>\n";
  qstring name = "first";
  // QPointer becomes null when its object is deleted, which lets the checks after the click detect
  // that the dock and the form are gone.
  QPointer<form_widget_t> review = static_cast<form_widget_t *>(form_widget_printf(text, as_tab, &close_on_cancel,
                                                                                   &name));
  ASSERT_NE(review, nullptr);
  QPointer<DockWidget> dock = enclosing_dock_widget(review);
  ASSERT_NE(dock, nullptr);
  EXPECT_EQ(area->countDockWidgets(false), before + 1);

  QPushButton *cancel = review->button_box()->button(QDialogButtonBox::Cancel);
  ASSERT_NE(cancel, nullptr);
  QTest::mouseClick(cancel, Qt::LeftButton);
  // Lets queued events run before the pointers are checked.
  settle_events();
  EXPECT_EQ(dock, nullptr) << "the dock is gone";
  ASSERT_EQ(review, nullptr) << "and the form with it";
  // Closing from inside the callback asks it nothing more.
  EXPECT_EQ(heard, (std::vector<int> {form_code_ready, form_code_cancel, form_code_destroyed}));
  EXPECT_EQ(find_form_widget_by_title("Review", false), nullptr);
  EXPECT_EQ(area->countDockWidgets(false), before);

  // Asked again, the form is made anew with the new arguments, in a dock of its own.
  qstring second = "second";
  // The earlier form is gone, so this request builds a new one and its argument "second" is used.
  auto *again = static_cast<form_widget_t *>(form_widget_printf(text, as_tab, &close_on_cancel, &second));
  ASSERT_NE(again, nullptr);
  ASSERT_NE(enclosing_dock_widget(again), nullptr);
  EXPECT_TRUE(again->isVisible());
  QComboBox *combo = first_combo(*again);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->currentText(), "second");
}

TEST_F(DockedFormRequests, AFormWithoutPlacementFloats)
{
  qstring name;
  // With a dock options word of 0, the form goes into a floating dock area. That area still
  // belongs to the fixture's area as its top dock area.
  auto *form = static_cast<form_widget_t *>(form_widget_printf("Loose\n\n<~N~ame:q:0:20::>\n", 0, &name));
  ASSERT_NE(form, nullptr);
  DockArea *floating = enclosing_dock_area(enclosing_dock_widget(form));
  ASSERT_NE(floating, nullptr);
  EXPECT_TRUE(floating->is_floating());
  EXPECT_EQ(floating->top_dock_area(), area);
}

TEST_F(DockedFormRequests, AFormThatDoesNotCompileLeavesNoWidget)
{
  const int before = area->countDockWidgets(false);
  qstring name;
  // Three requests fail here: an unusable field, a text with only a title, and a null text. All
  // three return null and add no dock. The recorder holds two warnings across the three.
  EXPECT_EQ(form_widget_printf("Broken\n\n<~N~ame:W:0:20::>\n", 0, &name), nullptr);
  EXPECT_EQ(form_widget_printf("Only a title\n", 0), nullptr);
  EXPECT_EQ(form_widget_printf(nullptr, 0), nullptr);
  settle_events();
  EXPECT_EQ(find_form_widget_by_title("Broken", false), nullptr);
  EXPECT_EQ(area->countDockWidgets(false), before);
  EXPECT_EQ(recorded_warnings(ui).size(), 2u);
}

} // namespace
