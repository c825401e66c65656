// The stylable widget mixin: colour texts, style-sheet lines, ids and positions, its internal errors.
#include "ui/stylable_widget.h"

#include "tests/support/decimal_comma_locale.h"
#include "tests/support/interr_capture.h"
#include "tests/support/string_lists.h"
#include "tests/ui/app/test_app.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The defaults are in the mixin's ABGR layout: 0xFF00FFFF has full red and green and no blue,
// which is the yellow of ColourTexts.
const style_property_desc_t probe_table[] = {
  {"highlight-bg-default", "Highlight color", 0xFF00FFFF},
  {"highlight-bg-selected", "Highlight color (selected row)", 0xFFC0C000},
  {"cut-text-color-default", "Cut text color", 0xFF000000},
  {"cut-text-color-selected", "Cut text color (selected row)", 0xFF000000},
};

// A widget whose colours a style sheet sets through Qt properties backed by the mixin, as the views do.
class stylable_probe_t : public QWidget, public stylable_widget_mixin_t
{
  Q_OBJECT
  Q_INTERFACES(stylable_widget_mixin_t)
  Q_PROPERTY(QColor highlight_bg_default READ highlight_bg_default WRITE set_highlight_bg_default)
  Q_PROPERTY(QColor cut_text_color_selected READ cut_text_color_selected WRITE set_cut_text_color_selected)

public:
  // The class name from the meta-object becomes the selector that style_sheet_lines writes.
  stylable_probe_t() : stylable_widget_mixin_t(probe_table, std::size(probe_table), staticMetaObject.className()) {}
  // Accessors address their slot by id, style_property_id_base plus the table position, with
  // by_position false; the same slots are reachable by plain position with true.
  QColor highlight_bg_default() const { return color_property(style_property_id_base + 0, false); }
  void set_highlight_bg_default(const QColor &c) { set_color_property(style_property_id_base + 0, c, false); }
  QColor cut_text_color_selected() const { return color_property(style_property_id_base + 3, false); }
  void set_cut_text_color_selected(const QColor &c) { set_color_property(style_property_id_base + 3, c, false); }
};

// QColor::rgba() gives 0xAARRGGBB; swapping red and blue turns it into the mixin's layout, so
// QColor(0, 255, 255) becomes 0xFFFFFF00.
uint32_t abgr(QColor colour)
{
  return swap_red_blue(colour.rgba());
}

// Opaque values use a colour name when one exists, otherwise #RRGGBB; any other alpha uses rgba()
// with alpha / 255 to six places, so 0x80 gives 128 / 255 = 0.501961.
TEST(StylableWidget, ColourTexts)
{
  struct row_t
  {
    const char *what;
    uint32_t value;
    const char *text;
  };
  const row_t rows[] = {
    {"opaque red by its name", 0xFF0000FF, "red"},
    {"aqua before cyan", abgr(QColor(0, 255, 255)), "aqua"},
    {"zero is Qt's transparent", 0, "transparent"},
    {"yellow of the example table", 0xFF00FFFF, "yellow"},
    {"opaque without a name", 0xFF563412, "#123456"},
    {"upper-case digits", 0xFFEFCDAB, "#ABCDEF"},
    {"half transparent", 0x80030201, "rgba(1, 2, 3, 0.501961)"},
    {"transparent but not black", 0x00FFFFFF, "rgba(255, 255, 255, 0.000000)"},
    {"named colour with another alpha", 0x7F0000FF, "rgba(255, 0, 0, 0.498039)"},
  };
  for ( const row_t &row : rows )
    EXPECT_EQ(stylable_widget_mixin_t::color_text(row.value), row.text) << row.what;
}

TEST(StylableWidget, AlphaKeepsItsPointUnderADecimalCommaLocale)
{
  const decimal_comma_locale_t comma;
  // An empty failure text means the decimal-comma locale is really in effect.
  ASSERT_EQ(comma.failure(), "");
  EXPECT_EQ(stylable_widget_mixin_t::color_text(0x80030201), "rgba(1, 2, 3, 0.501961)");
}

// Two fresh widgets differ in nothing, so no lines are added.
TEST(StylableWidget, StyleSheetLinesListWhatDiffers)
{
  stylable_probe_t widget;
  stylable_probe_t reference;
  qvector<qstring> lines;
  widget.style_sheet_lines(&lines, reference);
  EXPECT_TRUE(lines.empty());

  // Positions 0 and 2 are changed by position; lines are appended after the existing "kept": the
  // class name, "{", one hyphenated qproperty line for each value that differs from the reference,
  // then "}".
  widget.set_color_property(0, QColor(Qt::red), true);
  widget.set_color_property(2, QColor(0x12, 0x34, 0x56, 128), true);
  lines.push_back("kept");
  widget.style_sheet_lines(&lines, reference);
  EXPECT_EQ(to_strings(lines),
            (std::vector<std::string> {"kept", "stylable_probe_t", "{", "    qproperty-highlight-bg-default: red;",
                                       "    qproperty-cut-text-color-default: rgba(18, 52, 86, 0.501961);", "}"}));
  qstring name;
  widget.style_class_name(&name);
  EXPECT_EQ(name, "stylable_probe_t");
  // With no class name the style class name comes back empty.
  stylable_widget_mixin_t nameless(probe_table, 1, nullptr);
  nameless.style_class_name(&name);
  EXPECT_EQ(name, "");
}

// The style sheet uses the Qt property names, with underscores, not the table's hyphenated names,
// and reaches the mixin through the Q_PROPERTY setters.
TEST(StylableWidget, StyleSheetSetsPropertiesAndQtFindsTheMixin)
{
  stylable_probe_t widget;
  widget.setStyleSheet("stylable_probe_t { qproperty-highlight_bg_default: #102030;"
                       " qproperty-cut_text_color_selected: rgba(1, 2, 3, 50%); }");
  widget.ensurePolished();
  // qobject_cast to the mixin works only because the class declares Q_INTERFACES.
  auto *mixin = qobject_cast<stylable_widget_mixin_t *>(static_cast<QWidget *>(&widget));
  ASSERT_EQ(mixin, static_cast<stylable_widget_mixin_t *>(&widget));
  // #102030 is stored with red in the low byte: 0xFF302010.
  EXPECT_EQ(mixin->int_property(0, true), 0xFF302010u);
  EXPECT_EQ(mixin->color_property(style_property_id_base, false), QColor(0x10, 0x20, 0x30));
  // Alpha is masked off; only red, green and blue are compared for the 50% value.
  EXPECT_EQ(mixin->int_property(3, true) & 0x00FFFFFF, 0x030201u);
  // Position 1 has no Qt property, so it keeps its table default.
  EXPECT_EQ(mixin->int_property(1, true), 0xFFC0C000u);
  EXPECT_EQ(widget.property("highlight_bg_default").value<QColor>(), QColor(0x10, 0x20, 0x30));
}

TEST(StylableWidget, IdsAndPositionsNameTheSameValues)
{
  stylable_probe_t widget;
  // The table default for position 2 before any write.
  EXPECT_EQ(widget.int_property(2, true), 0xFF000000u);
  widget.set_color_property(style_property_id_base + 2, QColor(1, 2, 3), false);
  EXPECT_EQ(widget.int_property(2, true), 0xFF030201u);
  // The id style_property_id_base + 2 and position 2 read the same slot.
  EXPECT_EQ(widget.int_property(style_property_id_base + 2, false), widget.int_property(2, true));
  EXPECT_EQ(widget.color_property(2, true), QColor(1, 2, 3));
  EXPECT_EQ(widget.style_property_count(), 4u);
  EXPECT_STREQ(widget.style_property(1).description, "Highlight color (selected row)");

  // Outside the table: reads 0, writes nothing.
  const std::pair<uint32_t, bool> strangers[] = {
    {4, true},
    {0xFFFFFFFF, true},
    {style_property_id_base + 4, false},
    {style_property_id_base - 1, false},
    {0, false},
    {2, false},
    {0xFFFFFFFF, false},
  };
  // Each of these is outside the table for its way of addressing; 0 and 2 with by_position false
  // are ids below the base. Reads give 0 and writes change nothing.
  for ( const auto &[index, by_position] : strangers )
  {
    widget.set_color_property(index, QColor(Qt::green), by_position);
    EXPECT_EQ(widget.int_property(index, by_position), 0u) << index << " " << by_position;
    EXPECT_EQ(widget.color_property(index, by_position).rgba(), 0u) << index;
  }
  // A widget that took only the valid write must equal this one slot for slot, which proves the
  // stranger writes left nothing.
  stylable_probe_t fresh;
  fresh.set_color_property(2, QColor(1, 2, 3), true);
  for ( uint32_t i = 0; i < 4; ++i )
    EXPECT_EQ(widget.int_property(i, true), fresh.int_property(i, true)) << i;
}

// The prefix flag adds "qproperty-", the hyphenate flag turns underscores into hyphens, and the
// entry is appended as "name: value;".
TEST(StylableWidget, QpropertyEntries)
{
  struct row_t
  {
    const char *name;
    int value;
    uint32_t flags;
    const char *text;
  };
  const row_t rows[] = {
    {"keyword1_weight", 1, qproperty_prefix | qproperty_hyphenate, "x_y qproperty-keyword1-weight: 1;"},
    {"keyword1_weight", 0, qproperty_prefix, "x_y qproperty-keyword1_weight: 0;"},
    {"number_italic", -7, qproperty_hyphenate, "x_y number-italic: -7;"},
    {"plain", 2147483647, 0, "x_y plain: 2147483647;"},
  };
  for ( const row_t &row : rows )
  {
    qstring text("x_y ");
    stylable_widget_mixin_t::append_qproperty_entry(&text, row.name, row.value, row.flags);
    EXPECT_EQ(text, row.text);
  }
}

// Only the internal error numbers are compared; a result of 0 means no internal error was raised.
TEST(StylableWidget, InternalErrors)
{
  std::vector<style_property_desc_t> table(style_property_limit, probe_table[0]);
  EXPECT_EQ(interr_number([&] { stylable_widget_mixin_t m(table.data(), 255, "c"); }), 0);
  // 255 entries pass and 256 raise 40665.
  EXPECT_EQ(interr_number([&] { stylable_widget_mixin_t m(table.data(), 256, "c"); }), 40665);

  stylable_widget_mixin_t three(probe_table, 3, "c");
  stylable_widget_mixin_t four(probe_table, 4, "c");
  qvector<qstring> entries;
  // A table size that differs from the reference's raises 40670, both through
  // collect_color_entries and through style_sheet_lines.
  EXPECT_EQ(interr_number([&] { four.collect_color_entries(&entries, three); }), 40670);
  EXPECT_EQ(interr_number([&] { three.style_sheet_lines(&entries, four); }), 40670);
  // Comparing a widget with itself raises nothing and finds no differing entries.
  EXPECT_EQ(interr_number([&] { four.collect_color_entries(&entries, four); }), 0);
  EXPECT_TRUE(entries.empty());
}

} // namespace

#include "stylable_widget_test.moc"
