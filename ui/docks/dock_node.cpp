// The nodes of a dock tree: the common base, the containers' base, the process-wide node registry and the walks.
#include "ui/docks/dock_node.h"

#include "core/ui_callback.h"
#include "ui/docks/dock_area.h"
#include "ui/docks/dock_widget.h"

#include <QApplication>
#include <QChildEvent>
#include <QMetaMethod>
#include <QPainter>
#include <QPointer>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A function-local static, so the list exists before the first node registers, whatever the order
// of static initialisation. It holds every node built and not yet destroyed or forgotten, in
// construction order, because erasing keeps the order of the rest.
std::vector<BaseDockWidget *> &registry()
{
  static std::vector<BaseDockWidget *> nodes;
  return nodes;
}

} // namespace

// ---- BaseDockWidget -------------------------------------------------------------------------------------------

BaseDockWidget::BaseDockWidget(int type) : node_type(type)
{
  // Each node lays out its content in a vertical box with no margins or spacing, so nested nodes
  // add no gaps of their own.
  auto *box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  // all_dock_nodes, is_live_dock_node and leaf_dock_widgets see the node from here on; the
  // destructor or forget_dock_node takes it out again.
  registry().push_back(this);
}

// The constructor pushes each node once, so at most one entry matches; a node already forgotten is
// not found and nothing is erased.
BaseDockWidget::~BaseDockWidget()
{
  auto &nodes = registry();
  const auto found = std::find(nodes.begin(), nodes.end(), this);
  if ( found != nodes.end() )
    nodes.erase(found);
}

QIcon BaseDockWidget::icon() const
{
  // A base node has no icon of its own and shows the application's window icon.
  return QApplication::windowIcon();
}

void BaseDockWidget::refresh_layout() {}

// Takes a node out of the registry before its destructor runs, so walks over all_dock_nodes and
// is_live_dock_node stop seeing it at once. A second call, or the later destructor, finds nothing
// and does nothing.
void forget_dock_node(BaseDockWidget *node)
{
  auto &nodes = registry();
  const auto found = std::find(nodes.begin(), nodes.end(), node);
  if ( found != nodes.end() )
    nodes.erase(found);
}

const std::vector<BaseDockWidget *> &all_dock_nodes()
{
  return registry();
}

// Only compares the address with the registered nodes and never dereferences it, so a pointer that
// may already be freed can be tested. Null is never live.
bool is_live_dock_node(const void *pointer)
{
  const auto &nodes = registry();
  return pointer != nullptr && std::find(nodes.begin(), nodes.end(), pointer) != nodes.end();
}

// Filters by node_type rather than by qobject_cast, so the static cast holds only because every
// node typed dock_leaf_node is a DockWidget. The leaves come in registration order.
QList<DockWidget *> leaf_dock_widgets()
{
  QList<DockWidget *> leaves;
  for ( BaseDockWidget *node : registry() )
    if ( node->node_type == dock_leaf_node )
      leaves.append(static_cast<DockWidget *>(node));
  return leaves;
}

// ---- ComplexDockWidget ----------------------------------------------------------------------------------------

QString ComplexDockWidget::title() const
{
  // Visible children only, joined with ", ": children "A" (visible), "B" (hidden) and "C"
  // (visible) give "A, C". A container with no visible child gives an empty string.
  QStringList titles;
  for ( int i = 0; i < child_count(); ++i )
  {
    const BaseDockWidget *child = child_at(i);
    if ( child != nullptr && !child->hidden )
      titles.append(child->title());
  }
  return titles.join(QStringLiteral(", "));
}

void ComplexDockWidget::refresh_layout()
{
  // Recurses through the subtree, since a child container forwards the call to its own children;
  // null slots are skipped.
  for ( int i = 0; i < child_count(); ++i )
    if ( BaseDockWidget *child = child_at(i) )
      child->refresh_layout();
}

void ComplexDockWidget::update_title_bars() {}

int ComplexDockWidget::visible_child_count() const
{
  int count = 0;
  for ( int i = 0; i < child_count(); ++i )
  {
    const BaseDockWidget *child = child_at(i);
    if ( child != nullptr && !child->hidden )
      ++count;
  }
  return count;
}

int ComplexDockWidget::insert_current(int index, BaseDockWidget *node)
{
  // -1 means just after the last visible child: with children visible, hidden, visible, hidden the
  // loop ends at index 3, before the trailing hidden one. With no visible child it gives 0.
  if ( index == -1 )
  {
    index = 0;
    for ( int c = 0; c < child_count(); ++c )
      if ( !child_at(c)->hidden )
        index = c + 1;
  }
  // The index insert_child reports, which may differ from the one asked, is the one made current
  // and returned.
  const int used = insert_child(index, node);
  set_current(used);
  return used;
}

bool ComplexDockWidget::eventFilter(QObject *watched, QEvent *event)
{
  // The container deletes itself when its last child leaves. updating keeps this from firing while
  // children are being moved, and deleting_ keeps it from firing twice.
  if ( watched == container() && !updating && !deleting_ && event->type() == QEvent::ChildRemoved )
  {
    // The splitter still lists the leaving child at this point; the stack already dropped it.
    if ( count_without(static_cast<QChildEvent *>(event)->child()) == 0 )
    {
      // deleting_ is set first, so ChildRemoved events raised by the tear-down schedule nothing
      // more. setParent(nullptr) takes the container out of its parent at once, and deleteLater
      // puts off destruction until control is back in the event loop, out of this filter. The
      // filter answers false either way, so the event still reaches the container.
      deleting_ = true;
      setParent(nullptr);
      deleteLater();
    }
  }
  return false;
}

void ComplexDockWidget::paintEvent(QPaintEvent * /*event*/)
{
  // Painting the background role's colour makes any gap between the children show the palette
  // background.
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(backgroundRole()));
}

// Splices p's children into this container at p's place, in their order. Child 0 is always taken
// because inserting it here removes it from p: with p at index 2 holding X and Y, X lands at 2 and
// Y at 3. updating stays set through the moves so eventFilter does not delete a container that
// empties, and it is restored even when an insert throws.
void ComplexDockWidget::move_children_of(ComplexDockWidget *p)
{
  int i = index_of(p);
  if ( i < 0 )
    return;
  const bool was_updating = updating;
  updating = true;
  const int count = p->child_count();
  try
  {
    for ( int n = 0; n < count; ++n )
      insert_child(i++, p->child_at(0));
  }
  catch ( ... )
  {
    updating = was_updating;
    throw;
  }
  updating = was_updating;
}

// ---- Free functions -------------------------------------------------------------------------------------------

ComplexDockWidget *dock_container_of(const QWidget *node)
{
  // A node's container is its grandparent: the node sits in a QStackedWidget or QSplitter inside
  // the container. The meta-objects are compared exactly, so subclasses of those two do not count.
  if ( node == nullptr )
    return nullptr;
  QWidget *parent = node->parentWidget();
  if ( parent == nullptr )
    return nullptr;
  const QMetaObject *meta = parent->metaObject();
  if ( meta != &QStackedWidget::staticMetaObject && meta != &QSplitter::staticMetaObject )
    return nullptr;
  return qobject_cast<ComplexDockWidget *>(parent->parentWidget());
}

DockWidget *enclosing_dock_widget(QWidget *widget)
{
  // The search starts at the widget itself, so a DockWidget passed in is its own answer.
  for ( QWidget *w = widget; w != nullptr; w = w->parentWidget() )
    if ( auto *dock = qobject_cast<DockWidget *>(w) )
      return dock;
  return nullptr;
}

DockArea *enclosing_dock_area(const QWidget *widget)
{
  // The search starts at the parent, so an area passed in yields the area around it, not itself;
  // null yields null.
  for ( QWidget *w = widget != nullptr ? widget->parentWidget() : nullptr; w != nullptr; w = w->parentWidget() )
    if ( auto *area = qobject_cast<DockArea *>(w) )
      return area;
  return nullptr;
}

void request_area_update(QWidget *widget)
{
  if ( DockArea *area = enclosing_dock_area(widget) )
    area->request_update();
}

void update_active_titles(QWidget *focus_widget)
{
  // A null focus widget, or one outside every dock, leaves active null, so every title bar is
  // marked inactive.
  const DockWidget *active = enclosing_dock_widget(focus_widget);
  for ( DockWidget *dock : leaf_dock_widgets() )
  {
    DockWidgetTitle *bar = dock_title_bar(dock);
    if ( bar == nullptr )
      continue;
    const bool state = dock == active;
    // Bars already in the right state are skipped, so only changed bars are repolished.
    if ( bar->property("active").toBool() == state )
      continue;
    bar->setProperty("active", state);
    // Unpolishing and polishing again makes the style re-read the "active" dynamic property, which
    // style sheet selectors may test.
    bar->style()->unpolish(bar);
    bar->style()->polish(bar);
  }
}

void notify_layout_performed(QObject *object)
{
  // The slot is called by name only where the object's meta-object declares it; other objects are
  // just walked through. A failed call is logged and the walk goes on.
  const int index = object->metaObject()->indexOfMethod("on_layout_performed()");
  if ( index >= 0 && !object->metaObject()->method(index).invoke(object, Qt::DirectConnection) )
    log_printf("Coherency check failed: m.invoke(node)\n");
  // Watch the children: a notified widget may delete some of them.
  QList<QPointer<QObject>> children;
  // Children are copied into QPointers before any is notified; one deleted meanwhile then reads
  // null and is skipped.
  for ( QObject *child : object->children() )
    children.append(child);
  for ( const QPointer<QObject> &child : children )
    if ( child != nullptr && child->isWidgetType() )
      notify_layout_performed(child);
}

// Pre-order: the visitor sees a node before its children. The first nonzero answer stops the whole
// walk and is returned; 0 means the walk ran to the end.
int walk(BaseDockWidget *node, DockWidgetVisitor &visitor)
{
  if ( node == nullptr )
    return 0;
  if ( const int answer = visitor.visit(node) )
    return answer;
  if ( node->is_leaf() )
    return 0;
  // Any node that is not a leaf is taken to be a container.
  auto *complex = static_cast<ComplexDockWidget *>(node);
  for ( int i = 0; i < complex->child_count(); ++i )
    if ( const int answer = walk(complex->child_at(i), visitor) )
      return answer;
  return 0;
}

// Visits only the leaves, last child first: the tree C[A, D[B, E]] visits E, B, A. As in walk, the
// first nonzero answer stops it.
int walk_leaves_reverse(BaseDockWidget *node, DockWidgetVisitor &visitor)
{
  if ( node == nullptr )
    return 0;
  if ( node->is_leaf() )
    return visitor.visit(node);
  auto *complex = static_cast<ComplexDockWidget *>(node);
  for ( int i = complex->child_count() - 1; i >= 0; --i )
    if ( const int answer = walk_leaves_reverse(complex->child_at(i), visitor) )
      return answer;
  return 0;
}
