// The data-source interface of the chooser lists, and the services that show and find them.
#include "views/chooser/chooser_base.h"

#include "forms/batch_mode.h"
#include "ui/app_base.h"
#include "ui/widget_factory.h"
#include "views/chooser/chooser_factory.h"
#include "views/chooser/chooser_widget.h"
#include "views/filter/filtered_bucket.h"

#include <QSize>
#include <QString>

#include <algorithm>
#include <cstring>

namespace {

// Dock placement words of a presented chooser: as a tab, at the remembered place with chooser_dock_remembered.
constexpr uint32_t placement_as_tab = 0x400000;
constexpr uint32_t placement_remembered = 0x400004;

// Clears the application's pending-refresh bit of the source's widget kind.
void clear_refresh_bit(const chooser_base_t &source)
{
  // The kind comes from a 6-bit field minus one, so it lies between -1 and 62 and the shift fits
  // in 64 bits; -1 means no kind and is skipped, because a negative shift count is undefined.
  app_t *app = current_app();
  const int kind = source.widget_kind();
  if ( app != nullptr && kind >= 0 )
    app->refresh_widgets(uint64_t(1) << kind, false);
}

// Prepares the source and clears its kind's pending refresh on success.
bool prepare_source(chooser_base_t &source)
{
  if ( !source.prepare() )
    return false;
  // The bit is cleared only after a successful prepare, so a failed load leaves the kind's refresh
  // pending.
  clear_refresh_bit(source);
  return true;
}

// Deletes a source that no widget took, unless it is kept.
void dispose(chooser_base_t *source)
{
  // A kept source stays with its caller; otherwise this is where a source that no widget took is
  // freed.
  if ( (source->flags & chooser_keep) == 0 )
    delete source;
}

// Two sources count as one list only when both give a non-empty byte string of equal length and
// equal content; a source using the base identity_bytes (count 0) never matches another object.
bool same_identity(chooser_base_t &a, chooser_base_t &b)
{
  size_t a_count = 0;
  size_t b_count = 0;
  const uint8_t *a_bytes = a.identity_bytes(&a_count);
  const uint8_t *b_bytes = b.identity_bytes(&b_count);
  return a_count != 0 && a_count == b_count && a_bytes != nullptr && b_bytes != nullptr
         && std::memcmp(a_bytes, b_bytes, a_count) == 0;
}

} // namespace

// Only bits 13 to 15 are looked at: a field of 0 gives -1, and values other than the three listed
// give 0. For example, flags 0x7000 masks to 0x6000 and gives 2.
int chooser_quick_filter_mode_of(uint32_t flags)
{
  switch ( flags & chooser_quick_filter_mode )
  {
    case 0:
      return -1;
    case 0x4000:
      return 1;
    case 0x6000:
      return 2;
    case 0x8000:
      return 3;
    default:
      return 0;
  }
}

// Below 4 counts as enabled, so a descriptor that does not override this leaves its action
// enabled.
int32_t chooser_stdact_desc_t::action_state(ui_action_update_ctx_t * /*context*/)
{
  return 2;
}

// ---- chooser_base_t ------------------------------------------------------------------------------------------

chooser_base_t::chooser_base_t() = default;
chooser_base_t::~chooser_base_t() = default;

const uint8_t *chooser_base_t::identity_bytes(size_t *count)
{
  *count = 0;
  return nullptr;
}

bool chooser_base_t::prepare()
{
  return true;
}

void chooser_base_t::on_closed() {}

directory_tree_t *chooser_base_t::folder_tree()
{
  return nullptr;
}

uint64_t chooser_base_t::item_inode(uint64_t /*row*/)
{
  return no_inode;
}

bool chooser_base_t::standard_action_descs(chooser_stdact_desc_t * /*descs*/[4])
{
  return false;
}

bool chooser_base_t::load_folder(directory_tree_t * /*tree*/, const char * /*folder_path*/)
{
  return false;
}

int64_t chooser_base_t::inode_index(uint64_t /*inode*/)
{
  return -1;
}

int64_t chooser_base_t::open_chooser(const chooser_default_t &default_selection)
{
  app_t *app = current_app();
  if ( ui_widget_factory_t *factory = app != nullptr ? app->get_widget_factory() : nullptr )
  {
    // The flags pass through the factory's map_record_code as an int32_t and may be rewritten
    // before any flag below is tested; without an application or factory they stay as set.
    auto code = int32_t(flags);
    factory->map_record_code(&code);
    flags = uint32_t(code);
  }

  if ( batch_mode_flag && (flags & chooser_modal) != 0 )
  {
    // No one to ask: the default selection is the answer.
    if ( !prepare_source(*this) )
    {
      dispose(this);
      return chooser_prepare_failed;
    }
    qvector<uint64_t> rows;
    resolve_default(default_selection, &rows);
    // Only the first resolved row counts. With rows {7} and 5 items, chosen becomes 4; with 0
    // items, 7 is clamped to 0 - 1, which is chooser_nothing_chosen.
    int64_t chosen = rows.empty() ? chooser_nothing_chosen : int64_t(rows.front());
    const uint64_t count = item_count();
    if ( chosen >= 0 && uint64_t(chosen) >= count )
      chosen = int64_t(count) - 1;
    // on_closed runs even though no widget was shown, and before dispose, so the source can
    // release what prepare loaded while it still exists.
    on_closed();
    dispose(this);
    return chosen;
  }

  if ( (flags & chooser_modal) == 0 )
  {
    // Only non-modal sources look for an open widget. The lookup strips the help marker and
    // control prefixes from the title, as the widget's own window title was built.
    if ( chooser_widget_t *open = find_chooser_widget_by_title(title); open != nullptr )
    {
      // The same source object shown again is brought forward too, never shown twice.
      const bool same_object = open->source() == this;
      if ( same_object || same_identity(*open->source(), *this) )
      {
        view_snapshot_t snapshot;
        // The snapshot and the update count are taken before the raise and the prepare, so the
        // view can be brought back to the same position afterwards.
        open->take_snapshot(&snapshot, 7);
        const uint64_t updates_before = open->applied_updates();
        if ( app != nullptr )
          (void)app->raise_widget_dock(open, true);
        bool prepared = true;
        if ( (flags & chooser_reopen) != 0 )
        {
          // The source being prepared again is the one the open widget holds, not this one,
          // because that is the source the widget keeps showing.
          prepared = prepare_source(*open->source());
          // A failed load may have emptied the source: the view shows what the source holds either way
          // (never rows it no longer has), unless the source closed it meanwhile.
          if ( is_live_chooser_widget(open) )
          {
            // Calls the open widget's retake_snapshot_if_updated with the update count recorded
            // before the raise, then rebuilds its buckets, resyncs the view from the snapshot and
            // reselects the default.
            open->retake_snapshot_if_updated(&snapshot, updates_before);
            open->reset_buckets();
            open->resync_view(snapshot, 0);
            open->select_default(&default_selection, true);
          }
        }
        // A distinct but identical source is not used by anyone and is disposed; the same object
        // must not be, since the widget still shows it.
        if ( !same_object )
          dispose(this);
        return prepared ? chooser_brought_forward : chooser_prepare_failed;
      }
      // Same title but a different identity: the old widget is closed and this source is shown in
      // a new one below.
      close_chooser_widget(open);
    }
  }

  // A failed prepare aborts only modal or chooser_reopen sources; a plain docked source is still
  // shown, with whatever rows it holds.
  if ( !prepare_source(*this) && (flags & (chooser_modal | chooser_reopen)) != 0 )
  {
    dispose(this);
    return chooser_prepare_failed;
  }
  const chooser_widget_setup_t setup = init_chooser_widget_setup(this, nullptr, false);
  chooser_widget_factory_t &factory = chooser_widget_factory();
  chooser_widget_t *widget = factory.new_chooser_widget(setup);
  const bool modal = (flags & chooser_modal) != 0;
  widget->select_default(&default_selection, modal);
  // A modal widget answers through run_modal_chooser; nothing further is done with this source
  // here.
  if ( modal )
    return factory.run_modal_chooser(widget);
  factory.present_widget(widget, (flags & chooser_dock_remembered) != 0 ? placement_remembered : placement_as_tab);
  // A newly docked widget answers 0, which differs from the negative results above.
  return 0;
}

chooser_widget_t *chooser_base_t::create_embedded_widget(const char *form_title, int field_id)
{
  (void)prepare_source(*this);
  // For example, form "Options" and field 5 give "Options:5", which find_chooser_widget_by_title
  // also finds for "Options"; a null form title gives ":5".
  const QByteArray embedded_title =
    QStringLiteral("%1:%2").arg(QString::fromUtf8(form_title != nullptr ? form_title : "")).arg(field_id).toUtf8();
  const chooser_widget_setup_t setup = init_chooser_widget_setup(this, embedded_title.constData(), true);
  return chooser_widget_factory().new_chooser_widget(setup);
}

// ---- chooser_embedded_list_t -----------------------------------------------------------------------------------

QWidget *chooser_embedded_list_t::create_embedded_widget(const QString &form_title, int field_id)
{
  // The temporary QByteArray lives until the end of the full expression, so the pointer stays
  // valid for the whole call.
  return source_->create_embedded_widget(form_title.toUtf8().constData(), field_id);
}

int chooser_embedded_list_t::natural_width() const
{
  if ( source_->columns <= 0 )
    return 0;
  // Counts 2 for the frame and, per column, its glyph width capped at 1000 plus 1. For example,
  // widths {10, 0x100005} give 2 + 11 + 6 = 19; flag bits are masked off, and null widths count 1
  // per column.
  int width = 2;
  for ( int32_t i = 0; i < source_->columns; ++i )
    width += int(std::min(source_->widths != nullptr ? source_->widths[i] & column_glyphs_mask : 0u, column_max_glyphs))
             + 1;
  return width;
}

QString chooser_embedded_list_t::title() const
{
  return QString::fromUtf8(source_->title != nullptr ? source_->title : "");
}

void chooser_embedded_list_t::set_title(const QString &text)
{
  if ( text.isEmpty() )
  {
    // An empty text without a borrow changes nothing.
    if ( borrowing_ )
      source_->title = own_title_;
    borrowing_ = false;
    return;
  }
  // Only the first borrow saves the title, so a second borrow in a row still gives back the
  // original and not the first borrowed text.
  if ( !borrowing_ )
    own_title_ = source_->title;
  borrowed_ = qstring(text.toUtf8().constData());
  // The source points into borrowed_, which this object owns, so the title stays valid until the
  // next borrow replaces it.
  source_->title = borrowed_.c_str();
  borrowing_ = true;
}

QSize chooser_embedded_list_t::minimum_widget_size(QWidget *widget) const
{
  return widget != nullptr ? widget->sizeHint() : QSize();
}

qvector<uint64_t> chooser_embedded_list_t::selection(QWidget *widget) const
{
  qvector<uint64_t> rows;
  if ( chooser_widget_t *chooser = as_chooser_widget(widget) )
    (void)chooser->get_selected_indexes(&rows);
  return rows;
}

void chooser_embedded_list_t::set_selection(QWidget *widget, const qvector<uint64_t> &rows)
{
  if ( chooser_widget_t *chooser = as_chooser_widget(widget) )
    chooser->set_selection(rows, -1);
}

void chooser_embedded_list_t::reload(QWidget *widget)
{
  if ( chooser_widget_t *chooser = as_chooser_widget(widget) )
    chooser->refresh_items(nullptr, refresh_reason, false);
}

uint32_t chooser_embedded_list_t::state_word() const
{
  return source_->flags;
}

// ---- chooser_multi_t -----------------------------------------------------------------------------------------

int64_t chooser_multi_t::open_chooser(const qvector<uint64_t> *default_selection)
{
  // A multiple-selection source passes only rows; the index stays null.
  return chooser_base_t::open_chooser(chooser_default_t {default_selection, nullptr});
}

void chooser_multi_t::resolve_default_selection(qvector<uint64_t> *out, const qvector<uint64_t> &default_selection)
{
  *out = default_selection;
}

int chooser_multi_t::insert_item(qvector<uint64_t> * /*selection*/)
{
  return chooser_unchanged;
}

int chooser_multi_t::delete_items(qvector<uint64_t> * /*selection*/)
{
  return chooser_unchanged;
}

int chooser_multi_t::edit_items(qvector<uint64_t> * /*selection*/)
{
  return chooser_unchanged;
}

int chooser_multi_t::activate_items(qvector<uint64_t> * /*selection*/)
{
  return chooser_unchanged;
}

// Unless a derived source overrides it, a reload asks the view to rebuild.
int chooser_multi_t::reload_items(qvector<uint64_t> * /*selection*/)
{
  return chooser_rebuild;
}

void chooser_multi_t::on_selection_changed(const qvector<uint64_t> & /*selection*/) {}

// For example, with 3 rows, index 10 gives {2}; with no rows, the selection is left empty.
void chooser_multi_t::make_single_selection(qvector<uint64_t> *selection, uint64_t index)
{
  selection->clear();
  if ( const uint64_t count = item_count(); count > 0 )
    selection->push_back(std::min(index, count - 1));
}

// Reload, and any value outside the enum, falls through to reload_items after the switch.
int chooser_multi_t::run_row_operation(chooser_row_op_t op, qvector<uint64_t> *rows)
{
  switch ( op )
  {
    case chooser_row_op_t::insert:
      return insert_item(rows);
    case chooser_row_op_t::remove:
      return delete_items(rows);
    case chooser_row_op_t::edit:
      return edit_items(rows);
    case chooser_row_op_t::activate:
      return activate_items(rows);
    case chooser_row_op_t::reload:
      break;
  }
  return reload_items(rows);
}

void chooser_multi_t::resolve_default(const chooser_default_t &default_selection, qvector<uint64_t> *rows)
{
  rows->clear();
  // The rows were cleared first, so a null default gives an empty selection.
  if ( default_selection.rows != nullptr )
    resolve_default_selection(rows, *default_selection.rows);
}

// ---- chooser_t -------------------------------------------------------------------------------------------------

int64_t chooser_t::open_chooser(const int64_t *default_index)
{
  return chooser_base_t::open_chooser(chooser_default_t {nullptr, default_index});
}

int64_t chooser_t::resolve_default_selection(const int64_t *default_index)
{
  // A negative index passes through here; resolve_default then drops it.
  return default_index != nullptr ? *default_index : -1;
}

chooser_single_result_t chooser_t::insert_item(int64_t row)
{
  return {row, chooser_unchanged};
}

chooser_single_result_t chooser_t::delete_items(int64_t row)
{
  return {row, chooser_unchanged};
}

chooser_single_result_t chooser_t::edit_items(int64_t row)
{
  return {row, chooser_unchanged};
}

chooser_single_result_t chooser_t::activate_items(int64_t row)
{
  return {row, chooser_unchanged};
}

chooser_single_result_t chooser_t::reload_items(int64_t row)
{
  return {row, chooser_rebuild};
}

void chooser_t::on_selection_changed(int64_t /*row*/) {}

// The source sees only the first row. When the code is chooser_unchanged, rows stay as they were;
// otherwise they become the returned row, or empty when it is negative. For example, {4, 9} with
// delete answering {3, rebuild} gives {3}.
int chooser_t::run_row_operation(chooser_row_op_t op, qvector<uint64_t> *rows)
{
  const int64_t first = rows->empty() ? -1 : int64_t(rows->front());
  // The default result is {-1, chooser_unchanged}, which is what an operation outside the enum
  // answers.
  chooser_single_result_t result;
  switch ( op )
  {
    case chooser_row_op_t::insert:
      result = insert_item(first);
      break;
    case chooser_row_op_t::remove:
      result = delete_items(first);
      break;
    case chooser_row_op_t::edit:
      result = edit_items(first);
      break;
    case chooser_row_op_t::activate:
      result = activate_items(first);
      break;
    case chooser_row_op_t::reload:
      result = reload_items(first);
      break;
  }
  if ( result.code != chooser_unchanged )
  {
    rows->clear();
    if ( result.row >= 0 )
      rows->push_back(uint64_t(result.row));
  }
  return result.code;
}

void chooser_t::selection_changed(const qvector<uint64_t> &rows)
{
  // Only the first selected row reaches the source; an empty selection is not reported.
  if ( !rows.empty() )
    on_selection_changed(int64_t(rows.front()));
}

void chooser_t::resolve_default(const chooser_default_t &default_selection, qvector<uint64_t> *rows)
{
  rows->clear();
  if ( const int64_t row = resolve_default_selection(default_selection.index); row >= 0 )
    rows->push_back(uint64_t(row));
}

// For example, {2, 5, 8} becomes {2, 5} and answers true, while {2} stays and answers false, so a
// loop over it never empties the selection.
bool selection_pop_back(qvector<uint64_t> *selection)
{
  if ( selection->size() < 2 )
    return false;
  selection->pop_back();
  return true;
}

// ---- Live chooser widgets ------------------------------------------------------------------------------------

chooser_widget_t *find_chooser_widget_by_title(const char *title)
{
  if ( title == nullptr )
    return nullptr;
  const qstring wanted = strip_chooser_title(title);
  // The window title was set from UTF-8 text; the text sought takes the same way, so that bytes that are not
  // UTF-8 compare as the window shows them.
  const QByteArray converted = QString::fromUtf8(wanted.c_str(), int(wanted.view().size())).toUtf8();
  // The sought text is converted the same way each window title is below, so both sides compare as
  // the same UTF-8 bytes.
  const std::string_view text(converted.constData(), size_t(converted.size()));
  for ( chooser_widget_t *widget : live_chooser_widgets() )
  {
    const QByteArray own = widget->windowTitle().toUtf8();
    const std::string_view name(own.constData(), size_t(own.size()));
    if ( name == text )
      return widget;
    // An embedded widget also matches as the text, ':' and at least one character, all decimal
    // digits. For "Names", "Names:12" matches, while "Names:", "Names:1a" and a non-embedded
    // "Names:12" do not.
    if ( (widget->widget_flags & chooser_widget_t::embedded) == 0 || name.size() < text.size() + 2
         || name.substr(0, text.size()) != text || name[text.size()] != ':' )
      continue;
    const std::string_view digits = name.substr(text.size() + 1);
    if ( std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) )
      return widget;
  }
  return nullptr;
}

chooser_widget_t *find_chooser_widget_by_object(const chooser_base_t *source)
{
  // Widgets are scanned in the order live_chooser_widgets gives, and the first one holding the
  // source is answered.
  for ( chooser_widget_t *widget : live_chooser_widgets() )
    if ( widget->source() == source )
      return widget;
  return nullptr;
}

bool close_chooser_by_title(const char *title)
{
  chooser_widget_t *widget = find_chooser_widget_by_title(title);
  if ( widget == nullptr )
    return false;
  close_chooser_widget(widget);
  return true;
}

bool is_live_chooser_widget(const void *pointer)
{
  const std::vector<chooser_widget_t *> &live = live_chooser_widgets();
  // Only addresses are compared and the pointer is never dereferenced, which is why open_chooser
  // can ask about a widget the source may have closed in the meantime.
  return std::find(live.begin(), live.end(), pointer) != live.end();
}

void close_chooser_widget(chooser_widget_t *widget)
{
  // Embedded widgets are left to the form that holds them.
  if ( (widget->widget_flags & chooser_widget_t::embedded) != 0 )
    return;
  app_t *app = current_app();
  // A widget in a dialog, or any widget when there is no application, is closed directly;
  // otherwise the application closes it through its host.
  if ( (widget->widget_flags & chooser_widget_t::in_dialog) != 0 || app == nullptr )
  {
    widget->close();
    return;
  }
  app->close_hosted_widget(widget, 0);
}
