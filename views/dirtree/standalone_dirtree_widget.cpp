// The ready-made directory-tree widget: construction, the engine's operations, model updates, keys, menus.
#include "views/dirtree/standalone_dirtree_widget.h"

#include "ui/action_context.h"
#include "ui/app_base.h"
#include "ui/header_section_widths.h"
#include "ui/header_visibility.h"
#include "ui/popup_menu.h"
#include "ui/ui_action_registry.h"
#include "ui/widget_factory.h"
#include "views/dirtree/dirtree_actions.h"
#include "views/dirtree/standalone_dirtree_item_model.h"
#include "views/dirtree/standalone_dirtree_operations.h"
#include "views/filter/filtered_item_view_style.h"
#include "views/filter/filtered_widget_update.h"
#include "views/filter/quick_filter_widget.h"
#include "views/filter/row_search.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStatusBar>

#include <array>
#include <iterator>

namespace {

// Stored as 0xAABBGGRR.
constexpr std::array<style_property_desc_t, 4> dirtree_styles = {{
  {"highlight-bg-default", "Highlight color", 0xff00ffff},
  {"highlight-bg-selected", "Highlight color (selected row)", 0xffc0c000},
  {"cut-text-color-default", "Cut text color", 0xff000000},
  {"cut-text-color-selected", "Cut text color (selected row)", 0xff000000},
}};

// Raises engine flags the widget drives for a scope; the ones already raised stay raised.
class widget_flags_scope_t
{
public:
  // Keeps only the requested bits that engine_flags() does not already report, so the destructor
  // clears just what this scope raised. For example, asking for 0x3 while the engine reports 0x1
  // stores 0x2, and leaving the scope clears only 0x2.
  widget_flags_scope_t(filtered_widget_mixin_t *engine, uint32_t flags)
    : engine_(engine), flags_(flags & ~engine->engine_flags())
  {
    engine_->set_widget_flags(flags_, true);
  }
  // Clears exactly the stored bits. An inner scope asking for a bit an outer scope already raised
  // stores nothing for it, so the bit stays up until the outer scope ends.
  ~widget_flags_scope_t() { engine_->set_widget_flags(flags_, false); }
  // A copy would own the same bits, and the second destructor would clear them again after the
  // first.
  widget_flags_scope_t(const widget_flags_scope_t &) = delete;
  widget_flags_scope_t &operator=(const widget_flags_scope_t &) = delete;

private:
  filtered_widget_mixin_t *engine_;
  // Zero when every requested bit was already up; both calls then pass no bits.
  uint32_t flags_;
};

// Applies the label, tooltip and icon given (null and -1 keep the action's own).
void apply_action_look(const char *name, const standalone_dirtree_widget_options_t::action_look_t &look)
{
  // An action name that is not registered leaves nothing to change.
  ui_action_t *action = find_ui_action(name);
  if ( action == nullptr )
    return;
  // Each property is applied on its own, so a look may set only a tooltip or only an icon.
  if ( look.label != nullptr )
    (void)action->apply_property(ACTION_PROP_LABEL, look.label);
  if ( look.tooltip != nullptr )
    (void)action->apply_property(ACTION_PROP_TOOLTIP, look.tooltip);
  if ( look.icon != -1 )
    (void)action->apply_property(ACTION_PROP_ICON, &look.icon);
}

} // namespace

standalone_dirtree_widget_t *as_standalone_dirtree(dirtree_view_t *view)
{
  // Null for a null view and for any other kind of tree view.
  return dynamic_cast<standalone_dirtree_widget_t *>(view);
}

standalone_dirtree_widget_t::standalone_dirtree_widget_t(const char *tree_id, uint32_t tree_options,
                                                         const standalone_dirtree_widget_options_t &options,
                                                         QWidget *parent)
  : base_dirtree_widget_t(tree_id, tree_options, parent),
    stylable_widget_mixin_t(dirtree_styles.data(), dirtree_styles.size(), staticMetaObject.className()),
    filtered_widget_mixin_t(this), options_(options)
{
  // Every such widget shares the one filtered item view style.
  setStyle(shared_filtered_item_view_style());
  // The quick filter bar exists only when there is an application with a widget factory and the
  // factory's widget is a quick_filter_widget_t; otherwise the widget has no bar.
  if ( app_t *app = current_app(); app != nullptr && app->get_widget_factory() != nullptr )
    if ( auto *bar = qobject_cast<quick_filter_widget_t *>(app->get_widget_factory()->new_quick_filter_widget(this)) )
    {
      attach_quick_filter(bar);
      // The widget watches the bar's events; eventFilter hands everything but header context menus
      // to the base class.
      bar->installEventFilter(this);
      set_quick_filter_visible(false);
    }
  // Sorting starts off and is switched on by the first header click (see
  // on_header_section_clicked).
  connect(header(), &QHeaderView::sectionClicked, this, &standalone_dirtree_widget_t::on_header_section_clicked);
  // The synthetic Enter is sent synchronously with the current modifiers, so it goes through
  // keyPressEvent and runs the open operation there.
  connect(this, &QAbstractItemView::doubleClicked, this, [this] {
    // A double click opens the selection exactly as Enter does.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, QGuiApplication::keyboardModifiers());
    QCoreApplication::sendEvent(this, &enter);
  });
  if ( (options_.allowed & standalone_dirtree_status_bar) != 0 )
  {
    // Parented to the widget, so Qt destroys it with the widget; status_watch_ lets status_bar()
    // answer null once it is gone.
    auto *bar = new QStatusBar(this);
    bar->setSizeGripEnabled(false);
    bar->show();
    status_watch_.watch_object(bar);
  }
  header()->setStretchLastSection(true);
  header()->setSectionsClickable(true);
  // Routes the header's context menus to eventFilter, which opens the widget's menu with "Hide
  // column" refreshed.
  header()->installEventFilter(this);
  reset_row_cache(1);
}

standalone_dirtree_widget_t::~standalone_dirtree_widget_t() = default;

QStatusBar *standalone_dirtree_widget_t::status_bar() const
{
  return status_watch_.watched_as<QStatusBar>();
}

// ---- Item operations --------------------------------------------------------------------------------------

bool standalone_dirtree_widget_t::crud_action_state(const dirtree_selection_t *entries, uint32_t kind)
{
  // The kind must be one of the allowed bits. For example, kind 0x2 (delete) with allowed 0x1
  // gives false whatever is selected.
  if ( (options_.allowed & kind) == 0 )
    return false;
  // Inserting applies with a null or empty selection; deleting and opening need at least one
  // entry.
  return kind == standalone_dirtree_insert || (entries != nullptr && !entries->empty());
}

bool standalone_dirtree_widget_t::create_item(filtered_widget_mixin_update_strategy_t *, const dirtree_selection_t *,
                                              const std::vector<qstring> &)
{
  // The base widget changes nothing, so run_selection_operation posts no strategy and answers
  // false.
  return false;
}

bool standalone_dirtree_widget_t::delete_items(filtered_widget_mixin_update_strategy_t *, const dirtree_selection_t *,
                                               const std::vector<qstring> &)
{
  return false;
}

bool standalone_dirtree_widget_t::activate_items(filtered_widget_mixin_update_strategy_t *, const dirtree_selection_t *,
                                                 const std::vector<qstring> &)
{
  return false;
}

bool standalone_dirtree_widget_t::run_selection_operation(selection_operation_t *operation,
                                                          const dirtree_selection_t *entries)
{
  view_snapshot_t snapshot;
  // Taken before the operation runs, so the strategy below describes the rows the views showed
  // before the change.
  take_snapshot(&snapshot, 7);
  // The tree's events post no updates meanwhile: the one strategy below, from the state before, does.
  const widget_flags_scope_t selecting(this, engine_selecting);
  std::vector<qstring> paths;
  // Paths stay parallel to the entries: one per cursor, in the same order, and empty when
  // cursor_text fails. With no model or null entries the vector stays empty.
  if ( const dirtree_item_model_base_t *model = tree_model(); model != nullptr && entries != nullptr )
    for ( const dirtree_cursor_t &cursor : *entries )
    {
      qstring path;
      if ( !model->tree()->cursor_text(&path, cursor, 0) )
        path.clear();
      paths.push_back(std::move(path));
    }
  // Reason 7 comes from the caller; make_update_strategy may add the no-auto-scroll bit.
  std::unique_ptr<filtered_widget_mixin_update_strategy_t> strategy = make_update_strategy(&snapshot, 7);
  // The count lets the code tell whether the operation caused updates to be applied while it ran.
  const uint64_t updates_before = applied_updates();
  const bool changed = operation->run(this, strategy.get(), entries, paths);
  // An unchanged tree drops the strategy unposted.
  if ( !changed )
    return false;
  // The rows to remove or insert next are counted from what the views were told, also after a reload under the
  // operation's question.
  retake_snapshot_if_updated(&strategy->snapshot, updates_before);
  // Only operations that set strategy_remove_empty_folders, such as deleting, prune folders, and
  // only among the collected paths.
  if ( (strategy->flags & strategy_remove_empty_folders) != 0 )
    remove_empty_folders(paths);
  // A pending update already reloads from the tree as it is now; this strategy then goes with its owner.
  post_update_strategy(std::move(strategy), false);
  return true;
}

// ---- The model ----------------------------------------------------------------------------------------------

void standalone_dirtree_widget_t::setModel(QAbstractItemModel *model)
{
  // The base installs the model first, so tree_model() below already sees the new one.
  base_dirtree_widget_t::setModel(model);
  dirtree_item_model_base_t *tree = tree_model();
  // Any other kind of model gets no widths, visibility or lazy loading.
  if ( tree == nullptr )
    return;
  // Lazy loading needs both the model option and a loader.
  const bool lazy = (tree->options() & dirtree_model_lazy) != 0 && tree->lazy_loader() != nullptr;
  if ( lazy )
    connect(this, &QTreeView::expanded, this, &standalone_dirtree_widget_t::on_folder_expanded, Qt::UniqueConnection);

  QHeaderView *columns = header();
  std::vector<int32_t> widths;
  dirtree_widget_persistence_helper_t *helper = persistence_helper();
  // When nothing is stored or the read fails, the widths are emptied so the model's defaults are
  // used.
  if ( helper == nullptr || !helper->load_column_widths(&widths) )
    widths.clear();
  std::vector<int32_t> defaults;
  // One default per header section, asked from the model for this view.
  for ( int column = 0; column < columns->count(); ++column )
    defaults.push_back(tree->column_width(column, this));
  restore_header_section_widths(columns, widths, defaults);
  byte_buffer_t visible;
  if ( helper != nullptr && helper->load_columns_visible(&visible) )
    (void)restore_header_sections_visibility(columns, visible);

  // A persisted view skips this. Otherwise the root is read, and the flush applies the resulting
  // update at once.
  if ( lazy && (options() & dirtree_view_persisted) == 0 )
  {
    (void)tree->lazy_loader()->load_path("/", 0);
    (void)flush_model_update();
  }
}

void standalone_dirtree_widget_t::on_folder_expanded(const QModelIndex &index)
{
  // Expansions that happen while an update is being applied start no read.
  if ( (engine_flags() & engine_applying_update) != 0 )
    return;
  dirtree_item_model_base_t *tree = tree_model();
  dirtree_lazy_loader_t *loader = tree != nullptr ? tree->lazy_loader() : nullptr;
  if ( loader == nullptr )
    return;
  // While the loader runs, make_update_strategy adds update_no_auto_scroll to the strategies it
  // builds.
  const widget_flags_scope_t no_scroll(this, engine_no_auto_scroll);
  loader->on_folder_expanded(index);
}

void standalone_dirtree_widget_t::on_header_section_clicked(int /*section*/)
{
  // Acts only on the first click. Once sorting is on, clicks are left to the tree view's own
  // sorting.
  if ( !sorting_allowed() || isSortingEnabled() )
    return;
  setSortingEnabled(true);
  refresh_sort_actions();
}

bool standalone_dirtree_widget_t::reload_model(filtered_widget_mixin_update_strategy_t &strategy)
{
  dirtree_widget_state_t state;
  // The expanded folders, selection and scroll position are kept only under the update_tree_state
  // reason bit.
  const bool keep_state = (strategy.reason & update_tree_state) != 0;
  int scrolled = 0;
  if ( keep_state )
  {
    // Folder paths: a rebuilt tree numbers its folders anew.
    (void)collect_tree_state(&state,
                             tree_state_folders | tree_state_folder_paths | tree_state_selection
                               | tree_state_persistent,
                             &strategy.snapshot);
    // Saved before the rebuild resets the rows and moves the scroll bar.
    scrolled = verticalScrollBar()->value();
    // Only the standalone model reads the expanded folders in advance.
    if ( auto *lazy = dynamic_cast<standalone_dirtree_item_model_t *>(tree_model()) )
      lazy->preload_expanded_folders(&strategy.snapshot, state);
  }
  set_idle();
  reset_buckets();
  // The rows are rebuilt from the strategy's snapshot, so the views are told of the same rows the
  // strategy counted.
  resync_view(strategy.snapshot, 0);
  if ( keep_state )
  {
    // After the rows are in: expanding before would show rows the views were never told of.
    (void)restore_buckets(state);
    // Restored after the folders are expanded again, because before that the content may be too
    // short for the old position.
    verticalScrollBar()->setValue(scrolled);
  }
  // Stored paths take precedence over cursors, and the first cursor serves only as a fallback.
  // Without paths, each cursor is mapped to its row instead.
  if ( (strategy.flags & strategy_restore_own_selection) != 0 && tree_model() != nullptr && !strategy.paths.empty() )
  {
    dirtree_selection_paths_t selection {strategy.paths, strategy.current_path, dirtree_no_cursor};
    if ( !strategy.selection.empty() )
      selection.fallback = strategy.selection.front();
    restore_selection_paths(selection);
  }
  else if ( (strategy.flags & strategy_restore_own_selection) != 0 && tree_model() != nullptr )
  {
    QItemSelection selection;
    QModelIndex current;
    for ( const dirtree_cursor_t &cursor : strategy.selection )
      if ( const QModelIndex row = tree_model()->index_of_cursor(cursor); row.isValid() && row != rootIndex() )
      {
        selection.select(row, row);
        if ( !current.isValid() )
          current = row;
      }
    view_selection_records_t records;
    add_view_selection(&records, this, selection, current);
    // Cleared first, so afterwards only the strategy's rows are selected.
    selectionModel()->clearSelection();
    restore_view_selections(records);
  }
  return true;
}

// ---- The engine's operations ------------------------------------------------------------------------------

bool standalone_dirtree_widget_t::find_next_match(QAbstractItemView *view, const char *text)
{
  // The text arrives as UTF-8 and is searched as a substring from the next row on.
  return jump_match(view, QString::fromUtf8(text), jump_next_substring);
}

bool standalone_dirtree_widget_t::find_match(QAbstractItemView *view, const char *text, int32_t flags)
{
  return jump_match(view, QString::fromUtf8(text), jump_match_flags(flags));
}

void standalone_dirtree_widget_t::jump_to_row(int row)
{
  (void)select_visual_row(row);
}

qstring standalone_dirtree_widget_t::window_title_text()
{
  const QByteArray title = windowTitle().toUtf8();
  // Passes the UTF-8 bytes with their explicit length.
  return qstring(title.constData(), size_t(title.size()));
}

void standalone_dirtree_widget_t::load_cached_rows(row_cache_t *cache)
{
  struct my_visitor_t final : dirtree_visitor_t
  {
    my_visitor_t(standalone_dirtree_widget_t *widget, row_cache_t *cache) : widget(widget), cache(cache) {}
    int visit(const dirtree_cursor_t & /*cursor*/, const dirtree_entry_t &entry) override
    {
      // Folders never get rows, and keys already in the cache are not fetched again.
      if ( entry.is_folder || cache->count(entry.id) != 0 )
        return 0;
      // Sized for at least one column, so column 0 can be set even while the model reports none.
      item_info_t row(size_t(std::max(widget->column_count(), 1)));
      if ( widget->fetch_row_texts(&row, entry.id) )
        cache->emplace(entry.id, std::move(row));
      return 0;
    }
    standalone_dirtree_widget_t *widget;
    row_cache_t *cache;
  };
  const dirtree_item_model_base_t *model = tree_model();
  // Without a model the cache is left as it was.
  if ( model == nullptr )
    return;
  my_visitor_t visitor(this, cache);
  (void)model->current_tree()->visit_entries(visitor);
}

bool standalone_dirtree_widget_t::fetch_row_texts(item_info_t *row, uint64_t key)
{
  qstring name;
  if ( const dirtree_item_model_base_t *model = tree_model() )
    (void)model->current_tree()->entry_name(&name, {key, false}, dirtree_display_name);
  row->set_text(0, name.view());
  return true;
}

void standalone_dirtree_widget_t::sync_view(const view_snapshot_t &snapshot, uint32_t /*reason*/,
                                            view_selection_records_t *records)
{
  // The reason is ignored, so every sync goes the same way.
  sync_view_helper(nullptr, records, snapshot, 0, false);
}

const filter_match_t *standalone_dirtree_widget_t::row_for_index(const QModelIndex &index)
{
  const dirtree_item_model_base_t *model = tree_model();
  // Matches are shown only while filtering; folders and non-item rows never have one.
  if ( model == nullptr || !is_filtering() )
    return nullptr;
  const dirtree_entry_t entry =
    model->current_tree()->entry_at_cursor(dirtree_item_model_base_t::index_to_cursor(index));
  if ( entry.is_none() || entry.is_folder )
    return nullptr;
  row_cache_t &cache = row_cache();
  const auto found = cache.find(entry.id);
  // A match counts only in its own column. For example, a match found in column 0 gives null for
  // that row's index in column 1.
  if ( found == cache.end() || found->second.match.column != index.column() )
    return nullptr;
  return &found->second.match;
}

QColor standalone_dirtree_widget_t::highlight_color(bool selected)
{
  return color_property(selected ? dirtree_style_highlight_bg_selected : dirtree_style_highlight_bg, true);
}

bool standalone_dirtree_widget_t::cut_text_color(QColor *out, const QModelIndex &index)
{
  const dirtree_item_model_base_t *model = tree_model();
  // Only entries the model reports as cut get a colour; the others keep the default text colour.
  if ( model == nullptr || !model->is_cut(dirtree_item_model_base_t::index_to_cursor(index)) )
    return false;
  // The selected variant is used when the index is selected and a selection model exists.
  const bool selected = selectionModel() != nullptr && selectionModel()->isSelected(index);
  *out = color_property(selected ? dirtree_style_cut_text_selected : dirtree_style_cut_text, true);
  return true;
}

std::unique_ptr<bucket_data_t> standalone_dirtree_widget_t::bucket_for_key(uint64_t bucket_key)
{
  dirtree_item_model_base_t *model = tree_model();
  return model != nullptr ? model->create_bucket(bucket_key) : nullptr;
}

void standalone_dirtree_widget_t::expand_all_if_filtered()
{
  if ( is_filtering() )
    expandAll();
}

void standalone_dirtree_widget_t::reset_view_sort()
{
  // Column -1 clears the sort column rather than sorting by one.
  sortByColumn(-1, Qt::AscendingOrder);
}

void standalone_dirtree_widget_t::column_titles(std::vector<qstring> *titles)
{
  const QAbstractItemModel *shown = model();
  // Titles are appended in column order to what the vector already holds; without a model nothing
  // is added.
  for ( int column = 0; shown != nullptr && column < shown->columnCount(); ++column )
  {
    const QByteArray title = shown->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().toUtf8();
    titles->emplace_back(title.constData(), size_t(title.size()));
  }
}

void standalone_dirtree_widget_t::view_key_press(const QKeyEvent &event)
{
  // Forwards a copy to QTreeView directly, bypassing this class's keyPressEvent, so type-ahead and
  // the Enter handling do not run a second time.
  QKeyEvent copy(event.type(), event.key(), event.modifiers(), event.text(), event.isAutoRepeat(),
                 ushort(event.count()));
  QTreeView::keyPressEvent(&copy);
}

std::unique_ptr<filtered_widget_mixin_update_strategy_t>
standalone_dirtree_widget_t::make_update_strategy(view_snapshot_t *snapshot, uint32_t reason)
{
  // Updates built while a folder expansion is being read do not scroll the view.
  if ( (engine_flags() & engine_no_auto_scroll) != 0 )
    reason |= update_no_auto_scroll;
  return std::make_unique<filtered_widget_mixin_update_strategy_t>(snapshot, reason);
}

int standalone_dirtree_widget_t::column_count()
{
  return model() != nullptr ? model()->columnCount() : 0;
}

uint32_t standalone_dirtree_widget_t::column_flags(int column)
{
  const dirtree_item_model_base_t *model = tree_model();
  // Both bounds are checked. For example, with 3 model columns but 2 flags, column 2 gives 0.
  if ( model == nullptr || column < 0 || size_t(column) >= model->columns().flags.size()
       || column >= model->columnCount() )
    return 0;
  return model->columns().flags[size_t(column)];
}

// ---- Events, keys and menus ---------------------------------------------------------------------------------

bool standalone_dirtree_widget_t::event(QEvent *event)
{
  // Events the engine consumes stop here.
  if ( handle_engine_event(this, event) )
    return true;
  // Saving does not consume the event; it still reaches the base class.
  if ( event->type() == save_state_event_type )
    save_header_state();
  return base_dirtree_widget_t::event(event);
}

void standalone_dirtree_widget_t::save_header_state()
{
  dirtree_widget_persistence_helper_t *helper = persistence_helper();
  // Without a persistence helper nothing is stored.
  if ( helper == nullptr )
    return;
  (void)helper->store_column_widths(saved_header_section_widths(header()));
  byte_buffer_t visible;
  save_header_sections_visibility(header(), &visible);
  (void)helper->store_columns_visible(visible);
}

bool standalone_dirtree_widget_t::eventFilter(QObject *watched, QEvent *event)
{
  // Consumes header context menus, so the header never handles them itself.
  if ( watched == header() && event->type() == QEvent::ContextMenu )
  {
    // The section under the pointer is the one "Hide column" hides.
    static const char *const names[] = {"DirTreeHideColumn"};
    update_action_filter_t filter;
    filter.add_action_names(names, std::size(names));
    // The refresh runs only when the name produced a filter entry, and it updates just
    // "DirTreeHideColumn" before the menu opens.
    if ( !filter.entries.empty() )
      refresh_actions_for(UPDACT_LISTED, nullptr, &filter);
    open_context_menu(static_cast<QContextMenuEvent *>(event));
    return true;
  }
  return base_dirtree_widget_t::eventFilter(watched, event);
}

void standalone_dirtree_widget_t::contextMenuEvent(QContextMenuEvent *event)
{
  // The view and its header open the same menu.
  open_context_menu(event);
}

void standalone_dirtree_widget_t::open_context_menu(QContextMenuEvent *event)
{
  app_t *app = current_app();
  // Without an application no menu opens.
  if ( app == nullptr )
    return;
  popup_menu_ctx_t popup(this);
  // The menu opens at the event's position.
  app->exec_popup(&popup, event, POPUP_AT_EVENT);
}

void standalone_dirtree_widget_t::populate_popup(void *popup)
{
  // The argument must be a popup_menu_ctx_t.
  auto *context = static_cast<popup_menu_ctx_t *>(popup);
  // The tree's own entries come first; the list below follows them in the order written.
  populate_dirtree_popup(context);
  static constexpr popup_entry_desc_t entries[] = {
    {nullptr, 0, nullptr},
    {"DirTreeQuickFilter", 0, nullptr},
    {"DirTreeModifyFilters", 0, nullptr},
    {"DirTreeResetFilters", 0, nullptr},
    {"DirTreeUnsort", 0, nullptr},
    {nullptr, 0, nullptr},
    {"DirTreeInsert", 0, nullptr},
    {"DirTreeDelete", 0, nullptr},
    {nullptr, 0, nullptr},
    {"DirTreeHideColumn", 0, nullptr},
    {"DirTreeManageColumns", 0, nullptr},
    {nullptr, 0, nullptr},
  };
  QList<popup_entry_t> list;
  fill_popup_entry_list(&list, entries, std::size(entries));
  context->attach_action_list(list);
}

void standalone_dirtree_widget_t::form_activate()
{
  // The insert and delete actions are shared, so each activation reapplies this widget's looks
  // over those of the last active widget.
  apply_action_look("DirTreeInsert", options_.insert_look);
  apply_action_look("DirTreeDelete", options_.delete_look);
  if ( quick_filter_widget_t *bar = quick_filter() )
    bar->update_mode_actions();
}

void standalone_dirtree_widget_t::keyPressEvent(QKeyEvent *event)
{
  // Type-ahead takes the key first. In any state other than NoState (for example while editing),
  // the key goes nowhere further.
  if ( handle_search_key(this, event) || state() != NoState )
    return;
  if ( event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter )
  {
    dirtree_selection_t selection;
    collect_current_selection(selection);
    // Opening goes through the same path as the actions: the paths are collected and one strategy
    // is posted when activate_items reports a change.
    standalone_dirtree_widget_crud_action_helper_t open(standalone_dirtree_open);
    (void)run_selection_operation(&open, &selection);
  }
  // Return and Enter also reach the tree view after the open operation.
  QTreeView::keyPressEvent(event);
}
