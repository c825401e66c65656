// The layout builder: tabs, splitters, groups, button rows, runs and spans, each shown and saved as a screenshot.
#include "forms/form_widget.h"

#include "tests/forms/form_widget_fixture.h"
#include "tests/ui/app/screenshots.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

// Handler for the button and link fields that does nothing and returns zero; the tests need a
// handler argument only so that those fields can be placed.
int layout_noop_handler(int, form_actions_t &)
{
  return 0;
}

TEST(form_layout, tab_pages_hold_the_lines_above_their_markers)
{
  recording_ui_callback_t ui;
  qstring name("first page");
  qstring other("second page");
  qstring lost("after the last marker");
  hosted_form_t hosted;
  // Each "<=:...>" marker closes a tab page made of the lines above it. The "7" after the second
  // marker's closing bracket is the id tested below. The q3 line comes after the last marker, so
  // it belongs to no page.
  ASSERT_TRUE(hosted.compile("Tabs\n<~N~ame :q1::30::>\n<=:~G~eneral>\n<Other:q2::30::>\n<=:~M~ore>7>\n<Lost:q3::9::>",
                             {arg_string(&name), arg_string(&other), arg_string(&lost)}));
  auto *tabs = hosted.control<QTabWidget>('=');
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->count(), 2);
  // The tilde pair around a letter in the caption becomes Qt's ampersand mnemonic in the tab text.
  EXPECT_EQ(tabs->tabText(0), "&General");
  EXPECT_EQ(tabs->tabText(1), "&More");
  // Every control of type '=' is checked, so a second tab control with another id would also fail
  // here.
  for ( const form_control_t &control : hosted.form->controls() )
    if ( control.type == '=' )
    {
      EXPECT_EQ(control.id, 7) << "the tab control takes the last marker's id";
    }
  ASSERT_TRUE(hosted.show());
  // Indexes 0, 1 and 2 follow the order of the q fields in the text, so index 1 sits on the hidden
  // second page.
  EXPECT_TRUE(hosted.control<QComboBox>('q', 0)->isVisible());
  EXPECT_FALSE(hosted.control<QComboBox>('q', 1)->isVisible()) << "on the second page";
  EXPECT_FALSE(hosted.control<QComboBox>('q', 2)->isVisible()) << "lines after the last marker are not shown";
  save_screenshot(*hosted.dialog, "tabs");
}

TEST(form_layout, splitter_panes_and_separators)
{
  recording_ui_callback_t ui;
  qstring top("top");
  qstring left("left");
  qstring right("right");
  hosted_form_t hosted;
  ASSERT_TRUE(hosted.compile("Split\n<Top:q::20::>\n<->\n<Left:q::10::><|><Right:q::10::>",
                             {arg_string(&top), arg_string(&left), arg_string(&right)}));
  ASSERT_TRUE(hosted.show());
  // The form should hold exactly two splitters: one from the "<->" line and one from the "<|>"
  // separator.
  const auto splitters = hosted.form->findChildren<QSplitter *>();
  ASSERT_EQ(splitters.size(), 2);
  // findChildren gives no order tied to orientation, so the vertical splitter is chosen by its
  // orientation and the other one is taken as horizontal.
  const QSplitter *vertical = splitters[0]->orientation() == Qt::Vertical ? splitters[0] : splitters[1];
  const QSplitter *horizontal = vertical == splitters[0] ? splitters[1] : splitters[0];
  // The two panes are the Top line above "<->" and the Left/Right line below it.
  EXPECT_EQ(vertical->count(), 2);
  EXPECT_EQ(horizontal->orientation(), Qt::Horizontal);
  // control('q', 1) is the Left field, the second q field in the text.
  EXPECT_TRUE(horizontal->isAncestorOf(hosted.control('q', 1))) << "the item left of the separator";
  save_screenshot(*hosted.dialog, "splitter");

  ui.clear();
  hosted_form_t both;
  // This form mixes a "<->" splitter line with a tab marker, so compile must fail and record
  // exactly that one warning.
  EXPECT_FALSE(both.compile("Both\n<A:q::5::>\n<->\n<B:q::5::>\n<=:Tab>", {arg_string(&top), arg_string(&left)}));
  EXPECT_EQ(recorded_warnings(ui),
            std::vector<std::string> {"Cannot support both vertical splitter & tabs in the same form"});
  // A refused compile leaves neither controls nor child widgets behind, so nothing half-built
  // stays in the form.
  EXPECT_TRUE(both.form->controls().empty());
  EXPECT_TRUE(both.form->findChildren<QWidget *>().isEmpty()) << "no widget is left";
}

TEST(form_layout, groups_show_their_initial_values)
{
  recording_ui_callback_t ui;
  // Each case gives a format string, the mask written into the group before compile, and the
  // checked state expected for each member in order.
  struct group_case_t
  {
    const char *name;
    const char *text;
    uint16_t value;
    std::vector<bool> checked;
  };
  // For 5 (binary 101) the first and third boxes are checked. For radios the value is the index of
  // the selected member, so 1 checks Beta. 0xFFFF matches no index and leaves all three clear.
  const group_case_t cases[] = {
    {"three boxes, 5", "G\n<#h#Options#tip#~O~ne:c1>\n<~T~wo:c2>\n<T~h~ree:c3>>", 5, {true, false, true}},
    {"radio 1", "G\n<~A~lpha:r>\n<~B~eta:r>\n<~G~amma:r>9>", 1, {false, true, false}},
    {"radio none", "G\n<~A~lpha:r>\n<~B~eta:r>\n<~G~amma:r>9>", 0xFFFF, {false, false, false}},
  };
  for ( const auto &c : cases )
  {
    uint16_t value = c.value;
    hosted_form_t hosted;
    ASSERT_TRUE(hosted.compile(c.text, {arg_mask(&value)})) << c.name;
    // Check-box groups are picked out by a ":c" field in the text. Their members are looked up as
    // type 'C' and radio members as type 'R'.
    const char member = c.text[4] == '#' || std::string(c.text).find(":c") != std::string::npos ? 'C' : 'R';
    for ( size_t i = 0; i < c.checked.size(); ++i )
    {
      auto *button = hosted.control<QAbstractButton>(member, i);
      ASSERT_NE(button, nullptr) << c.name;
      EXPECT_EQ(button->isChecked(), c.checked[i]) << c.name << " member " << i;
    }
    // read starts at 0x1234, so a read that left it untouched would not pass as the expected
    // value.
    uint16_t read = 0x1234;
    // The check group has no id after its closing bracket and is read as id 0. The radio group is
    // read as id 9, the number after its closing bracket.
    ASSERT_TRUE(hosted.form->actions().read_field_value(member == 'C' ? 0 : 9, &read)) << c.name;
    EXPECT_EQ(read, c.value) << c.name << ": reads back as it was written";
  }
  uint16_t boxes = 5;
  hosted_form_t shown;
  // The first case is compiled again to check the group box title and tooltip, which come from the
  // "#...#" parts of its first line.
  ASSERT_TRUE(shown.compile(cases[0].text, {arg_mask(&boxes)}));
  auto *box = shown.form->findChild<QGroupBox *>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->title(), "Options");
  EXPECT_EQ(box->toolTip(), "tip");
  ASSERT_TRUE(shown.show());
  save_screenshot(*shown.dialog, "groups");
}

// A group box that starts on a line comes after the buttons or the splitter on its left: in the placed widgets, in
// the Tab order and so for a start item's index.
TEST(form_layout, a_group_box_follows_the_run_or_splitter_on_its_left)
{
  recording_ui_callback_t ui;
  qstring name("n");
  uint16_t check = 0;
  hosted_form_t run;
  // The last line holds two buttons followed by a one-member check group on the same line.
  ASSERT_TRUE(run.compile("Order\n<Name:q::20::>\n<~A~lpha:B::> <~B~eta:B::> <~C~heck:C>>",
                          {arg_string(&name), arg_handler(&layout_noop_handler), arg_handler(&layout_noop_handler),
                           arg_mask(&check)}));
  ASSERT_TRUE(run.show());
  auto *combo = run.control<QComboBox>('q');
  auto *alpha = run.control<QPushButton>('B', 0);
  auto *beta = run.control<QPushButton>('B', 1);
  auto *box = run.control<QCheckBox>('C');
  ASSERT_TRUE(combo && alpha && beta && box);
  // Focus starts on the combo box, so each Tab press must move one step along alpha, beta and then
  // the box.
  combo->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(combo->hasFocus());
  const QWidget *expected[] = {alpha, beta, box};
  for ( const QWidget *next : expected )
  {
    // Each key is sent to whichever widget has focus now, so every step starts from where the
    // previous one landed.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next);
  }

  text_control_value_t one;
  text_control_value_t two;
  hosted_form_t split;
  // "<|>" joins the two text areas into a splitter, and the check group follows the splitter on
  // the same line.
  ASSERT_TRUE(split.compile("Split\n<~O~ne:t::10::><|><~T~wo:t::10::> <~C~heck:C>>",
                            {arg_text(&one), arg_text(&two), arg_mask(&check)}));
  const auto &placed = split.form->placed_widgets();
  // With the text areas inside the splitter, only the splitter and the group box are placed, in
  // that left-to-right order.
  ASSERT_EQ(placed.size(), 2u) << "the text areas are members of the splitter";
  EXPECT_NE(qobject_cast<QSplitter *>(placed[0]), nullptr);
  EXPECT_NE(qobject_cast<QGroupBox *>(placed[1]), nullptr);
}

TEST(form_layout, a_last_line_of_buttons_becomes_the_button_row)
{
  recording_ui_callback_t ui;
  qstring name("x");
  hosted_form_t row;
  // The two BUTTON lines before the title set the dialog's own buttons. With them, the last line
  // of B buttons is moved into the button box with the action role.
  ASSERT_TRUE(row.compile("BUTTON YES NONE\nBUTTON CANCEL NONE\nButtons\n<Name:q::20::>\n<~F~irst:B::> <~S~econd:B::>",
                          {arg_string(&name), arg_handler(&layout_noop_handler), arg_handler(&layout_noop_handler)}));
  auto *first = row.control<QPushButton>('B', 0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(row.form->button_box(), nullptr);
  EXPECT_EQ(row.form->button_box()->buttonRole(first), QDialogButtonBox::ActionRole);
  EXPECT_EQ(row.form->button_box()->buttons().size(), 2);
  ASSERT_TRUE(row.show());
  save_screenshot(*row.dialog, "button-row");

  hosted_form_t grid;
  // Without BUTTON lines, the B buttons stay in the grid, so the box reports InvalidRole for them.
  ASSERT_TRUE(grid.compile("Buttons\n<Name:q::20::>\n<~F~irst:B::> <~S~econd:B::>",
                           {arg_string(&name), arg_handler(&layout_noop_handler), arg_handler(&layout_noop_handler)}));
  ASSERT_NE(grid.form->button_box(), nullptr);
  EXPECT_EQ(grid.form->button_box()->buttonRole(grid.control<QPushButton>('B', 0)), QDialogButtonBox::InvalidRole)
    << "with OK and Cancel the row stays in the grid";
}

TEST(form_layout, runs_spans_and_widths)
{
  recording_ui_callback_t ui;
  qstring wide("w");
  qstring narrow("n");
  hosted_form_t hosted;
  ASSERT_TRUE(
    hosted.compile("Widths\nalone here |  and here\n<Wide  :q::50::>\n<Narrow:q::10::>\nA label that ends its line",
                   {arg_string(&wide), arg_string(&narrow)}));
  ASSERT_TRUE(hosted.show());
  auto *w = hosted.control<QComboBox>('q', 0);
  auto *n = hosted.control<QComboBox>('q', 1);
  // The widths come from the field widths 50 and 10, so the wide field should exceed three times
  // the narrow one.
  EXPECT_GT(w->width(), 3 * n->width()) << "widths follow the screen widths";
  const auto labels = hosted.form->findChildren<QLabel *>();
  const QLabel *alone = nullptr;
  const QLabel *also = nullptr;
  const QLabel *ending = nullptr;
  for ( const QLabel *label : labels )
  {
    if ( label->text() == "alone here" )
      alone = label;
    else if ( label->text() == "and here" )
      also = label;
    else if ( label->text() == "A label that ends its line" )
      ending = label;
  }
  ASSERT_TRUE(alone && also && ending);
  EXPECT_EQ(alone->geometry().top(), also->geometry().top());
  EXPECT_LT(alone->geometry().right(), also->geometry().left()) << "side by side in one box";
  const auto &placed = hosted.form->placed_widgets();
  // Labels inside a run are laid out in their own box, not as cells of the grid, so none appears
  // in placed_widgets.
  EXPECT_EQ(std::count(placed.begin(), placed.end(), alone), 0) << "run members are not grid cells";
  // The first item of the form's layout is taken as the grid that holds the cells.
  auto *grid = qobject_cast<QGridLayout *>(hosted.form->layout()->itemAt(0)->layout());
  ASSERT_NE(grid, nullptr);
  const int index = grid->indexOf(const_cast<QLabel *>(ending));
  int row, column, rows, columns;
  grid->getItemPosition(index, &row, &column, &rows, &columns);
  // When column plus span equals the column count, the label's cell reaches the grid's last
  // column.
  EXPECT_EQ(column + columns, grid->columnCount()) << "a label that ends its line spans to the right edge";
}

// The grid cell of a widget in the form's first grid: its first column and its span.
std::pair<int, int> grid_columns_of(const hosted_form_t &hosted, QWidget *widget)
{
  // Same lookup as above: the form layout's first item is the grid.
  auto *grid = qobject_cast<QGridLayout *>(hosted.form->layout()->itemAt(0)->layout());
  // Without a grid, or when the widget is not in it, the result stays {-1, 0}; callers catch this
  // through their span checks.
  int row = -1, column = -1, rows = 0, columns = 0;
  if ( grid != nullptr && grid->indexOf(widget) >= 0 )
    grid->getItemPosition(grid->indexOf(widget), &row, &column, &rows, &columns);
  return {column, columns};
}

int column_stretch(const hosted_form_t &hosted, int column)
{
  auto *grid = qobject_cast<QGridLayout *>(hosted.form->layout()->itemAt(0)->layout());
  // Returns -1 when the form has no grid.
  return grid != nullptr ? grid->columnStretch(column) : -1;
}

TEST(form_layout, column_stretch_is_the_distance_between_boundaries)
{
  recording_ui_callback_t ui;
  qstring text("t");
  hosted_form_t wide;
  // One field 300 wide produces one column whose stretch equals that width.
  ASSERT_TRUE(wide.compile("Wide\n<:q::300::>", {arg_string(&text)}));
  const auto [column, span] = grid_columns_of(wide, wide.control('q'));
  ASSERT_EQ(span, 1);
  EXPECT_EQ(column_stretch(wide, column), 300) << "a stretch is not cut to 255";

  // A button standing under a field shares its column; an unshared one keeps its own column from widening.
  qstring name("n");
  hosted_form_t aligned;
  // The Go button, 20 wide under the 20-wide Name field, lines up with it. The Stop button, 2
  // wide, shares its column with nothing.
  ASSERT_TRUE(aligned.compile("Aligned\n<Name:q::20::>\nPick<~G~o:B::20::>\n<~S~top:B::2::>",
                              {arg_string(&name), arg_handler(&layout_noop_handler),
                               arg_handler(&layout_noop_handler)}));
  const auto [field_column, field_span] = grid_columns_of(aligned, aligned.control('q'));
  const auto [button_column, button_span] = grid_columns_of(aligned, aligned.control('B', 0));
  EXPECT_EQ(button_column, field_column) << "the button stands under the field";
  ASSERT_GT(button_span, 0);
  // Every column the aligned button spans must keep a positive stretch, so the button does not
  // zero the field's columns.
  for ( int c = button_column; c < button_column + button_span; ++c )
    EXPECT_GT(column_stretch(aligned, c), 0) << "column " << c << " of the aligned button keeps its stretch";
  const auto [alone_column, alone_span] = grid_columns_of(aligned, aligned.control('B', 1));
  ASSERT_GT(alone_span, 0);
  // Only the Stop button's first column is checked.
  EXPECT_EQ(column_stretch(aligned, alone_column), 0) << "an unshared button records its columns as zero-stretch";
}

// A form that shows 'L' and 'l' values in hexadecimal.
class hex_form_t : public form_widget_t
{
public:
  // Overrides the radix used for number labels to 16.
  int value_radix() override { return 16; }
};

TEST(form_layout, dynamic_labels_show_in_the_forms_radix_from_the_start)
{
  recording_ui_callback_t ui;
  hex_form_t form;
  int64_t value = 255;
  // 255 should appear as 0xff. The text is lowercased so the case of the prefix and digits does
  // not matter.
  form_args_t args({arg_number(&value)});
  ASSERT_TRUE(compile_form(&form, "Radix\nValue %1L", args));
  QLabel *label = nullptr;
  // Controls of type ' ' carry the dynamic label; if there are several, the last one found is
  // used.
  for ( const form_control_t &control : form.controls() )
    if ( control.type == ' ' )
      label = qobject_cast<QLabel *>(control.widget);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text().toLower(), "0xff");
}

TEST(form_layout, link_buttons_are_italic_only_with_a_mnemonic)
{
  struct row_t
  {
    const char *what;
    const char *field;
    const char *caption;
    bool italic;
  };
  // A tilde pair becomes an ampersand mnemonic and a literal ampersand is doubled. The button is
  // italic only when a mnemonic is present and underlined otherwise, as the rows below show.
  const row_t rows[] = {
    {"a marked mnemonic", "<~O~pen:k::>", "&Open", true},
    {"a literal ampersand", "<Save & close:k::>", "Save && close", false},
    {"a mnemonic beside a literal ampersand", "<~S~ave & close:k::>", "&Save && close", true},
    {"no mark at all", "<Details:k::>", "Details", false},
  };
  for ( const row_t &row : rows )
  {
    SCOPED_TRACE(row.what);
    recording_ui_callback_t ui;
    hosted_form_t hosted;
    // Each row's field is appended to a one-line title to make its own form.
    ASSERT_TRUE(hosted.compile((std::string("Links\n") + row.field).c_str(), {arg_handler(&layout_noop_handler)}));
    auto *button = hosted.control<QPushButton>('k');
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QString::fromUtf8(row.caption));
    // Link buttons are flat in every row, whatever their caption.
    EXPECT_TRUE(button->isFlat());
    EXPECT_EQ(button->font().italic(), row.italic);
    EXPECT_EQ(button->font().underline(), !row.italic);
  }
}

TEST(form_layout, duplicate_ids_refuse_the_form)
{
  recording_ui_callback_t ui;
  qstring a;
  qstring b;
  hosted_form_t hosted;
  // Both fields declare id 4, so compile must fail and report that id once.
  EXPECT_FALSE(hosted.compile("Dup\n<A:q4::5::>\n<B:q4::5::>", {arg_string(&a), arg_string(&b)}));
  EXPECT_EQ(recorded_warnings(ui), std::vector<std::string> {"Duplicate field id 4"});
  // As with the splitter-and-tabs case, the refused form keeps neither controls nor child widgets.
  EXPECT_TRUE(hosted.form->controls().empty());
  EXPECT_TRUE(hosted.form->findChildren<QWidget *>().isEmpty());
}

TEST(form_layout, fields_without_a_text_form_get_no_widget)
{
  recording_ui_callback_t ui;
  int64_t segment = 0;
  qstring name;
  hosted_form_t hosted;
  // Compile still succeeds: the S field, which has no text form, is dropped with a warning while
  // the q field gets its widget.
  ASSERT_TRUE(hosted.compile("Seg\n<Segment:S1::8::>\n<Name:q::8::>", {arg_number(&segment), arg_string(&name)}));
  EXPECT_EQ(recorded_warnings(ui), std::vector<std::string> {"form: bad input field type S"});
  EXPECT_EQ(hosted.control('S'), nullptr);
  EXPECT_NE(hosted.control('q'), nullptr);
}

} // namespace
