// The dock area's tree engine: placement, raising, hiding, detaching, searches and the clean-up pass.
#include "ui/docks/dock_area.h"

#include "core/ui_callback.h"
#include "ui/app_base.h"
#include "ui/docks/dock_area_p.h"
#include "ui/docks/dock_containers.h"
#include "ui/docks/dock_drag.h"
#include "ui/docks/dock_drag_title.h"
#include "ui/docks/dock_widget.h"
#include "ui/main_window.h"
#include "ui/object_lifecycle_monitor.h"

#include <QApplication>
#include <QChildEvent>
#include <QRubberBand>
#include <QSplitter>
#include <QStackedWidget>

#include <exception>
#include <functional>

// Nesting count of live layout_batch_t objects; the outermost one to be released runs the clean-up
// pass.
int layout_batch_depth = 0;
// Nesting count of live notify_bracket_t objects; the outermost one reports the layout to the main
// window.
int notify_depth = 0;
// While it is drag_running, raising docks, activating with a non-zero mode and hiding docked
// widgets are ignored.
int drag_state = drag_idle;

namespace {

// A visitor made of a function, for the walks of the operations below.
class visitor : public DockWidgetVisitor
{
public:
  // The searches below return 1 from their function once they have a result and 0 otherwise; walk
  // receives that value as the visit's result.
  explicit visitor(std::function<int(BaseDockWidget *)> fn) : fn_(std::move(fn)) {}
  int visit(BaseDockWidget *node) override { return fn_(node); }

private:
  std::function<int(BaseDockWidget *)> fn_;
};

// A top or bottom edge stacks the docks vertically; left, right or no edge bit puts them side by
// side.
Qt::Orientation orientation_of(int edge_flags)
{
  return (edge_flags & (dock_edge_top | dock_edge_bottom)) != 0 ? Qt::Vertical : Qt::Horizontal;
}

// Right and bottom place the new dock after its neighbour; left and top place it before.
bool goes_after(int edge_flags)
{
  return (edge_flags & (dock_edge_right | dock_edge_bottom)) != 0;
}

// Shares the splitter's length among its children after `node` was inserted: with 0x100 the node gets its
// size hint plus 30 pixels, every other child an equal share of the rest.
void distribute_sizes(DockSplitter *splitter, BaseDockWidget *node, int edge_flags)
{
  const Qt::Orientation orientation = splitter->orientation();
  int total = DockSplitter::length_along(splitter, orientation);
  const int count = splitter->child_count();
  int fixed_index = -1;
  int fixed_size = 0;
  if ( (edge_flags & dock_edge_size_from_hint) != 0 && node != nullptr )
  {
    const QSize hint = node->sizeHint();
    fixed_size = (orientation == Qt::Vertical ? hint.height() : hint.width()) + 30;
    fixed_index = splitter->index_of(node);
    if ( fixed_index >= 0 )
      total -= fixed_size;
  }
  // Worked example: a horizontal splitter 900 long with three children, where the inserted node's
  // hint width is 170 and flag 0x100 is set, gives the node 200 and each of the other two (900 -
  // 200) / 2 = 350. Without the flag, or when the node is not a child, all three get 300. The
  // remainder of the division is dropped.
  const int shared = count - (fixed_index >= 0 ? 1 : 0);
  const int share = shared > 0 ? total / shared : 0;
  QList<int> sizes;
  for ( int i = 0; i < count; ++i )
    sizes.append(i == fixed_index ? fixed_size : share);
  splitter->splitter()->setSizes(sizes);
}

} // namespace

// ---- Counters -------------------------------------------------------------------------------------------------

layout_batch_t::layout_batch_t() : exceptions_(std::uncaught_exceptions())
{
  // The exception count taken at construction lets the destructor tell whether it runs during
  // unwinding.
  ++layout_batch_depth;
}

layout_batch_t::~layout_batch_t() noexcept(false)
{
  // The guard lowers the depth on every way out of the destructor, including when tidy throws.
  struct depth_down_t
  {
    ~depth_down_t() { --layout_batch_depth; }
  } down;
  // Nested batches, and batches released by an exception, leave the pass to the outermost batch
  // that is released normally.
  if ( layout_batch_depth > 1 || std::uncaught_exceptions() > exceptions_ )
    return;
  // The clean-up pass runs at depth 1, so that the changes it makes itself open no pass of their own.
  app_t *app = current_app();
  // The pass always runs on the application's top-level area, whichever area opened the batch, and
  // tidy then goes on to the floating areas.
  if ( TopLevelDockArea *top = app != nullptr ? app->top_level_dock_area() : nullptr )
    top->tidy();
}

notify_bracket_t::notify_bracket_t() : exceptions_(std::uncaught_exceptions())
{
  ++notify_depth;
}

notify_bracket_t::~notify_bracket_t() noexcept(false)
{
  // The depth is lowered before the test, so only the last bracket, when it is released normally,
  // notifies.
  if ( --notify_depth > 0 || std::uncaught_exceptions() > exceptions_ )
    return;
  app_t *app = current_app();
  if ( ui_main_window_t *window = app != nullptr ? app->main_window() : nullptr )
    notify_layout_performed(window);
}

// ---- DockArea: construction and geometry -----------------------------------------------------------------------

DockArea::DockArea(QWidget *parent) : QWidget(parent), d(std::make_unique<dock_area_private_t>())
{
  // The arrows get codes 1 to 4 and sit at arrows[0] to arrows[3]. The single-shot 500 ms timer
  // calls hideDragArrowsTimeout. The drop marker and the drag title start hidden.
  setAcceptDrops(true);
  d->arrow_area = new DockArrowArea(this);
  for ( int code = 1; code <= 4; ++code )
    d->arrows[size_t(code - 1)] = new DockArrow(this, code);
  d->hide_timer.setSingleShot(true);
  d->hide_timer.setInterval(500);
  connect(&d->hide_timer, &QTimer::timeout, this, &DockArea::hideDragArrowsTimeout);
  d->drop_marker = new QRubberBand(QRubberBand::Rectangle, this);
  d->drop_marker->hide();
  d->drag_title = new DockAreaDragTitle(this);
  d->drag_title->hide();
}

DockArea::~DockArea()
{
  // Marks the area as being destroyed before every dock is taken out of it, floating areas
  // included.
  d->destroying = true;
  removeAllDocks(true);
}

BaseDockWidget *DockArea::root() const
{
  return d->root;
}

int DockArea::top_offset() const
{
  return d->top_offset;
}

DockAreaDragTitle *DockArea::drag_title() const
{
  return d->drag_title;
}

void DockArea::set_root(BaseDockWidget *node)
{
  // Setting the current root again only lays it out. Any other call unparents the old root and
  // schedules its deletion with deleteLater; a null node leaves the area empty.
  if ( node != nullptr && node == d->root )
  {
    layout_root();
    return;
  }
  if ( BaseDockWidget *old = d->root )
  {
    d->root = nullptr;
    old->setParent(nullptr);
    old->deleteLater();
  }
  if ( node != nullptr )
  {
    node->setParent(this);
    d->root = node;
  }
  layout_root();
}

void DockArea::layout_root()
{
  if ( d->root == nullptr )
    return;
  // The root starts below top_offset and, in a floating area, also below the drag title, which is
  // placed at the very top: top_offset 0, a title 20 high and an area 400 high give the root y 20
  // and height 380.
  int y = d->top_offset;
  if ( is_floating() )
  {
    d->drag_title->setGeometry(0, 0, width(), d->drag_title->height());
    y += d->drag_title->height();
  }
  d->root->setGeometry(0, y, width(), height() - y);
}

void DockArea::resizeEvent(QResizeEvent *event)
{
  QWidget::resizeEvent(event);
  layout_root();
}

void DockArea::childEvent(QChildEvent *event)
{
  // A root that is reparented away or deleted stops being the root, so d->root never points at a
  // widget the area no longer holds.
  if ( event->type() == QEvent::ChildRemoved && event->child() == d->root )
    d->root = nullptr;
  QWidget::childEvent(event);
}

void DockArea::changeEvent(QEvent *event)
{
  if ( event->type() == QEvent::WindowStateChange )
    log_printf("WindowStateChange %s\n", windowTitle().toUtf8().constData());
  QWidget::changeEvent(event);
}

bool DockArea::is_floating() const
{
  // An area is floating exactly when its parent widget is another DockArea.
  return qobject_cast<DockArea *>(parentWidget()) != nullptr;
}

DockArea *DockArea::top_dock_area()
{
  return top_dock_area_of(this);
}

DockArea *top_dock_area_of(DockArea *area)
{
  if ( area == nullptr )
    return nullptr;
  // Goes one level up only: a floating area's parent is the top area, and a top area is its own
  // top area.
  auto *parent = qobject_cast<DockArea *>(area->parentWidget());
  return parent != nullptr ? parent : area;
}

QList<DockArea *> DockArea::floating_areas() const
{
  QList<DockArea *> areas;
  // A floating area reports none. Children are matched on the exact meta-object, so a subclass of
  // DockArea is not counted.
  if ( is_floating() )
    return areas;
  for ( QObject *child : children() )
    if ( child->metaObject() == &DockArea::staticMetaObject )
      areas.append(static_cast<DockArea *>(child));
  return areas;
}

// ---- Deferred update ------------------------------------------------------------------------------------------

void DockArea::request_update()
{
  // Coalesces requests: while an update event is pending, further requests post nothing.
  if ( !d->update_idle )
    return;
  d->update_idle = false;
  QCoreApplication::postEvent(this, new QEvent(QEvent::Type(dock_area_update_event)));
}

bool DockArea::event(QEvent *event)
{
  if ( event->type() == QEvent::Type(dock_area_update_event) )
  {
    // The update runs only while the request is still pending; the area is then marked idle, so
    // the next request posts a new event.
    if ( !d->update_idle )
      run_deferred_update();
    d->update_idle = true;
    return true;
  }
  return QWidget::event(event);
}

void DockArea::run_deferred_update()
{
  if ( d->root == nullptr )
    return;
  // Tab groups synchronise their tabs before the title bars are refreshed; leaves refresh their
  // own bar, and composites update their title bars.
  visitor update([](BaseDockWidget *node) {
    if ( node->node_type == dock_tab_node )
      static_cast<DockTab *>(node)->sync_tabs();
    if ( node->is_leaf() )
      static_cast<DockWidget *>(node)->refresh_title_bar();
    else
      static_cast<ComplexDockWidget *>(node)->update_title_bars();
    return 0;
  });
  walk(d->root, update);
  if ( is_floating() )
  {
    // A floating area's window takes its title and icon from its root.
    setWindowTitle(d->root->title());
    setWindowIcon(d->root->icon());
  }
}

// ---- Placement --------------------------------------------------------------------------------------------------

BaseDockWidget *DockArea::make_dock_visible(BaseDockWidget *node, int edge_flags)
{
  return dock_at_edge(node, edge_flags);
}

BaseDockWidget *DockArea::dock_at_edge(BaseDockWidget *node, int edge_flags)
{
  if ( node == nullptr )
    return nullptr;
  auto *splitter = new DockSplitter(orientation_of(edge_flags));
  // The new splitter root wraps the old root; an old splitter holding a single child is bypassed,
  // and that child is moved in instead.
  if ( BaseDockWidget *old = d->root )
  {
    auto *old_splitter = qobject_cast<DockSplitter *>(old);
    if ( old_splitter != nullptr && old_splitter->child_count() == 1 )
    {
      BaseDockWidget *only = old_splitter->child_at(0);
      splitter->insert_child(splitter->child_count(), only);
    }
    else
    {
      splitter->insert_child(splitter->child_count(), old);
    }
  }
  splitter->setParent(this);
  d->root = splitter;
  layout_root();
  splitter->show();
  splitter->hidden = node->hidden;
  // The batch is opened after the root is replaced, so the clean-up pass sees the new tree when
  // this call returns, unless an outer batch is still open.
  layout_batch_t batch;
  splitter->insert_child(goes_after(edge_flags) ? splitter->child_count() : 0, node);
  distribute_sizes(splitter, node, edge_flags);
  enforceVisibility(splitter);
  return splitter;
}

BaseDockWidget *DockArea::split_dock(BaseDockWidget *node, BaseDockWidget *target, int edge_flags)
{
  if ( node == nullptr || target == nullptr || node == target )
    return nullptr;
  layout_batch_t batch;
  const Qt::Orientation orientation = orientation_of(edge_flags);
  const bool after = goes_after(edge_flags);
  ComplexDockWidget *r = dock_container_of(target);
  if ( r == nullptr )
  {
    // The target is the root: a new splitter root holds it.
    auto *splitter = new DockSplitter(orientation);
    splitter->resize(target->size());
    splitter->insert_child(0, target);
    splitter->setParent(this);
    d->root = splitter;
    layout_root();
    splitter->show();
    r = splitter;
  }
  auto *rs = qobject_cast<DockSplitter *>(r);
  if ( rs != nullptr && rs->orientation() == orientation )
  {
    // The index counts the children as if the node were already out of the row: children [node, A,
    // B] with target B and after give 2 + 1 - 1 = 2.
    const int target_index = rs->index_of(target);
    const int node_index = rs->index_of(node);
    int index = target_index + (after ? 1 : 0);
    if ( node_index >= 0 && node_index < target_index )
      --index;
    rs->insert_child(index, node);
    distribute_sizes(rs, node, edge_flags);
    return rs;
  }
  // A container of another kind or orientation gets a new splitter in the target's place. The
  // splitter is made current, so a tab group keeps showing that page, and it takes the target and
  // the node.
  auto *splitter = new DockSplitter(orientation);
  splitter->resize(target->size());
  const int target_index = r->index_of(target);
  r->save_state();
  r->insert_child(target_index, splitter);
  r->set_current(target_index);
  splitter->insert_child(0, target);
  splitter->insert_child(after ? 1 : 0, node);
  distribute_sizes(splitter, node, edge_flags);
  // The move hid the target; a closed one stays hidden, or it would be on screen while the tree counts it closed.
  if ( !target->hidden )
    target->show();
  // Only a splitter container applies its saved state, and only while the area is visible.
  if ( rs != nullptr && isVisible() )
    r->apply_state();
  layout_root();
  return splitter;
}

BaseDockWidget *DockArea::tabify_dock(BaseDockWidget *node, BaseDockWidget *target, bool new_group, int index)
{
  // A target without a container, such as the root, cannot be tabbed and gives null.
  if ( target == nullptr )
    return nullptr;
  ComplexDockWidget *r = dock_container_of(target);
  if ( r == nullptr )
    return nullptr;
  layout_batch_t batch;
  ComplexDockWidget *group = r;
  // A splitter container, or an explicit request for a new group, wraps the target in a new tab
  // group in its place; otherwise the node joins the target's own container.
  if ( r->node_type == dock_splitter_node || new_group )
  {
    const int target_index = r->index_of(target);
    if ( target_index < 0 )
      return nullptr;
    auto *tab = new DockTab(-1);
    tab->setBaseSize(r->size());
    r->save_state();
    // Updates are off, and the structural changes sit in their own notify bracket, so the group is
    // complete before it is repainted or announced.
    r->setUpdatesEnabled(false);
    {
      notify_bracket_t notify;
      r->insert_child(target_index, tab);
      r->set_current(target_index);
      tab->insert_child(tab->child_count(), target);
    }
    r->apply_state();
    r->setUpdatesEnabled(true);
    layout_root();
    group = tab;
  }
  // A null node still leaves the target wrapped in the new group, but the call returns null.
  if ( node == nullptr )
    return nullptr;
  group->insert_current(index, node);
  return group;
}

// ---- Raising, hiding and detaching ------------------------------------------------------------------------------

void DockArea::raise_dock(BaseDockWidget *node, int mode)
{
  // During a drag nothing is raised, and an empty composite is never raised.
  if ( node == nullptr || drag_state == drag_running )
    return;
  if ( !node->is_leaf() && static_cast<ComplexDockWidget *>(node)->child_count() == 0 )
    return;
  DockArea *area = enclosing_dock_area(node);
  // A node that is in no area is docked at the right edge of this one; otherwise its own area
  // activates it.
  if ( area == nullptr )
    dock_at_edge(node, dock_edge_right);
  else
    area->activate_dock(node, mode);
}

void DockArea::activate_dock(BaseDockWidget *node, int mode)
{
  // During a drag only mode 0 is accepted.
  if ( node == nullptr || d->root == nullptr || (drag_state == drag_running && mode != 0) )
    return;
  layout_batch_t batch;
  if ( mode != 0 && node->is_leaf() )
  {
    // In full screen, the dock to show joins the full-screen window as a tab instead of showing elsewhere.
    DockWidget *focused = focused_dock_widget();
    DockArea *focused_area = focused != nullptr ? enclosing_dock_area(focused) : nullptr;
    if ( focused_area != nullptr && focused_area != enclosing_dock_area(node) && focused_area->isFullScreen()
         && focused != node )
    {
      if ( BaseDockWidget *group = focused_area->tabify_dock(node, focused, false, -1) )
      {
        // Mode 0 shows the group without moving the focus again.
        focused_area->activate_dock(group, 0);
        return;
      }
    }
  }
  show_dock_path(node, mode != 0);
  if ( isHidden() )
    show();
  // Only a mode moves the focus: mode 0 shows the dock and leaves the user where they are.
  if ( node->is_leaf() && mode != 0 )
  {
    // Mode 1 also activates the dock's window; other non-zero modes only move the focus.
    if ( mode == 1 )
      node->activateWindow();
    focus_dock_content(static_cast<DockWidget *>(node), Qt::OtherFocusReason);
  }
}

void DockArea::show_dock_path(BaseDockWidget *node, bool select)
{
  if ( node == nullptr )
    return;
  QList<BaseDockWidget *> path;
  // The path runs from the outermost container down to the node, so each container is unhidden and
  // shown before its child.
  for ( BaseDockWidget *n = node; n != nullptr; n = dock_container_of(n) )
    path.prepend(n);
  for ( BaseDockWidget *n : path )
  {
    n->hidden = false;
    // The node is no longer hidden when its group's tabs are synchronised, so that it has a tab to select.
    auto *group = qobject_cast<DockTab *>(dock_container_of(n));
    if ( select && group != nullptr )
    {
      group->sync_tabs();
      group->set_current(group->index_of(n));
    }
    // A tab group shows its pages itself: a page made visible while another is current would be painted over it.
    if ( group == nullptr || group->stack()->currentWidget() == n )
      n->setVisible(true);
  }
}

void DockArea::hide_dock(BaseDockWidget *node)
{
  // An already hidden node stops the call, which also ends the upward recursion.
  if ( node == nullptr || node->hidden )
    return;
  node->hidden = true;
  node->setVisible(false);
  layout_batch_t batch;
  ComplexDockWidget *container = dock_container_of(node);
  if ( container != nullptr )
  {
    // Hiding works upward: when the last visible page of a tab group is hidden, the group is
    // hidden too, and so on up to the root; at the root of a floating area the window itself
    // hides.
    if ( container->visible_child_count() == 0 )
      hide_dock(container);
  }
  else if ( is_floating() )
  {
    hide();
  }
}

void DockArea::hide_docked_widget(QWidget *widget)
{
  // Ignored during a drag.
  if ( drag_state == drag_running )
    return;
  DockWidget *dock = enclosing_dock_widget(widget);
  if ( DockArea *area = enclosing_dock_area(dock) )
    area->hide_dock(dock);
}

void DockArea::detach_dock(BaseDockWidget *node)
{
  if ( node == nullptr )
    return;
  layout_batch_t batch;
  notify_bracket_t notify;
  if ( ComplexDockWidget *container = dock_container_of(node) )
  {
    // An emptied container takes itself out of the area at once (and the root pointer with it).
    const bool was_root = container == d->root;
    // Unparenting takes the node out of its container.
    node->setParent(nullptr);
    if ( was_root && container->child_count() == 0 )
    {
      if ( container->parentWidget() == this )
        container->setParent(nullptr);
      check_floating_empty();
    }
  }
  else if ( node == d->root )
  {
    node->setParent(nullptr);
    check_floating_empty();
  }
}

void DockArea::detach_docked(BaseDockWidget *node)
{
  if ( DockArea *area = enclosing_dock_area(node) )
    area->detach_dock(node);
}

// ---- Searches and walks -----------------------------------------------------------------------------------------

BaseDockWidget *DockArea::findDockView(const QString &title) const
{
  // An empty title finds nothing.
  if ( title.isEmpty() )
    return nullptr;
  BaseDockWidget *found = nullptr;
  visitor leaves([&](BaseDockWidget *node) {
    if ( node->is_leaf() && node->title() == title )
      found = node;
    return found != nullptr ? 1 : 0;
  });
  walk(d->root, leaves);
  // Only a title containing a comma is also compared against composite nodes, and only after no
  // leaf matched.
  if ( found == nullptr && title.contains(QLatin1Char(',')) )
  {
    visitor any([&](BaseDockWidget *node) {
      if ( node->title() == title )
        found = node;
      return found != nullptr ? 1 : 0;
    });
    walk(d->root, any);
  }
  if ( found != nullptr )
    return found;
  // Then the floating areas are searched; a floating area lists none of its own, so they are
  // searched only from the top area.
  for ( DockArea *floating : floating_areas() )
    if ( BaseDockWidget *node = floating->findDockView(title) )
      return node;
  return nullptr;
}

DockWidget *DockArea::find_dock_widget(const QString &title) const
{
  BaseDockWidget *node = findDockView(title);
  return node != nullptr && node->is_leaf() ? static_cast<DockWidget *>(node) : nullptr;
}

int DockArea::countDockWidgets(bool visible_only, BaseDockWidget *node) const
{
  int count = 0;
  visitor counter([&](BaseDockWidget *n) {
    // Counts leaves by the hidden flag, not by Qt visibility, within the given subtree or the
    // whole root; floating areas are not counted.
    if ( n->is_leaf() && (!visible_only || !n->hidden) )
      ++count;
    return 0;
  });
  walk(node != nullptr ? node : d->root, counter);
  return count;
}

void DockArea::enforceVisibility(BaseDockWidget *node)
{
  visitor show([](BaseDockWidget *n) {
    // Nodes are only ever shown here; a node flagged hidden is left as it is.
    if ( n->hidden )
      return 0;
    // A tab group's remembered page is shown only while it is the page the group shows: the user may have
    // selected another since, and a second visible page would be painted over that one.
    auto *tab = qobject_cast<DockTab *>(dock_container_of(n));
    if ( tab == nullptr || (tab->index_of(n) == tab->saved_current && tab->stack()->currentWidget() == n) )
      n->setVisible(true);
    return 0;
  });
  walk(node, show);
}

void DockArea::removeAllDocks(bool with_floating)
{
  QList<BaseDockWidget *> leaves;
  visitor collect([&](BaseDockWidget *node) {
    // Leaves are collected first and detached afterwards, so the walk never meets a tree it is
    // changing.
    if ( node->is_leaf() )
      leaves.append(node);
    return 0;
  });
  walk(d->root, collect);
  for ( BaseDockWidget *leaf : leaves )
    leaf->setParent(nullptr);
  if ( BaseDockWidget *old = d->root )
    old->setParent(nullptr);
  check_floating_empty();
  // A floating area clears only itself; the top area also empties its floating areas, last first,
  // and unparents them.
  if ( is_floating() || !with_floating )
    return;
  const QList<DockArea *> areas = floating_areas();
  for ( int i = areas.size() - 1; i >= 0; --i )
  {
    areas[i]->removeAllDocks(false);
    areas[i]->setParent(nullptr);
  }
}

void DockArea::set_updates_enabled_all(bool enabled)
{
  // Always acts from the top area, so a call on a floating area switches updates for the whole
  // set.
  if ( is_floating() )
  {
    top_dock_area()->set_updates_enabled_all(enabled);
    return;
  }
  setUpdatesEnabled(enabled);
  for ( DockArea *floating : floating_areas() )
    floating->setUpdatesEnabled(enabled);
}

DockWidget *DockArea::focused_dock_widget()
{
  return enclosing_dock_widget(QApplication::focusWidget());
}

// ---- The clean-up pass --------------------------------------------------------------------------------------------

// One node rule, tried on the first child that matches; true when it changed the tree.
static bool apply_node_rule(ComplexDockWidget *node)
{
  auto *as_splitter = qobject_cast<DockSplitter *>(node);
  for ( int i = 0; i < node->child_count(); ++i )
  {
    BaseDockWidget *child = node->child_at(i);
    if ( child->node_type == dock_splitter_node )
    {
      auto *inner = static_cast<DockSplitter *>(child);
      // A splitter child that holds a single child, or that has this splitter's orientation, is
      // merged into this node.
      if ( inner->child_count() == 1 || (as_splitter != nullptr && as_splitter->orientation() == inner->orientation()) )
      {
        node->absorb_child(inner);
        return true;
      }
      if ( as_splitter != nullptr && node->child_count() == 1 )
      {
        // A lone splitter child of the other orientation: this node takes its orientation and sizes.
        QList<int> sizes = inner->splitter()->sizes();
        sizes.append(0);
        as_splitter->set_orientation(inner->orientation());
        as_splitter->splitter()->setSizes(sizes);
        node->absorb_child(inner);
        return true;
      }
    }
    else if ( child->node_type == dock_tab_node && static_cast<DockTab *>(child)->child_count() == 1 )
    {
      // A tab group with a single page gives way to that page.
      node->absorb_child(child);
      return true;
    }
  }
  // At most one child is changed per call; callers repeat until nothing changes.
  return false;
}

bool DockArea::simplify(BaseDockWidget *node)
{
  if ( node == nullptr || node->is_leaf() )
    return false;
  auto *complex = static_cast<ComplexDockWidget *>(node);
  bool changed = false;
  // Children are simplified before this node's own rule is applied.
  for ( int i = 0; i < complex->child_count(); )
  {
    if ( simplify(complex->child_at(i)) )
    {
      changed = true;
      i = 0; // the children changed: scan them again
      continue;
    }
    ++i;
  }
  if ( apply_node_rule(complex) )
    changed = true;
  return changed;
}

void DockArea::simplify_root()
{
  // Each round shrinks the tree, so the loop ends.
  while ( simplify(d->root) )
  {
  }
}

void DockArea::tidy()
{
  // The monitor keeps track of the focus widget across the reshaping, which may delete widgets.
  object_lifecycle_monitor_t focus;
  focus.watch_object(QApplication::focusWidget());
  simplify_root();

  auto *root_tab = qobject_cast<DockTab *>(d->root);
  // countDockWidgets(true, ...) counts leaves not flagged hidden: pages A shown and B hidden count
  // 1, so the group is converted.
  if ( root_tab != nullptr && countDockWidgets(true, root_tab) == 1 )
  {
    // A root tab group showing one dock becomes a splitter of its children.
    auto *splitter = new DockSplitter(Qt::Horizontal);
    splitter->setParent(this);
    d->root = splitter;
    layout_root();
    // The updating flag stays set while the pages are moved out one by one, each time taking the
    // current first page.
    root_tab->updating = true;
    while ( root_tab->child_count() > 0 )
      splitter->insert_child(splitter->child_count(), root_tab->child_at(0));
    root_tab->updating = false;
    root_tab->setParent(nullptr);
    root_tab->deleteLater();
    splitter->show();
    // Only children not flagged hidden are shown again; hidden ones stay closed.
    for ( int i = 0; i < splitter->child_count(); ++i )
      if ( !splitter->child_at(i)->hidden )
        show_dock_path(splitter->child_at(i), false);
    if ( isHidden() )
      show();
  }

  if ( auto *widget = focus.watched_as<QWidget>() )
  {
    DockWidget *dock = enclosing_dock_widget(widget);
    // The focus goes back only to a widget that is still alive, inside an unhidden dock that sits
    // in an area; the dock's path is shown and its tab selected first.
    if ( dock != nullptr && !dock->hidden && enclosing_dock_area(dock) != nullptr )
    {
      enclosing_dock_area(dock)->show_dock_path(dock, true);
      widget->setFocus(Qt::OtherFocusReason);
    }
  }
  request_update();
  check_floating_empty();
  // Floating areas are tidied too; they list no floating areas of their own, so the recursion
  // stops there.
  for ( DockArea *floating : floating_areas() )
    floating->tidy();
}
