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
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A window with a buddy label, the edit it is meant for and another edit.
struct buddy_window_t
{
  // The widgets have no parent yet; adding them to a layout that belongs to window gives them that
  // parent.
  buddy_window_t()
  {
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(other);
  }

  // Shows the window and presses Alt+V in the other edit.
  void press_alt_v_in_other()
  {
    // Shortcuts of the label only fire in the active window, so the window is shown, exposed and
    // activated before the key.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    other->setFocus();
    // Focus is in other, so a focus change to edit can only come from the label's shortcut.
    QTest::keyClick(other, Qt::Key_V, Qt::AltModifier);
  }

  // Declared before layout, because layout's initialiser takes &window and members are initialised
  // in declaration order.
  QWidget window;
  QHBoxLayout *layout = new QHBoxLayout(&window);
  buddy_label_t *label = new buddy_label_t;
  QLineEdit *edit = new QLineEdit;
  QLineEdit *other = new QLineEdit;
};

TEST(form_field_widgets, buddy_labels_underline_their_mnemonic_and_move_the_focus)
{
  buddy_window_t w;
  // The '&' marks 'v': the label shows it underlined and takes Alt+V as its shortcut.
  w.label->set_text_with_buddy("Sa&ve", w.edit);
  EXPECT_EQ(w.label->text(), "Sa<u>v</u>e");
  EXPECT_EQ(w.label->key_sequence(), QKeySequence(QStringLiteral("Alt+V")));
  ASSERT_NO_FATAL_FAILURE(w.press_alt_v_in_other());
  EXPECT_TRUE(w.edit->hasFocus());

  auto *plain = new buddy_label_t;
  w.layout->addWidget(plain);
  // "&&" is a literal '&', shown single and giving no shortcut.
  plain->set_text_with_buddy("&&Save", w.edit);
  EXPECT_EQ(plain->text(), "&Save");
  EXPECT_EQ(plain->findChild<QShortcut *>(), nullptr) << "a doubled '&' makes no shortcut";

  auto *button = new QPushButton("target");
  w.layout->addWidget(button);
  QSignalSpy clicks(button, &QPushButton::clicked);
  auto *for_button = new buddy_label_t;
  w.layout->addWidget(for_button);
  for_button->set_text_with_buddy("&Go", button);
  // With a button as buddy, transfer_focus clicks it, which the spy counts.
  for_button->transfer_focus();
  EXPECT_EQ(clicks.count(), 1) << "a button buddy is clicked, not focused";
}

TEST(form_field_widgets, buddy_label_texts_keep_whole_characters_and_rich_text_drops_the_mnemonic)
{
  buddy_window_t w;

  // A mnemonic outside the Basic Multilingual Plane is one character, not half of a surrogate pair.
  w.label->set_text_with_buddy(QString::fromUtf8("&\xF0\x9F\x98\x80x"), w.edit);
  EXPECT_EQ(w.label->text(), QString::fromUtf8("<u>\xF0\x9F\x98\x80</u>x"));
  // Round-tripping through UTF-8 changes the text if a lone surrogate was split off.
  EXPECT_EQ(QString::fromUtf8(w.label->text().toUtf8()), w.label->text());
  w.label->set_text_with_buddy(QString::fromUtf8("a&\xF0\x9F\x98\x80&&b"), w.edit);
  // The '&' after "&&" becomes "&amp;" because the label text is markup.
  EXPECT_EQ(w.label->text(), QString::fromUtf8("a<u>\xF0\x9F\x98\x80</u>&amp;b"));

  // Rich text leaves no shortcut of the earlier mnemonic behind.
  w.label->set_text_with_buddy("Sa&ve", w.edit);
  // A shortcut exists here, so its absence after set_rich_text is a real removal.
  ASSERT_NE(w.label->findChild<QShortcut *>(), nullptr);
  w.label->set_rich_text("<b>Save</b>", w.edit);
  EXPECT_EQ(w.label->findChild<QShortcut *>(), nullptr);
  EXPECT_TRUE(w.label->key_sequence().isEmpty());
  ASSERT_NO_FATAL_FAILURE(w.press_alt_v_in_other());
  // Alt+V no longer moves the focus: it stays in other.
  EXPECT_TRUE(w.other->hasFocus());
}

// A colour field's label leads to its colour button, where Space opens the colour dialog.
TEST(form_field_widgets, a_colour_fields_mnemonic_leads_to_its_colour_button)
{
  test_app().reset_test_state();
  recording_ui_callback_t ui;
  dialog_dispatcher_t dispatcher {ui};
  modal_player_t player;
  player.on_next<ui_form_dialog_t>("the form", [](ui_form_dialog_t &dialog) {
    // Alt+C reaches the colour button through its label; Space then opens the colour dialog, which
    // the second handler answers before OK is clicked.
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
  // Red 0x12, green 0x34 and blue 0x56 pack as 0x563412, with red in the lowest byte.
  EXPECT_EQ(colour, 0x563412) << "red in the low byte";
}

// The text a label shows, markup read as its format says.
QString text_on_screen(const QLabel &label)
{
  // Rich when the format says so, or when the format is automatic and Qt judges the text to look
  // like markup.
  const bool rich = label.textFormat() == Qt::RichText
                    || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
  if ( !rich )
    return label.text();
  QTextDocument document;
  // Parsing as HTML turns entities and tags into what the user sees, e.g. "&amp;" into "&".
  document.setHtml(label.text());
  return document.toPlainText();
}

// A label whose text looks like markup is still a label with a mnemonic: the user sees the text as written, with
// its '&' single, and the mnemonic key reaches the field.
TEST(form_field_widgets, a_label_that_looks_like_markup_keeps_its_mnemonic)
{
  test_app().reset_test_state();
  recording_ui_callback_t ui;
  dialog_dispatcher_t dispatcher {ui};
  modal_player_t player;
  QString shown;
  bool focused = false;
  player.on_next<ui_form_dialog_t>("the form", [&](ui_form_dialog_t &dialog) {
    buddy_label_t *label = nullptr;
    // Matches "nteger" so the label is found whether or not the 'i' is marked.
    for ( buddy_label_t *candidate : dialog.findChildren<buddy_label_t *>() )
      if ( candidate->text().contains("nteger") )
        label = candidate;
    ASSERT_NE(label, nullptr);
    // The focus must start elsewhere, so that focus on the buddy afterwards can only come from
    // Alt+I.
    ASSERT_NE(dialog.focusWidget(), label->buddy_widget()) << "the focus starts in the first field";
    shown = text_on_screen(*label);
    press_key(dialog, Qt::Key_I, Qt::AltModifier);
    focused = dialog.focusWidget() == label->buddy_widget();
    // Escape closes the form; its result is not checked.
    press_key(dialog, Qt::Key_Escape);
  });
  qstring first = "a";
  qstring second = "b";
  (void)form_dialog_printf("Markup\n\n<~F~irst:q1::16::>\n<Name & <i> for ~i~nteger:q2::16::>\n", &first, &second);
  EXPECT_EQ(shown.toStdString(), "Name & <i> for integer");
  EXPECT_TRUE(focused) << "Alt+I focuses the field";
}

TEST(form_field_widgets, colour_selector_shows_default_and_a_reset_button)
{
  // Loads the resource icons so that icon 203 can be looked up and its cache key compared.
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
  // The first colour emits one change, sets a text other than DEFAULT and shows the reset button.
  button->set_color(QColor(255, 0, 0));
  EXPECT_EQ(changes.count(), 1);
  EXPECT_NE(button->text(), "DEFAULT");
  EXPECT_TRUE(selector.reset_button()->isVisible());
  save_screenshot(selector, QStringLiteral("colour-with-reset"));
  button->set_color(QColor(255, 0, 0));
  EXPECT_EQ(changes.count(), 1) << "the same colour again changes nothing";
  // Reset clears the colour to an invalid QColor, which shows DEFAULT again and hides the reset
  // button.
  QTest::mouseClick(selector.reset_button(), Qt::LeftButton);
  EXPECT_FALSE(button->color().isValid());
  EXPECT_EQ(button->text(), "DEFAULT");
  EXPECT_FALSE(selector.reset_button()->isVisible());

  // Built with 0 as its third argument, this button ignores an invalid colour and keeps the
  // previous one.
  ColorButton strict(QStringLiteral("c"), nullptr, 0);
  strict.set_color(QColor(1, 2, 3));
  strict.set_color(QColor());
  EXPECT_EQ(strict.color(), QColor(1, 2, 3)) << "no 'no colour' without the option";
}

TEST(form_field_widgets, input_field_lengths)
{
  // A length of 0 gives 1023, -1 gives 32768, and any other value is used as it is.
  EXPECT_EQ(input_field_t(0).maxLength(), 1023);
  EXPECT_EQ(input_field_t(-1).maxLength(), 32768);
  EXPECT_EQ(input_field_t(7).maxLength(), 7);
  input_field_t field(0);
  field.show();
  QTest::keyClicks(&field, "abc");
  QTest::keyClick(&field, Qt::Key_Home, Qt::ControlModifier);
  // The cursor ends at 3 after "abc"; Ctrl+Home must still bring it to 0.
  EXPECT_EQ(field.cursorPosition(), 0) << "Ctrl+Home acts as Home";
}

} // namespace
