// The Output window as assistive technology sees it: counts, offsets, line texts, character rectangles, role and
// state, the caret notification and the traces.
#include "core/clock_time.h"
#include "core/debug_flags.h"
#include "tests/ui/output_window_fixture.h"
#include "ui/log_accessible.h"
#include "ui/log_widget.h"
#include "ui/log_widget_actions.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTextLine>
#include <QtTest/QTest>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Expected texts with timestamps shown are built as this prefix followed by the entry's own text.
const char *const shown_prefix = output_test_prefix;

// Holds the cursor position of each caret-move notification, in arrival order. It is a global
// because the Qt update handler is a plain function with no context, and the test clears it before
// installing the handler.
std::vector<int> caret_events;

// Installed through QAccessible::installUpdateHandler. Any event type other than a caret move is
// ignored, so only caret positions reach the list.
void record_update(QAccessibleEvent *event)
{
  // The cast relies on Qt delivering TextCaretMoved as a QAccessibleTextCursorEvent.
  if ( event->type() == QAccessible::TextCaretMoved )
    caret_events.push_back(static_cast<QAccessibleTextCursorEvent *>(event)->cursorPosition());
}

// Gives each test the window's accessible interface and its text interface. Both are asserted
// non-null in SetUp, so test bodies use them without checks.
class OutputWindowAccessibility : public output_window_fixture_t
{
protected:
  void SetUp() override
  {
    // The base SetUp creates window_, so it must run before the interface is queried.
    output_window_fixture_t::SetUp();
    accessible_ = QAccessible::queryAccessibleInterface(window_);
    ASSERT_NE(accessible_, nullptr);
    // An ASSERT failing here stops the test before its body runs.
    text_ = accessible_->textInterface();
    ASSERT_NE(text_, nullptr);
  }
  // textAtOffset or textAfterOffset with the line boundary: {text, start, end}.
  struct line_t
  {
    QString text;
    int start;
    int end;
    // Defaulted equality compares text, start and end together, so a wrong offset fails the same
    // EXPECT_EQ as a wrong text. PrintTo shows a failure as "text" start..end.
    bool operator==(const line_t &) const = default;
    friend void PrintTo(const line_t &line, std::ostream *out)
    {
      *out << '"' << line.text.toStdString() << "\" " << line.start << ".." << line.end;
    }
  };
  // Asks the line-boundary question at offset, using textAfterOffset when after is set, and
  // returns the text with the offsets the interface wrote.
  line_t line_at(int offset, bool after = false) const
  {
    // The -2 sentinel differs from the -1 the interface writes when no line holds the offset. A
    // call that never writes start and end therefore shows up as -2.
    line_t line {QString(), -2, -2};
    line.text = after ? text_->textAfterOffset(offset, QAccessible::LineBoundary, &line.start, &line.end)
                      : text_->textAtOffset(offset, QAccessible::LineBoundary, &line.start, &line.end);
    return line;
  }

  QAccessibleInterface *accessible_ = nullptr; // owned by Qt's cache
  // Taken from accessible_, so it is valid for as long as that interface is.
  QAccessibleTextInterface *text_ = nullptr;
};

TEST_F(OutputWindowAccessibility, RoleStateAndTheEmptyWindow)
{
  EXPECT_EQ(accessible_->role(), QAccessible::EditableText);
  EXPECT_TRUE(accessible_->state().multiLine);
  EXPECT_EQ(accessible_->object(), window_);
  EXPECT_EQ(text_->characterCount(), 0);
  EXPECT_EQ(text_->cursorPosition(), 0);
  // Seeding start and end with 5 lets the test see that the interface writes -1 for an empty
  // window.
  int start = 5;
  int end = 5;
  EXPECT_EQ(text_->textAtOffset(0, QAccessible::LineBoundary, &start, &end), QString());
  EXPECT_EQ(start, -1);
  EXPECT_EQ(end, -1);
  EXPECT_EQ(text_->selectionCount(), -1);
  EXPECT_EQ(text_->offsetAtPoint(QPoint(1, 1)), -1);
  EXPECT_EQ(text_->text(0, 10), QString());
}

TEST_F(OutputWindowAccessibility, OffsetsAndLinesWithTimestampsHiddenAndShown)
{
  log("abc\n");
  log("dé\n");
  log("x😀");
  // Hidden: "abc" 0..3 (+1), "dé" 4..6 (+1), "x😀" 7..10 (+1), in UTF-16 units.
  EXPECT_EQ(text_->characterCount(), 4 + 3 + 4);
  // A line's end is its start plus its length plus one, so "abc" runs 0..4 and covers its
  // separator position 3.
  EXPECT_EQ(line_at(0), (line_t {"abc", 0, 4}));
  EXPECT_EQ(line_at(3), (line_t {"abc", 0, 4})) << "the separator position belongs to its entry";
  EXPECT_EQ(line_at(4), (line_t {QString::fromUtf8("dé"), 4, 7}));
  EXPECT_EQ(line_at(8), (line_t {QString::fromUtf8("x😀"), 7, 11}));
  EXPECT_EQ(line_at(11), (line_t {QString(), -1, -1})) << "past the last entry";
  EXPECT_EQ(line_at(5, true), (line_t {QString::fromUtf8("dé"), 4, 7})) << "after-offset gives the line holding it";
  int start = 42;
  int end = 43;
  EXPECT_EQ(text_->textAtOffset(1, QAccessible::WordBoundary, &start, &end), QString());
  EXPECT_EQ(start, 42) << "other boundaries leave start and end alone";
  EXPECT_EQ(end, 43);
  // Position 10 is the start of the last entry, 7, plus its 3 UTF-16 units; the unfinished last
  // entry has no separator.
  EXPECT_EQ(text_->cursorPosition(), 10) << "the caret follows the newest line";

  // Shown: every entry grows by the 24-character prefix, so every offset after the first entry moves.
  logger_.set_show_timestamps(true);
  // The layouts are rebuilt and events processed first, so the accessible counts see the prefixed
  // texts.
  window_->entries().update_layout(true);
  QCoreApplication::processEvents();
  // Each entry gains 24 characters: 4+24, 3+24 and 4+24.
  EXPECT_EQ(text_->characterCount(), 28 + 27 + 28);
  EXPECT_EQ(line_at(28), (line_t {QString(shown_prefix) + "dé", 28, 55}));
  // The third entry starts at 55 and holds 24+3 units, so the caret at the end is 82.
  EXPECT_EQ(text_->cursorPosition(), 55 + 27);
  logger_.set_show_timestamps(false);
}

TEST_F(OutputWindowAccessibility, CharacterRectangles)
{
  log("first\n");
  log("second");
  // Painting first makes the entry layouts exist, so that entry_layout and characterRect can use
  // them.
  window_->repaint();
  const QFontMetricsF metrics(window_->font());
  const QTextLine line = window_->entry_layout(1)->lineForTextPosition(3);
  // "first" takes 5 units plus its separator, so offset 9 is character 3 of the second entry.
  const QRect rect = text_->characterRect(6 + 3);
  const QPoint expected = window_->viewport()->mapToGlobal(
    QPoint(qRound(line.cursorToX(3)), qRound(metrics.height() * (1 - window_->verticalScrollBar()->value()))));
  EXPECT_EQ(rect.topLeft(), expected);
  // The width is the font's average character width rounded up, not the advance of the actual
  // glyph.
  EXPECT_EQ(rect.width(), int(std::ceil(metrics.averageCharWidth())));
  EXPECT_EQ(rect.height(), qRound(line.height()));
  EXPECT_EQ(text_->characterRect(100).height(), 0) << "an offset in no entry";
}

// A magnifier following the caret looks where the character is painted: the horizontal scroll and the visual
// line of a wrapped entry count.
TEST_F(OutputWindowAccessibility, CharacterRectanglesAreWhereTheCharactersArePainted)
{
  log("first\n");
  // 205 characters with no space give a line wider than the viewport, which makes a horizontal
  // scroll possible.
  log(std::string(205, 'w') + "\n");
  std::string words;
  while ( words.size() < 300 )
    words += "wrap me ";
  log(words + "\n");
  log("last");
  QScrollBar *horizontal = window_->horizontalScrollBar();
  // The requested scroll is capped at the bar's maximum. The ASSERT below only needs some scroll
  // to have happened.
  horizontal->setValue(std::min(1261, horizontal->maximum()));
  window_->repaint();
  ASSERT_GT(horizontal->value(), 0);
  ASSERT_GT(window_->entry_layout(2)->lineCount(), 1) << "the words wrap";
  struct case_t
  {
    const char *why;
    size_t entry;
    int local;
  };
  // The character 2 units into the wrapped entry's second visual line.
  const int second_line = window_->entry_layout(2)->lineAt(1).textStart() + 2;
  const case_t cases[] = {
    {"far right on a scrolled line", 1, 201},
    {"the second visual line of a wrapped entry", 2, second_line},
    {"the entry below the wrapped one", 3, 1},
  };
  for ( const case_t &c : cases )
  {
    // Converts the entry-local offset to a window offset by adding each earlier entry's visible
    // length plus one separator position.
    int offset = c.local;
    for ( size_t i = 0; i < c.entry; ++i )
      offset += int(window_->visible_length(i)) + 1;
    const painted_entry_t *record = nullptr;
    // Finds the paint record for the entry, whose top places the entry in the viewport. If several
    // match, the last one wins.
    for ( const painted_entry_t &painted : window_->painted() )
      if ( painted.index == int64_t(c.entry) )
        record = &painted;
    ASSERT_NE(record, nullptr) << c.why;
    const QTextLine line = window_->entry_layout(c.entry)->lineForTextPosition(c.local);
    // The painted x is the cursor x plus the line's own x, minus the horizontal scroll. The
    // painted y is the entry's top plus the line's y, rounded up.
    const QPoint painted(qRound(line.cursorToX(c.local) + line.x()) - horizontal->value(),
                         record->top + int(std::ceil(line.y())));
    const QRect rect = text_->characterRect(offset);
    EXPECT_EQ(rect.topLeft(), window_->viewport()->mapToGlobal(painted)) << c.why;
    EXPECT_EQ(rect.height(), qRound(line.height())) << c.why;
  }
}

TEST_F(OutputWindowAccessibility, CaretNotificationCarriesTheRealPosition)
{
  log("abc\n");
  log("defgh");
  caret_events.clear();
  // The handler is installed before activation so that no caret event is missed.
  QAccessible::installUpdateHandler(record_update);
  QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
  ASSERT_NE(platform, nullptr);
  // Qt delivers accessibility updates only while the platform accessibility is active.
  platform->setActive(true);
  ASSERT_TRUE(QAccessible::isActive());
  QTest::keyClick(window_, Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClick(window_, Qt::Key_Right);
  QTest::keyClick(window_, Qt::Key_Down);
  QTest::keyClick(window_, Qt::Key_End);
  platform->setActive(false);
  QAccessible::installUpdateHandler(nullptr);
  // Ctrl+Home gives 0 and Right gives 1. "abc" plus its separator puts "defgh" at 4, so Down to
  // column 1 gives 5 and End gives 4+5=9.
  EXPECT_EQ(caret_events, (std::vector<int> {0, 1, 5, 9}));
}

TEST_F(OutputWindowAccessibility, TracesGoToStandardErrorWhenAskedFor)
{
  log("abc");
  // The flags are restored before the final characterCount, which must then print nothing.
  const uint32_t saved = debug_flags;
  debug_flags |= DEBUG_ACCESSIBILITY_TRACES;
  // Capture starts before the traced calls so that all of their output is collected.
  testing::internal::CaptureStderr();
  (void)text_->characterCount();
  (void)line_at(1, true);
  (void)text_->characterRect(1);
  // A direct trace call whose mask the test expects to be labelled "unknown?".
  acc_trace(0x3, "%s combined\n", "");
  debug_flags = saved;
  (void)text_->characterCount();
  const std::string traces = testing::internal::GetCapturedStderr();
  EXPECT_NE(traces.find(": ACC (nav):  logAccessible::characterCount() => 4\n"), std::string::npos) << traces;
  EXPECT_NE(traces.find(": ACC (text):  logAccessible::textAfterOffset(offset=1, boundaryType=LineBoundary)\n"),
            std::string::npos)
    << traces;
  EXPECT_NE(traces.find("logAccessible::textAfterOffset() => text=abc, startOffset=0, endOffset=4\n"),
            std::string::npos)
    << traces;
  EXPECT_NE(traces.find(": ACC (to-pixels):  logAccessible::characterRect(offset=1)\n"), std::string::npos);
  EXPECT_NE(traces.find(": ACC (unknown?):  combined\n"), std::string::npos);
  // Counts line breaks to prove that the output holds exactly the traced calls made while the flag
  // was set.
  size_t lines = 0;
  for ( char c : traces )
    lines += c == '\n';
  EXPECT_EQ(lines, 6u) << "nothing once the flag is off";
  // The hour takes two characters, so the first colon of the time is at index 2.
  EXPECT_EQ(traces[2], ':') << "lines begin with the time HH:mm:ss.zzz";
}

} // namespace
