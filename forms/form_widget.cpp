// The form widget: compiling a description, the callback protocol, dialog buttons, keys and value syncing.
#include "forms/form_widget.h"

#include "core/ui_callback.h"
#include "forms/form_builder.h"
#include "forms/form_chooser.h"
#include "forms/form_field_kind_ops_p.h"
#include "forms/form_field_kinds.h"
#include "forms/inputs/buddy_label.h"
#include "forms/inputs/color_button.h"
#include "forms/inputs/field_widgets.h"
#include "forms/inputs/input_requests.h"
#include "forms/text/text_area.h"
#include "ui/action_context.h"
#include "ui/app_base.h"
#include "ui/docks/dock_options.h"
#include "ui/input_history.h"
#include "ui/layout_helpers.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalMapper>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace {

// The live form widgets, oldest first. GUI thread only.
std::vector<form_widget_t *> &live_forms()
{
  // A function-local static, so the list exists before the first form is built; the constructor
  // appends and the destructor erases, so the list runs in construction order and every walk over
  // it sees the oldest form first.
  static std::vector<form_widget_t *> forms;
  return forms;
}

// The key the Cancel button is stored under in hotkeys_, so a bare Escape press clicks Cancel
// through event().
constexpr int escape_key = Qt::Key_Escape;

// A label's text as the user reads it. A buddy label shows its mnemonic as underline markup with the rest
// HTML-escaped, so dropping tags and '&' alone would leave entities such as "amp;" behind.
QString shown_label_text(const QLabel &label)
{
  const QString text = label.text();
  // Text is parsed as HTML only when the format is RichText, or AutoText that Qt judges rich; for
  // example "<u>F</u>ile &amp; path" reads "File & path", while plain text is returned unchanged.
  const bool rich = label.textFormat() == Qt::RichText
                    || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
  return rich ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

} // namespace

// ---- Construction -----------------------------------------------------------------------------------------

form_widget_t::form_widget_t()
  : actions_(this), main_layout_(new QVBoxLayout(this)), button_mapper_(new QSignalMapper(this)),
    browse_mapper_(new QSignalMapper(this)), color_mapper_(new QSignalMapper(this))
{
  // Each mapper delivers an int that the slots treat as an index into controls_, which they
  // range-check before use.
  connect(button_mapper_, &QSignalMapper::mappedInt, this, &form_widget_t::qtButtonClicked);
  connect(browse_mapper_, &QSignalMapper::mappedInt, this, &form_widget_t::qtFileBtnClicked);
  connect(color_mapper_, &QSignalMapper::mappedInt, this, &form_widget_t::qtColorButtonClicked);
  QStyleOptionComboBox option;
  option.initFrom(this);
  option.rect = QRect(0, 0, 200, 20);
  // The arrow width of a combo box in this widget's style, measured on a nominal 200 by 20 box,
  // plus 10 pixels.
  combo_arrow_width_ = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, nullptr).width()
                       + 10;
  setAutoFillBackground(true);
  // Registered last, so the live list only ever holds a fully constructed widget.
  live_forms().push_back(this);
}

form_widget_t::~form_widget_t()
{
  auto &forms = live_forms();
  // Removed before the destroyed-code callback below, so a form found through the live list is
  // never the one being destroyed.
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
  // Only a built, idle form (state 1) tells its callback it is going; while building there is no
  // callback, and inside a callback (state 2) call_form_callback would refuse anyway.
  if ( callback_ != nullptr && state_ == 1 )
    call_form_callback(form_code_destroyed);
  // Cleared so nothing that happens from here on can reach the callback: call_form_callback
  // returns 1 without one.
  callback_ = nullptr;
  // connections_ holds the change-signal and button-box connections made while compiling; they are
  // cut here, before QWidget's destructor deletes the child widgets.
  for ( const auto &connection : connections_ )
    disconnect(connection);
}

// ---- Conversions --------------------------------------------------------------------------------------------

bool form_widget_t::parse_address(uint64_t *out, const char *text)
{
  return ::parse_address(out, text);
}

QString form_widget_t::format_address(uint64_t value)
{
  return ::format_address(value);
}

bool form_widget_t::value_to_text(const void *value, char type, QString *out)
{
  // Goes through the virtual value_radix, so a derived form that changes the radix changes every
  // value shown.
  return ::value_to_text(value, type, value_radix(), out);
}

bool form_widget_t::text_to_value(void *value, size_t size, const QString &text, char type, bool silent,
                                  const form_control_t *control)
{
  form_field_info_t field;
  // Only the control's flags, length and id are copied; the radix always comes from value_radix(),
  // with or without a control.
  if ( control != nullptr )
  {
    field.flags = control->flags;
    field.max_length = control->max_length;
    field.id = control->id;
  }
  field.radix = value_radix();
  return ::text_to_value(value, size, text, type, silent, field);
}

bool form_widget_t::parse_number(int64_t *out, QString *error, const char *text)
{
  return ::parse_number(out, error, text);
}

QComboBox *form_widget_t::new_combo_box(bool editable, int max_length, const form_item_t *item)
{
  auto *combo = new QComboBox;
  if ( editable )
  {
    combo->setEditable(true);
    auto *edit = new input_field_t(max_length);
    combo->setLineEdit(edit);
  }
  if ( item != nullptr )
  {
    // The list holds the input history of the item's field type.
    combo->addItems(input_history_entries_for_type(item->type));
    // The box is as wide as its own value, whatever the history holds: one long entry would widen the form
    // for good. The list shows the entries, eliding in the middle what does not fit.
    QString value;
    // value stays empty when the item has no variable or the conversion fails, which gives a
    // minimum contents length of 0.
    if ( item->arg != nullptr )
      (void)value_to_text(item->arg, item->type, &value);
    const QFontMetrics metrics(combo->font());
    const int x_width = std::max(1, metrics.horizontalAdvance(QLatin1Char('X')));
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Rounds up to whole characters: a value 95 pixels wide with an 'X' 10 pixels wide asks for
    // (95 + 9) / 10 = 10 characters; x_width is at least 1, so the division is defined.
    combo->setMinimumContentsLength((metrics.horizontalAdvance(value) + x_width - 1) / x_width);
    combo->view()->setTextElideMode(Qt::ElideMiddle);
  }
  app_t *app = current_app();
  // Only an application that turns completion off removes the completer; with no application the
  // combo box keeps its default one.
  if ( app != nullptr && !app->combo_completion_enabled() )
    combo->setCompleter(nullptr);
  return combo;
}

bool form_widget_t::format_value(const void *value, char type, QString *out, bool silent)
{
  if ( value == nullptr )
  {
    warning_printf("form: nullptr is an invalid input field argument");
    return false;
  }
  // Cleared before converting, so the caller never reads a text left over from an earlier call.
  out->clear();
  if ( !value_to_text(value, type, out) )
  {
    if ( !silent )
      warning_printf("form: bad input field type %c", type);
    return false;
  }
  return true;
}

// ---- Compiling ----------------------------------------------------------------------------------------------

bool compile_form(form_widget_t *form, const char *text, form_args_t &args)
{
  // Cleared first, so a form compiled again without help text does not keep an earlier one.
  form->help_text_.clear();
  form_header_t header;
  // A null text or a header that does not parse returns at once, before any state is touched.
  if ( text == nullptr || !parse_form_header(text, args, &header) )
    return false;
  // The four optional captions, in the order add_dialog_buttons maps them: Yes, No, Cancel, Help;
  // an empty optional means that button is not added.
  for ( size_t i = 0; i < 4; ++i )
    form->buttons_[i] = header.buttons[i];
  form->help_id_ = header.help_id;
  if ( header.autosync )
    form->flags_ |= form_flag_autosync;
  const QString title = QString::fromUtf8(header.title.c_str());
  form->setWindowTitle(title);
  if ( form->host_ != nullptr )
    form->host_->setWindowTitle(title);
  if ( header.help_text )
    form->help_text_ = QString::fromUtf8(header.help_text->c_str());

  form_layout_t layout;
  // Measuring, chooser width and value text reach the layout as callbacks, so layout_form_lines
  // sizes lines with this form's font and radix; the font metrics are captured once, at compile
  // time.
  const form_text_measure_t measure = [metrics = QFontMetricsF(form->font())](const QString &t) {
    return metrics.horizontalAdvance(t);
  };
  const form_chooser_width_t chooser_width = [](void *chooser) {
    return static_cast<form_chooser_t *>(chooser)->natural_width();
  };
  const form_value_text_t value_text = [form](const void *value, char type, QString *out) {
    return form->value_to_text(value, type, out);
  };
  if ( !layout_form_lines(&layout, header.body, args, header.start_number, measure, chooser_width, value_text) )
    return false;
  // Set before building, but the callback cannot run yet: call_form_callback refuses while state_
  // is not 1.
  form->callback_ = layout.callback;
  form->actions_.caller_data_ = layout.caller_data;
  form_builder_t builder(form, layout, header);
  if ( !builder.build() )
  {
    // The caller gets an empty form back: layout, children, records, connections and callback are
    // all dropped.
    form->discard_built();
    return false;
  }
  std::set<int> ids;
  // Id 0 is exempt; the first repeated nonzero id fails the whole compile, so two fields with id 5
  // give "Duplicate field id 5" and an empty form.
  for ( const form_control_t &control : form->controls_ )
    if ( control.id != 0 && !ids.insert(control.id).second )
    {
      warning_printf("Duplicate field id %d", control.id);
      form->discard_built();
      return false;
    }
  // The builder showed the string fields' values through their length limits: shown whole and remembered, an
  // untouched field gives its value back exactly.
  for ( form_control_t &control : form->controls_ )
  {
    QString text;
    // Only string-valued kinds whose value converts are recorded; every other control keeps a null
    // written_text.
    if ( control.value != nullptr && form_item_kind(control.type).value_arg == form_arg_kind::string
         && form->value_to_text(control.value, control.type, &text) )
      show_string_field_value(control, *static_cast<const qstring *>(control.value), text);
  }
  // Ids left from building are dropped, so notify_field_changed's re-entry guard cannot swallow a
  // field's first real change.
  form->notifying_.clear();
  // Without a callback no change signals are connected, since there is nobody to tell.
  if ( form->callback_ != nullptr )
    form->connect_change_signals();
  // The buttons come after the fields, so they sit below them in the main layout, and before the
  // start widget is chosen, because a start number past the fields picks one of them.
  form->add_dialog_buttons(header.default_button);
  form->choose_start_widget(header.start_number);
  // Only from here on may the callback run.
  form->state_ = 1;
  if ( form->host_ != nullptr )
    form->host_->setMinimumSize(form->sizeHint());
  return true;
}

void form_widget_t::discard_built()
{
  // Disconnected first, so deleting the widgets below emits nothing into this form's slots.
  for ( const auto &connection : connections_ )
    disconnect(connection);
  connections_.clear();
  while ( QLayoutItem *item = main_layout_->takeAt(0) )
  {
    // Null for layout and spacer items, and deleting null does nothing.
    delete item->widget();
    // A layout is its own item; its widgets are the form's children, deleted below.
    if ( QLayout *layout = item->layout() )
      delete layout;
    else
      delete item;
  }
  // Only direct QWidget children go; the signal mappers are plain QObjects and survive, so their
  // connections from the constructor still work after the next compile.
  for ( QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly) )
    delete child;
  // Button groups are QObjects, not widgets, so they are deleted through their own list.
  for ( QObject *group : owned_groups_ )
    delete group;
  owned_groups_.clear();
  controls_.clear();
  placed_.clear();
  hotkeys_.clear();
  start_items_.clear();
  // Reset so add_dialog_buttons builds a new box on the next compile, and no pointer is left to a
  // deleted button.
  button_box_ = nullptr;
  default_button_ = nullptr;
  callback_ = nullptr;
  actions_.caller_data_ = nullptr;
}

void form_widget_t::register_hotkey(int key, QObject *target)
{
  // A key already registered keeps its first target: fields registered while building win over a
  // dialog button with the same mnemonic, and 0 means no key.
  if ( key != 0 && !hotkeys_.contains(key) )
    hotkeys_.insert(key, target);
}

void form_widget_t::add_dialog_buttons(int default_button)
{
  // Built once per compile; discard_built resets it to null.
  if ( button_box_ == nullptr )
  {
    button_box_ = new QDialogButtonBox;
    button_box_->clear();
    button_box_->setCenterButtons(true);
  }
  const QDialogButtonBox::StandardButton standard[] = {QDialogButtonBox::Yes, QDialogButtonBox::No,
                                                       QDialogButtonBox::Cancel, QDialogButtonBox::Help};
  // i indexes buttons_ and standard[] alike, so caption 0 becomes Yes, 1 No, 2 Cancel and 3 Help.
  for ( size_t i = 0; i < 4; ++i )
  {
    if ( !buttons_[i] )
      continue;
    QPushButton *button = button_box_->addButton(standard[i]);
    // The caption's own hotkey markup is turned into Qt's mnemonic form before it is shown.
    button->setText(hotkey_markup_to_qt(buttons_[i]->c_str()));
    // default_button is an index into the same four slots; one that names a missing button leaves
    // default_button_ null.
    if ( int(i) == default_button )
      default_button_ = button;
    // insert rather than register_hotkey: Escape always clicks Cancel, replacing any earlier
    // target for that key.
    if ( i == form_button_cancel )
      hotkeys_.insert(escape_key, button);
    if ( app_t *app = current_app(); i == form_button_help && app != nullptr )
      button->setShortcut(app->help_key_sequence());
  }
  // Each button's mnemonic is registered only where no field or earlier button has already claimed
  // that key.
  for ( QAbstractButton *button : button_box_->buttons() )
    register_hotkey(button_hotkey(button), button);
  // Stored in connections_ so discard_built and the destructor cut it.
  connections_.push_back(connect(button_box_, &QDialogButtonBox::clicked, this, &form_widget_t::on_button_box_clicked));
  auto *row = new QHBoxLayout;
  row->addWidget(button_box_);
  main_layout_->addLayout(row);
}

void form_widget_t::choose_start_widget(int start_number)
{
  QWidget *choice = nullptr;
  // Items flagged as start win over the number, and the last flagged one is chosen.
  if ( !start_items_.empty() )
  {
    choice = start_items_.back().second;
    // For a radio button, the checked button of its group gets the focus instead: with a start
    // flag on the first of three radios and the third checked, the third is focused.
    if ( auto *radio = qobject_cast<QRadioButton *>(choice) )
      if ( radio->group() != nullptr && radio->group()->checkedButton() != nullptr )
        choice = radio->group()->checkedButton();
  }
  else if ( start_number >= 0 && size_t(start_number) < placed_.size() )
  {
    // A number within placed_ picks that widget: with three placed widgets, number 2 is the third.
    choice = placed_[size_t(start_number)];
  }
  else if ( start_number >= 0 && button_box_ != nullptr && size_t(start_number) < placed_.size() + 4 )
  {
    const QDialogButtonBox::StandardButton standard[] = {QDialogButtonBox::Yes, QDialogButtonBox::No,
                                                         QDialogButtonBox::Cancel, QDialogButtonBox::Help};
    // Numbers past the placed widgets count into the four dialog buttons: with three placed
    // widgets, 3 picks Yes and 5 Cancel; a button that is absent gives null and no start focus.
    choice = button_box_->button(standard[size_t(start_number) - placed_.size()]);
  }
  start_widget_ = choice;
  state_ = 1;
}

void form_widget_t::connect_change_signals()
{
  for ( const form_control_t &control : controls_ )
  {
    // Each field kind supplies its own connector, or none; controls without a widget are skipped,
    // and a connector that returns an invalid connection stores nothing.
    const form_connector_t connect_control = form_item_kind(control.type).connect;
    if ( control.widget == nullptr || connect_control == nullptr )
      continue;
    if ( QMetaObject::Connection connection = connect_control(*this, control) )
      connections_.push_back(connection);
  }
}

namespace form_kinds {

QMetaObject::Connection connect_tab(form_widget_t &form, const form_control_t &control)
{
  return QObject::connect(static_cast<QTabWidget *>(control.widget), &QTabWidget::currentChanged, &form,
                          &form_widget_t::qtTabWidgetChanged);
}

QMetaObject::Connection connect_member_toggle(form_widget_t &form, const form_control_t &control)
{
  // A check box or radio with its own variable stays unconnected; only members without one report
  // toggles, and notify_field_changed then tells their group too.
  if ( control.value != nullptr )
    return {};
  return QObject::connect(static_cast<QAbstractButton *>(control.widget), &QAbstractButton::toggled, &form,
                          &form_widget_t::qtInputFieldChanged);
}

QMetaObject::Connection connect_chooser(form_widget_t &form, const form_control_t &control)
{
  auto *container = qobject_cast<labeled_group_box_t *>(control.widget);
  if ( container == nullptr )
    return {};
  // The content's signal is connected by name with a string signature; DirectConnection runs the
  // slot inside the emitting call.
  return QObject::connect(container->content(), SIGNAL(selection_state_changed(bool)), &form,
                          SLOT(qtChooserSelectionChanged(bool)), Qt::DirectConnection);
}

QMetaObject::Connection connect_password(form_widget_t &form, const form_control_t &control)
{
  return QObject::connect(static_cast<QLineEdit *>(control.widget), &QLineEdit::textChanged, &form,
                          &form_widget_t::qtInputFieldChanged);
}

QMetaObject::Connection connect_text_area(form_widget_t &form, const form_control_t &control)
{
  auto *container = qobject_cast<labeled_group_box_t *>(control.widget);
  // A text area sits inside a container, so its signal comes from the content, and
  // qtEditFieldChanged maps it back through the parent.
  auto *area = container != nullptr ? qobject_cast<text_area_t *>(container->content()) : nullptr;
  if ( area == nullptr )
    return {};
  return QObject::connect(area, &text_area_t::textModified, &form, &form_widget_t::qtEditFieldChanged);
}

QMetaObject::Connection connect_combo(form_widget_t &form, const form_control_t &control)
{
  auto *combo = qobject_cast<QComboBox *>(control.widget);
  if ( combo == nullptr )
    return {};
  // An editable combo reports each edit of its text; a fixed one only a change of the selected
  // row.
  if ( combo->isEditable() )
    return QObject::connect(combo, &QComboBox::editTextChanged, &form, &form_widget_t::qtInputFieldChanged);
  return QObject::connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), &form,
                          &form_widget_t::qtInputFieldChanged);
}

} // namespace form_kinds

// ---- The callback -------------------------------------------------------------------------------------------

int form_widget_t::call_form_callback(int id)
{
  // The guard keeps the callback from being re-entered: a change it makes while running (state 2)
  // gets 1 back instead, as does a form that is not yet built.
  if ( callback_ == nullptr || state_ != 1 )
    return 1;
  state_ = 2;
  // before_callback runs only for calls that pass the guard.
  before_callback();
  const int result = callback_(id, actions_);
  state_ = 1;
  return result;
}

bool form_widget_t::confirm_close(int code)
{
  // With autosync, a Yes first writes every field back; a field that fails to read keeps the form
  // open, and the callback is never asked.
  if ( code == form_code_yes && (flags_ & form_flag_autosync) != 0 && !sync_all_values() )
    return false;
  // closing is 1 only during this call, so the callback can tell a close query from an ordinary
  // field event.
  actions_.closing = 1;
  const int result = call_form_callback(code);
  actions_.closing = 0;
  // Zero or a negative answer keeps the form open; with no callback, or one already running,
  // call_form_callback gives 1 and the form closes.
  return result > 0;
}

bool form_widget_t::sync_all_values()
{
  before_callback();
  for ( form_control_t &control : controls_ )
  {
    if ( control.value == nullptr || control.widget == nullptr )
      continue;
    if ( !form_item_kind(control.type).synced() )
      continue;
    QString old_text;
    (void)value_to_text(control.value, control.type, &old_text);
    QString typed;
    const size_t size = form_value_size(control.type, control.max_length, control.flags);
    // Reading writes straight into the caller's variable, so fields before a failing one stay
    // written.
    if ( !read_control_value(control, control.value, size, false, &typed) )
    {
      // The failing control's widget gets the focus, or, when it is not a widget, its first extra
      // widget.
      if ( auto *widget = qobject_cast<QWidget *>(control.widget) )
        start_widget_ = widget;
      else if ( !control.extra.empty() )
        start_widget_ = control.extra.front();
      if ( start_widget_ != nullptr && isVisible() )
        start_widget_->setFocus(Qt::OtherFocusReason);
      return false;
    }
    // Only a nonempty text that differs from the old one enters the history of that field type.
    if ( !typed.isEmpty() && typed != old_text )
      input_history_add_for_type(control.type, typed);
  }
  return true;
}

void form_widget_t::present(int flags)
{
  (void)call_form_callback(form_code_ready);
  app_t *app = current_app();
  // A desktop being applied places its widgets itself.
  if ( app == nullptr || app->applying_desktop )
    return;
  dock_options_t placement;
  // The caller's dock options are kept, and the request to size from the hint is shifted into its
  // own field of the same word.
  placement.options = uint32_t(flags) | (uint32_t(dock_place_size_from_hint) << dock_placement_shift);
  (void)app->present_widget(this, &placement);
  if ( start_widget_ != nullptr )
    start_widget_->setFocus(Qt::OtherFocusReason);
}

int form_widget_t::control_index_of(const QObject *widget) const
{
  // Linear in the number of controls; -1 when the object is not a control's main widget, such as a
  // text area inside its container.
  for ( size_t i = 0; i < controls_.size(); ++i )
    if ( controls_[i].widget == widget )
      return int(i);
  return -1;
}

void form_widget_t::notify_field_changed(QObject *sender)
{
  const int index = control_index_of(sender);
  if ( index < 0 )
    return;
  // notify refuses an id that is already being reported, which stops a field's callback from
  // cascading back into itself; id 0 is recorded but never reported.
  const auto notify = [&](int id) {
    if ( notifying_.count(id) != 0 )
      return false;
    notifying_.insert(id);
    if ( id != 0 )
      call_form_callback(id);
    return true;
  };
  // A copy, so the record stays usable whatever the callback does to controls_.
  const form_control_t control = controls_[size_t(index)];
  if ( !notify(control.id) )
    return;
  // A toggled group member without its own variable also reports its group's id: radio 7 in group
  // 6 calls the callback with 7, then 6; the group's id is freed at once, the member's only after
  // both calls.
  const bool member = form_item_kind(control.type).group_member && control.value == nullptr;
  if ( member && control.group_control >= 0 )
  {
    const int group_id = controls_[size_t(control.group_control)].id;
    if ( group_id != control.id && notify(group_id) )
      notifying_.erase(group_id);
  }
  notifying_.erase(control.id);
}

void form_widget_t::qtInputFieldChanged()
{
  notify_field_changed(sender());
}

void form_widget_t::qtTabWidgetChanged()
{
  notify_field_changed(sender());
}

void form_widget_t::qtEditFieldChanged()
{
  // A text field's control is its container, the sender the text area inside it.
  int index = control_index_of(sender());
  // Not found directly, the sender's parent is tried, which is the container of a text area.
  if ( index < 0 && sender() != nullptr )
    index = control_index_of(sender()->parent());
  if ( index >= 0 )
    call_form_callback(controls_[size_t(index)].id);
}

void form_widget_t::qtChooserSelectionChanged(bool selection)
{
  // Only a selection that appears notifies; losing the selection does not.
  if ( !selection )
    return;
  for ( const form_control_t &control : controls_ )
  {
    auto *container = qobject_cast<labeled_group_box_t *>(control.widget);
    // The first control whose container holds the sender is the one reported, and the loop ends
    // there.
    if ( control.chooser == nullptr || container == nullptr || container->content() != sender() )
      continue;
    if ( control.chooser != nullptr && (control.chooser->state_word() & 0x80) != 0 )
      return;
    call_form_callback(control.id);
    return;
  }
}

void form_widget_t::qtColorButtonClicked(int index)
{
  if ( index >= 0 && size_t(index) < controls_.size() )
    call_form_callback(controls_[size_t(index)].id);
}

void form_widget_t::qtButtonClicked(int index)
{
  if ( index < 0 || size_t(index) >= controls_.size() )
  {
    warning_printf("ICON ERROR\nAUTOHIDE NONE\nbutton %d not found", index);
    return;
  }
  const form_control_t control = controls_[size_t(index)];
  // For a button control the value slot holds a handler, called with the control's flags and the
  // actions before the callback hears the button's id.
  if ( control.value != nullptr )
    reinterpret_cast<form_button_handler_t>(control.value)(control.flags, actions_);
  call_form_callback(control.id);
}

void form_widget_t::qtFileBtnClicked(int index)
{
  // An index outside controls_, or a control with no browse kind, is an internal error.
  if ( index < 0 || size_t(index) >= controls_.size() )
    interr(40145);
  const form_control_t control = controls_[size_t(index)];
  const form_browse_kind browse = form_item_kind(control.type).browse;
  if ( browse == form_browse_kind::none )
    interr(40146);
  // Starts empty; when the field does not read, the dialog is skipped, but the callback below
  // still hears the id.
  char current[form_path_size] = "";
  if ( read_control_value(control, current, sizeof(current), true) )
  {
    QString title;
    // The prompt is the label's shown text, used only when the first extra widget is a label other
    // than the field itself.
    if ( !control.extra.empty() && control.extra.front() != control.widget )
      if ( auto *label = qobject_cast<QLabel *>(control.extra.front()) )
        title = shown_label_text(*label);
    const QByteArray prompt = title.toUtf8();
    QByteArray chosen;
    if ( browse == form_browse_kind::folder )
    {
      qstring folder;
      // A folder field asks for a directory; every other browse kind asks for a file name, passing
      // whether the control's flags are nonzero.
      if ( ask_directory(&folder, current, "%s", prompt.constData()) )
        chosen = QByteArray(folder.c_str());
    }
    else if ( const char *file = prompt_file_name(control.flags != 0, current, "%s", prompt.constData()) )
    {
      chosen = QByteArray(file);
    }
    // A path of form_path_size bytes or more is refused with a warning: with a size of 260, the
    // longest accepted path is 259 bytes.
    if ( size_t(chosen.size()) >= form_path_size )
      warning_printf("The path is too long (at most %d bytes): %s", int(form_path_size - 1), chosen.constData());
    else if ( !chosen.isEmpty() )
      // Shown as text, the chosen path's bytes are what the untouched field gives back: a name that is not
      // UTF-8 still names the file chosen.
      show_string_field_value(controls_[size_t(index)], qstring(chosen.constData()), QString::fromUtf8(chosen));
  }
  // The callback hears the field's id whether or not a path was chosen.
  call_form_callback(control.id);
}

// ---- Buttons and keys ---------------------------------------------------------------------------------------

void form_widget_t::handle_dialog_code(int code)
{
  // A refused close, or a form without a hosting dialog, stops here; otherwise the codes end the
  // dialog with accept, done(-1) or reject.
  if ( !confirm_close(code) || host_ == nullptr )
    return;
  if ( code == form_code_yes )
    host_->accept();
  else if ( code == form_code_no )
    host_->done(-1);
  else if ( code == form_code_cancel )
    host_->reject();
}

void form_widget_t::accept_by_key(bool input_field)
{
  // Every key that stands for Yes comes through here, so a disabled Save or OK cannot be pressed by a key: the
  // callback would otherwise send what the button forbids.
  const QPushButton *yes = button_box_ != nullptr ? button_box_->button(QDialogButtonBox::Yes) : nullptr;
  if ( yes != nullptr ? !yes->isEnabled() : !input_field )
    return;
  handle_dialog_code(form_code_yes);
}

void form_widget_t::on_button_yes()
{
  accept_by_key(false);
}

void form_widget_t::on_button_box_clicked(QAbstractButton *button)
{
  // A button that is not one of the box's standard buttons maps to NoButton and is ignored.
  switch ( button_box_ != nullptr ? button_box_->standardButton(button) : QDialogButtonBox::NoButton )
  {
    case QDialogButtonBox::Yes:
      handle_dialog_code(form_code_yes);
      break;
    case QDialogButtonBox::No:
      handle_dialog_code(form_code_no);
      break;
    case QDialogButtonBox::Cancel:
      handle_dialog_code(form_code_cancel);
      break;
    case QDialogButtonBox::Help:
      // Help text from the description wins over a help id; with neither, or with no application,
      // Help does nothing.
      if ( app_t *app = current_app(); app != nullptr && !help_text_.isEmpty() )
        app->show_help_text(help_text_);
      else if ( app != nullptr && help_id_ != 0 )
        app->show_help(help_id_);
      break;
    default:
      break;
  }
}

void form_widget_t::on_focus_next_prev_child_requested(bool next)
{
  focusNextPrevChild(next);
}

bool form_widget_t::event(QEvent *event)
{
  // The actions follow a docked or floating form's window to the front; a modal form's dialog has none of its own.
  if ( event->type() == QEvent::WindowActivate && !window()->isModal() )
    refresh_actions_for(UPDACT_ACTIVATED, nullptr, nullptr);
  if ( event->type() == QEvent::KeyPress )
  {
    auto *key = static_cast<QKeyEvent *>(event);
    const int code = key->key() & 0x1FFFFFF;
    // Only a bare key, allowing the keypad modifier, triggers a hotkey: Escape alone clicks
    // Cancel, but Shift+Escape goes on to Qt.
    if ( (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && hotkeys_.contains(code) )
    {
      QObject *target = hotkeys_.value(code);
      if ( auto *button = qobject_cast<QAbstractButton *>(target) )
      {
        // A disabled or hidden button swallows its key without a click; animateClick shows the
        // press for 100 ms, then emits clicked.
        if ( button->isEnabled() && button->isVisible() )
        {
          button->setFocus(Qt::ShortcutFocusReason);
          button->animateClick(100);
        }
      }
      else if ( auto *label = qobject_cast<buddy_label_t *>(target) )
      {
        // A label target passes the focus to its buddy.
        label->transfer_focus();
      }
      // Once a key is registered it is consumed in every case, even when nothing was triggered.
      return true;
    }
  }
  return QWidget::event(event);
}

bool form_widget_t::eventFilter(QObject *watched, QEvent *event)
{
  // Installed on editable combo boxes and their line edits (and radio buttons, which take no Return here).
  const bool input = qobject_cast<QLineEdit *>(watched) != nullptr || qobject_cast<QComboBox *>(watched) != nullptr;
  // Return and Enter in a line edit or combo box are consumed even when accept_by_key refuses, so
  // they never reach a default button.
  if ( event->type() == QEvent::KeyPress && input )
  {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if ( key == Qt::Key_Return || key == Qt::Key_Enter )
    {
      accept_by_key(true);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void form_widget_t::closeEvent(QCloseEvent *event)
{
  actions_.closing = 1;
  // Closing the window asks the callback with the closing code; as with confirm_close, a form with
  // no callback, or one already inside it, closes.
  const int result = call_form_callback(form_code_closing);
  actions_.closing = 0;
  if ( result > 0 )
    QWidget::closeEvent(event);
  else
    event->ignore();
}

void form_widget_t::showEvent(QShowEvent *event)
{
  QWidget::showEvent(event);
  // Applied after the base show and on every show, so a form shown again returns to its start
  // widget and default button.
  if ( start_widget_ != nullptr )
    start_widget_->setFocus(Qt::OtherFocusReason);
  if ( default_button_ != nullptr )
    default_button_->setDefault(true);
}

// ---- Helpers ------------------------------------------------------------------------------------------------

bool open_forms_may_close()
{
  // A copy: an answer may close or open forms.
  const std::vector<QPointer<form_widget_t>> forms(live_forms().begin(), live_forms().end());
  for ( const QPointer<form_widget_t> &form : forms )
    if ( form != nullptr && form->isVisible() && !form->confirm_close(form_code_closing) )
      return false;
  return true;
}

form_widget_t *find_form_widget_by_title(const char *title, bool prefix)
{
  const QString wanted = QString::fromUtf8(title);
  // Oldest first, so among several matches the earliest-built form wins: prefix "Edit" matches
  // "Edit value".
  for ( form_widget_t *form : live_forms() )
  {
    const QString own = form->windowTitle();
    if ( prefix ? own.startsWith(wanted) : own == wanted )
      return form;
  }
  return nullptr;
}

void set_tooltip_from_hint(QWidget *widget, const std::string &label)
{
  const std::string hint = label_hint(label);
  if ( !hint.empty() )
    widget->setToolTip(QString::fromUtf8(hint.c_str()));
}
