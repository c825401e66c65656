// The field widgets: buddy labels, colour buttons and selectors, check boxes and bounded line edits.
#include "forms/form_widget.h"
#include "forms/inputs/buddy_label.h"
#include "forms/inputs/color_button.h"
#include "forms/inputs/field_widgets.h"
#include "forms/inputs/form_dialog.h"

#include "core/qstring.h"
#include "core/ui_callback.h"
#include "tests/forms/modal_player.h"
#include "tests/forms/support/dialog_dispatcher.h"
#include "tests/ui/app/screenshots.h"
#include "tests/ui/app/test_app.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(form_field_widgets, buddy_labels_underline_their_mnemonic_and_move_the_focus)
{
  QWidget window;
  auto *layout = new QHBoxLayout(&window);
  auto *label = new buddy_label_t;
  auto *edit = new QLineEdit;
  auto *other = new QLineEdit;
  layout->addWidget(label);
  layout->addWidget(edit);
  layout->addWidget(other);
  label->set_text_with_buddy("Sa&ve", edit);
  EXPECT_EQ(label->text(), "Sa<u>v</u>e");
  EXPECT_EQ(label->key_sequence(), QKeySequence(QStringLiteral("Alt+V")));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.activateWindow();
  other->setFocus();
  QTest::keyClick(other, Qt::Key_V, Qt::AltModifier);
  EXPECT_TRUE(edit->hasFocus());

  auto *plain = new buddy_label_t;
  layout->addWidget(plain);
  plain->set_text_with_buddy("&&Save", edit);
  EXPECT_EQ(plain->text(), "&Save");
  EXPECT_EQ(plain->findChild<QShortcut *>(), nullptr) << "a doubled '&' makes no shortcut";

  auto *button = new QPushButton("target");
  layout->addWidget(button);
  QSignalSpy clicks(button, &QPushButton::clicked);
  auto *for_button = new buddy_label_t;
  layout->addWidget(for_button);
  for_button->set_text_with_buddy("&Go", button);
  for_button->transfer_focus();
  EXPECT_EQ(clicks.count(), 1) << "a button buddy is clicked, not focused";
}

TEST(form_field_widgets, buddy_label_texts_keep_whole_characters_and_rich_text_drops_the_mnemonic)
{
  QWidget window;
  auto *layout = new QHBoxLayout(&window);
  auto *label = new buddy_label_t;
  auto *edit = new QLineEdit;
  auto *other = new QLineEdit;
  layout->addWidget(label);
  layout->addWidget(edit);
  layout->addWidget(other);

  // A mnemonic outside the Basic Multilingual Plane is one character, not half of a surrogate pair.
  label->set_text_with_buddy(QString::fromUtf8("&\xF0\x9F\x98\x80x"), edit);
  EXPECT_EQ(label->text(), QString::fromUtf8("<u>\xF0\x9F\x98\x80</u>x"));
  EXPECT_EQ(QString::fromUtf8(label->text().toUtf8()), label->text());
  label->set_text_with_buddy(QString::fromUtf8("a&\xF0\x9F\x98\x80&&b"), edit);
  EXPECT_EQ(label->text(), QString::fromUtf8("a<u>\xF0\x9F\x98\x80</u>&amp;b"));

  // Rich text leaves no shortcut of the earlier mnemonic behind.
  label->set_text_with_buddy("Sa&ve", edit);
  ASSERT_NE(label->findChild<QShortcut *>(), nullptr);
  label->set_rich_text("<b>Save</b>", edit);
  EXPECT_EQ(label->findChild<QShortcut *>(), nullptr);
  EXPECT_TRUE(label->key_sequence().isEmpty());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.activateWindow();
  other->setFocus();
  QTest::keyClick(other, Qt::Key_V, Qt::AltModifier);
  EXPECT_TRUE(other->hasFocus());
}

// A colour field's label leads to its colour button, where Space opens the colour dialog.
TEST(form_field_widgets, a_colour_fields_mnemonic_leads_to_its_colour_button)
{
  test_app().reset_test_state();
  recording_ui_callback_t ui;
  dialog_dispatcher_t dispatcher {ui};
  modal_player_t player;
  player.on_next<ui_form_dialog_t>("the form", [](ui_form_dialog_t &dialog) {
    press_key(dialog, Qt::Key_C, Qt::AltModifier);
    EXPECT_NE(qobject_cast<ColorButton *>(dialog.focusWidget()), nullptr);
    press_key(dialog, Qt::Key_Space);
    QTest::mouseClick(dialog.form()->button_box()->button(QDialogButtonBox::Yes), Qt::LeftButton);
  });
  player.on_next<QColorDialog>("the colour dialog", [](QColorDialog &dialog) {
    dialog.setCurrentColor(QColor(0x12, 0x34, 0x56));
    press_key(dialog, Qt::Key_Return);
  });
  int32_t colour = -1;
  qstring name = "n";
  EXPECT_EQ(form_dialog_printf("Colours\n\n<~N~ame:q1::16::>\n<~C~olour:K2::::>\n", &name, &colour), 1);
  EXPECT_EQ(colour, 0x563412) << "red in the low byte";
}

TEST(form_field_widgets, colour_selector_shows_default_and_a_reset_button)
{
  test_app().register_resource_icons();
  color_selector_t selector(nullptr, true);
  selector.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&selector));
  const QIcon reset_icon = selector.reset_button()->icon();
  ASSERT_FALSE(reset_icon.isNull()) << "the reset button shows icon 203";
  EXPECT_EQ(reset_icon.cacheKey(), test_app().icon_by_id(203).cacheKey());
  ColorButton *button = selector.button();
  EXPECT_EQ(button->text(), "DEFAULT");
  EXPECT_FALSE(selector.reset_button()->isVisible());
  QSignalSpy changes(button, &ColorButton::colorChanged);
  button->set_color(QColor(255, 0, 0));
  EXPECT_EQ(changes.count(), 1);
  EXPECT_NE(button->text(), "DEFAULT");
  EXPECT_TRUE(selector.reset_button()->isVisible());
  save_screenshot(selector, QStringLiteral("colour-with-reset"));
  button->set_color(QColor(255, 0, 0));
  EXPECT_EQ(changes.count(), 1) << "the same colour again changes nothing";
  QTest::mouseClick(selector.reset_button(), Qt::LeftButton);
  EXPECT_FALSE(button->color().isValid());
  EXPECT_EQ(button->text(), "DEFAULT");
  EXPECT_FALSE(selector.reset_button()->isVisible());

  ColorButton strict(QStringLiteral("c"), nullptr, 0);
  strict.set_color(QColor(1, 2, 3));
  strict.set_color(QColor());
  EXPECT_EQ(strict.color(), QColor(1, 2, 3)) << "no 'no colour' without the option";
}

TEST(form_field_widgets, input_field_lengths)
{
  EXPECT_EQ(input_field_t(0).maxLength(), 1023);
  EXPECT_EQ(input_field_t(-1).maxLength(), 32768);
  EXPECT_EQ(input_field_t(7).maxLength(), 7);
  input_field_t field(0);
  field.show();
  QTest::keyClicks(&field, "abc");
  QTest::keyClick(&field, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(field.cursorPosition(), 0) << "Ctrl+Home acts as Home";
}

} // namespace
