// The form layout builder: the parsed lines become grids, tab pages or splitter panes, group boxes, button rows
// and one control record per field.
#include "forms/form_builder.h"

#include "core/ui_callback.h"
#include "forms/form_chooser.h"
#include "forms/form_field_kinds.h"
#include "forms/inputs/buddy_label.h"
#include "forms/inputs/color_button.h"
#include "forms/inputs/field_widgets.h"
#include "forms/inputs/text_area_container.h"
#include "forms/inputs/type_editor_container.h"
#include "forms/text/text_area.h"
#include "forms/text/type_editor.h"
#include "forms/text_control_value.h"
#include "forms/type_control_value.h"
#include "ui/layout_helpers.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalMapper>
#include <QSpacerItem>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace {

// Plain labels, dynamic labels and rich-text labels.
bool is_label_item(char type)
{
  // Type 0 is a plain label; any other type is a label when its kind says so.
  return type == 0 || form_item_kind(type).is_label;
}

QGridLayout *new_grid()
{
  // The grid has no margins, so grids nested in splitter panes and tab pages line up with the
  // form's edges.
  auto *grid = new QGridLayout;
  grid->setContentsMargins(0, 0, 0, 0);
  return grid;
}

// A label in "~x~" markup as shown on a button or check box: after its last '#', trimmed. *has_hotkey (when
// asked) tells whether the label marks a mnemonic.
QString caption_of(const QString &label, bool *has_hotkey = nullptr)
{
  const std::string visible = label_text_after_hint(label.toStdString(), true);
  return hotkey_markup_to_qt(visible.c_str(), has_hotkey);
}

// The first member's label of a group may carry "#hint#title#tooltip#label": the box's title and tooltip.
void set_group_title(QGroupBox *box, const std::string &label)
{
  // Splits the text between '#' marks, skipping the leading mark and anything after the last one.
  // "#h#Title#Tip#Label" gives h, Title and Tip, so the box gets the title "Title" and the tooltip
  // "Tip". "#h#Title" yields only h and sets neither.
  if ( label.empty() || label[0] != '#' )
    return;
  std::vector<std::string> parts;
  size_t start = 1;
  for ( size_t end; (end = label.find('#', start)) != std::string::npos; start = end + 1 )
    parts.push_back(label.substr(start, end - start));
  if ( parts.size() >= 2 )
    box->setTitle(hotkey_markup_to_qt(parts[1].c_str()));
  if ( parts.size() >= 3 )
    box->setToolTip(QString::fromUtf8(parts[2].c_str()));
}

// A flat button in the link colour; its font is italic when the caption marks a mnemonic, else underlined (a
// literal '&' is no mnemonic).
void style_as_link(QPushButton *button, bool has_hotkey)
{
  button->setFlat(true);
  QFont font = button->font();
  if ( has_hotkey )
    font.setItalic(true);
  else
    font.setUnderline(true);
  button->setFont(font);
  QPalette palette = button->palette();
  const QColor link = palette.color(QPalette::Link);
  // The link colour goes to all three palette groups, so a disabled link button keeps it.
  for ( const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled} )
    palette.setColor(group, QPalette::ButtonText, link);
  button->setPalette(palette);
}

} // namespace

// Item widths are counted in characters and the width of 'X' converts them to pixels; the font
// height sizes empty lines and spacers.
form_builder_t::form_builder_t(form_widget_t *form, form_layout_t &layout, const form_header_t &header)
  : form_(form), layout_(layout), header_(header), font_height_(QFontMetrics(form->font()).height()),
    x_width_(QFontMetrics(form->font()).horizontalAdvance(QLatin1Char('X')))
{
}

bool form_builder_t::build()
{
  bool splitter = false;
  bool tabs = false;
  // A line holding only a '-' item marks a splitter pane, and a line holding only a '=' item marks
  // a tab page; a form cannot mix the two.
  for ( const auto &line : layout_.lines )
    if ( line.size() == 1 )
    {
      splitter = splitter || line[0].type == '-';
      tabs = tabs || line[0].type == '=';
    }
  if ( splitter && tabs )
  {
    warning_printf("Cannot support both vertical splitter & tabs in the same form");
    return false;
  }
  // When the header has any standard button, a last line of buttons stays in the grid rather than
  // moving to the button box.
  for ( const auto &label : header_.buttons )
    has_standard_buttons_ = has_standard_buttons_ || label.has_value();

  grid_ = new_grid();
  QSplitter *vertical = nullptr;
  QTabWidget *tab_widget = nullptr;
  int tab_control = -1;
  // Each line's index is its grid row, also in the grids opened after a marker.
  for ( size_t j = 0; j < layout_.lines.size(); ++j )
  {
    auto &items = layout_.lines[j];
    if ( items.size() == 1 && items[0].type == '-' )
      add_splitter_pane(&vertical);
    else if ( items.size() == 1 && items[0].type == '=' )
      add_tab_page(items[0], &tab_widget, &tab_control);
    else if ( items.empty() )
      grid_->addItem(new QSpacerItem(1, font_height_, QSizePolicy::Minimum, QSizePolicy::Minimum), int(j), 0);
    else
      place_line(j);
  }
  // Only the grid that is current after the last line receives the column stretches and zero
  // stretches.
  apply_stretch();
  if ( vertical != nullptr )
  {
    form_->main_layout_->addWidget(vertical);
  }
  else if ( tab_widget != nullptr )
  {
    form_->main_layout_->addWidget(tab_widget);
    // Lines after the last tab marker belong to no page: built, kept by the form, never shown.
    auto *rest = new QWidget(form_);
    rest->setLayout(grid_);
    rest->hide();
  }
  else
  {
    form_->main_layout_->addLayout(grid_);
  }
  return true;
}

void form_builder_t::add_splitter_pane(QSplitter **vertical)
{
  // The first marker wraps everything built so far into the first pane; each marker then opens a
  // fresh grid for the lines after it.
  if ( *vertical == nullptr )
  {
    *vertical = new QSplitter(Qt::Vertical);
    auto *first = new QWidget;
    first->setLayout(grid_);
    (*vertical)->addWidget(first);
  }
  auto *pane = new QWidget;
  grid_ = new_grid();
  pane->setLayout(grid_);
  (*vertical)->addWidget(pane);
}

void form_builder_t::add_tab_page(const form_item_t &marker, QTabWidget **tab_widget, int *tab_control)
{
  // One control record stands for the whole tab widget; each later marker only replaces its id, so
  // the last marker's id finds it.
  if ( *tab_widget == nullptr )
  {
    *tab_widget = new QTabWidget;
    form_control_t control;
    control.widget = *tab_widget;
    control.type = '=';
    control.id = marker.id;
    *tab_control = add_control(control);
  }
  else
  {
    form_->controls_[size_t(*tab_control)].id = marker.id;
  }
  // The lines built before the marker become the page titled by that marker, and the lines after
  // it go into a new grid.
  auto *page = new QWidget;
  auto *page_layout = new QHBoxLayout(page);
  auto *inner = new QWidget;
  inner->setLayout(grid_);
  page_layout->addWidget(inner);
  (*tab_widget)->addTab(page, hotkey_markup_to_qt(marker.text.toUtf8().constData()));
  grid_ = new_grid();
}

void form_builder_t::apply_stretch()
{
  // Column k stretches by the gap between boundaries k and k+1, so boundaries 0, 10 and 30 give
  // stretches 10 and 20. Columns recorded in zero_stretch_ are then forced to 0, whatever their
  // gap.
  const auto &b = layout_.sorted_boundaries;
  for ( size_t k = 0; k + 1 < b.size(); ++k )
    grid_->setColumnStretch(int(k), b[k + 1] - b[k]);
  for ( const int column : zero_stretch_ )
    grid_->setColumnStretch(column, 0);
}

// An item is shared when the line above or below has an item at the same index in the same
// non-zero column. The first item in column 0 is never shared. For j 0, j - 1 wraps to the largest
// size_t and fails the bound check.
bool form_builder_t::unshared(size_t j, size_t k) const
{
  const auto &items = layout_.lines[j];
  const int column = items[k].column;
  if ( k == 0 && column == 0 )
    return true;
  for ( const size_t other : {j - 1, j + 1} )
  {
    if ( other >= layout_.lines.size() )
      continue;
    const auto &neighbour = layout_.lines[other];
    if ( neighbour.size() > k && neighbour[k].column == column && column != 0 )
      return false;
  }
  return true;
}

// Answers true at the first shared item, and false at the first item of width 0 before that or
// when no item is shared. Widths 0 and 5 with the second item shared answer false.
bool form_builder_t::line_is_aligned(size_t j) const
{
  const auto &items = layout_.lines[j];
  for ( size_t k = 0; k < items.size(); ++k )
  {
    if ( !unshared(j, k) )
      return true;
    if ( items[k].width == 0 )
      return false;
  }
  return false;
}

void form_builder_t::mark_item_runs(size_t j)
{
  auto &items = layout_.lines[j];
  // A run is two or more adjacent unshared items of the kind; shorter stretches keep their mode.
  // Button runs also take the widest member's width, so widths 4 and 7 both become 7.
  const auto mark = [&](auto member, int mode) {
    size_t k = 0;
    while ( k < items.size() )
    {
      size_t end = k;
      while ( end < items.size() && member(items[end].type) && unshared(j, end) )
        ++end;
      if ( end - k >= 2 )
      {
        int widest = 0;
        for ( size_t i = k; i < end; ++i )
        {
          items[i].layout_mode = mode;
          widest = std::max(widest, items[i].width);
        }
        if ( mode == layout_button_run )
          for ( size_t i = k; i < end; ++i )
            items[i].width = widest;
      }
      // Moving on by at least one keeps the scan going when no run starts at k.
      k = std::max(end, k + 1);
    }
  };
  mark([](char t) { return form_item_kind(t).row_button; }, layout_button_run);
  mark([](char t) { return is_label_item(t); }, layout_label_run);
  // The neighbours of a '|' item become splitter members, overriding any run mark set above.
  for ( size_t k = 0; k < items.size(); ++k )
    if ( items[k].type == '|' )
    {
      if ( k > 0 )
        items[k - 1].layout_mode = layout_splitter_member;
      if ( k + 1 < items.size() )
        items[k + 1].layout_mode = layout_splitter_member;
    }
}

void form_builder_t::flush_pending(int row)
{
  // The splitter is placed before the run. Each spans from its first column to the furthest column
  // its members reached, and at least one column.
  if ( splitter_ != nullptr )
  {
    grid_->addWidget(splitter_, row, splitter_column_, 1, std::max(1, splitter_end_ - splitter_column_));
    form_->placed_.push_back(splitter_);
    splitter_ = nullptr;
  }
  if ( run_ != nullptr )
  {
    // The run's last widget takes Maximum width, so the left-aligned row does not widen it.
    if ( run_->count() > 0 )
      if ( QWidget *last = run_->itemAt(run_->count() - 1)->widget() )
        last->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    grid_->addLayout(run_, row, run_column_, 1, std::max(1, run_end_ - run_column_), Qt::AlignLeft);
    run_ = nullptr;
  }
}

void form_builder_t::add_to_splitter(const form_item_t &item, QWidget *widget, int span)
{
  if ( splitter_ == nullptr )
  {
    splitter_ = new QSplitter(Qt::Horizontal);
    splitter_column_ = item.grid_column;
    splitter_end_ = item.grid_column;
  }
  splitter_->addWidget(widget);
  // Each pane stretches by its item width, and at least by 1.
  splitter_->setStretchFactor(splitter_->count() - 1, std::max(item.width, 1));
  splitter_end_ = std::max(splitter_end_, item.grid_column + std::max(span, 1));
}

void form_builder_t::add_to_run(const form_item_t &item, QWidget *widget, int span)
{
  if ( run_ == nullptr )
  {
    run_ = new QHBoxLayout;
    run_column_ = item.grid_column;
    run_end_ = item.grid_column;
  }
  if ( item.layout_mode == layout_button_run )
    widget->setFixedWidth(item.width * x_width_ + 10);
  run_->addWidget(widget);
  run_end_ = std::max(run_end_, item.grid_column + std::max(span, 1));
}

void form_builder_t::place_line(size_t j)
{
  auto &items = layout_.lines[j];
  const int row = int(j);
  // Alignment is judged before mark_item_runs widens button runs, so it uses the widths as parsed.
  const bool aligned = line_is_aligned(j);
  mark_item_runs(j);
  // A last line made only of row buttons, in a form without standard buttons, goes to the dialog
  // button box in make_button.
  button_row_ = j + 1 == layout_.lines.size() && !has_standard_buttons_
                && std::all_of(items.begin(), items.end(),
                               [](const form_item_t &i) { return form_item_kind(i.type).row_button; });
  // With no boundaries this is 0.
  const int last_boundary = std::max(0, int(layout_.sorted_boundaries.size()) - 1);
  // The first grid column not yet covered on this line.
  int next_free = 0;
  bool previous_label = false;
  for ( size_t k = 0; k < items.size(); ++k )
  {
    form_item_t &item = items[k];
    // On an aligned line, a gap between a label and the next field is filled with a fixed spacer.
    // Its columns get stretch 0 so the gap does not grow with the form.
    if ( aligned && previous_label && item.grid_column > next_free && item.type != '*' && item.type != 0
         && !form_item_kind(item.type).group_member && item.layout_mode != layout_label_run )
    {
      auto *spacer = new QSpacerItem(1, font_height_, QSizePolicy::Fixed, QSizePolicy::Minimum);
      grid_->addItem(spacer, row, next_free, 1, item.grid_column - next_free);
      for ( int c = next_free; c < item.grid_column; ++c )
        zero_stretch_.push_back(c);
    }
    previous_label = is_label_item(item.type);
    // A label that ends the line spans to the last boundary: four boundaries and a label at column
    // 1 give span 2.
    const int span = previous_label && k + 1 == items.size() ? std::max(1, last_boundary - item.grid_column)
                                                             : item.column_span;
    form_placement_t placed = make_widget(item);
    // Makers that place nothing, or that failed to make their widget, leave next_free where it
    // was.
    if ( placed.widget == nullptr && placed.layout == nullptr )
      continue;
    // Start items take the widget, or for a composite layout its focus widget.
    if ( QWidget *focus = placed.widget != nullptr ? placed.widget : placed.focus; item.start && focus != nullptr )
      form_->start_items_.emplace_back(item.number, focus);
    // Buttons moved to the box and group boxes were already placed by their maker.
    if ( !placed.in_grid )
      continue;
    const bool in_run = item.layout_mode == layout_button_run || item.layout_mode == layout_label_run;
    if ( (item.layout_mode == layout_splitter_member || in_run) && placed.widget != nullptr )
    {
      if ( in_run )
        add_to_run(item, placed.widget, span);
      else
        add_to_splitter(item, placed.widget, span);
      next_free = item.grid_column + span;
      continue;
    }
    // Pending runs and splitters go in before this widget, so the grid keeps the items' order.
    flush_pending(row);
    if ( placed.widget != nullptr )
    {
      grid_->addWidget(placed.widget, row, item.grid_column, 1, std::max(span, 1), placed.alignment);
      form_->placed_.push_back(placed.widget);
    }
    else
    {
      grid_->addLayout(placed.layout, row, item.grid_column, 1, std::max(span, 1), placed.alignment);
    }
    next_free = item.grid_column + span;
  }
  flush_pending(row);
}

// Controls are addressed by index because push_back may move the records, so makers index
// controls_ again after adding a record instead of keeping a reference.
int form_builder_t::add_control(form_control_t control)
{
  form_->controls_.push_back(std::move(control));
  return int(form_->controls_.size()) - 1;
}

void form_builder_t::record_zero_stretch(int column, int span)
{
  for ( int c = column; c < column + span; ++c )
    zero_stretch_.push_back(c);
}

form_placement_t form_builder_t::make_widget(form_item_t &item)
{
  if ( item.type == 0 )
    return make_label(item);
  // Caller data, markers and separators place nothing.
  const form_field_kind_t &kind = form_item_kind(item.type);
  // Kinds with no maker give an empty placement, which place_line skips.
  return kind.make != nullptr ? (this->*kind.make)(item) : form_placement_t();
}

// ---- Makers -------------------------------------------------------------------------------------------------

form_placement_t form_builder_t::place_label(buddy_label_t *label, const form_item_t &item)
{
  // The label is remembered so that the next field makes it its buddy and takes its hint as the
  // tooltip.
  last_label_ = label;
  last_label_text_ = item.text.toStdString();
  form_placement_t out;
  out.widget = label;
  out.alignment = Qt::AlignLeft;
  return out;
}

form_placement_t form_builder_t::make_label(form_item_t &item)
{
  auto *label = new buddy_label_t;
  label->set_text_with_buddy(caption_of(item.text), nullptr);
  return place_label(label, item);
}

form_placement_t form_builder_t::make_rich_label(form_item_t &item)
{
  auto *label = new buddy_label_t;
  label->set_rich_text(item.text, nullptr);
  return place_label(label, item);
}

form_placement_t form_builder_t::make_dynamic_label(form_item_t &item)
{
  auto *label = new buddy_label_t;
  // Unlike a plain label, the whole text is converted. The label also gets a record with its id
  // and value, so the callback can find it.
  label->set_text_with_buddy(hotkey_markup_to_qt(item.text.toUtf8().constData()), nullptr);
  form_control_t control;
  control.widget = label;
  control.type = ' ';
  control.id = item.id;
  control.value = item.arg;
  control.value_type = item.value_type;
  add_control(control);
  return place_label(label, item);
}

form_placement_t form_builder_t::make_input_combo(form_item_t &item)
{
  QComboBox *combo = new_input_combo(item);
  // The record is added even when no combo was made; its null widget makes find_control answer -1
  // for its id.
  add_control(field_control(item, combo));
  form_placement_t out;
  if ( combo == nullptr )
    return out;
  out.widget = combo;
  out.alignment = Qt::AlignLeft;
  return out;
}

form_placement_t form_builder_t::make_path_field(form_item_t &item)
{
  QComboBox *combo = new_input_combo(item);
  form_control_t control = field_control(item, combo);
  form_placement_t out;
  if ( combo == nullptr )
  {
    add_control(control);
    return out;
  }
  auto *browse = new QPushButton(QStringLiteral("..."));
  browse->setMaximumWidth(QFontMetrics(browse->font()).horizontalAdvance(QStringLiteral("...")) + 25);
  set_tooltip_from_hint(browse, last_label_text_);
  control.extra.push_back(browse);
  const int index = add_control(control);
  // The mapper turns the browse click into this control's index. The button is also an extra, so
  // enabling and showing the field reach it.
  form_->browse_mapper_->setMapping(browse, index);
  QObject::connect(browse, &QPushButton::clicked, form_->browse_mapper_, qOverload<>(&QSignalMapper::map));
  auto *row = new QHBoxLayout;
  row->addWidget(combo);
  row->addWidget(browse);
  out.layout = row;
  // The combo and its button are placed as one layout, so the combo is named as the widget for
  // start focus.
  out.focus = combo;
  return out;
}

form_placement_t form_builder_t::make_password(form_item_t &item)
{
  auto *edit = new input_field_t(default_max_length(item.type, int(item.max_length)));
  if ( item.width > 0 )
  {
    // A width in characters becomes a fixed pixel width.
    edit->setFixedWidth(item.width * x_width_);
    edit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }
  set_tooltip_from_hint(edit, last_label_text_);
  edit->setEchoMode(QLineEdit::Password);
  form_control_t control = field_control(item, edit);
  if ( item.arg != nullptr )
  {
    QString text;
    (void)form_->value_to_text(item.arg, item.type, &text);
    edit->setText(text);
  }
  add_control(control);
  form_placement_t out;
  out.widget = edit;
  out.alignment = Qt::AlignLeft;
  return out;
}

QPushButton *form_builder_t::new_field_button(const form_item_t &item, bool link)
{
  auto *button = new QPushButton;
  bool has_hotkey = false;
  const QString caption = caption_of(item.text, &has_hotkey);
  button->setText(caption);
  // The tooltip comes from the button's own text, not from the previous label.
  set_tooltip_from_hint(button, item.text.toStdString());
  if ( link )
    style_as_link(button, has_hotkey);
  // A "..." caption gets a narrow button fitted to its text.
  if ( caption == QLatin1String("...") )
    button->setFixedWidth(QFontMetrics(button->font()).horizontalAdvance(caption) + 25);
  const int index = add_control(basic_control(item, button));
  // Clicks reach the form as this control's index through the mapper.
  form_->button_mapper_->setMapping(button, index);
  QObject::connect(button, &QPushButton::clicked, form_->button_mapper_, qOverload<>(&QSignalMapper::map));
  form_->register_hotkey(button_hotkey(button), button);
  return button;
}

form_placement_t form_builder_t::make_button(form_item_t &item)
{
  QPushButton *button = new_field_button(item, false);
  form_placement_t out;
  out.widget = button;
  if ( button_row_ )
  {
    // The first button that needs the box creates it.
    if ( form_->button_box_ == nullptr )
      form_->button_box_ = new QDialogButtonBox;
    form_->button_box_->addButton(button, QDialogButtonBox::ActionRole);
    form_->placed_.push_back(button);
    // The button is already placed, so place_line must not also add it to the grid.
    out.in_grid = false;
  }
  else if ( item.layout_mode == layout_grid_cell && item.width > 0 && item.column_span > 0
            && unshared(size_t(item.line), size_t(member_index(item))) )
  {
    // A button aligned under another item leaves that column free to widen.
    record_zero_stretch(item.grid_column, item.column_span);
  }
  return out;
}

form_placement_t form_builder_t::make_link_button(form_item_t &item)
{
  form_placement_t out;
  out.widget = new_field_button(item, true);
  out.alignment = Qt::AlignLeft;
  return out;
}

form_placement_t form_builder_t::make_group_member(form_item_t &item)
{
  form_placement_t out;
  const form_group_t &group = layout_.groups[size_t(item.group)];
  // Only the group's first member builds and places the box; the other members place nothing
  // themselves.
  if ( group.members.front() != std::make_pair(item.line, member_index(item)) )
    return out;
  QWidget *box = build_group_box(item.group);
  // The buttons or the splitter on the box's left come before it: in the grid, the Tab order and the placed widgets.
  flush_pending(item.line);
  // The box spans all lines and columns of the group, and at least one of each.
  grid_->addWidget(box, group.first_line, group.grid_column, std::max(group.line_count, 1),
                   std::max(group.column_span, 1));
  form_->placed_.push_back(box);
  out.in_grid = false;
  return out;
}

form_placement_t form_builder_t::make_colour(form_item_t &item)
{
  auto *selector = new color_selector_t(nullptr, true);
  form_control_t control = field_control(item, selector);
  const int index = add_control(control);
  if ( item.arg != nullptr )
  {
    const auto value = *static_cast<const int32_t *>(item.arg);
    // -1 leaves the button's colour unset. Otherwise the low byte is red, then green, then blue:
    // 0x336699 gives red 0x99, green 0x66 and blue 0x33.
    if ( value != -1 )
      selector->button()->set_color(QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF));
  }
  form_->color_mapper_->setMapping(selector->button(), index);
  QObject::connect(selector->button(), &ColorButton::colorChanged, form_->color_mapper_,
                   qOverload<>(&QSignalMapper::map));
  form_placement_t out;
  out.widget = selector;
  out.alignment = Qt::AlignLeft;
  return out;
}

form_placement_t form_builder_t::make_list(form_item_t &item)
{
  // Non-zero flags make the list editable.
  QComboBox *combo = form_->new_combo_box(item.flags != 0, INT_MAX, nullptr);
  combo->setEditable(item.flags != 0);
  set_tooltip_from_hint(combo, last_label_text_);
  if ( auto *list = static_cast<qvector<qstring> *>(item.arg2) )
    for ( const qstring &entry : *list )
      combo->addItem(QString::fromUtf8(entry.c_str()));
  combo->setCurrentIndex(0);
  if ( combo->isEditable() && combo->lineEdit() != nullptr )
  {
    watch_return_key(combo);
    if ( QCompleter *completer = combo->completer() )
      completer->setCaseSensitivity(Qt::CaseSensitive);
  }
  form_control_t control = field_control(item, combo);
  // The list stays in control.second, and reload_field and field_widget refill the combo from it.
  control.second = item.arg2;
  const int index = add_control(control);
  // The initial value is written through the stored record, found again by index.
  if ( item.arg != nullptr )
    (void)form_->write_control_value(form_->controls_[size_t(index)], item.arg);
  form_placement_t out;
  out.widget = combo;
  out.alignment = Qt::AlignLeft;
  return out;
}

form_placement_t form_builder_t::make_chooser(form_item_t &item)
{
  auto *chooser = static_cast<form_chooser_t *>(item.arg2);
  form_control_t control = basic_control(item, nullptr);
  control.chooser = chooser;
  // A missing chooser still gets a record with a null widget, so its id is never found.
  if ( chooser == nullptr )
  {
    warning_printf("form: nullptr is an invalid input field argument");
    add_control(control);
    return {};
  }
  // A chooser without a title borrows the item's caption, without '&', while its widget is made,
  // and its title is set back to empty afterwards.
  const bool borrowed_title = chooser->title().isEmpty();
  if ( borrowed_title )
    chooser->set_title(caption_of(item.text).remove(QLatin1Char('&')));
  QWidget *embedded = chooser->create_embedded_widget(form_->windowTitle(), item.id);
  if ( borrowed_title )
    chooser->set_title(QString());
  auto *container = new chooser_widget_container_t;
  container->set_up(item.text, embedded);
  if ( item.width > 0 && item.layout_mode != layout_splitter_member )
    embedded->setMinimumWidth(item.width * x_width_);
  // With flags 1 the container takes the chooser's minimum size in a dialog, and is allowed to
  // grow in a docked form.
  if ( item.flags == 1 )
  {
    if ( form_->host_ != nullptr )
      container->setMinimumSize(chooser->minimum_widget_size(embedded));
    else
      container->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  }
  control.widget = container;
  const int index = add_control(control);
  if ( item.arg != nullptr )
    (void)form_->write_control_value(form_->controls_[size_t(index)], item.arg);
  form_placement_t out;
  out.widget = container;
  // On a line with other items a chooser is left-aligned. If it also has a width and a span, its
  // columns stay unstretched.
  const bool left = layout_.lines[size_t(item.line)].size() >= 2 && item.layout_mode != layout_splitter_member;
  out.alignment = left ? Qt::AlignLeft : Qt::Alignment();
  if ( left && item.width > 0 && item.column_span > 0 )
    record_zero_stretch(item.grid_column, item.column_span);
  return out;
}

form_placement_t form_builder_t::make_text_area(form_item_t &item)
{
  const auto *record = static_cast<const text_control_value_t *>(item.arg);
  // Line numbers are shown only when a record is given with that flag set.
  auto *container = new text_area_container_t(item.text,
                                              record != nullptr && (record->flags & text_flag_line_numbers) != 0);
  if ( record != nullptr )
    container->write(*record);
  connect_text_area(container->text_area());
  add_control(basic_control(item, container));
  form_placement_t out;
  out.widget = container;
  return out;
}

form_placement_t form_builder_t::make_type_editor(form_item_t &item)
{
  const auto *record = static_cast<const type_control_value_t *>(item.arg);
  const type_control_value_t empty;
  // Without a record the editor starts from a default-constructed value.
  const type_control_value_t &from = record != nullptr ? *record : empty;
  auto *editor = new type_editor_t(nullptr, from.type_id, from.name.c_str(), from.second.c_str(),
                                   QString::fromUtf8(from.declaration.c_str(), int(from.declaration.size())),
                                   from.options);
  // The editor is marked unmodified so that its initial content does not count as an edit.
  editor->set_modified(false);
  auto *container = new type_editor_container_t(item.text, editor);
  connect_text_area(editor);
  add_control(basic_control(item, container));
  form_placement_t out;
  out.widget = container;
  return out;
}

// ---- Controls -----------------------------------------------------------------------------------------------

void form_builder_t::connect_text_area(text_area_t *area)
{
  // Accepting in the text area acts as the form's Yes button; focus moves that the area requests
  // are handed to the form.
  QObject::connect(area, &text_area_t::dialog_accepted, form_, &form_widget_t::on_button_yes);
  QObject::connect(area, &text_area_t::request_focus_next_prev_child, form_,
                   &form_widget_t::on_focus_next_prev_child_requested);
}

int form_builder_t::member_index(const form_item_t &item) const
{
  // The item is found by address, so it must be a reference into layout_.lines; a copy answers -1.
  const auto &line = layout_.lines[size_t(item.line)];
  for ( size_t k = 0; k < line.size(); ++k )
    if ( &line[k] == &item )
      return int(k);
  return -1;
}

form_control_t form_builder_t::basic_control(const form_item_t &item, QObject *widget)
{
  form_control_t control;
  control.widget = widget;
  control.type = item.type;
  control.id = item.id;
  control.value = item.arg;
  control.flags = item.flags;
  control.max_length = item.max_length;
  return control;
}

form_control_t form_builder_t::field_control(const form_item_t &item, QWidget *widget)
{
  form_control_t control = basic_control(item, widget);
  // The last label goes with the field as an extra, so enabling or hiding the field also affects
  // the label. The label becomes the field's buddy, and its hotkey is registered.
  if ( last_label_ != nullptr && widget != nullptr )
  {
    control.extra.push_back(last_label_);
    last_label_->set_buddy(widget);
    form_->register_hotkey(label_hotkey(last_label_), last_label_);
  }
  return control;
}

QComboBox *form_builder_t::new_input_combo(const form_item_t &item)
{
  // A null value, or one the type cannot convert to text, warns and answers null.
  if ( item.arg == nullptr )
  {
    warning_printf("form: nullptr is an invalid input field argument");
    return nullptr;
  }
  QString text;
  if ( !form_->value_to_text(item.arg, item.type, &text) )
  {
    warning_printf("form: bad input field type %c", item.type);
    return nullptr;
  }
  QComboBox *combo = form_->new_combo_box(true, default_max_length(item.type, int(item.max_length)), &item);
  if ( QCompleter *completer = combo->completer() )
  {
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setCaseSensitivity(Qt::CaseSensitive);
  }
  if ( item.width > 0 )
  {
    combo->view()->setTextElideMode(Qt::ElideMiddle);
    combo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The width in characters, plus room for the arrow.
    combo->setFixedWidth(item.width * x_width_ + form_->combo_arrow_width_);
  }
  set_tooltip_from_hint(combo, last_label_text_);
  // The combo may already hold items. The current value is put first unless it is already the
  // first item, and it is then shown as the edit text.
  if ( combo->count() > 0 )
  {
    if ( combo->itemText(0) != text )
      combo->insertItem(0, text);
  }
  else
  {
    combo->addItem(text);
  }
  combo->setCurrentIndex(0);
  combo->setEditText(text);
  if ( combo->lineEdit() != nullptr )
    watch_return_key(combo);
  return combo;
}

void form_builder_t::watch_return_key(QComboBox *combo)
{
  // The form filters the events of both the combo and its line edit.
  combo->installEventFilter(form_);
  combo->lineEdit()->installEventFilter(form_);
}

QWidget *form_builder_t::build_group_box(int group_index)
{
  const form_group_t &group = layout_.groups[size_t(group_index)];
  auto *box = new QGroupBox;
  // The button group is parented to the form and also listed in owned_groups_.
  auto *buttons = new QButtonGroup(form_);
  form_->owned_groups_.push_back(buttons);
  QBoxLayout *layout = group.horizontal ? static_cast<QBoxLayout *>(new QHBoxLayout(box)) : new QVBoxLayout(box);
  const form_item_t &first = layout_.lines[size_t(group.members[0].first)][size_t(group.members[0].second)];
  set_group_title(box, first.text.toStdString());
  form_control_t group_control;
  group_control.widget = buttons;
  // 'G' holds while every member is a check box; any other member turns it to 'g'.
  group_control.type = 'G';
  group_control.id = group.id;
  group_control.value = group.value;
  group_control.extra.push_back(box);
  std::vector<int> members;
  // For check boxes, initial is a bit mask consumed one bit per box, so 0b101 with three boxes
  // checks the first and the third. A radio button is checked when its position equals
  // group.initial.
  uint16_t initial = group.initial;
  int position = 0;
  for ( const auto &[line, index] : group.members )
  {
    const form_item_t &member = layout_.lines[size_t(line)][size_t(index)];
    QAbstractButton *button = new_group_button(member, &initial, position, group.initial);
    if ( member.type != 'C' )
      group_control.type = 'g';
    form_control_t control;
    control.widget = button;
    control.type = member.type;
    control.id = member.id;
    members.push_back(add_control(control));
    form_->register_hotkey(button_hotkey(button), button);
    buttons->addButton(button);
    layout->addWidget(button);
    if ( member.start )
      form_->start_items_.emplace_back(member.number, button);
    // The first member decides: a radio button first makes the group exclusive.
    if ( position == 0 )
      buttons->setExclusive(member.type == 'R');
    ++position;
  }
  // The group's record comes after its members' records, and each member stores the group record's
  // index.
  const int group_index_control = add_control(group_control);
  for ( const int m : members )
    form_->controls_[size_t(m)].group_control = group_index_control;
  return box;
}

QAbstractButton *form_builder_t::new_group_button(const form_item_t &member, uint16_t *initial, int position,
                                                  int group_initial)
{
  const QString caption = caption_of(member.text);
  QAbstractButton *button;
  if ( member.type == 'C' )
  {
    auto *check = new check_box_t(caption);
    check->setFocusPolicy(Qt::StrongFocus);
    check->setChecked((*initial & 1) != 0);
    *initial = uint16_t(*initial >> 1);
    button = check;
  }
  else
  {
    auto *radio = new QRadioButton(caption);
    radio->setChecked(position == group_initial);
    radio->installEventFilter(form_);
    button = radio;
  }
  const std::string hint = label_hint(member.text.toStdString());
  if ( !hint.empty() )
    button->setToolTip(QString::fromUtf8(hint.c_str()));
  return button;
}

int button_hotkey(QAbstractButton *button)
{
  if ( !button->shortcut().isEmpty() )
    return first_key_of_sequence(button->shortcut()) & 0x1FFFFFF;
  return label_letter(button->text());
}

int label_hotkey(QLabel *label)
{
  // Only buddy labels with a key sequence give a key, with Alt removed; other labels answer 0.
  if ( auto *buddy = dynamic_cast<buddy_label_t *>(label) )
    if ( !buddy->key_sequence().isEmpty() )
      return first_key_of_sequence(buddy->key_sequence()) & 0x1FFFFFF & ~int(Qt::ALT);
  return 0;
}

int label_letter(const QString &text)
{
  const int marker = mnemonic_marker_index(text);
  if ( marker < 0 )
    return 0;
  // The character after the marker counts, upper-cased, only when it lies in A to Z; anything else
  // answers 0.
  const QChar letter = text[marker + 1].toUpper();
  return letter >= QLatin1Char('A') && letter <= QLatin1Char('Z') ? letter.unicode() : 0;
}
