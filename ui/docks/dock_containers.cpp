// The inner nodes of a dock tree: a splitter of side-by-side children and a tab group showing one child at a time.
#include "ui/docks/dock_containers.h"

#include "ui/app_base.h"
#include "ui/docks/dock_area.h"
#include "ui/docks/dock_drag.h"
#include "ui/docks/dock_widget.h"

#include <QApplication>
#include <QChildEvent>
#include <QDragEnterEvent>
#include <QLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QRubberBand>
#include <QSplitter>
#include <QStackedWidget>

#include <algorithm>

namespace {

// Clears a flag when the scope ends, also when an exception passes.
class flag_scope_t
{
public:
  // The flag's value on entry is kept and put back, so a scope nested in another leaves the flag
  // set until the outer scope ends.
  explicit flag_scope_t(bool &flag) : flag_(flag), was_(flag) { flag_ = true; }
  ~flag_scope_t() { flag_ = was_; }
  flag_scope_t(const flag_scope_t &) = delete;
  flag_scope_t &operator=(const flag_scope_t &) = delete;

private:
  bool &flag_;
  bool was_;
};

} // namespace

// ---- DockSplitter ---------------------------------------------------------------------------------------------

DockSplitter::DockSplitter(Qt::Orientation orientation) : ComplexDockWidget(dock_splitter_node)
{
  splitter_ = new QSplitter(orientation, this);
  splitter_->resize(size());
  // With opaque resize off, children are resized only when a handle is released, not while it is
  // dragged.
  splitter_->setOpaqueResize(false);
  // Children can't be collapsed to zero by dragging; only hidden children are given size 0 (see
  // insert_child and apply_state).
  splitter_->setChildrenCollapsible(false);
  layout()->addWidget(splitter_);
  // Events of the splitter go to this node's eventFilter, which DockSplitter takes from
  // ComplexDockWidget.
  splitter_->installEventFilter(this);
}

int DockSplitter::length_along(const QWidget *widget, Qt::Orientation orientation)
{
  return orientation == Qt::Vertical ? widget->height() : widget->width();
}

QIcon DockSplitter::icon() const
{
  // A splitter holding a single leaf shows that leaf's icon, for example on a tab of an enclosing
  // group.
  if ( child_count() == 1 && child_at(0)->is_leaf() )
    return child_at(0)->icon();
  return BaseDockWidget::icon();
}

void DockSplitter::refresh_layout()
{
  splitter_->refresh();
  ComplexDockWidget::refresh_layout();
}

int DockSplitter::index_of(const BaseDockWidget *child) const
{
  return splitter_->indexOf(const_cast<BaseDockWidget *>(child));
}

BaseDockWidget *DockSplitter::child_at(int i) const
{
  // An index out of range gives null, so callers can pass an unchecked index.
  return i >= 0 && i < splitter_->count() ? static_cast<BaseDockWidget *>(splitter_->widget(i)) : nullptr;
}

int DockSplitter::child_count() const
{
  return splitter_->count();
}

// Counts the splitter's widgets other than removed: with three widgets, one of them removed, the
// result is 2. This allows for the splitter still listing a child while its removal is handled.
int DockSplitter::count_without(QObject *removed) const
{
  int count = splitter_->count();
  for ( int i = 0; i < splitter_->count(); ++i )
    if ( splitter_->widget(i) == removed )
      --count;
  return count;
}

int DockSplitter::insert_child(int index, BaseDockWidget *node)
{
  // When node is already in the splitter, its old entry leaves the size list, so the list matches
  // the order after insertWidget moves it.
  QList<int> sizes = splitter_->sizes();
  const int old_index = splitter_->indexOf(node);
  if ( old_index >= 0 )
    sizes.removeAt(old_index);
  int size = 0;
  // A hidden node goes in with size 0 and stays hidden. Otherwise its length is the base size
  // along the orientation, or its current length once its layout has been invalidated.
  if ( node->hidden )
  {
    node->hide();
  }
  else
  {
    size = orientation() == Qt::Vertical ? node->baseSize().height() : node->baseSize().width();
    if ( size == 0 )
    {
      if ( node->layout() != nullptr )
        node->layout()->invalidate();
      size = length_along(node, orientation());
    }
  }
  // Moving a node already present allows one place fewer: with count 3 and node at 1, an index of
  // 5 becomes 2.
  index = std::clamp(index, 0, old_index >= 0 ? splitter_->count() - 1 : splitter_->count());
  splitter_->insertWidget(index, node);
  // The insertion point is bounded by the size list, which is one shorter when node was already
  // present.
  sizes.insert(std::min(index, int(sizes.size())), size);
  splitter_->setSizes(sizes);
  if ( !node->hidden )
    node->show();
  return index;
}

void DockSplitter::save_state()
{
  saved_sizes = splitter_->sizes();
}

void DockSplitter::apply_state()
{
  // Hidden children get 0 in the saved sizes before they are applied; saved entries beyond the
  // child count are left untouched.
  for ( int i = 0; i < child_count() && i < saved_sizes.size(); ++i )
    if ( child_at(i)->hidden && saved_sizes[i] != 0 )
      saved_sizes[i] = 0;
  splitter_->setSizes(saved_sizes);
}

void DockSplitter::update_title_bars()
{
  DockArea *area = enclosing_dock_area(this);
  if ( area == nullptr )
    return;
  // In a floating area with at most one visible child, the title bars of leaf children are hidden;
  // otherwise they are shown. Containers among the children are skipped.
  const bool hide_bars = area->is_floating() && visible_child_count() <= 1;
  for ( int i = 0; i < child_count(); ++i )
  {
    BaseDockWidget *child = child_at(i);
    if ( !child->is_leaf() )
      continue;
    if ( DockWidgetTitle *bar = dock_title_bar(static_cast<DockWidget *>(child)) )
      bar->setVisible(!hide_bars);
  }
}

QWidget *DockSplitter::container() const
{
  return splitter_;
}

Qt::Orientation DockSplitter::orientation() const
{
  return splitter_->orientation();
}

void DockSplitter::set_orientation(Qt::Orientation orientation)
{
  splitter_->setOrientation(orientation);
}

// A child splitter of the same orientation is flattened into this one and the others only hand
// over their children. The child's slot of s pixels is shared by its inner sizes over its length:
// s 300, length 600, inner [200, 400] gives [100, 200].
void DockSplitter::absorb_child(BaseDockWidget *child)
{
  auto *p = qobject_cast<DockSplitter *>(child);
  const int at = index_of(child);
  if ( p == nullptr || at < 0 || p->orientation() != orientation() )
  {
    if ( auto *complex = qobject_cast<ComplexDockWidget *>(child) )
      move_children_of(complex);
    return;
  }
  QList<int> sizes = splitter_->sizes();
  // A slot missing from the size list counts as 0, and sizes are then left as the splitter sets
  // them.
  const int s = at < sizes.size() ? sizes[at] : 0;
  if ( s > 0 )
  {
    // The child's space is shared out among its children by their sizes inside it.
    const int length = length_along(p->splitter_, orientation());
    const QList<int> inner = p->splitter_->sizes();
    sizes.removeAt(at);
    for ( int k = 0; k < inner.size(); ++k )
      sizes.insert(at + k, length < 1 ? 0 : int(double(s) * inner[k] / length));
  }
  move_children_of(p);
  // Sizes are applied only when the list matches the children after the move.
  if ( s > 0 && sizes.size() == child_count() )
    splitter_->setSizes(sizes);
}

// ---- DockTab --------------------------------------------------------------------------------------------------

DockTab::DockTab(int saved) : ComplexDockWidget(dock_tab_node), saved_current(saved)
{
  tab_bar_ = new DockTabBar(this);
  stack_ = new QStackedWidget(this);
  stack_->setObjectName(QStringLiteral("qt_tabwidget_stackedwidget"));
  layout()->addWidget(tab_bar_);
  layout()->addWidget(stack_);
  stack_->installEventFilter(this);
  connect(tab_bar_, &QTabBar::currentChanged, this, &DockTab::dockTabChanged);
  // Direct connections make the stack follow a tab move or page removal at once, before the bar or
  // stack goes on.
  connect(tab_bar_, &QTabBar::tabMoved, this, &DockTab::dockTabMoved, Qt::DirectConnection);
  connect(stack_, &QStackedWidget::widgetRemoved, this, &DockTab::dockStackedRemoved, Qt::DirectConnection);
  connect(tab_bar_, &QTabBar::tabCloseRequested, this, &DockTab::requestCloseAt);
}

int DockTab::index_of(const BaseDockWidget *child) const
{
  return stack_->indexOf(const_cast<BaseDockWidget *>(child));
}

BaseDockWidget *DockTab::child_at(int i) const
{
  return i >= 0 && i < stack_->count() ? static_cast<BaseDockWidget *>(stack_->widget(i)) : nullptr;
}

int DockTab::child_count() const
{
  return stack_->count();
}

int DockTab::count_without(QObject * /*removed*/) const
{
  return stack_->count(); // the stack's layout dropped the child before the event reaches the filter
}

// Hidden children have no tab, so tabs count only visible children: with children [A, B hidden,
// C], tab 1 is child 2.
int DockTab::tab_to_child(int tab) const
{
  if ( tab < 0 || tab >= child_count() )
    return -1;
  int seen = 0;
  for ( int c = 0; c < child_count(); ++c )
  {
    if ( child_at(c)->hidden )
      continue;
    if ( seen++ == tab )
      return c;
  }
  return -1;
}

// With children [A, B hidden, C], child 2 is tab 1 and child 1 gives -1.
int DockTab::child_to_tab(int child) const
{
  if ( child < 0 || child >= child_count() || child_at(child)->hidden )
    return -1;
  int tab = 0;
  for ( int c = 0; c < child; ++c )
    if ( !child_at(c)->hidden )
      ++tab;
  return tab;
}

int DockTab::insert_child(int index, BaseDockWidget *node)
{
  const int r = stack_->insertWidget(index, node);
  const QString text = node->title();
  // The new tab takes the index the stack reports for the page, and its tooltip repeats the title.
  const int tab = tab_bar_->insertTab(r, node->icon(), text);
  if ( tab_bar_->tabToolTip(tab) != text )
    tab_bar_->setTabToolTip(tab, text);
  request_area_update(this);
  return r;
}

void DockTab::set_current(int c)
{
  if ( c < 0 || c >= child_count() )
    return;
  // The bar is set before the stack; dockTabChanged, connected to the bar, can switch the stack as
  // well.
  tab_bar_->setCurrentIndex(child_to_tab(c));
  stack_->setCurrentIndex(c);
}

void DockTab::save_state()
{
  // The selection is kept as a child index, not a tab index, so it still names the same child when
  // others are hidden or shown.
  saved_current = tab_to_child(tab_bar_->currentIndex());
}

void DockTab::restore_state()
{
  if ( saved_current != -1 )
    set_current(saved_current);
}

void DockTab::update_title_bars()
{
  // Leaves in a tab group never show their own title bar; the tab shows the title.
  for ( int i = 0; i < child_count(); ++i )
    if ( child_at(i)->is_leaf() )
      if ( DockWidgetTitle *bar = dock_title_bar(static_cast<DockWidget *>(child_at(i))) )
        bar->hide();
}

QWidget *DockTab::container() const
{
  return stack_;
}

void DockTab::absorb_child(BaseDockWidget *child)
{
  auto *p = qobject_cast<ComplexDockWidget *>(child);
  if ( p == nullptr )
    return;
  // The selected child is taken before moving children in and is selected again if that index
  // still holds a visible child.
  const int c = tab_to_child(tab_bar_->currentIndex());
  move_children_of(p);
  if ( c >= 0 && c < child_count() && !child_at(c)->hidden )
    set_current(c);
}

void DockTab::sync_tabs()
{
  int j = 0;
  // j counts visible children. Tabs are added, renamed or given icons in place to match, and only
  // leaves get an icon. Tabs past the last visible child go: four tabs for three visible children
  // drops the last.
  for ( int c = 0; c < child_count(); ++c )
  {
    BaseDockWidget *child = child_at(c);
    if ( child->hidden )
      continue;
    if ( tab_bar_->count() < j + 1 )
      tab_bar_->addTab(QString());
    const QString text = child->title();
    if ( tab_bar_->tabText(j) != text )
      tab_bar_->setTabText(j, text);
    if ( tab_bar_->tabToolTip(j) != text )
      tab_bar_->setTabToolTip(j, text);
    tab_bar_->setTabIcon(j, child->is_leaf() ? child->windowIcon() : QIcon());
    ++j;
  }
  while ( tab_bar_->count() > j )
    tab_bar_->removeTab(tab_bar_->count() - 1);
  // Tabs are renamed in place: the selected one may now stand for another page than the one shown (the page of
  // a selected tab that was hidden), and the bar then signals nothing.
  const int selected = tab_to_child(tab_bar_->currentIndex());
  if ( selected >= 0 && selected != stack_->currentIndex() )
    stack_->setCurrentIndex(selected);
}

void DockTab::dockTabChanged(int tab)
{
  const int c = tab_to_child(tab);
  if ( c < 0 )
    return;
  // focus_target names the page only while it takes focus and the stack switches; the destructor
  // clears it on every exit.
  struct clear_target_t
  {
    DockTab *tab;
    ~clear_target_t() { tab->focus_target = nullptr; }
  } clear {this};
  focus_target = child_at(c);
  focus_target->setFocus(Qt::OtherFocusReason);
  stack_->setCurrentIndex(c);
}

void DockTab::dockTabMoved(int from, int to)
{
  const int from_child = tab_to_child(from);
  const int to_child = tab_to_child(to);
  if ( from_child < 0 || to_child < 0 )
    return;
  QWidget *page = stack_->widget(from_child);
  // updating keeps dockStackedRemoved from dropping a tab and eventFilter from resizing pages
  // while the page moves. With [A, B, C] and tab 0 moved to 2, A is taken out and put back at 2.
  flag_scope_t scope(updating);
  stack_->removeWidget(page);
  stack_->insertWidget(to_child, page);
}

void DockTab::dockStackedRemoved(int child)
{
  if ( !updating )
  {
    // The child is gone from the stack already: its tab is the one after the visible children before it, and
    // it had one only when the bar has more tabs than visible children are left.
    int tab = 0;
    // For children [A, B hidden, C] with C removed, tab is 1, one visible child is left and the
    // bar's two tabs exceed it, so tab 1 goes. With B removed instead, two visible children remain
    // for two tabs and none goes.
    for ( int c = 0; c < child && c < child_count(); ++c )
      if ( !child_at(c)->hidden )
        ++tab;
    if ( tab_bar_->count() > visible_child_count() && tab < tab_bar_->count() )
      tab_bar_->removeTab(tab);
  }
  // Without a tab left to select, the stack falls back on a page of its own choosing (also while this node moves
  // pages itself); a closed one stays hidden.
  auto *page = static_cast<BaseDockWidget *>(stack_->currentWidget());
  if ( page != nullptr && page->hidden )
    page->hide();
}

void DockTab::requestCloseAt(int tab)
{
  // An invalid tab maps to -1, and child_at gives null for it.
  BaseDockWidget *child = child_at(tab_to_child(tab));
  if ( child == nullptr )
    return;
  if ( app_t *app = current_app() )
    app->close_hosted_widget(child, 0);
}

bool DockTab::eventFilter(QObject *watched, QEvent *event)
{
  // Every page, not only the one shown, follows the stack's size, except while pages are being
  // moved.
  if ( watched == stack_ && event->type() == QEvent::Resize && !updating )
    for ( int i = 0; i < child_count(); ++i )
      child_at(i)->resize(stack_->size());
  return ComplexDockWidget::eventFilter(watched, event);
}

// ---- DockTabBar -----------------------------------------------------------------------------------------------

DockTabBar::DockTabBar(DockTab *tab_group) : QTabBar(tab_group), owner(tab_group)
{
  setTabsClosable(true);
  // The bar's own tab moving stays off; tabs are moved on release, at the place the drop marker
  // shows.
  setMovable(false);
  setAcceptDrops(true);
  setSelectionBehaviorOnRemove(QTabBar::SelectLeftTab);
  setUsesScrollButtons(true);
  setElideMode(Qt::ElideRight);
  setIconSize(QSize(16, 16));
  drop_marker = new QRubberBand(QRubberBand::Rectangle, this);
  drop_marker->hide();
}

// Past the last tab, drop_index is count() and the marker sits just right of the last tab, moved
// left so that it stays inside the bar. Over a tab, the marker covers that tab's left edge for
// marker_width. Over the pressed tab, drop_index is set but the marker is hidden.
void DockTabBar::update_drop_marker(const QPoint &point)
{
  const int t = tabAt(point);
  QRect marker;
  if ( t < 0 )
  {
    drop_index = count();
    const QRect last = count() > 0 ? tabRect(count() - 1) : QRect(0, 0, 0, height());
    marker = QRect(last.right() + 1, last.top(), marker_width, last.height());
    if ( marker.right() > width() - 1 )
      marker.moveLeft(std::max(0, width() - marker_width));
  }
  else
  {
    drop_index = t;
    if ( t == press_index )
    {
      drop_marker->hide();
      return;
    }
    marker = tabRect(t);
    marker.setWidth(marker_width);
  }
  drop_marker->setGeometry(marker);
  drop_marker->show();
}

void DockTabBar::request_tab_drag(int tab)
{
  const int child = owner->tab_to_child(tab);
  BaseDockWidget *page = owner->child_at(child);
  DockArea *area = enclosing_dock_area(owner);
  if ( page == nullptr || area == nullptr )
    return;
  // The area's tabDragRequest slot is called by name and runs before this returns.
  QMetaObject::invokeMethod(area, "tabDragRequest", Qt::DirectConnection, Q_ARG(BaseDockWidget *, page));
}

void DockTabBar::mousePressEvent(QMouseEvent *event)
{
  // Only a left press on a tab arms a move or drag; any other press leaves -1.
  press_index = event->button() == Qt::LeftButton ? tabAt(event->pos()) : -1;
  QTabBar::mousePressEvent(event);
}

void DockTabBar::mouseMoveEvent(QMouseEvent *event)
{
  QTabBar::mouseMoveEvent(event);
  if ( (event->buttons() & Qt::LeftButton) == 0 || press_index < 0 )
    return;
  if ( !rect().contains(event->pos()) )
  {
    // The press state is cleared before the drag is requested, so a later release doesn't also
    // move a tab.
    const int pressed = press_index;
    drop_marker->hide();
    press_index = -1;
    drop_index = -1;
    request_tab_drag(pressed);
    return;
  }
  update_drop_marker(event->pos());
}

void DockTabBar::leaveEvent(QEvent *event)
{
  QTabBar::leaveEvent(event);
  // A leave during a release (release_depth above 0) starts no drag. Otherwise, with the left
  // button still down, the current tab is dragged.
  if ( release_depth == 0 && press_index >= 0 && (QApplication::mouseButtons() & Qt::LeftButton) != 0 )
  {
    drop_marker->hide();
    press_index = -1;
    drop_index = -1;
    request_tab_drag(currentIndex());
  }
}

void DockTabBar::mouseReleaseEvent(QMouseEvent *event)
{
  struct depth_t
  {
    int &depth;
    explicit depth_t(int &d) : depth(d) { ++depth; }
    ~depth_t() { --depth; }
  } depth(release_depth);
  QTabBar::mouseReleaseEvent(event);
  if ( event->button() == Qt::MiddleButton )
  {
    const int tab = tabAt(event->pos());
    if ( tab >= 0 )
      QMetaObject::invokeMethod(owner, "requestCloseAt", Qt::QueuedConnection, Q_ARG(int, tab));
  }
  else if ( press_index >= 0 )
  {
    drop_marker->hide();
    if ( drop_index >= 0 && drop_index != press_index )
    {
      // drop_index is the tab to insert before; moving right lands one place earlier: pressed 0
      // and dropped at 3 gives moveTab(0, 2), pressed 3 and dropped at 1 gives moveTab(3, 1).
      const int target = press_index < drop_index ? drop_index - 1 : drop_index;
      moveTab(press_index, target);
      // Select the old place first, so that the change of selection is always signalled.
      setCurrentIndex(press_index);
      setCurrentIndex(target);
    }
    // Also after a release on the pressed tab itself: a stale place would move the tab of the next click.
    drop_index = -1;
    update();
  }
  press_index = -1;
}

void DockTabBar::dragEnterEvent(QDragEnterEvent *event)
{
  // Drags without the dock format, or over a bar outside any area, are left unaccepted and draw no
  // marker.
  if ( !event->mimeData()->hasFormat(dock_mime_format()) || enclosing_dock_area(owner) == nullptr )
    return;
  event->acceptProposedAction();
  update_drop_marker(event->pos());
}

void DockTabBar::dragMoveEvent(QDragMoveEvent *event)
{
  if ( !event->mimeData()->hasFormat(dock_mime_format()) )
    return;
  event->acceptProposedAction();
  update_drop_marker(event->pos());
}

void DockTabBar::dragLeaveEvent(QDragLeaveEvent * /*event*/)
{
  drop_marker->hide();
  drop_index = -1;
}

void DockTabBar::dropEvent(QDropEvent *event)
{
  drop_marker->hide();
  BaseDockWidget *node = dragged_dock_from(event->mimeData());
  DockArea *area = enclosing_dock_area(owner);
  if ( node == nullptr || area == nullptr )
  {
    drop_index = -1;
    return;
  }
  event->acceptProposedAction();
  node->hidden = false;
  // drop_index is read before insert_tab_page, and self is checked after it, because insertion can
  // destroy this bar; after that no member may be touched.
  const int index = drop_index;
  QPointer<DockTabBar> self(this);
  insert_tab_page(area, node, owner, index);
  if ( self == nullptr )
    return;
  setCurrentIndex(index);
  drop_index = -1;
}
