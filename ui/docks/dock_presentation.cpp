// The dock policies on top of the tree engine: presenting a widget as a dock, floating windows, full screen,
// closing docks and floating windows, and remembering a closed dock's place.
#include "ui/docks/dock_area.h"

#include "core/internal_error.h"
#include "ui/app_base.h"
#include "ui/docks/desktop_widgets.h"
#include "ui/docks/dock_area_p.h"
#include "ui/docks/dock_containers.h"
#include "ui/docks/dock_drag_title.h"
#include "ui/docks/dock_widget.h"
#include "ui/object_lifecycle_monitor.h"
#include "ui/widget_factory.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QScreen>
#include <QSplitter>

namespace {

// Uses the widget's own screen, else the primary one; with no screen at all the fallback is a
// fixed 1024x768 rect.
QRect screen_rect_of(const QWidget *widget)
{
  const QScreen *screen = widget->screen();
  if ( screen == nullptr )
    screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry() : QRect(0, 0, 1024, 768);
}

// Every leaf of the subtree, in pre-order.
QList<DockWidget *> leaves_of(BaseDockWidget *node)
{
  QList<DockWidget *> leaves;
  // The visitor always answers 0, so walk covers the whole subtree and every leaf is collected.
  struct collector : DockWidgetVisitor
  {
    QList<DockWidget *> *out;
    int visit(BaseDockWidget *n) override
    {
      if ( n->is_leaf() )
        out->append(static_cast<DockWidget *>(n));
      return 0;
    }
  } visitor;
  visitor.out = &leaves;
  walk(node, visitor);
  return leaves;
}

// The first leaf of a subtree, or null.
DockWidget *first_leaf(BaseDockWidget *node)
{
  // Collects the whole subtree and keeps the first leaf in pre-order.
  const QList<DockWidget *> leaves = leaves_of(node);
  return leaves.isEmpty() ? nullptr : leaves.first();
}

// Moves the focus out of a node that is about to close, to the nearest visible sibling before it, else after.
void focus_neighbour(BaseDockWidget *node)
{
  // A node outside any container has no sibling, and the focus is left where it is.
  ComplexDockWidget *container = dock_container_of(node);
  if ( container == nullptr )
    return;
  const int i = container->index_of(node);
  int found = -1;
  bool before = true;
  // The nearest visible sibling before the node is searched first: with the node at 3, child 2
  // hidden and child 1 visible, found is 1. Only when none lies before are the siblings after it
  // searched.
  for ( int k = i - 1; k >= 0 && found < 0; --k )
    if ( !container->child_at(k)->hidden )
      found = k;
  if ( found < 0 )
  {
    before = false;
    for ( int k = i + 1; k < container->child_count() && found < 0; ++k )
      if ( !container->child_at(k)->hidden )
        found = k;
  }
  if ( found < 0 )
    return;
  // Making the sibling current brings it to the front of a tab group before its content takes the
  // focus.
  container->set_current(found);
  BaseDockWidget *sibling = container->child_at(found);
  DockWidget *leaf = sibling->is_leaf() ? static_cast<DockWidget *>(sibling) : first_leaf(sibling);
  // The reason matches the direction, as if the user had pressed Shift+Tab or Tab.
  focus_dock_content(leaf, before ? Qt::BacktabFocusReason : Qt::TabFocusReason);
}

} // namespace

// ---- Floating windows -----------------------------------------------------------------------------------------

DockArea *DockArea::new_floating_area(const dock_options_t *geometry)
{
  // Climbs to the outermost DockArea, so the new window belongs to the top area rather than to a
  // nested one; the Qt::Tool flag makes it a tool window of that area.
  DockArea *top = this;
  while ( auto *parent = qobject_cast<DockArea *>(top->parentWidget()) )
    top = parent;
  auto *area = new DockArea(top);
  area->setWindowFlags(area->windowFlags() | Qt::Tool);
  // A floating area shows its drag strip, starting collapsed.
  area->d->drag_title->show();
  area->d->drag_title->collapse();
  area->layout_root();
  if ( geometry != nullptr )
  {
    // Saved geometry bytes take precedence over the position and size.
    if ( !geometry->float_geometry.isEmpty() )
    {
      area->restoreGeometry(geometry->float_geometry);
    }
    else if ( geometry->float_size.isValid() )
    {
      const QRect screen = screen_rect_of(top);
      QSize size = geometry->float_size;
      // A zero side takes half of the screen's: a size of 0x300 on a 1920x1080 screen becomes
      // 960x300.
      if ( size.width() == 0 )
        size.setWidth(screen.width() / 2);
      if ( size.height() == 0 )
        size.setHeight(screen.height() / 2);
      area->move(geometry->float_pos);
      area->resize(size);
    }
  }
  return area;
}

DockArea *DockArea::float_dock(BaseDockWidget *node, const dock_options_t *record, bool expand_title)
{
  layout_batch_t batch;
  dock_options_t fallback;
  // Without a known geometry the window keeps the node's present size and opens a quarter of the
  // screen in from the top left: (480, 270) on a 1920x1080 screen.
  if ( record == nullptr || !record->has_float_geometry() )
  {
    const QRect screen = screen_rect_of(this);
    fallback.float_pos = QPoint(screen.width() / 4, screen.height() / 4);
    fallback.float_size = node->size();
    record = &fallback;
  }
  DockArea *area = new_floating_area(record);
  // The node goes into the new, empty area, and only then does the area take its title and icon
  // from the resulting root.
  area->dock_at_edge(node, dock_edge_right);
  if ( BaseDockWidget *root = area->root() )
  {
    area->setWindowTitle(root->title());
    area->setWindowIcon(root->icon());
  }
  area->show();
  // Showing the strip expanded for a while lets the user see where to drag the new window.
  if ( expand_title )
    area->d->drag_title->expand_for_a_while();
  return area;
}

DockArea *DockArea::full_screen_dock(BaseDockWidget *node)
{
  dock_options_t record;
  // The node's present global position and size become the window's geometry before it goes full
  // screen; the strip is expanded only after showFullScreen.
  record.float_pos = node->mapToGlobal(QPoint(0, 0));
  record.float_size = node->size();
  DockArea *area = float_dock(node, &record, false);
  area->showFullScreen();
  area->d->drag_title->expand_for_a_while();
  return area;
}

void DockArea::check_floating_empty()
{
  // Only floating areas that are not being destroyed are checked.
  if ( !is_floating() || d->destroying )
    return;
  if ( countDockWidgets(true) == 0 )
    hide();
  if ( countDockWidgets(false) != 0 )
    return;
  // While a drag is in progress the close is put off: the area is queued once in deferred_close.
  if ( drag_state != drag_idle )
  {
    if ( !deferred_close().contains(this) )
      deferred_close().append(this);
    return;
  }
  // WA_DeleteOnClose makes close() delete the area as well.
  setAttribute(Qt::WA_DeleteOnClose);
  close();
}

QList<QPointer<DockArea>> &deferred_close()
{
  // A function-local static list of QPointers, so an area deleted while queued reads null.
  static QList<QPointer<DockArea>> areas;
  return areas;
}

// ---- Presenting a widget --------------------------------------------------------------------------------------

DockWidget *DockArea::show_as_dock(QWidget *widget, const dock_options_t *record)
{
  app_t *app = current_app();
  // A null record means options 0: no placement bits and no remembered lookup.
  const uint32_t options = record != nullptr ? record->options : 0;
  // The placement field sits at bit 16 of the options word: options 0x00410000 give placement
  // 0x41, that is left plus as-tab.
  uint32_t placement = (options >> dock_placement_shift) & dock_placement_mask;
  QString anchor = record != nullptr ? QString::fromUtf8(record->anchor.c_str()) : QString();

  closed_dock_t remembered;
  bool has_remembered = false;
  // A remembered entry is used only when asked for and found. Its placement is stored from bit 0,
  // and it counts only if its anchor is empty or still names a view; otherwise the record's own
  // placement and anchor stay.
  if ( (options & dock_use_remembered_placement) != 0 && app != nullptr
       && app->closed_dock_entry_of_widget(&remembered, widget) )
  {
    const QString remembered_anchor = QString::fromUtf8(remembered.placement.anchor.c_str());
    if ( remembered_anchor.isEmpty() )
    {
      placement = remembered.placement.options;
      has_remembered = true;
    }
    else if ( findDockView(remembered_anchor) != nullptr )
    {
      placement = remembered.placement.options;
      anchor = remembered_anchor;
      has_remembered = true;
    }
  }
  const bool sides = (placement & 0xF) != 0;
  // A remembered floating place floats whatever tab bits it carries.
  const bool remembered_floating = has_remembered && (placement & dock_place_floating) != 0;
  // Placement 0x84 (right and floating) floats, 0x40 docks as a tab, and 0 floats. A remembered
  // entry with the floating bit floats even with the as-tab bit set.
  const bool docked = !remembered_floating
                      && (sides ? (placement & dock_place_floating) == 0
                                : (placement & (dock_place_new_tab_group | dock_place_as_tab)) != 0);

  DockWidget *dock = nullptr;
  // An existing leaf whose title matches the widget's window title is reused as it stands: no
  // placement is applied to it, it is only brought forward below.
  if ( BaseDockWidget *existing = findDockView(widget->windowTitle()); existing != nullptr && existing->is_leaf() )
    dock = static_cast<DockWidget *>(existing);
  const bool reused = dock != nullptr;
  if ( dock == nullptr )
    dock = app->get_widget_factory()->new_dock_widget(widget, options & ~dock_use_remembered_placement);
  // Found or made, the dock must outlive the showing: a destroyed one is never handed back.
  object_lifecycle_monitor_t watch;
  watch.watch_object(dock);
  if ( !reused )
  {
    // The remembered configuration is applied to the new dock's content before the dock is placed.
    if ( has_remembered )
      set_widget_config(dock_content(dock), &remembered.placement.widget_config);
    notify_bracket_t notify;
    if ( !docked )
    {
      float_dock(dock, has_remembered ? &remembered.placement : nullptr, true);
    }
    else
    {
      BaseDockWidget *anchor_dock = nullptr;
      // The anchor is the root when asked for; else the named dock, else the focused dock, else
      // the dock of the most recent visible entry in the focus history.
      if ( (options & dock_anchor_is_root) != 0 )
      {
        // Asked for the root, an empty area has no anchor: the dock goes to its edge, not beside some other view.
        anchor_dock = root();
      }
      else
      {
        anchor_dock = find_dock_widget(anchor);
        if ( anchor_dock == nullptr )
          anchor_dock = app->focused_dock();
        // Without a focused view, the view the user was in last: the dock of the newest visible entry of the focus
        // history that lies in one (a message box on top of it is passed over).
        if ( anchor_dock == nullptr )
          anchor_dock = static_cast<DockWidget *>(app->newest_focused([](QWidget *widget) -> QWidget * {
            return widget->isVisible() ? enclosing_dock_widget(widget) : nullptr;
          }));
      }
      // A dock cannot be placed beside itself; it then goes to the edge.
      if ( anchor_dock == dock )
        anchor_dock = nullptr;
      DockArea *anchor_area = anchor_dock != nullptr ? enclosing_dock_area(anchor_dock) : nullptr;
      // With no anchor, or with a tab asked for beside an anchor outside any area, the dock goes
      // to this area's right edge.
      if ( anchor_dock == nullptr || ((placement & dock_place_as_tab) != 0 && anchor_area == nullptr) )
      {
        dock_at_edge(dock, dock_edge_right);
      }
      else if ( (placement & (dock_place_as_tab | dock_place_new_tab_group)) == 0 )
      {
        if ( anchor_area != nullptr )
          anchor_area->split_dock(dock, anchor_dock, int(placement & (0xF | dock_place_size_from_hint)));
        else
          dock_at_edge(dock, dock_edge_right);
      }
      else if ( anchor_area == nullptr )
      {
        dock_at_edge(dock, dock_edge_right);
      }
      else
      {
        // With the anchor at tab 2, tab-before inserts at 2 and otherwise at 3; -1 is kept when
        // the anchor's container is not a DockTab.
        int index = -1;
        if ( auto *tab = qobject_cast<DockTab *>(dock_container_of(anchor_dock)) )
        {
          const int at = tab->index_of(anchor_dock);
          if ( at >= 0 )
            index = (placement & dock_place_tab_before) != 0 ? at : at + 1;
        }
        anchor_area->tabify_dock(dock, anchor_dock, (placement & dock_place_new_tab_group) != 0, index);
      }
    }
  }
  if ( watch.was_destroyed() )
    interr(40345);

  // Unless a drag is running, the dock is brought forward; a dock left outside every area goes to
  // this area's right edge.
  if ( drag_state != drag_running )
  {
    DockArea *area = enclosing_dock_area(dock);
    if ( area == nullptr )
      dock_at_edge(dock, dock_edge_right);
    else if ( area->root() != nullptr )
      area->show_in_area(dock, true);
  }
  if ( watch.was_destroyed() )
    interr(40345);
  // Pending layout requests and resizes are delivered now, so the dock has its geometry when it is
  // returned.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::Resize);
  return dock;
}

void DockArea::show_in_area(DockWidget *dock, bool activate)
{
  layout_batch_t batch;
  DockWidget *focused = focused_dock_widget();
  DockArea *focused_area = focused != nullptr ? enclosing_dock_area(focused) : nullptr;
  // When the focus is in another area shown full screen, the dock is tabbed beside the focused
  // dock there. If tabify_dock yields nothing, the normal path below runs.
  if ( focused_area != nullptr && focused_area != this && focused_area->isFullScreen() && focused != dock )
  {
    if ( BaseDockWidget *group = focused_area->tabify_dock(dock, focused, false, -1) )
    {
      focused_area->activate_dock(group, 0);
      return;
    }
  }
  // Otherwise the path to the dock is shown, the area is shown if hidden, and the dock's content
  // takes the focus.
  show_dock_path(dock, true);
  if ( isHidden() )
    show();
  if ( activate )
    dock->activateWindow();
  focus_dock_content(dock, Qt::OtherFocusReason);
}

// ---- Closing --------------------------------------------------------------------------------------------------

void DockArea::emit_close_event(BaseDockWidget *node, QCloseEvent *event)
{
  if ( auto *top = qobject_cast<TopLevelDockArea *>(top_dock_area()) )
    emit top->closeEventReceived(node, event);
}

void DockArea::emit_docks_deletion(const QList<DockWidget *> &docks, uint32_t options)
{
  if ( auto *top = qobject_cast<TopLevelDockArea *>(top_dock_area()) )
    emit top->user_request_docks_deletion(docks, options);
}

void DockArea::closeTree(BaseDockWidget *node, QCloseEvent *event, uint32_t options)
{
  if ( node == nullptr )
    return;
  layout_batch_t batch;
  // Listeners hear of the close before any leaf is asked to close.
  emit_close_event(node, event);
  // A close the user refuses (unsaved edits kept) leaves the node in front and focused, as it was.
  const QPointer<BaseDockWidget> shown = node->isVisibleTo(node->window()) ? node : nullptr;
  const QPointer<QWidget> focus = QApplication::focusWidget();
  const bool focus_inside = focus != nullptr && (node == focus || node->isAncestorOf(focus));
  // The focus moves to a neighbour before anything closes, so it does not stay in a widget being
  // closed.
  if ( focus_inside )
    focus_neighbour(node);

  QList<DockWidget *> closed;
  bool refused = false;
  struct closer : DockWidgetVisitor
  {
    QList<DockWidget *> *closed;
    bool *refused;
    int visit(BaseDockWidget *leaf) override
    {
      // Leaves close last first, and the first refusal stops the walk; leaves closed before it
      // stay closed.
      if ( !leaf->close() )
      {
        *refused = true;
        return 1;
      }
      closed->append(static_cast<DockWidget *>(leaf));
      return 0;
    }
  } visitor;
  visitor.closed = &closed;
  visitor.refused = &refused;
  walk_leaves_reverse(node, visitor);

  // Each closed leaf is hidden in its own area, and only the leaves that closed are sent in the
  // deletion request.
  for ( DockWidget *leaf : closed )
    if ( DockArea *area = enclosing_dock_area(leaf) )
      area->hide_dock(leaf);
  emit_docks_deletion(closed, options);
  // After a refusal, a node that was shown and is not hidden is shown again, and the focus returns
  // if it was inside the node and its widget is still visible.
  if ( refused && shown != nullptr && !shown->hidden )
  {
    if ( DockArea *area = enclosing_dock_area(shown) )
      area->show_dock_path(shown, true);
    if ( focus_inside && focus != nullptr && focus->isVisible() )
      focus->setFocus(Qt::OtherFocusReason);
  }
  // The event is accepted only when every leaf closed.
  event->setAccepted(!refused);
}

void DockArea::closeEvent(QCloseEvent *event)
{
  // An area that is not floating gets the default handling.
  if ( !is_floating() )
  {
    QWidget::closeEvent(event);
    return;
  }
  if ( d->root != nullptr )
  {
    const bool was_full_screen = isFullScreen();
    // Gathered first: the answer to the first request may take docks out of the tree at once.
    QList<QPointer<DockWidget>> held;
    // Held as QPointers, so leaves deleted while closing read null and are left out.
    for ( DockWidget *leaf : leaves_of(d->root) )
      held.append(leaf);
    closeTree(d->root, event, 0);
    if ( !event->isAccepted() )
      return;
    // Only an area that was not full screen sends its surviving leaves again as a deletion request
    // with options 0.
    if ( !was_full_screen )
    {
      QList<DockWidget *> docks;
      for ( const QPointer<DockWidget> &leaf : held )
        if ( leaf != nullptr )
          docks.append(leaf);
      emit_docks_deletion(docks, 0);
    }
  }
  QWidget::closeEvent(event);
  // An area left without a root is taken out of its parent.
  if ( d->root == nullptr )
    setParent(nullptr);
}

// ---- Remembered placement -------------------------------------------------------------------------------------

bool dock_options_t::remember_placement(BaseDockWidget *node)
{
  DockArea *area = node != nullptr ? enclosing_dock_area(node) : nullptr;
  if ( area == nullptr )
    return false;
  // A leaf's content configuration is collected first, and is kept even when the method then
  // answers false.
  if ( node->is_leaf() )
    if ( QWidget *content = dock_content(static_cast<DockWidget *>(node), true) )
      collect_widget_config(content, &widget_config);
  // The only dock of a floating area is remembered by that window's position, size and saved
  // geometry.
  if ( area->is_floating() && area->countDockWidgets(false) == 1 )
  {
    float_pos = area->pos();
    float_size = area->size();
    float_geometry = area->saveGeometry();
    options = dock_place_floating;
    return true;
  }
  ComplexDockWidget *container = dock_container_of(node);
  const int i = container != nullptr ? container->index_of(node) : -1;
  if ( i < 0 )
    return false;
  // The neighbour is the previous sibling, or the next one when the node comes first. A node at
  // index 2 of a horizontal splitter gets the leaf at 1 as anchor and the right bit; a node at 0
  // gets the leaf at 1 and the left bit.
  BaseDockWidget *neighbour = container->child_at(i > 0 ? i - 1 : i + 1);
  if ( neighbour == nullptr || !neighbour->is_leaf() )
    return false;
  anchor = neighbour->title().toUtf8().constData();
  if ( auto *splitter = qobject_cast<DockSplitter *>(container) )
  {
    const bool horizontal = splitter->orientation() == Qt::Horizontal;
    if ( i > 0 )
      options = horizontal ? dock_place_right : dock_place_below;
    else
      options = horizontal ? dock_place_left : dock_place_above;
    return true;
  }
  // In a container that is not a splitter the dock returns as a tab after the previous sibling, or
  // before the next one when it came first.
  options = i > 0 ? dock_place_as_tab : dock_place_as_tab | dock_place_tab_before;
  return true;
}
