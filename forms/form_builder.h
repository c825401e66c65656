// The form layout builder: turns the parsed lines of a form into its widgets and control records.
#pragma once

#include "forms/form_parser.h"
#include "forms/form_widget.h"

#include <cstdint>
#include <string>
#include <vector>

class QAbstractButton;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLayout;
class QPushButton;
class QSplitter;
class QTabWidget;
class buddy_label_t;
class text_area_t;

// What a maker gives the builder to place: a widget or a layout, with its alignment in the grid; in_grid false
// when the maker placed it already (a group box, a button of the button row). A layout names the widget that
// takes the focus as the form's start item in `focus`.
struct form_placement_t
{
  QWidget *widget = nullptr;
  QLayout *layout = nullptr;
  QWidget *focus = nullptr;
  Qt::Alignment alignment;
  bool in_grid = true;
};

// Builds one form once. Promise: every widget made ends up owned by the form (placed, or kept hidden).
class form_builder_t
{
public:
  form_builder_t(form_widget_t *form, form_layout_t &layout, const form_header_t &header);
  // False, with the warning "Cannot support both vertical splitter & tabs in the same form", for a form
  // that has both; nothing is built then.
  [[nodiscard]] bool build();

  // ---- Makers, one per kind of widget; the kind table (form_field_kinds.cpp) names the maker of each letter.
  // Each makes the item's widget and its control record; a field that cannot be made keeps a control record
  // without a widget and places nothing.
  form_placement_t make_label(form_item_t &item);         // a plain label: the buddy of the next field
  form_placement_t make_dynamic_label(form_item_t &item); // ' ': a value's text, rewritten with the value
  form_placement_t make_rich_label(form_item_t &item);    // 'h': rich text with links
  form_placement_t make_input_combo(form_item_t &item);   // texts and numbers typed with their history
  form_placement_t make_path_field(form_item_t &item);    // an input combo with a browse button
  form_placement_t make_password(form_item_t &item);
  form_placement_t make_button(form_item_t &item);       // in the grid, a run of buttons, or the button row
  form_placement_t make_link_button(form_item_t &item);  // flat, in the link colour
  form_placement_t make_group_member(form_item_t &item); // the first member places its group's box
  form_placement_t make_colour(form_item_t &item);
  form_placement_t make_list(form_item_t &item); // a combo box filled from a list of strings
  form_placement_t make_chooser(form_item_t &item);
  form_placement_t make_text_area(form_item_t &item);
  form_placement_t make_type_editor(form_item_t &item);

private:
  void add_splitter_pane(QSplitter **vertical);
  void add_tab_page(const form_item_t &marker, QTabWidget **tab_widget, int *tab_control);
  void place_line(size_t line);
  [[nodiscard]] bool line_is_aligned(size_t line) const;
  void mark_item_runs(size_t line);
  [[nodiscard]] bool unshared(size_t line, size_t index) const;
  // A splitter member or a run member joins the line's pending splitter or run box.
  void add_to_splitter(const form_item_t &item, QWidget *widget, int span);
  void add_to_run(const form_item_t &item, QWidget *widget, int span);
  void flush_pending(int row);
  void apply_stretch();
  form_placement_t make_widget(form_item_t &item);
  form_placement_t place_label(buddy_label_t *label, const form_item_t &item);
  // A push button with its caption, tooltip, control, mapping and hotkey; styled as a link when asked.
  QPushButton *new_field_button(const form_item_t &item, bool link);
  void record_zero_stretch(int column, int span);
  int add_control(form_control_t control);
  // The record of an item's control; field_control also makes the last label its buddy.
  static form_control_t basic_control(const form_item_t &item, QObject *widget);
  form_control_t field_control(const form_item_t &item, QWidget *widget);
  QComboBox *new_input_combo(const form_item_t &item);
  // Lets the form see Return in an editable combo box: on the combo box, which has the keyboard focus and hands
  // keys to its line edit past that edit's filters, and on the line edit for keys sent to it directly.
  void watch_return_key(QComboBox *combo);
  QWidget *build_group_box(int group);
  QAbstractButton *new_group_button(const form_item_t &member, uint16_t *initial, int position, int group_initial);
  // A text field's or type field's editor: accepting it presses Yes, its Tab moves the focus.
  void connect_text_area(text_area_t *area);
  [[nodiscard]] int member_index(const form_item_t &item) const;

  form_widget_t *form_;
  form_layout_t &layout_;
  const form_header_t &header_;
  int font_height_;
  int x_width_;
  bool has_standard_buttons_ = false;
  bool button_row_ = false; // the line being placed is the form's button row
  QGridLayout *grid_ = nullptr;
  std::vector<int> zero_stretch_;
  buddy_label_t *last_label_ = nullptr;
  std::string last_label_text_;
  QSplitter *splitter_ = nullptr; // the line's pending splitter of separated members
  int splitter_column_ = 0;
  int splitter_end_ = 0;
  QHBoxLayout *run_ = nullptr; // the line's pending run of buttons or labels
  int run_column_ = 0;
  int run_end_ = 0;
};

// The key that triggers a button without Alt: its shortcut's first key, else the letter after its '&'; 0 when
// none.
[[nodiscard]] int button_hotkey(QAbstractButton *button);
// The mnemonic letter of a label, 0 when none.
[[nodiscard]] int label_hotkey(QLabel *label);
// The upper-case letter A to Z after the first single '&' of a text; 0 when none.
[[nodiscard]] int label_letter(const QString &text);
