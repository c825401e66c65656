// The Output window driven by real keys and mouse: moves, selection, copy, find, clear, save, timestamps,
// following the newest line, the horizontal range, action states and the context menu.
#include "core/clock_time.h"
#include "tests/support/file_contents.h"
#include "tests/support/recording_ui_callback.h"
#include "tests/ui/app/popup_dispatch.h"
#include "tests/ui/app/screenshots.h"
#include "tests/ui/output_window_fixture.h"
#include "ui/ui_action_registry.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Entries appended through the fixture's log carry this prefix, and tests compare against it.
const char *const prefix = output_test_prefix;

class OutputWindow : public output_window_fixture_t
{
protected:
  // Sends one press and release to the window, the way a user would type.
  void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(window_, k, modifiers); }
  // The text the window shows for an entry, without the prefix while timestamps are hidden.
  std::string visible(size_t entry) const { return std::string(window_->visible_text(entry)); }
  std::string selection() const { return std::string(window_->selected_text().view()); }
  // The viewport point of an offset of an entry (the entry must be painted).
  QPoint point_of(size_t entry, int offset)
  {
    // Repainting first refreshes painted(), whose records give each entry's top in the viewport.
    window_->repaint();
    for ( const painted_entry_t &record : window_->painted() )
      if ( record.index == int64_t(entry) )
      {
        const QTextLine line = window_->entry_layout(entry)->lineForTextPosition(offset);
        // x is the cursor x of the offset minus the horizontal scroll. y is the middle of the
        // visual line holding the offset, measured from the entry's painted top.
        return QPoint(qRound(line.cursorToX(offset)) - window_->horizontalScrollBar()->value(),
                      record.top + int(line.y() + line.height() / 2));
      }
    // Reports the failure but returns a default point, so the calling test still runs to its end.
    ADD_FAILURE() << "entry " << entry << " is not painted";
    return {};
  }
  // An unknown action name yields -1, so a misspelled name fails the comparison instead of
  // dereferencing null.
  static int state_of(const char *name)
  {
    const ui_action_t *action = find_ui_action(name);
    return action != nullptr ? action->state() : -1;
  }
};

TEST_F(OutputWindow, EntriesKeepTheirPrefixAndShowTheVisibleText)
{
  log("first line\nsecond");
  // One message with a line break gives two entries; the text after the break starts an unfinished
  // entry.
  ASSERT_EQ(window_->entry_count(), 2u);
  EXPECT_EQ(std::string(window_->entries().text(1)), std::string(prefix) + "second")
    << "every entry of a message starts with its prefix";
  EXPECT_EQ(visible(0), "first line");
  // A lone carriage return after an unfinished line rewrites that entry after its prefix.
  log("\rreplaced");
  ASSERT_EQ(window_->entry_count(), 2u);
  EXPECT_EQ(visible(1), "replaced");

  // Entries shorter than the prefix show whole; one of exactly 24 characters shows empty.
  msg_data_t bare;
  // A bare message has no prefix set. Its lone line break ends the unfinished entry before the
  // next append.
  bare.text = "\n";
  window_->append_message(bare, 0);
  bare.text = "short text";
  window_->append_message(bare, 0);
  EXPECT_EQ(visible(window_->entry_count() - 1), "short text");
  bare.text = "\n123456789012345678901234";
  window_->append_message(bare, 0);
  EXPECT_EQ(visible(window_->entry_count() - 1), "");
}

TEST_F(OutputWindow, RewritingTheLastLineLeavesTheEarlierLinesAlone)
{
  recording_ui_callback_t ui;
  const std::string p = prefix;
  // Collects every entry's stored text, prefix included, so a rewrite can be checked against all
  // lines at once.
  const auto texts = [this] {
    std::vector<std::string> all;
    for ( size_t i = 0; i < window_->entry_count(); ++i )
      all.emplace_back(window_->entries().text(i));
    return all;
  };
  log("first\nsecond\nthird");
  // The carriage return rewrites the unfinished "third" after its prefix; the earlier entries stay
  // unchanged.
  log("\rX");
  EXPECT_EQ(texts(), std::vector<std::string>({p + "first", p + "second", p + "X"})) << "a shorter rewrite";
  // " dropped" first continues "X", and the carriage return then replaces the whole line. The line
  // break ends it, and "next" starts a new unfinished entry.
  log(" dropped\rlonger than the line it replaces\nnext");
  EXPECT_EQ(texts(),
            std::vector<std::string>({p + "first", p + "second", p + "longer than the line it replaces", p + "next"}));
  log(" line");
  EXPECT_EQ(texts().back(), p + "next line") << "a message continues the unfinished last line";

  // A match never runs from the end of one line into the next.
  ui.script_value("second2026");
  key(Qt::Key_F, Qt::ControlModifier);
  EXPECT_FALSE(window_->has_selection());
  ui.script_value("replaces");
  key(Qt::Key_F, Qt::ControlModifier);
  // "longer than the line it " is 24 characters, so "replaces" starts at offset 24 of entry 2.
  EXPECT_EQ(window_->anchor(), make_log_pos(2, 24));
  EXPECT_EQ(selection(), "replaces");

  // Ctrl+L clears the window; rewriting then works on the new entries alone.
  key(Qt::Key_L, Qt::ControlModifier);
  log("one\ntwo");
  log("\rthree");
  EXPECT_EQ(texts(), std::vector<std::string>({p + "one", p + "three"})) << "after clearing";
}

TEST_F(OutputWindow, KeysMoveTheCaretAndShiftSelects)
{
  log("alpha beta gamma\n");
  log("delta epsilon");
  EXPECT_EQ(window_->cursor(), make_log_pos(1, 13)) << "the caret follows the newest line";

  key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(window_->cursor(), make_log_pos(0, 0));
  // Two moves right from 0 give offset 2, after "al".
  key(Qt::Key_Right);
  key(Qt::Key_Right);
  EXPECT_EQ(window_->cursor(), make_log_pos(0, 2));
  EXPECT_FALSE(window_->has_selection());
  key(Qt::Key_Right, Qt::ShiftModifier);
  key(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(selection(), "ph");
  key(Qt::Key_Right);
  EXPECT_FALSE(window_->has_selection()) << "a move without Shift ends the selection";
  EXPECT_EQ(window_->cursor(), make_log_pos(0, 5));

  // From 5, the space after "alpha", a word move stops at 6, the start of "beta".
  key(Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(window_->cursor(), make_log_pos(0, 6)) << "word move";
  key(Qt::Key_Left, Qt::ControlModifier);
  key(Qt::Key_Left, Qt::ControlModifier);
  EXPECT_EQ(window_->cursor(), make_log_pos(0, 0));
  key(Qt::Key_Left);
  EXPECT_EQ(window_->cursor(), make_log_pos(0, 0)) << "no move before the first entry";
  key(Qt::Key_End);
  // 16 is the length of "alpha beta gamma".
  EXPECT_EQ(window_->cursor(), make_log_pos(0, 16));
  key(Qt::Key_Right);
  EXPECT_EQ(window_->cursor(), make_log_pos(1, 0)) << "past the end of an entry: the next entry's start";
  key(Qt::Key_Left);
  EXPECT_EQ(window_->cursor(), make_log_pos(0, 16));
  key(Qt::Key_Down);
  // Down from column 16 lands in the shorter entry 1, so only the entry is checked.
  EXPECT_EQ(log_pos_entry(window_->cursor()), 1u);
  key(Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(log_pos_entry(window_->cursor()), 0u);
  EXPECT_TRUE(window_->has_selection());
  // Ctrl+Shift+End keeps the anchor and moves the caret to the end of "delta epsilon", 13
  // characters.
  key(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(window_->cursor(), make_log_pos(1, 13));
  key(Qt::Key_Home);
  EXPECT_EQ(window_->cursor(), make_log_pos(1, 0));
  key(Qt::Key_End);
  key(Qt::Key_Right);
  EXPECT_EQ(window_->cursor(), make_log_pos(1, 13)) << "no move after the last entry";
}

TEST_F(OutputWindow, WrappedLinesAndPages)
{
  // A narrow window makes the first entry wrap over several visual lines.
  main()->resize(240, 200);
  QCoreApplication::processEvents();
  log("one two three four five six seven eight nine ten eleven twelve thirteen\n");
  for ( int i = 0; i < 40; ++i )
    log("line " + std::to_string(i) + "\n");
  key(Qt::Key_Home, Qt::ControlModifier);
  QTextLayout *layout = window_->entry_layout(0);
  ASSERT_GT(layout->lineCount(), 1) << "the long entry wraps";
  key(Qt::Key_End);
  const QTextLine first = layout->lineAt(0);
  // End stops one unit before the wrap point of the first visual line, so the caret does not show
  // at the next line's start.
  EXPECT_EQ(log_pos_offset(window_->cursor()), uint32_t(first.textStart() + first.textLength() - 1))
    << "the end of a wrapped line stays before the wrap";
  key(Qt::Key_Down);
  EXPECT_EQ(log_pos_entry(window_->cursor()), 0u) << "down goes to the next visual line of the same entry";
  key(Qt::Key_Home);
  EXPECT_EQ(log_pos_offset(window_->cursor()), uint32_t(layout->lineAt(1).textStart()));

  const int page = window_->lines_per_page();
  ASSERT_GT(page, 1);
  key(Qt::Key_Home, Qt::ControlModifier);
  key(Qt::Key_PageDown);
  // Page Down moves by visual lines. The first entry fills lineCount of them, so with a page of 8
  // and 3 wrapped lines the caret reaches entry 8-3+1=6.
  EXPECT_EQ(log_pos_entry(window_->cursor()), uint32_t(page - layout->lineCount() + 1));
  EXPECT_GT(window_->verticalScrollBar()->value(), 0) << "the caret is kept in view";
  key(Qt::Key_PageUp);
  EXPECT_EQ(window_->cursor(), make_log_pos(0, 0));
  EXPECT_EQ(window_->verticalScrollBar()->value(), 0);
}

TEST_F(OutputWindow, SelectAllCopyAndTheCopyState)
{
  log("first\n");
  log("second");
  key(Qt::Key_End, Qt::ControlModifier);
  // state() of the copy action; the expected numbers are compared as given.
  EXPECT_EQ(state_of("OutputCopy"), 7) << "nothing selected";
  key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(window_->anchor(), make_log_pos(0, 0));
  // 6 is the length of "second", the end of the text.
  EXPECT_EQ(window_->cursor(), make_log_pos(1, 6));
  EXPECT_EQ(state_of("OutputCopy"), 3) << "a selection enables copy";
  QGuiApplication::clipboard()->clear();
  key(Qt::Key_C, Qt::ControlModifier);
  // Copy joins the entries with line breaks and adds none at the end.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("first\nsecond"));
  save_screenshot(*main(), "select-all");

  // A new message ends the selection and moves the caret to the end.
  log("\nthird");
  EXPECT_FALSE(window_->has_selection());
  EXPECT_EQ(window_->cursor(), make_log_pos(2, 5));
  EXPECT_EQ(state_of("OutputCopy"), 7);

  // The states follow the widget: for another widget the window's actions are disabled.
  EXPECT_EQ(state_of("OutputFind"), 2);
  QLineEdit other;
  other.setProperty("widget_kind", 3);
  // Pinning another widget makes the action refresh see that widget. Clearing the pin right away
  // lets the next refresh see the window again.
  test_app().action_provider().pinned_widget = &other;
  refresh_actions_for(UPDACT_ACTIVATED, nullptr, nullptr);
  test_app().action_provider().pinned_widget = nullptr;
  for ( const char *name : {"OutputFind", "OutputCopy", "OutputToggleTimestamps", "OutputNavLeft"} )
    EXPECT_EQ(state_of(name), 6) << name;
  EXPECT_FALSE(find_ui_action("OutputFind")->qaction()->isEnabled());
  // A refresh with nothing pinned brings the window's own states back.
  refresh_actions_for(UPDACT_ACTIVATED, nullptr, nullptr);
  EXPECT_EQ(state_of("OutputFind"), 2);
  EXPECT_EQ(state_of("OutputToggleTimestamps"), 3);
}

TEST_F(OutputWindow, EmptyWindowEdgeCases)
{
  key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_FALSE(window_->has_selection()) << "select all on an empty window does nothing";
  const log_pos_t before = window_->cursor();
  key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(window_->cursor(), before) << "beginning of text sets no position without entries";
  // A hit on an empty window gives the first position.
  EXPECT_EQ(window_->hit_position(QPoint(10, 10)), make_log_pos(0, 0));
}

TEST_F(OutputWindow, MouseClickAndDragSelect)
{
  log("click here to select\n");
  log("and drag on");
  // The point between "click " and "here", computed from the painted layout.
  const QPoint start = point_of(0, 6);
  QTest::mouseClick(window_->viewport(), Qt::LeftButton, Qt::NoModifier, start);
  EXPECT_EQ(window_->cursor(), make_log_pos(0, 6));
  EXPECT_FALSE(window_->has_selection());
  QTest::mousePress(window_->viewport(), Qt::LeftButton, Qt::NoModifier, start);
  // A move with the left button held (QTest's move carries no buttons).
  QMouseEvent drag(QEvent::MouseMove, point_of(1, 3), window_->viewport()->mapToGlobal(point_of(1, 3)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window_->viewport(), &drag);
  QTest::mouseRelease(window_->viewport(), Qt::LeftButton, Qt::NoModifier, point_of(1, 3));
  EXPECT_EQ(window_->anchor(), make_log_pos(0, 6));
  EXPECT_EQ(window_->cursor(), make_log_pos(1, 3));
  // The selection runs from the anchor to the caret across the entry break, which copies as a line
  // break.
  EXPECT_EQ(selection(), "here to select\nand");
  save_screenshot(*main(), "drag-selection");

  // Below the last entry: the end of the text.
  QTest::mouseClick(window_->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, window_->viewport()->height() - 2));
  // 11 is the length of "and drag on", the end of the text.
  EXPECT_EQ(window_->cursor(), make_log_pos(1, 11));
}

TEST_F(OutputWindow, HitBeforeTheFirstPaintIsWhereThePaintPutsTheText)
{
  // A fresh window, shown, with entries, but not yet painted.
  log_widget_t window;
  window.resize(300, 100);
  msg_data_t msg;
  msg.prefix = prefix;
  for ( int i = 0; i < 30; ++i )
  {
    msg.text = qstring(("entry " + std::to_string(i) + "\n").c_str());
    window.append_message(msg, 0);
  }
  window.show();
  // No record exists yet, which shows that show() did not paint synchronously.
  ASSERT_TRUE(window.painted().empty());
  const QPoint near_bottom(20, window.viewport()->height() - 5);
  QTest::mouseClick(window.viewport(), Qt::LeftButton, Qt::NoModifier, near_bottom);
  const log_pos_t before_paint = window.cursor();
  // The click computes a real position even though nothing has been painted.
  EXPECT_TRUE(is_log_pos(before_paint));
  window.repaint();
  EXPECT_EQ(window.hit_position(near_bottom), before_paint) << "the same place as after a paint";
  EXPECT_EQ(log_pos_entry(before_paint), log_pos_entry(window.hit_position(near_bottom)));
}

TEST_F(OutputWindow, FindAndFindNextInAnyText)
{
  recording_ui_callback_t ui;
  log("nothing here\n");
  log("Beta one, beta two\n");
  log("x ü größe 😀 ße\n");
  log("last");

  ui.script_value("BETA");
  key(Qt::Key_F, Qt::ControlModifier);
  // Each Ctrl+F asks for one value through the UI callback.
  ASSERT_EQ(ui.requests_of(ui_code_input_value).size(), 1u);
  EXPECT_EQ(ui.requests_of(ui_code_input_value)[0].kind, 3);
  EXPECT_EQ(ui.requests_of(ui_code_input_value)[0].text, "Please enter search string");
  EXPECT_EQ(window_->anchor(), make_log_pos(1, 0));
  EXPECT_EQ(window_->cursor(), make_log_pos(1, 4));
  EXPECT_EQ(selection(), "Beta") << "case is ignored";
  key(Qt::Key_F3);
  // "Beta one, " is 10 characters, so the next match starts at 10.
  EXPECT_EQ(window_->anchor(), make_log_pos(1, 10));
  EXPECT_EQ(selection(), "beta");
  key(Qt::Key_F3);
  EXPECT_EQ(selection(), "beta") << "no further match: the selection stays";
  key(Qt::Key_Home, Qt::ControlModifier);
  key(Qt::Key_F3);
  // After a failed search there is no match to continue from, so the caret stays put.
  EXPECT_EQ(window_->cursor(), make_log_pos(0, 0)) << "find next after a failed search does nothing";

  // Non-ASCII text: the selection covers exactly the found characters (UTF-16 units of the layout).
  ui.script_value("ße");
  key(Qt::Key_F, Qt::ControlModifier);
  // In "x ü größe", g is at 4 and ö at 6, so "ße" starts at 7.
  EXPECT_EQ(window_->anchor(), make_log_pos(2, 7));
  EXPECT_EQ(selection(), "ße");
  key(Qt::Key_F3);
  EXPECT_EQ(window_->anchor(), make_log_pos(2, 13)) << "after the emoji's two units";
  EXPECT_EQ(selection(), "ße");
  // The second request offers the previous search text as its default.
  EXPECT_EQ(ui.requests_of(ui_code_input_value)[1].value, "BETA") << "the previous text is the default";

  // An empty or cancelled text does nothing.
  ui.script_value("");
  key(Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(selection(), "ße");
  key(Qt::Key_F, Qt::ControlModifier); // not scripted: cancelled
  EXPECT_EQ(selection(), "ße");
}

TEST_F(OutputWindow, ClearEmptiesTheWindow)
{
  log("one\ntwo\n");
  key(Qt::Key_L, Qt::ControlModifier);
  EXPECT_EQ(window_->entry_count(), 0u);
  EXPECT_EQ(window_->cursor(), make_log_pos(0, 0));
  // After clearing, the content width is reported as -1.
  EXPECT_EQ(window_->content_width(), -1);
  EXPECT_EQ(window_->verticalScrollBar()->maximum(), 0);
  log("again");
  EXPECT_EQ(window_->entry_count(), 1u);
  EXPECT_EQ(visible(0), "again");
}

TEST_F(OutputWindow, SaveToFile)
{
  recording_ui_callback_t ui;
  log("first\n");
  log("zweite Zeile ä\n");
  log("third");
  const std::filesystem::path path = std::filesystem::path(std::getenv("TMPDIR")) / "output.log";
  // Removing the file first means the first save asks no overwrite question.
  std::filesystem::remove(path);

  ui.script_file(path.string());
  key(Qt::Key_S, Qt::ControlModifier);
  // The file holds the entries joined by line breaks.
  EXPECT_EQ(read_file(path), "first\nzweite Zeile ä\nthird") << "UTF-8, no final line break";
  ASSERT_EQ(ui.requests_of(ui_code_ask_file).size(), 1u);
  EXPECT_TRUE(ui.requests_of(ui_code_ask_file)[0].for_saving);
  EXPECT_EQ(ui.requests_of(ui_code_ask_file)[0].default_name, "*.log");
  EXPECT_EQ(ui.requests_of(ui_code_ask_file)[0].text, "Please select an output file");
  EXPECT_TRUE(ui.requests_of(ui_code_question).empty());

  // An existing file: the overwrite question; refusing keeps the file.
  log("\nfourth");
  ui.script_file(path.string());
  // Answer 0 to the overwrite question refuses, so the file keeps its old contents.
  ui.script(ui_code_question, 0);
  key(Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(ui.requests_of(ui_code_question).size(), 1u);
  const ui_request_record_t question = ui.requests_of(ui_code_question)[0];
  EXPECT_EQ(question.text, "HIDECANCEL\nFile " + path.string() + " already exists.\nDo you want to overwrite it?");
  EXPECT_EQ(question.labels[0], "~O~verride");
  EXPECT_EQ(question.labels[1], "Cancel");
  EXPECT_EQ(read_file(path), "first\nzweite Zeile ä\nthird");
  ui.script_file(path.string());
  // Answer 1 overwrites the file with the current four entries.
  ui.script(ui_code_question, 1);
  key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(read_file(path), "first\nzweite Zeile ä\nthird\nfourth");

  // Cancelling the file dialog does nothing.
  key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(ui.requests_of(ui_code_message).empty());

  // A file that cannot be opened: the warning, nothing written.
  const std::string bad = (std::filesystem::path(std::getenv("TMPDIR")) / "missing-dir" / "x.log").string();
  ui.script_file(bad);
  key(Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(ui.requests_of(ui_code_message).size(), 1u);
  EXPECT_EQ(ui.requests_of(ui_code_message)[0].kind, 2);
  EXPECT_EQ(ui.requests_of(ui_code_message)[0].text, "Failed to save to log file: " + bad);

  // A caller's path: no questions, the path kept.
  qstring given(path.string().c_str());
  // With a path given, the save skips the file dialog and the overwrite question even though the
  // file exists.
  EXPECT_TRUE(window_->save_to_file(&given));
  EXPECT_EQ(given, path.string());
}

TEST_F(OutputWindow, TimestampsSwitchChangesEveryTextAtOnce)
{
  recording_ui_callback_t ui;
  log("one\n");
  log("two");
  save_screenshot(*main(), "timestamps-hidden");
  QAction *toggle = find_ui_action("OutputToggleTimestamps")->qaction();
  ASSERT_TRUE(toggle->isCheckable());
  EXPECT_FALSE(toggle->isChecked());

  // Ctrl+T switches the logger's timestamps, and every entry shows its prefix.
  key(Qt::Key_T, Qt::ControlModifier);
  EXPECT_TRUE(logger_.get_show_timestamps());
  EXPECT_TRUE(toggle->isChecked()) << "the check mark shows the switch";
  EXPECT_EQ(visible(0), std::string(prefix) + "one");
  EXPECT_EQ(visible(1), std::string(prefix) + "two");
  // Processing events lets the repaint happen before the screenshot is taken.
  QCoreApplication::processEvents();
  save_screenshot(*main(), "timestamps-shown");
  key(Qt::Key_A, Qt::ControlModifier);
  key(Qt::Key_C, Qt::ControlModifier);
  // With timestamps shown, copy includes each prefix.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(prefix) + "one\n" + prefix + "two");
  const std::filesystem::path path = std::filesystem::path(std::getenv("TMPDIR")) / "stamped.log";
  std::filesystem::remove(path);
  ui.script_file(path.string());
  key(Qt::Key_S, Qt::ControlModifier);
  // The saved file holds the prefixed texts too.
  EXPECT_EQ(read_file(path), std::string(prefix) + "one\n" + prefix + "two");

  key(Qt::Key_T, Qt::ControlModifier);
  EXPECT_FALSE(logger_.get_show_timestamps());
  EXPECT_FALSE(toggle->isChecked());
  EXPECT_EQ(visible(1), "two");
}

TEST_F(OutputWindow, FollowsTheNewestLine)
{
  for ( int i = 0; i < 60; ++i )
    log("line " + std::to_string(i) + "\n");
  log("newest");
  QScrollBar *vertical = window_->verticalScrollBar();
  EXPECT_GT(vertical->maximum(), 0);
  EXPECT_EQ(vertical->value(), vertical->maximum());
  window_->repaint();
  ASSERT_FALSE(window_->painted().empty());
  // "newest" is the 61st entry, index 60.
  EXPECT_EQ(window_->painted().back().index, 60);
  EXPECT_EQ(window_->painted().back().bottom, window_->viewport()->height() - 1)
    << "the newest entry sits at the bottom";
  key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(vertical->value(), 0);
  // The line break ends "newest" and starts entry 61, "newer", whose end is offset 5.
  log("\nnewer");
  EXPECT_EQ(vertical->value(), vertical->maximum());
  EXPECT_EQ(window_->cursor(), make_log_pos(61, 5));
}

TEST_F(OutputWindow, UnbreakableLineWidensTheHorizontalRange)
{
  log("short\n");
  window_->repaint();
  QScrollBar *horizontal = window_->horizontalScrollBar();
  // Short text fits, so there is no horizontal range.
  EXPECT_EQ(horizontal->maximum(), 0);
  const int viewport = window_->viewport()->width();
  log(std::string(300, 'x') + "\n");
  window_->repaint();
  const int wide = window_->content_width();
  EXPECT_GT(wide, viewport);
  // The range is the content width minus the viewport width.
  EXPECT_EQ(horizontal->maximum(), wide - viewport);
  EXPECT_EQ(window_->entry_layout(1)->lineCount(), 1) << "laid out at its own width";

  log("short again\n");
  window_->repaint();
  EXPECT_EQ(window_->content_width(), wide) << "the range never shrinks while layouts are kept";
  key(Qt::Key_End, Qt::ControlModifier);
  key(Qt::Key_Up);
  // End on the 300-character line puts the caret at its far right.
  key(Qt::Key_End);
  EXPECT_EQ(horizontal->value(), horizontal->maximum()) << "the caret at the long line's end scrolls it into view";
  key(Qt::Key_Home);
  EXPECT_EQ(horizontal->value(), 0);

  // A resize that changes the width discards the layouts: the range is known again only once painted.
  main()->resize(main()->width() + 40, main()->height());
  QCoreApplication::processEvents();
  EXPECT_LE(window_->content_width(), std::max(wide, window_->viewport()->width()));
}

// A resize of the height alone, grown or shrunk, leaves the caret, the selection and the scroll place alone; a
// view at the newest line keeps it at the bottom.
TEST_F(OutputWindow, AHeightOnlyResizeKeepsTheCaretAndTheSelection)
{
  for ( int i = 0; i < 30; ++i )
    log("message " + std::to_string(i) + "\n");
  QScrollBar *vertical = window_->verticalScrollBar();
  const int width = window_->viewport()->width();
  // The height first grows, then shrinks back.
  for ( const int change : {80, -80} )
  {
    SCOPED_TRACE(change);
    key(Qt::Key_Home, Qt::ControlModifier);
    key(Qt::Key_Right, Qt::ShiftModifier);
    // "m" is the first character of "message 0".
    ASSERT_EQ(selection(), "m");
    main()->resize(main()->width(), main()->height() + change);
    QCoreApplication::processEvents();
    ASSERT_EQ(window_->viewport()->width(), width) << "only the height changed";
    EXPECT_EQ(window_->anchor(), make_log_pos(0, 0));
    EXPECT_EQ(window_->cursor(), make_log_pos(0, 1));
    EXPECT_EQ(selection(), "m");
    EXPECT_EQ(vertical->value(), 0);
  }
  // The second round starts from the end, where the view follows the newest line.
  for ( const int change : {-60, 60} )
  {
    SCOPED_TRACE(change);
    key(Qt::Key_End, Qt::ControlModifier);
    main()->resize(main()->width(), main()->height() + change);
    QCoreApplication::processEvents();
    EXPECT_EQ(vertical->value(), vertical->maximum());
    window_->repaint();
    ASSERT_FALSE(window_->painted().empty());
    // 29 is the entry of the last message.
    EXPECT_EQ(window_->painted().back().index, 29);
    EXPECT_EQ(window_->painted().back().bottom, window_->viewport()->height() - 1);
  }
}

// Scrolling up to a line wider than the window brings the horizontal scroll bar, which takes height from the
// viewport; the view stays where the wheel put it.
TEST_F(OutputWindow, AWideLineScrolledIntoViewDoesNotSnapBackToTheEnd)
{
  log(std::string(400, 'w') + "\n");
  for ( int i = 0; i < 20; ++i )
    log("short " + std::to_string(i) + "\n");
  // Toggling timestamps forces the layouts to be rebuilt, so the wide line is not yet measured.
  key(Qt::Key_T, Qt::ControlModifier);
  QCoreApplication::processEvents();
  window_->repaint();
  QCoreApplication::processEvents();
  QScrollBar *vertical = window_->verticalScrollBar();
  ASSERT_EQ(vertical->value(), vertical->maximum());
  ASSERT_GT(window_->painted().front().index, 0) << "the wide line is out of view";
  ASSERT_EQ(window_->horizontalScrollBar()->maximum(), 0) << "and not laid out again yet";

  const QPoint at(20, 20);
  // Three wheel notches of 120 each scroll the view up toward the wide line.
  for ( int notch = 0; notch < 3; ++notch )
  {
    QWheelEvent wheel(at, window_->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(window_->viewport(), &wheel);
  }
  const int scrolled = vertical->value();
  ASSERT_LT(scrolled, vertical->maximum());
  // Several paint and event rounds let the wide line be laid out and the horizontal bar appear.
  for ( int round = 0; round < 3; ++round )
  {
    window_->repaint();
    QCoreApplication::processEvents();
  }
  ASSERT_GT(window_->horizontalScrollBar()->maximum(), 0) << "the wide line was laid out";
  EXPECT_EQ(vertical->value(), scrolled);
  // The top painted entry is the one at the kept scroll value.
  EXPECT_EQ(window_->painted().front().index, scrolled);
}

// A window too low to place any line still answers a press: no position is read from lines it never placed.
TEST_F(OutputWindow, APressOnAWindowThatPlacedNothing)
{
  QWidget holder;
  holder.resize(300, 100);
  auto *window = new log_widget_t(&holder);
  msg_data_t msg;
  msg.prefix = prefix;
  for ( int i = 0; i < 3; ++i )
  {
    msg.text = qstring(("entry " + std::to_string(i) + "\n").c_str());
    window->append_message(msg, 0);
  }
  // A zero height gives a viewport in which no line can be placed.
  window->setGeometry(0, 0, 300, 0);
  holder.show();
  QCoreApplication::processEvents();
  ASSERT_EQ(window->viewport()->height(), 0);
  QTest::mousePress(window->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 0));
  // "entry 2" is 7 characters long, so the end of the text is (2, 7).
  EXPECT_EQ(window->cursor(), make_log_pos(2, 7)) << "below the placed lines: the end";
  QTest::mouseRelease(window->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 0));
  // A point above the viewport maps to the very first position.
  EXPECT_EQ(window->hit_position(QPoint(5, -3)), make_log_pos(0, 0)) << "above them: the beginning";
}

TEST_F(OutputWindow, ContextMenuListsTheActionsInOrder)
{
  // The application's dispatcher lets the window fill its popup.
  recording_ui_callback_t ui;
  // Routes popup requests from the window to the dispatcher, which builds the menu.
  answer_popup_requests(ui);
  log("some text\n");
  key(Qt::Key_A, Qt::ControlModifier);
  QStringList shown;
  // A zero timer fires once the popup's own event loop runs. It records the items and closes the
  // menu, so that sendEvent returns.
  QTimer::singleShot(0, [&] {
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    // If no popup is open, shown stays empty and the comparison below fails.
    if ( menu == nullptr )
      return;
    for ( QAction *action : menu->actions() )
      shown.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    save_screenshot(*menu, "context-menu");
    menu->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 10), window_->viewport()->mapToGlobal(QPoint(20, 10)));
  QApplication::sendEvent(window_->viewport(), &event);
  EXPECT_EQ(shown, QStringList({"&Copy", "-", "Select All", "-", "&Find", "Find &next", "-", "C&lear",
                                "Save to file...", "-", "Show timestamps"}));
}

} // namespace
