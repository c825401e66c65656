// Accessibility of the Output window: its entries read as one multi-line text, and traces of every query.
#include "ui/log_accessible.h"

#include "core/debug_flags.h"
#include "core/qstring.h"
#include "ui/app_base.h"
#include "ui/log_widget.h"
#include "ui/utf8_units.h"

#include <QFontMetricsF>
#include <QScrollBar>
#include <QTextLine>
#include <QTime>

#include <cmath>
#include <cstdio>

namespace {

// Gives the label that acc_trace prints for a trace category; any value outside the eight known
// categories prints as "unknown?".
const char *category_name(unsigned category)
{
  switch ( category )
  {
    case ACC_TRACE_MISC:
      return "misc";
    case ACC_TRACE_TO_PIXELS:
      return "to-pixels";
    case ACC_TRACE_FROM_PIXELS:
      return "from-pixels";
    case ACC_TRACE_LIFECYCLE:
      return "lifecycle";
    case ACC_TRACE_TEXT:
      return "text";
    case ACC_TRACE_NAV:
      return "nav";
    case ACC_TRACE_TREE:
      return "tree";
    case ACC_TRACE_SELECTION:
      return "selection";
    default:
      return "unknown?";
  }
}

// Names a Qt text boundary for trace output; a boundary outside the six listed prints as "?".
const char *boundary_name(QAccessible::TextBoundaryType boundary)
{
  switch ( boundary )
  {
    case QAccessible::CharBoundary:
      return "CharBoundary";
    case QAccessible::WordBoundary:
      return "WordBoundary";
    case QAccessible::SentenceBoundary:
      return "SentenceBoundary";
    case QAccessible::ParagraphBoundary:
      return "ParagraphBoundary";
    case QAccessible::LineBoundary:
      return "LineBoundary";
    case QAccessible::NoBoundary:
      return "NoBoundary";
    default:
      return "?";
  }
}

// Ignores the class name and asks the current application for the object's interface; with no
// application it returns null, so this factory supplies nothing.
QAccessibleInterface *app_accessible_factory(const QString &, QObject *object)
{
  app_t *app = current_app();
  return app != nullptr ? app->accessible_for(object) : nullptr;
}

} // namespace

// Writes one stderr line only when DEBUG_ACCESSIBILITY_TRACES is set; the line is the wall-clock
// time and the category label, then the printf-style message, whose trailing newline each caller
// supplies.
void acc_trace(unsigned category, const char *format, ...)
{
  if ( (debug_flags & DEBUG_ACCESSIBILITY_TRACES) == 0 )
    return;
  const QByteArray time = QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1();
  qstring line;
  (void)format_to_string(&line, "%s: ACC (%s): ", time.constData(), category_name(category));
  va_list va;
  va_start(va, format);
  (void)vappend_format_to_string(&line, format, va);
  va_end(va);
  std::fputs(line.c_str(), stderr);
}

void install_log_accessible_factory()
{
  // Qt keeps a factory once, however often it is installed.
  QAccessible::installFactory(&app_accessible_factory);
}

// Flattens the caret into an offset in one text where each entry is followed by one separator
// character; with visible lengths 5 and 3, a caret at entry 1 offset 2 gives 5+1+2 = 8.
int log_widget_cursor_offset(log_widget_t *widget)
{
  const log_pos_t caret = widget->cursor();
  // An invalid caret, or one past the last entry, reads as offset 0.
  if ( !is_log_pos(caret) || log_pos_entry(caret) >= widget->entry_count() )
    return 0;
  int offset = 0;
  for ( size_t i = 0; i < log_pos_entry(caret); ++i )
    offset += int(widget->visible_length(i)) + 1;
  // An offset beyond the entry's visible length adds nothing, so it reports the entry's start.
  if ( log_pos_offset(caret) <= widget->visible_length(log_pos_entry(caret)) )
    offset += int(log_pos_offset(caret));
  return offset;
}

void log_widget_t::notify_cursor_update()
{
  if ( !QAccessible::isActive() )
    return;
  // Uses the same mapping as cursorPosition, so the event and later queries agree.
  const int offset = log_widget_cursor_offset(this);
  QAccessibleTextCursorEvent event(this, offset);
  QAccessible::updateAccessibility(&event);
  acc_trace(ACC_TRACE_NAV, "%s::notify_cursor_update() => %d\n", "", offset);
}

logAccessible::logAccessible(log_widget_t *widget) : QAccessibleWidget(widget, QAccessible::Client, QString()) {}

log_widget_t *logAccessible::log_widget() const
{
  return static_cast<log_widget_t *>(widget());
}

QString logAccessible::text(QAccessible::Text t) const
{
  acc_trace(ACC_TRACE_TEXT, "%s logAccessible::text(t=%d)\n", "", int(t));
  const QString answer = QAccessibleWidget::text(t);
  acc_trace(ACC_TRACE_TEXT, "%s logAccessible::text() => %s\n", "", answer.toUtf8().constData());
  return answer;
}

QAccessible::State logAccessible::state() const
{
  QAccessible::State answer = QAccessibleWidget::state();
  // Marks the widget multi-line so clients treat the entries as lines of one text.
  answer.multiLine = 1;
  return answer;
}

void *logAccessible::interface_cast(QAccessible::InterfaceType type)
{
  // Text-interface queries get this object, which implements the text methods below.
  if ( type == QAccessible::TextInterface )
    return static_cast<QAccessibleTextInterface *>(this);
  return QAccessibleWidget::interface_cast(type);
}

int logAccessible::cursorPosition() const
{
  const int offset = log_widget_cursor_offset(log_widget());
  acc_trace(ACC_TRACE_NAV, "%s logAccessible::cursorPosition() => %d\n", "", offset);
  return offset;
}

// Counts one separator after every entry, the last included; visible lengths 5 and 3 give 10, and
// an empty log gives 0.
int logAccessible::characterCount() const
{
  const log_widget_t *widget = log_widget();
  int count = 0;
  for ( size_t i = 0; i < widget->entry_count(); ++i )
    count += int(widget->visible_length(i)) + 1;
  acc_trace(ACC_TRACE_NAV, "%s logAccessible::characterCount() => %d\n", "", count);
  return count;
}

// Maps a flat offset to an entry with the same layout as characterCount; the separator position
// belongs to the entry before it. With lengths 5 and 3, offset 5 gives entry 0 and local 5, and
// offset 6 gives entry 1, local 0, start 6. A negative offset, or one past the last entry, returns
// false and leaves the outputs unset.
bool logAccessible::find_entry(int offset, size_t *entry, int *local, int *start) const
{
  const log_widget_t *widget = log_widget();
  if ( offset < 0 )
    return false;
  int first = 0;
  for ( size_t i = 0; i < widget->entry_count(); ++i )
  {
    const int length = int(widget->visible_length(i));
    if ( offset <= first + length )
    {
      *entry = i;
      *local = offset - first;
      *start = first;
      return true;
    }
    first += length + 1;
  }
  return false;
}

QString logAccessible::line_at(int offset, QAccessible::TextBoundaryType boundary, int *start, int *end) const
{
  // Only LineBoundary gets an answer; any other boundary returns an empty string without setting
  // start or end.
  if ( boundary != QAccessible::LineBoundary )
    return QString();
  size_t entry = 0;
  int local = 0;
  int first = 0;
  if ( !find_entry(offset, &entry, &local, &first) )
  {
    *start = -1;
    *end = -1;
    return QString();
  }
  const QString text = utf8_to_qstring(log_widget()->visible_text(entry));
  *start = first;
  *end = first + text.size() + 1;
  return text;
}

QString logAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int *start, int *end) const
{
  const QString text = line_at(offset, boundary, start, end);
  acc_trace(ACC_TRACE_TEXT, "%s logAccessible::textAtOffset() => text=%s, startOffset=%d, endOffset=%d\n", "",
            text.toUtf8().constData(), *start, *end);
  return text;
}

QString logAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int *start, int *end) const
{
  acc_trace(ACC_TRACE_TEXT, "%s logAccessible::textAfterOffset(offset=%d, boundaryType=%s)\n", "", offset,
            boundary_name(boundary));
  // Answers with the line that holds offset, the same text textAtOffset returns.
  const QString text = line_at(offset, boundary, start, end);
  acc_trace(ACC_TRACE_TEXT, "%s logAccessible::textAfterOffset() => text=%s, startOffset=%d, endOffset=%d\n", "",
            text.toUtf8().constData(), *start, *end);
  return text;
}

QRect logAccessible::characterRect(int offset) const
{
  acc_trace(ACC_TRACE_TO_PIXELS, "%s logAccessible::characterRect(offset=%d)\n", "", offset);
  log_widget_t *widget = log_widget();
  const QFontMetricsF metrics(widget->font());
  // Every character is reported as one average character wide, whatever its real glyph width.
  const int width = int(std::ceil(metrics.averageCharWidth()));
  QRect rect(0, 0, width, 0);
  size_t entry = 0;
  int local = 0;
  int first = 0;
  if ( find_entry(offset, &entry, &local, &first) )
  {
    QTextLayout *layout = widget->entry_layout(entry);
    // Clamps the local offset so it stays inside the laid-out text.
    const QTextLine line = layout->lineForTextPosition(std::min(local, layout->text().size()));
    if ( line.isValid() )
    {
      // Where the paint puts the character; an entry out of sight counts one line per entry from the scroll
      // position.
      QPoint top;
      QPoint bottom;
      const int code = widget->position_geometry(make_log_pos(entry, uint64_t(local)), &top, &bottom);
      // Codes outside the cut-top to cut-bottom range leave top unset; then y is estimated as one
      // font height per entry from the scroll value. For entry 10, scroll 4 and height 15, that
      // gives 90 plus the line's y.
      if ( code < LOG_CARET_CUT_TOP || code > LOG_CARET_CUT_BOTTOM )
        top =
          QPoint(qRound(line.cursorToX(local) + line.x()) - widget->horizontalScrollBar()->value(),
                 qRound(metrics.height() * qreal(int64_t(entry) - widget->verticalScrollBar()->value()) + line.y()));
      // Maps the point from viewport to screen coordinates, the frame Qt's characterRect expects.
      rect = QRect(widget->viewport()->mapToGlobal(top), QSize(width, qRound(line.height())));
    }
  }
  acc_trace(ACC_TRACE_TO_PIXELS, "%s logAccessible::characterRect() => %d,%d -> %d,%d\n", "", rect.left(), rect.top(),
            rect.right(), rect.bottom());
  return rect;
}
