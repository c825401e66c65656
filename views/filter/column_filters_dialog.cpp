// The column filters dialog.
#include "views/filter/column_filters_dialog.h"

#include "core/registry.h"
#include "forms/inputs/color_button.h"
#include "ui/app_base.h"
#include "ui/input_history.h"
#include "ui/layout_helpers.h"
#include "ui/widget_factory.h"
#include "views/filter/bgr_color.h"
#include "views/filter/filtered_widget_mixin.h"
#include "views/filter/quick_filter_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <array>

namespace {

// The conditions, by index; with "Regular expression" only the first four are offered.
constexpr std::array<const char *, 8> condition_names = {
  "contains", "doesn't contain", "is", "is not", "begins with", "ends with", "less than", "more than",
};
// The number of conditions offered while "Regular expression" is checked. fill_conditions then
// lists only indices 0 to 3, and valid_filter_input_flags turns a stored word that pairs the regex
// bit with condition 4 or more into 0.
constexpr int pattern_conditions = 4;

// The actions, by index, with their icon ids.
constexpr std::array<const char *, 3> action_names = {"include", "exclude", "highlight"};
// Parallel to action_names by index. The icon shows in the action combo and on the "Column" item
// of each table row.
constexpr std::array<int32_t, 3> action_icons = {50, 51, 174};
// The action index that shows the colour button. It is also the only action whose added filters
// keep the button's colour; other actions store no_bgr_color.
constexpr int highlight_action = 2;
constexpr int32_t dialog_icon = 181;

// Bit positions of the action and condition indices in a flags word. input_flags packs them and
// action_index and condition_index unpack them through the masks. For example, action 2 and
// condition 1 give (2 << 10) | (1 << 12) = 0x1800.
constexpr int action_shift = 10;
constexpr int condition_shift = 12;
// Every bit the dialog's inputs can set. A stored word with any other bit, such as the
// quick-filter or disabled bit, is not shown as it stands.
constexpr uint32_t input_flag_bits = filter_mode_regex | filter_match_case | filter_action_mask | filter_test_mask;

// What the button shows for a stored colour of all ones, when filling and when editing a filter.
const QColor no_color_filling(0xB3, 0xEB, 0xE3);
const QColor no_color_editing(0x00, 0x00, 0xFF);

// The table's column order. insert_table_row builds its texts in this order, and table_columns is
// the column count the table is created with.
enum table_column_t : int
{
  column_column,
  column_condition,
  column_value,
  column_action,
  column_flags,
  table_columns,
};

int action_index(uint32_t flags)
{
  return int((flags & filter_action_mask) >> action_shift);
}

int condition_index(uint32_t flags)
{
  return int((flags & filter_test_mask) >> condition_shift);
}

// Gives an empty icon when there is no current app, so the dialog can still be built.
QIcon app_icon_by_id(int32_t id)
{
  app_t *app = current_app();
  return app != nullptr ? app->icon_by_id(id) : QIcon();
}

} // namespace

// Keeps the word only when all three checks pass: no bit outside input_flag_bits, an action index
// below 3, and a condition index below 4 when the regex bit is set. For example, the regex bit
// with condition 5 gives 0. set_inputs shows 0 as both boxes unchecked, "include" and "contains".
uint32_t valid_filter_input_flags(uint32_t stored)
{
  const bool names_choice = (stored & ~input_flag_bits) == 0 && action_index(stored) < int(action_names.size())
                            && ((stored & filter_mode_regex) == 0 || condition_index(stored) < pattern_conditions);
  return names_choice ? stored : 0;
}

// The dialog's widgets, in the order of the design's record.
struct edit_filters_dialog_t::widgets_t
{
  QLabel *labIf;
  QComboBox *comboColumn;
  QComboBox *comboCondition;
  // Editable. Its entries are the quick-filter history loaded in fill(), and Return in its line
  // edit adds a filter.
  QComboBox *comboText;
  QLabel *labThen;
  QComboBox *comboAction;
  QCheckBox *cbMatchCase;
  QCheckBox *cbRegExp;
  QPushButton *btnAdd;
  QPushButton *btnCancel;
  QGroupBox *groupFilters;
  // Row r shows list element count - 1 - r. Only the "Column" item of a row is checkable, and it
  // carries the action icon.
  QTableWidget *tableFilters;
  QPushButton *btnReset;
};

// Only builds, lays out and connects the widgets. snapshot_ stays null until fill(), and
// apply_change dereferences it, so fill() must run before any change is made.
edit_filters_dialog_t::edit_filters_dialog_t(filtered_widget_mixin_t *engine, QWidget *parent)
  : ui_dialog_t(parent), engine_(engine), ui_(std::make_unique<widgets_t>())
{
  setObjectName(QStringLiteral("edit_filters_dialog_t"));
  setWindowTitle(QStringLiteral("Modify filters..."));
  setWindowIcon(app_icon_by_id(dialog_icon));
  // Drops the context-help button and adds minimize and maximize buttons.
  setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::WindowMinimizeButtonHint
                 | Qt::WindowMaximizeButtonHint);

  widgets_t &w = *ui_;
  // The object names must match the on_<name>_<signal> slots, which connectSlotsByName wires up at
  // the end of the constructor.
  const auto named = [](QWidget *widget, const char *name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
  };
  const auto button = [&](const char *text, const char *name) {
    auto *b = new QPushButton(QString::fromLatin1(text), this);
    // Return belongs to the value line (it adds); no button takes it as the dialog's default.
    b->setAutoDefault(false);
    named(b, name);
    return b;
  };
  w.labIf = new QLabel(QStringLiteral("If column"), this);
  named(w.labIf, "labIf");
  w.comboColumn = new QComboBox(this);
  named(w.comboColumn, "comboColumn");
  w.comboCondition = new QComboBox(this);
  named(w.comboCondition, "comboCondition");
  w.comboCondition->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  w.comboText = new QComboBox(this);
  named(w.comboText, "comboText");
  // NoInsert keeps Qt from adding typed text to the list. on_btnAdd_clicked puts the value at the
  // top itself, after removing an exact duplicate.
  w.comboText->setEditable(true);
  w.comboText->setInsertPolicy(QComboBox::NoInsert);
  w.comboText->setMinimumContentsLength(35);
  w.comboText->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  w.comboText->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  w.labThen = new QLabel(QStringLiteral("then"), this);
  named(w.labThen, "labThen");
  w.comboAction = new QComboBox(this);
  named(w.comboAction, "comboAction");
  // Its entries carry icons: a narrow dialog must not squeeze the names into "hig...ght".
  w.comboAction->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  w.cbMatchCase = new QCheckBox(QStringLiteral("Match case"), this);
  named(w.cbMatchCase, "cbMatchCase");
  w.cbRegExp = new QCheckBox(QStringLiteral("Regular expression"), this);
  named(w.cbRegExp, "cbRegExp");
  w.btnAdd = button("&Add", "btnAdd");
  w.btnCancel = button("&Close", "btnCancel");
  w.groupFilters = new QGroupBox(QStringLiteral("Filter list"), this);
  named(w.groupFilters, "groupFilters");
  w.tableFilters = new QTableWidget(0, table_columns, w.groupFilters);
  named(w.tableFilters, "tableFilters");
  w.btnReset = button("&Reset", "btnReset");
  // Parented to the dialog, which deletes it. It has no object name, so no slot is connected to it
  // by name.
  highlight_button_ = new ColorButton(QStringLiteral("Highlight"), this, 0);
  highlight_button_->setAutoDefault(false);
  // Yellow lasts only until fill() sets the stored colour or no_color_filling.
  highlight_button_->set_color(Qt::yellow);

  // The regex box starts unchecked, so all eight conditions are listed.
  fill_conditions(false);
  for ( size_t i = 0; i < action_names.size(); ++i )
    w.comboAction->addItem(app_icon_by_id(action_icons[i]), QString::fromLatin1(action_names[i]));

  // The combo may have no completer. History completion is case-sensitive, like the duplicate
  // search in on_btnAdd_clicked.
  if ( QCompleter *completer = w.comboText->completer() )
    completer->setCaseSensitivity(Qt::CaseSensitive);
  // Return in the value line acts as Add. For that reason every button is created with autoDefault
  // off.
  connect(w.comboText->lineEdit(), &QLineEdit::returnPressed, this, &edit_filters_dialog_t::on_btnAdd_clicked);

  QTableWidget *table = w.tableFilters;
  table->verticalHeader()->hide();
  // Rows are one text line plus 4 pixels high.
  table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
  table->setShowGrid(false);
  table->setHorizontalHeaderLabels({QStringLiteral("Column"), QStringLiteral("Condition"), QStringLiteral("Value"),
                                    QStringLiteral("Action"), QStringLiteral("Flags")});
  // The "Value" column takes all spare width, and the other columns keep their default sizes.
  table->horizontalHeader()->setSectionResizeMode(column_value, QHeaderView::Stretch);
  table->horizontalHeader()->setHighlightSections(false);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Lets eventFilter see Delete key presses on the table.
  table->installEventFilter(this);

  auto *main = new QVBoxLayout(this);
  main->setContentsMargins(10, 10, 10, 10);
  main->setSpacing(20);
  auto *row1 = new QHBoxLayout;
  // The first row reads as a sentence: If column X, condition, value, then action.
  for ( QWidget *widget : {static_cast<QWidget *>(w.labIf), static_cast<QWidget *>(w.comboColumn),
                           static_cast<QWidget *>(w.comboCondition), static_cast<QWidget *>(w.comboText),
                           static_cast<QWidget *>(w.labThen), static_cast<QWidget *>(w.comboAction)} )
    row1->addWidget(widget);
  main->addLayout(row1);
  auto *row2 = new QHBoxLayout;
  row2->addWidget(w.cbMatchCase);
  row2->addWidget(w.cbRegExp);
  row2->addSpacing(20);
  row2->addWidget(highlight_button_);
  row2->addSpacerItem(new QSpacerItem(20, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
  row2->addWidget(w.btnAdd);
  row2->addWidget(w.btnReset);
  row2->addWidget(w.btnCancel);
  main->addLayout(row2);
  auto *group = new QVBoxLayout(w.groupFilters);
  group->addWidget(table);
  main->addWidget(w.groupFilters);

  // Tab order follows the visual order, with the table last.
  setTabOrder(w.comboColumn, w.comboCondition);
  setTabOrder(w.comboCondition, w.comboText);
  setTabOrder(w.comboText, w.comboAction);
  setTabOrder(w.comboAction, w.cbMatchCase);
  setTabOrder(w.cbMatchCase, w.cbRegExp);
  setTabOrder(w.cbRegExp, w.btnAdd);
  setTabOrder(w.btnAdd, w.btnReset);
  setTabOrder(w.btnReset, w.btnCancel);
  setTabOrder(w.btnCancel, table);

  // Must come after every widget is named. A slot whose widget name differs from its on_<name>
  // part is left unconnected.
  QMetaObject::connectSlotsByName(this);
  // Called by hand because no index change has fired yet. The action starts at index 0, which
  // hides the colour button.
  on_comboAction_currentIndexChanged(w.comboAction->currentIndex());
}

// The flags are compared with the raw word read in fill(). A stored word that was rejected and
// shown as defaults is therefore overwritten with those defaults.
edit_filters_dialog_t::~edit_filters_dialog_t()
{
  const uint32_t flags = input_flags();
  if ( flags != stored_flags_ )
    (void)registry_int(filter_flags_value, true, int32_t(flags));
  // Only a colour the user changed is stored: the colour shown for none is no choice of the user's.
  if ( const uint32_t colour = button_color(); colour != shown_color_ )
    (void)registry_int(filter_color_value, true, int32_t(colour));
  // A last pass that makes each filter's disabled bit match its row's check box. Each row that
  // differs triggers its own resync.
  for ( int row = 0; row < ui_->tableFilters->rowCount(); ++row )
    if ( reconcile_row(row) )
      apply_change();
}

// ---- Inputs ---------------------------------------------------------------------------------------------

void edit_filters_dialog_t::fill_conditions(bool regex)
{
  // The current index is read before clearing, so a choice that is still offered survives. For
  // example, "is not" (3) stays when regex is checked, but "less than" (6) falls back to 0.
  QComboBox *combo = ui_->comboCondition;
  const int selected = combo->currentIndex();
  // Blocks the index changes that clear and refill would emit.
  const QSignalBlocker blocker(combo);
  combo->clear();
  const int count = regex ? pattern_conditions : int(condition_names.size());
  for ( int i = 0; i < count; ++i )
    combo->addItem(QString::fromLatin1(condition_names[size_t(i)]));
  combo->setCurrentIndex(selected >= 0 && selected < count ? selected : 0);
}

// A combo with no current item (-1) counts as index 0 through std::max. For example, "Match case"
// checked with "highlight" and "is" gives filter_match_case | 2 << 10 | 2 << 12.
uint32_t edit_filters_dialog_t::input_flags() const
{
  const widgets_t &w = *ui_;
  uint32_t flags = 0;
  if ( w.cbMatchCase->isChecked() )
    flags |= filter_match_case;
  if ( w.cbRegExp->isChecked() )
    flags |= filter_mode_regex;
  flags |= uint32_t(std::max(w.comboAction->currentIndex(), 0)) << action_shift;
  flags |= uint32_t(std::max(w.comboCondition->currentIndex(), 0)) << condition_shift;
  return flags;
}

// Checking the regex box fires on_cbRegExp_stateChanged, which refills the condition list. The
// condition is then clamped against a count of 4 or 8.
void edit_filters_dialog_t::set_inputs(uint32_t flags)
{
  widgets_t &w = *ui_;
  w.cbMatchCase->setChecked((flags & filter_match_case) != 0);
  // The condition list follows the box, so the box goes first.
  w.cbRegExp->setChecked((flags & filter_mode_regex) != 0);
  w.comboAction->setCurrentIndex(action_index(flags));
  const int condition = condition_index(flags);
  // A condition past the list shows as "contains". For example, condition 6 with the regex bit set
  // shows index 0.
  w.comboCondition->setCurrentIndex(condition < w.comboCondition->count() ? condition : 0);
}

// The colour as a BGR word, 0x00BBGGRR, which is the form stored in filters and in the registry.
uint32_t edit_filters_dialog_t::button_color() const
{
  return bgr_of_color(highlight_button_->color());
}

void edit_filters_dialog_t::on_cbRegExp_stateChanged(int state)
{
  // Only a full check counts as regex; any other state lists all eight conditions.
  fill_conditions(state == Qt::Checked);
}

void edit_filters_dialog_t::on_comboAction_currentIndexChanged(int index)
{
  // The colour button shows only for "highlight", the one action whose filters keep a colour.
  highlight_button_->setVisible(index == highlight_action);
}

// ---- Filling --------------------------------------------------------------------------------------------

void edit_filters_dialog_t::fill(view_snapshot_t *snapshot)
{
  widgets_t &w = *ui_;
  snapshot_ = snapshot;
  // The snapshot taken here is what the first apply_change resyncs the view from.
  engine_->take_snapshot(snapshot_, 7);

  // Titles are cached for the table rows. The combo's entry 0 is "(any)", so combo index i names
  // column i - 1. on_btnAdd_clicked subtracts 1 and on_tableFilters_itemActivated adds 1.
  std::vector<qstring> titles;
  engine_->column_titles(&titles);
  column_titles_.clear();
  for ( const qstring &title : titles )
    column_titles_.append(QString::fromUtf8(title.c_str(), int(title.size())));
  w.comboColumn->show();
  w.comboColumn->clear();
  w.comboColumn->addItem(QStringLiteral("(any)"));
  w.comboColumn->addItems(column_titles_);

  // Stored words come from outside: one that names no choice of the dialog starts it at its default.
  stored_flags_ = uint32_t(registry_int(filter_flags_value, false, 0));
  // -1, meaning nothing stored, shows no_color_filling.
  const int32_t stored_color = registry_int(filter_color_value, false, -1);
  highlight_button_->set_color(stored_color == -1 ? no_color_filling : color_of_bgr(uint32_t(stored_color)));
  // Recorded after set_color, so the destructor stores a colour only if the user picked another
  // one.
  shown_color_ = button_color();
  set_inputs(valid_filter_input_flags(stored_flags_));

  // The history loaded from the registry also replaces the shared quick-filter history before it
  // fills the combo.
  input_history_t history;
  history.load_from_registry(quick_filter_history_name);
  (void)quick_filter_history()->replace(history.entries);
  w.comboText->clear();
  w.comboText->addItems(history.entries);
  app_t *app = current_app();
  if ( app != nullptr && !app->combo_completion_enabled() )
    w.comboText->setCompleter(nullptr);
  // Starts the value line on the first history entry. selectAll below marks it so that typing
  // replaces it.
  if ( w.comboText->count() > 0 )
    w.comboText->setCurrentIndex(0);

  // Each row is inserted at row 0, so the last list element ends up on top.
  for ( const filter_condition_t &filter : engine_->conditions() )
    insert_table_row(filter);

  w.comboText->lineEdit()->selectAll();
  w.comboText->setFocus(Qt::OtherFocusReason);
}

// ---- The table ------------------------------------------------------------------------------------------

void edit_filters_dialog_t::insert_table_row(const filter_condition_t &filter)
{
  QTableWidget *table = ui_->tableFilters;
  // Keeps the setItem and setCheckState calls below from firing itemChanged, which would reconcile
  // a half-built row.
  const QSignalBlocker blocker(table);
  const bool highlights = action_index(filter.flags) == highlight_action;
  // Highlight rows take the filter's own colour. Other rows take the palette's base colour, and
  // the text colour is chosen to contrast with either.
  const QColor background = highlights ? color_of_bgr(filter.color) : table->palette().color(QPalette::Base);
  const QColor foreground = contrasting_text_color(background);

  QString column = QStringLiteral("*");
  // Column -1 shows "*". A column past the cached titles shows as its number.
  if ( filter.column >= 0 )
    column = filter.column < column_titles_.size() ? column_titles_.at(filter.column) : QString::number(filter.column);
  QStringList flags;
  if ( (filter.flags & filter_quick_filter) != 0 )
    flags.append(QStringLiteral("quick-filter"));
  if ( (filter.flags & filter_mode_regex) != 0 )
    flags.append(QStringLiteral("regex"));
  if ( (filter.flags & filter_match_case) != 0 )
    flags.append(QStringLiteral("match-case"));
  // Clamped so the name and icon lookups stay in range. For example, action 3 shows as
  // "highlight".
  const int action = std::min(action_index(filter.flags), int(action_names.size()) - 1);
  const std::array<QString, table_columns> texts = {
    column,
    QString::fromLatin1(condition_names[size_t(condition_index(filter.flags))]),
    QString::fromUtf8(filter.query.c_str(), int(filter.query.size())),
    QString::fromLatin1(action_names[size_t(action)]),
    flags.join('|'),
  };

  // Always row 0, which is why filter_of_row counts from the end of the list.
  table->insertRow(0);
  for ( int c = 0; c < table_columns; ++c )
  {
    auto *item = new QTableWidgetItem(texts[size_t(c)]);
    item->setBackground(background);
    item->setForeground(foreground);
    Qt::ItemFlags item_flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if ( c == column_column )
    {
      // Only the first item is checkable, and no item is editable. Changes are made through the
      // inputs and the check box only.
      item_flags |= Qt::ItemIsUserCheckable;
      item->setIcon(app_icon_by_id(action_icons[size_t(action)]));
      item->setCheckState(filter.is_enabled() ? Qt::Checked : Qt::Unchecked);
    }
    item->setFlags(item_flags);
    table->setItem(0, c, item);
  }
}

// For example, with 5 filters row 0 maps to element 4 and row 4 maps to element 0. A row past the
// list wraps to a huge value, which every caller's size check rejects.
size_t edit_filters_dialog_t::filter_of_row(int row) const
{
  return engine_->conditions().size() - 1 - size_t(row);
}

void edit_filters_dialog_t::remove_filter_row(int row)
{
  std::vector<filter_condition_t> &filters = engine_->condition_list();
  const size_t index = filter_of_row(row);
  // The list index is computed before the row goes. removeRow leaves the list's size unchanged, so
  // the mapping of the other rows stays valid after the erase.
  ui_->tableFilters->removeRow(row);
  if ( index < filters.size() )
    filters.erase(filters.begin() + ptrdiff_t(index)); // releases its pattern
  apply_change();
}

// Returns false for a missing item, for a row outside the list, and for a check box that already
// agrees with the filter.
bool edit_filters_dialog_t::reconcile_row(int row)
{
  const QTableWidgetItem *item = ui_->tableFilters->item(row, column_column);
  std::vector<filter_condition_t> &filters = engine_->condition_list();
  const size_t index = filter_of_row(row);
  if ( item == nullptr || index >= filters.size() )
    return false;
  const bool enabled = item->checkState() == Qt::Checked;
  filter_condition_t &filter = filters[index];
  if ( enabled == filter.is_enabled() )
    return false;
  // Only the filter_disabled bit changes; every other flag is kept.
  filter.flags = enabled ? filter.flags & ~filter_disabled : filter.flags | filter_disabled;
  return true;
}

// Resyncs the view from the snapshot taken before the change, then clears the snapshot and takes
// it afresh. The next change then resyncs from this state.
void edit_filters_dialog_t::apply_change()
{
  engine_->resync_view(*snapshot_, 0);
  *snapshot_ = view_snapshot_t();
  engine_->take_snapshot(snapshot_, 7);
  changed_ = true;
}

// ---- Slots ----------------------------------------------------------------------------------------------

void edit_filters_dialog_t::on_btnAdd_clicked()
{
  widgets_t &w = *ui_;
  filter_condition_t filter;
  filter.flags = input_flags();
  // "(any)" at combo index 0 becomes column -1.
  filter.column = w.comboColumn->currentIndex() - 1;
  // Only highlight filters keep the button's colour.
  filter.color = action_index(filter.flags) == highlight_action ? button_color() : no_bgr_color;
  const QString value = w.comboText->currentText();
  const QByteArray text = value.toUtf8();
  filter.set_text(std::string_view(text.constData(), size_t(text.size())));
  // An empty value, or a pattern that fails to compile, adds nothing and leaves the inputs as they
  // are.
  if ( filter.query.empty() || (filter.needs_pattern() && !filter.compile()) )
    return;
  // push_back plus an insert at row 0 keep row r on element count - 1 - r.
  engine_->condition_list().push_back(filter);
  insert_table_row(filter);
  // Moves the value to the top of the history combo without leaving a duplicate.
  if ( const int at = w.comboText->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive); at >= 0 )
    w.comboText->removeItem(at);
  w.comboText->insertItem(0, value);
  w.comboText->setCurrentIndex(-1);
  apply_change();
  push_quick_filter_history(value);
}

void edit_filters_dialog_t::on_btnCancel_clicked()
{
  reject();
}

// Editing takes the filter out of the list and loads its settings into the inputs, so Add puts it
// back as the newest. Bits without a control, such as quick-filter and disabled, are not carried
// back by Add.
void edit_filters_dialog_t::on_tableFilters_itemActivated(QTableWidgetItem *item)
{
  widgets_t &w = *ui_;
  const int row = item->row();
  const size_t index = filter_of_row(row);
  if ( index >= engine_->conditions().size() )
    return;
  // A copy, because remove_filter_row erases the element.
  const filter_condition_t filter = engine_->conditions()[index];
  remove_filter_row(row);
  set_inputs(filter.flags);
  w.comboText->setEditText(QString::fromUtf8(filter.query.c_str(), int(filter.query.size())));
  const int column = filter.column + 1;
  // A column outside the combo falls back to "(any)".
  w.comboColumn->setCurrentIndex(column >= 0 && column < w.comboColumn->count() ? column : 0);
  // A filter without a colour shows no_color_editing.
  highlight_button_->set_color(filter.color == no_bgr_color ? no_color_editing : color_of_bgr(filter.color));
}

void edit_filters_dialog_t::on_tableFilters_itemChanged(QTableWidgetItem *item)
{
  // Only the first item's check box maps to the list. The other items are not editable, so they
  // emit no changes of their own.
  if ( item->column() == column_column && reconcile_row(item->row()) )
    apply_change();
}

void edit_filters_dialog_t::on_btnReset_clicked()
{
  // Rows and list are emptied together, and the view is resynced once.
  ui_->tableFilters->setRowCount(0);
  engine_->condition_list().clear();
  apply_change();
}

bool edit_filters_dialog_t::eventFilter(QObject *watched, QEvent *event)
{
  if ( watched == ui_->tableFilters && event->type() == QEvent::KeyPress )
  {
    const auto *key = static_cast<QKeyEvent *>(event);
    // Delete with no modifiers removes every selected row and is consumed. Other keys go to the
    // base class.
    if ( key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier )
    {
      QTableWidget *table = ui_->tableFilters;
      // The selection is queried again after each removal, because the remaining rows shift up.
      for ( QModelIndexList rows = table->selectionModel()->selectedRows(); !rows.isEmpty();
            rows = table->selectionModel()->selectedRows() )
        remove_filter_row(rows.first().row());
      return true;
    }
  }
  return ui_dialog_t::eventFilter(watched, event);
}

// ---- Running it -----------------------------------------------------------------------------------------

bool open_edit_filters_dialog(filtered_widget_mixin_t *engine, view_snapshot_t *snapshot)
{
  app_t *app = current_app();
  ui_widget_factory_t *factory = app != nullptr ? app->get_widget_factory() : nullptr;
  // The factory builds the dialog parented to the active window. Without an app or a factory
  // nothing is made.
  ui_dialog_t *made = factory != nullptr ? factory->new_edit_filters_dialog(engine, app->active_window()) : nullptr;
  // qobject_cast gives null when the factory made some other dialog type. That object is deleted
  // and false is returned.
  const std::unique_ptr<edit_filters_dialog_t> dialog(qobject_cast<edit_filters_dialog_t *>(made));
  if ( dialog == nullptr )
  {
    delete made;
    return false;
  }
  dialog->fill(snapshot);
  (void)dialog->exec();
  const bool changed = dialog->changed();
  return changed;
}
