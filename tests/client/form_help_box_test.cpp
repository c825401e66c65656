// A form's own help text as the client shows it: an information box titled "Help" over the form, the text as
// it is, closed by the user's key while the form stays open.
#include "client/app/akui_app.h"
#include "tests/client/box_player.h"
#include "tests/client/client_session.h"
#include "tests/forms/form_widget_fixture.h"
#include "tests/ui/app/event_pump.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The first line would be a control line of a message box: the help box shows it as text.
const char help_form[] = "HELP\nICON WARNING\nType the name of the site.\nENDHELP\nSite\n<~N~ame:q::10::>";
const char help_text[] = "ICON WARNING\nType the name of the site.\n";

TEST(FormHelpBox, HelpButtonShowsTheFormsTextByClickAndByKey)
{
  qstring name;
  hosted_form_t hosted;
  ASSERT_TRUE(hosted.compile(help_form, {arg_string(&name)}));
  ASSERT_TRUE(hosted.show());
  QApplication::setActiveWindow(hosted.dialog.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(hosted.dialog.get()));
  QPushButton *help = hosted.dialog_button(QDialogButtonBox::Help);
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->shortcut(), client_session().app->help_key_sequence());

  std::vector<QWidget *> parents; // each box's parent window
  box_player_t boxes([&](message_box_t &box) {
    parents.push_back(box.parentWidget() != nullptr ? box.parentWidget()->window() : nullptr);
    QTest::keyClick(&box, Qt::Key_Escape);
  });
  // Each press returns once its box was closed: the box is modal.
  QTest::mouseClick(help, Qt::LeftButton);
  ASSERT_EQ(boxes.seen.size(), 1u) << "the click shows the box";
  // The offscreen platform gives the activation back to no window when the box closes.
  QApplication::setActiveWindow(hosted.dialog.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(hosted.dialog.get()));
  help->setFocus(Qt::TabFocusReason);
  QTest::keyClick(help, Qt::Key_Space);
  ASSERT_EQ(boxes.seen.size(), 2u) << "the key shows it again";

  for ( const box_player_t::box_seen_t &box : boxes.seen )
  {
    EXPECT_EQ(box.title, "Help");
    EXPECT_EQ(box.text, help_text);
    EXPECT_EQ(box.icon, QMessageBox::Information);
  }
  EXPECT_EQ(parents, std::vector<QWidget *>(2, hosted.dialog.get())) << "over the form";
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the key closed the box";
  EXPECT_TRUE(hosted.dialog->isVisible()) << "the form stays open";
}

} // namespace
