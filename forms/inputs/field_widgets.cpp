// Small field widgets of the forms.
#include "forms/inputs/field_widgets.h"

#include "forms/form_parser.h"
#include "forms/inputs/buddy_label.h"
#include "ui/layout_helpers.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QVBoxLayout>

check_box_t::check_box_t(const QString &text) : QCheckBox(text) {}

void check_box_t::focusInEvent(QFocusEvent *event)
{
  // Calls QWidget's handler directly, so the button base classes' own focus-in handling is
  // skipped.
  QWidget::focusInEvent(event);
}

input_field_t::input_field_t(int max_length)
{
  // A negative length gives 0x8000 and zero gives 1023; any other value is used as given. For
  // example, -1 gives 32768, and 80 stays 80.
  setMaxLength(max_length < 0 ? 0x8000 : max_length == 0 ? 1023 : max_length);
}

bool input_field_t::event(QEvent *event)
{
  if ( event->type() == QEvent::KeyPress )
  {
    auto *key = static_cast<QKeyEvent *>(event);
    // Ctrl+Home and Ctrl+End lose their Ctrl, so the line edit handles them as plain Home and End.
    if ( key->modifiers() == Qt::ControlModifier && (key->key() == Qt::Key_Home || key->key() == Qt::Key_End) )
      key->setModifiers(Qt::NoModifier);
    else if ( key->key() == Qt::Key_Alt && completer() != nullptr && completer()->popup() != nullptr
              && completer()->popup()->isVisible() )
      completer()->popup()->hide();
  }
  // The event is passed on after any change, so the line edit still handles the key.
  return QLineEdit::event(event);
}

labeled_group_box_t::labeled_group_box_t() = default;

void labeled_group_box_t::set_up(const QString &label, QWidget *content)
{
  // content_ is set before set_label because the label uses it as its buddy and tooltip target,
  // and layout_ must exist before the label is inserted.
  content_ = content;
  layout_ = new QVBoxLayout;
  layout_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  layout_->setContentsMargins(0, 0, 0, 0);
  setLayout(layout_);
  if ( !label.isEmpty() )
    set_label(label.toUtf8().constData(), true);
  layout_->addWidget(content);
  setFocusProxy(content);
}

void labeled_group_box_t::set_label(const char *text, bool with_hint)
{
  // A null or empty text removes the label entirely.
  if ( text == nullptr || *text == '\0' )
  {
    delete label_;
    label_ = nullptr;
    return;
  }
  if ( label_ == nullptr )
  {
    label_ = new buddy_label_t;
    QSizePolicy policy = label_->sizePolicy();
    policy.setVerticalPolicy(QSizePolicy::Fixed);
    label_->setSizePolicy(policy);
    // The label is inserted at index 0, so it stays above the content, which is added after it.
    layout_->insertWidget(0, label_);
  }
  std::string shown = text;
  if ( with_hint )
  {
    // When a hint is found and there is content, the hint becomes the content's tooltip; the label
    // then shows only what label_text_after_hint returns.
    const std::string hint = label_hint(shown);
    if ( !hint.empty() && content_ != nullptr )
      content_->setToolTip(QString::fromUtf8(hint.c_str()));
    shown = label_text_after_hint(shown, false);
  }
  label_->set_text_with_buddy(hotkey_markup_to_qt(shown.c_str()), content_);
}
