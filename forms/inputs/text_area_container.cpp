// The container of a form's text field.
#include "forms/inputs/text_area_container.h"

#include "forms/text/text_area.h"
#include "forms/text_control_value.h"
#include "ui/dialog_base.h"
#include "ui/font_domains.h"

#include <QApplication>
#include <QLayout>
#include <QTextBlock>

static_assert(sizeof(text_control_value_t) == 40, "the form language knows the text record as 40 bytes");

namespace {

// Returns the font the area would follow if it had none of its own: its parent's, or the
// application's when it has no parent; read() compares against this to rebuild the domain-font
// flag.
QFont parent_font(const QWidget *widget)
{
  return widget->parentWidget() != nullptr ? widget->parentWidget()->font() : QApplication::font();
}

} // namespace

text_area_container_t::text_area_container_t(const QString &label, bool line_numbers)
{
  // The area is made before set_up so that content() is this text area from then on; text_area()
  // relies on that for its unchecked cast.
  auto *area = new text_area_t(nullptr, line_numbers);
  set_up(label, area);
  status_ = new ui_label_t(QStringLiteral("Line:0\tColumn:0"), this);
  layout()->addWidget(status_);
  connect(area, &QPlainTextEdit::cursorPositionChanged, this, &text_area_container_t::cursor_changed);
}

text_area_t *text_area_container_t::text_area() const
{
  // The cast is unchecked; it holds only because the constructor put a text_area_t into the box.
  return static_cast<text_area_t *>(content());
}

void text_area_container_t::cursor_changed()
{
  const QTextCursor cursor = text_area()->textCursor();
  const int line = cursor.blockNumber() + 1;
  // Both counts start at 1: a cursor at position 17 in the third block, which starts at position
  // 12, shows "Line:3\tColumn:6".
  const int column = cursor.position() - cursor.block().position() + 1;
  status_->setText(QStringLiteral("Line:%1\tColumn:%2").arg(line).arg(column));
}

void text_area_container_t::write(const text_control_value_t &record)
{
  text_area_t *area = text_area();
  area->set_auto_indent((record.flags & text_flag_auto_indent) != 0);
  // Without the tab-width flag the indent width is 0, and then Tab moves the focus instead of
  // indenting.
  area->set_indent_width((record.flags & text_flag_tab_width) != 0 ? record.tab_size : 0);
  const bool read_only = (record.flags & text_flag_read_only) != 0;
  area->setReadOnly(read_only);
  // An empty record text leaves the area's text, written_ and shown_ as they were.
  if ( !record.text.empty() )
  {
    const QString text = QString::fromUtf8(record.text.c_str());
    // HTML is honoured only for a read-only area; an editable one gets the markup as plain text.
    if ( read_only && (record.flags & text_flag_html) != 0 )
    {
      // The area is cleared first because appendHtml adds to what is there.
      area->clear();
      area->appendHtml(text);
    }
    else
    {
      area->setPlainText(text);
    }
    written_ = record.text;
    // shown_ is read back from the area rather than converted from the record, because the area
    // may show line ends or HTML differently from the bytes given.
    shown_ = area->toPlainText();
  }
  // The mark is set after the text, since setting the text fires textChanged, and changedText then
  // sets the mark.
  area->set_modified((record.flags & text_flag_modified) != 0);
  if ( (record.flags & text_flag_domain_font) != 0 )
  {
    (void)apply_domain_font(area);
  }
  else if ( area->testAttribute(Qt::WA_SetFont) )
  {
    // Back to the form's font, followed from then on; the style sheet must not bring the domain's back.
    area->setProperty("_q_styleSheetWidgetFont", QVariant());
    area->setFont(QFont());
  }
  if ( (record.flags & text_flag_select_all) != 0 )
    area->selectAll();
}

void text_area_container_t::read(text_control_value_t *record)
{
  text_area_t *area = text_area();
  const QString shown = area->toPlainText();
  const QByteArray text = shown.toUtf8();
  // An untouched text is the caller's own: reading back what it shows would rewrite line ends and bytes.
  if ( !shown_.isNull() && shown == shown_ )
    record->text = written_;
  // An empty text is an empty string (stored length 0), not one holding the terminator alone.
  else if ( text.isEmpty() )
    record->text.clear();
  else
    record->text = qstring(text.constData(), size_t(text.size()));
  // Flags start from zero, so record flags not rebuilt here (HTML, select all) are never returned.
  uint16_t flags = 0;
  if ( area->isReadOnly() )
    flags |= text_flag_read_only;
  if ( area->auto_indent() )
    flags |= text_flag_auto_indent;
  if ( area->indent_width() != 0 )
    flags |= text_flag_tab_width;
  // A font differing from the one inherited from the parent is reported as the domain font.
  if ( area->font() != parent_font(area) )
    flags |= text_flag_domain_font;
  if ( area->is_modified() )
    flags |= text_flag_modified;
  record->flags = flags;
  record->tab_size = uint16_t(area->indent_width());
  // Clearing the mark after the read means the next read reports only edits made after this one.
  area->set_modified(false);
}
