// Desktop layouts: the JSON form of the whole arrangement of docks and windows, its checks, and the walks that
// write a dock tree out and build one back.
#include "ui/desktop_layout.h"

#include "core/byte_cursor.h"
#include "core/internal_error.h"
#include "core/json_reader.h"
#include "core/ui_callback.h"
#include "core/zlib_stream.h"
#include "platform/hex_digits.h"
#include "ui/app_base.h"
#include "ui/docks/desktop_widgets.h"
#include "ui/docks/dock_area.h"
#include "ui/docks/dock_containers.h"
#include "ui/docks/dock_widget.h"
#include "ui/json_build.h"
#include "ui/layout_helpers.h"
#include "ui/widget_factory.h"
#include "ui/window_geometry.h"

#include <QSplitter>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>

// ---- desktop_config_t ------------------------------------------------------------------------------------------

bool desktop_config_t::parse_json(const char *text)
{
  json_value_t parsed;
  if ( json_parse_text(&parsed, text) != 0 || parsed.tag != JSON_OBJECT )
    return false;
  return adopt(std::move(parsed));
}

// A config can take a JSON object only once: adopting into one that already holds a value is an
// internal error rather than a false return, while a non-object argument just gives false and
// leaves the config empty.
bool desktop_config_t::adopt(json_value_t object)
{
  if ( value.tag != JSON_NONE )
    interr(40613);
  if ( object.tag != JSON_OBJECT )
    return false;
  value = std::move(object);
  // has_layout records only that a "layout" member exists, whatever its type; its shape is checked
  // later, by check_desktop.
  has_layout = json_object_find(value.u.obj, "layout", 0) != nullptr;
  return true;
}

const json_object_t *desktop_config_t::object() const
{
  return value.tag == JSON_OBJECT ? value.u.obj : nullptr;
}

const json_object_t *desktop_layout_object(const desktop_config_t &desktop)
{
  const json_object_t *object = desktop.object();
  const json_value_t *layout = object != nullptr ? json_object_find(object, "layout", 0) : nullptr;
  // A "layout" of any tag other than object reads as absent here, exactly like a missing one or a
  // config that was never filled.
  return layout != nullptr && layout->tag == JSON_OBJECT ? layout->u.obj : nullptr;
}

// ---- Checks -----------------------------------------------------------------------------------------------------

namespace {

// The composite type the reader makes of a node object: 1 vertical splitter, 2 horizontal, 3 tabs, 0 unknown.
int composite_kind(const json_object_t &node)
{
  const json_value_t *type = json_object_find(&node, "type", 0);
  // A node with no "type", or a non-string one, reads as a vertical splitter just like "vsplit";
  // only a string naming none of the three known types gives 0.
  if ( type == nullptr || type->tag != JSON_STRING )
    return 1;
  const char *name = json_get_string(type);
  if ( strcmp(name, "vsplit") == 0 )
    return 1;
  if ( strcmp(name, "hsplit") == 0 )
    return 2;
  if ( strcmp(name, "tabs") == 0 )
    return 3;
  return 0;
}

// Walks the nodes exactly as the reader will, counting what it would build.
class desktop_checker_t
{
public:
  // One checker serves every area of a desktop, so leaves_ and composites_ add up over "main" and
  // all floating windows together, and the limits apply to the whole desktop, not to each area.
  explicit desktop_checker_t(qstring *problem) : problem_(problem) {}

  bool area(const json_value_t &area, const char *where)
  {
    if ( area.tag != JSON_OBJECT )
      return fail("%s is not an object", where);
    // Areas enter at depth 1, so the root node itself counts towards desktop_max_depth.
    return node(area, 1);
  }

  // Always returns false, so every check can end with "return fail(...)"; the message is formatted
  // into *problem.
  bool fail(const char *format, ...)
  {
    va_list va;
    va_start(va, format);
    vformat_to_string(problem_, format, va);
    va_end(va);
    return false;
  }

private:
  bool node(const json_value_t &value, int depth)
  {
    // Depth is tested before the node's tag, so even a leaf string placed below the limit fails.
    if ( depth > desktop_max_depth )
      return fail("the layout nests deeper than %d levels", desktop_max_depth);
    if ( value.tag == JSON_STRING )
    {
      // Leaves are counted as they are met: with a limit of N, the walk fails at the N+1-th leaf
      // string.
      if ( ++leaves_ > desktop_max_leaves )
        return fail("the layout has more than %d docks", desktop_max_leaves);
      return true;
    }
    if ( value.tag != JSON_OBJECT || composite_kind(*value.u.obj) == 0 )
      return true; // dropped by the reader
    if ( ++composites_ > desktop_max_composites )
      return fail("the layout has more than %d splitters and tab groups", desktop_max_composites);
    const json_value_t *children = json_object_find(value.u.obj, "children", 0);
    // A known composite without "children" is an error, unlike an unknown type, because
    // load_composite treats a missing or non-array "children" as an internal error.
    if ( children == nullptr )
      return fail("a composite layout node has no \"children\"");
    if ( children->tag != JSON_ARRAY )
      return fail("the \"children\" of a composite layout node are not an array");
    // Depth first, in document order; the first failing child ends the whole walk, so *problem
    // holds that failure's message.
    for ( const json_value_t &child : *children->u.arr )
      if ( !node(child, depth + 1) )
        return false;
    return true;
  }

  qstring *problem_;
  int leaves_ = 0;
  int composites_ = 0;
};

} // namespace

bool check_desktop(const desktop_config_t &desktop, qstring *problem)
{
  desktop_checker_t checker(problem);
  if ( desktop.object() == nullptr )
    return checker.fail("the desktop is not a JSON object");
  const json_value_t *layout = json_object_find(desktop.object(), "layout", 0);
  if ( layout == nullptr )
    return checker.fail("the desktop has no \"layout\"");
  if ( layout->tag != JSON_OBJECT )
    return checker.fail("the desktop's \"layout\" is not an object");
  // "main" is optional and is checked only when present; it is checked before the menubar and the
  // floating windows, so its message wins when several parts are bad.
  if ( const json_value_t *main = json_object_find(layout->u.obj, "main", 0) )
    if ( !checker.area(*main, "\"main\"") )
      return false;
  // The menubar lives on the desktop object itself, not inside "layout".
  if ( desktop_menubar_malformed(*desktop.object()) )
    return checker.fail("the desktop's \"menubar\" is not a list of menu names");
  if ( const json_value_t *floating = json_object_find(layout->u.obj, "floating", 0) )
  {
    if ( floating->tag != JSON_ARRAY )
      return checker.fail("\"floating\" is not an array");
    // The count limit is tested before any window is walked, so an over-long list fails without
    // its contents being looked at.
    if ( floating->u.arr->size() > size_t(desktop_max_floating) )
      return checker.fail("the layout has more than %d floating windows", desktop_max_floating);
    int index = 0;
    for ( const json_value_t &area : *floating->u.arr )
    {
      char where[48];
      // Windows are named by zero-based position: the third entry of "floating" is reported as
      // "floating window #2".
      snprintf(where, sizeof(where), "floating window #%d", index++);
      if ( !checker.area(area, where) )
        return false;
    }
  }
  return true;
}

bool desktop_menubar_malformed(const json_object_t &desktop)
{
  const json_value_t *menubar = json_object_find(&desktop, "menubar", 0);
  if ( menubar == nullptr )
    return false;
  // A missing menubar and an empty array both pass; any element that is not a string makes the
  // whole menubar malformed.
  return menubar->tag != JSON_ARRAY
         || std::any_of(menubar->u.arr->begin(), menubar->u.arr->end(),
                        [](const json_value_t &element) { return element.tag != JSON_STRING; });
}

// ---- Geometry and window state -----------------------------------------------------------------------------------

bool restore_area_geometry(const json_value_t &area, QWidget *window)
{
  const json_value_t *geometry = area.tag == JSON_OBJECT ? json_object_find(area.u.obj, "area_geom", 0) : nullptr;
  // The geometry must be an object that plausible_geometry_json accepts, and a window must be
  // given; otherwise nothing is touched and the result is false.
  if ( geometry == nullptr || geometry->tag != JSON_OBJECT || window == nullptr || !plausible_geometry_json(*geometry) )
    return false;
  const byte_buffer_t blob = geometry_json_to_blob(*geometry);
  // A conversion that yields no bytes counts as failure, before the window is touched.
  if ( blob.empty() )
    return false;
  // Restoring the geometry a shown window has already would only disturb it: a maximized window would be given
  // its normal rect again and keep it.
  if ( window->isVisible() )
  {
    const QByteArray bytes = window->saveGeometry();
    byte_buffer_t current;
    bytevec_append(&current, bytes.constData(), size_t(bytes.size()));
    // The current geometry goes through the same JSON form and back, so both sides are compared as
    // geometry_json_to_blob makes them rather than as raw Qt bytes.
    if ( geometry_json_to_blob(geometry_blob_to_json(current)) == blob )
      return true;
  }
  // Qt restores a maximized geometry as the normal rect followed by the maximized state, which does nothing
  // to a window maximized already: it would be left with the normal rect.
  window->setWindowState(window->windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
  // The result is restoreGeometry's own success flag.
  return window->restoreGeometry(QByteArray(reinterpret_cast<const char *>(blob.data()), int(blob.size())));
}

bool encode_window_state(const QByteArray &state, qstring *text)
{
  byte_buffer_t input;
  bytevec_append(&input, state.constData(), size_t(state.size()));
  byte_buffer_t packed;
  // When compression fails, *text is left as it was.
  if ( !compress_bytes(input, packed) )
    return false;
  text->clear();
  text->reserve(packed.size() * 2);
  for ( uint8_t byte : packed )
  {
    // Two uppercase hex digits per packed byte, high nibble first: a byte 0x3C becomes "3C", so
    // the text is always twice the packed size.
    text->push_back(upper_hex_digits[byte >> 4]);
    text->push_back(upper_hex_digits[byte & 0xF]);
  }
  return true;
}

namespace {

// Feeds the packed bytes to the inflater and collects at most desktop_max_window_state bytes.
struct bounded_inflate_t
{
  const byte_buffer_t *input;
  // How many input bytes reader has handed out so far; input itself is borrowed and must outlive
  // the inflater.
  size_t read = 0;
  QByteArray output;

  static ssize_t reader(void *context, void *buffer, size_t capacity)
  {
    auto *self = static_cast<bounded_inflate_t *>(context);
    // Hands out what is left, up to capacity; once everything has been read this gives 0, which
    // ends the input.
    const size_t n = std::min(capacity, self->input->size() - self->read);
    memcpy(buffer, self->input->data() + self->read, n);
    self->read += n;
    return ssize_t(n);
  }

  static size_t writer(void *context, const void *data, size_t count)
  {
    auto *self = static_cast<bounded_inflate_t *>(context);
    // Subtracting from the limit instead of adding to the size cannot overflow, since output never
    // passes the limit: with 990 of 1000 bytes held, a chunk of 20 is refused whole, not cut to
    // 10.
    if ( count > desktop_max_window_state - size_t(self->output.size()) )
      return 0; // refused: the writer's failure ends the stream
    self->output.append(static_cast<const char *>(data), int(count));
    return count;
  }
};

} // namespace

bool decode_window_state(const json_value_t *text, QByteArray *state)
{
  if ( text == nullptr || text->tag != JSON_STRING )
    return false;
  const qstring &hex = *text->u.str;
  // Empty or odd-length text is refused before any decoding: "ABC" cannot be whole bytes.
  if ( hex.empty() || hex.size() % 2 != 0 )
    return false;
  byte_buffer_t packed;
  packed.reserve(hex.size() / 2);
  for ( size_t i = 0; i < hex.size(); i += 2 )
  {
    const int high = hex_digit_value(static_cast<unsigned char>(hex[i]));
    const int low = hex_digit_value(static_cast<unsigned char>(hex[i + 1]));
    // A negative digit value marks a character that is not a hex digit, and a single one rejects
    // the whole text.
    if ( high < 0 || low < 0 )
      return false;
    packed.push_back(uint8_t(high << 4 | low));
  }
  bounded_inflate_t inflater;
  inflater.input = &packed;
  // A non-zero result, including the stop caused by writer refusing an over-long state, leaves
  // *state untouched.
  if ( inflate_stream(&inflater, &bounded_inflate_t::reader, &bounded_inflate_t::writer) != 0 )
    return false;
  *state = std::move(inflater.output);
  return true;
}

// ---- Saving ---------------------------------------------------------------------------------------------------------

json_value_t save_layout_tree(json_object_t *widgets_config, BaseDockWidget *node)
{
  // A JSON_NONE result means "nothing saved"; callers skip it.
  if ( node == nullptr )
    return {};
  if ( node->is_leaf() )
  {
    auto *leaf = static_cast<DockWidget *>(node);
    // A leaf is written as its title string, and its configuration is added under that title; two
    // leaves sharing a title add two members in tree order, which is the order layout_reader_t
    // hands them back in.
    const QByteArray title = leaf->title().toUtf8();
    json_value_t config = json_object_value();
    if ( leaf->hidden )
      add_json_member(config.u.obj, "hidden", json_bool_value(true));
    if ( QWidget *content = dock_content(leaf, true) )
      collect_widget_config(content, config.u.obj);
    add_json_member(widgets_config, title.constData(), std::move(config));
    return json_string_value(title.constData());
  }

  auto *complex = static_cast<ComplexDockWidget *>(node);
  auto *splitter = qobject_cast<DockSplitter *>(complex);
  json_value_t children = json_array_value();
  QList<int> sizes;
  // Sizes are read once before the children; entry i pairs with child i, and a child with no size
  // entry counts as 0.
  const QList<int> splitter_sizes = splitter != nullptr ? splitter->splitter()->sizes() : QList<int>();
  for ( int i = 0; i < complex->child_count(); ++i )
  {
    json_value_t child = save_layout_tree(widgets_config, complex->child_at(i));
    // A child that saves to nothing is dropped together with its size, so sizes stays aligned with
    // the children written.
    if ( child.tag == JSON_NONE )
      continue;
    *jarr_append_slot(children.u.arr) = std::move(child);
    if ( splitter != nullptr )
      sizes.append(i < splitter_sizes.size() ? splitter_sizes[i] : 0);
  }
  // A composite none of whose children saved is itself dropped, so empty tab groups and splitters
  // vanish all the way up.
  if ( children.u.arr->empty() )
    return {};

  json_value_t result = json_object_value();
  json_object_t *object = result.u.obj;
  const char *type = "tabs";
  if ( auto *tab = qobject_cast<DockTab *>(complex) )
    add_json_member(object, "index", json_int_value(tab->tab_to_child(tab->tab_bar()->currentIndex())));
  else
    type = splitter->orientation() == Qt::Horizontal ? "hsplit" : "vsplit";
  add_json_member(object, "type", json_string_value(type));
  add_json_member(object, "children", std::move(children));
  if ( splitter == nullptr )
    return result;
  int64_t sum = 0;
  for ( int size : sizes )
    sum += size;
  // Partitions are percentages, written only for two or more children with a positive sum; the
  // last takes the remainder so they add to 100: sizes 100, 100, 100 give 33, 33 and 34.
  if ( sizes.size() > 1 && sum > 0 )
  {
    json_value_t partitions = json_array_value();
    int64_t given = 0;
    for ( int i = 0; i + 1 < sizes.size(); ++i )
    {
      const int64_t share = std::llround(100.0 / double(sum) * sizes[i]);
      given += share;
      json_value_set_int(jarr_append_slot(partitions.u.arr), share);
    }
    json_value_set_int(jarr_append_slot(partitions.u.arr), 100 - given);
    add_json_member(object, "partitions", std::move(partitions));
  }
  // A zero handle width is stored as a flag, and apply_tree_layout sets the width back to 0 when
  // reading.
  if ( splitter->splitter()->handleWidth() == 0 )
    add_json_member(object, "hide_handles", json_bool_value(true));
  return result;
}

void prune_widgets_config(json_object_t *widgets_config)
{
  // From the last member to the first: an empty member stays only while a later member of its name has
  // content, so that the members after it keep their places.
  std::set<std::string> content_follows;
  // The backward walk lets erase(i) shift only members already visited. With members A {}, B {x},
  // A {y}, the first A stays because a later A has content, so that A {y} remains the second A.
  for ( size_t i = widgets_config->size(); i-- > 0; )
  {
    const json_member_t &member = (*widgets_config)[i];
    const std::string name(member.key.view());
    // Only an empty object counts as empty; values of other tags are always kept.
    const bool empty = member.value.tag == JSON_OBJECT && member.value.u.obj->empty();
    if ( !empty )
      content_follows.insert(name);
    else if ( content_follows.count(name) == 0 )
      widgets_config->erase(i);
  }
}

// ---- Reading --------------------------------------------------------------------------------------------------------

layout_reader_t::layout_reader_t(const json_object_t *widgets_config, std::vector<QPointer<QWidget>> kept)
  : kept_(std::move(kept))
{
  // Without a widgets configuration every leaf is read with no configuration.
  if ( widgets_config == nullptr )
    return;
  for ( const json_member_t &member : *widgets_config )
    configs_[std::string(member.key.view())].push_back(member.value.tag == JSON_OBJECT ? member.value.u.obj : nullptr);
}

bool layout_reader_t::placed(const QWidget *widget) const
{
  return std::find(placed_.begin(), placed_.end(), widget) != placed_.end();
}

BaseDockWidget *layout_reader_t::load_layout_tree(const json_value_t &node)
{
  // Any other tag gives null, which load_composite skips.
  if ( node.tag == JSON_OBJECT )
    return load_composite(*node.u.obj);
  if ( node.tag == JSON_STRING )
    return load_leaf(json_get_string(&node));
  return nullptr;
}

BaseDockWidget *layout_reader_t::load_composite(const json_object_t &object)
{
  const int kind = composite_kind(object);
  if ( kind == 0 )
  {
    const json_value_t *type = json_object_find(&object, "type", 0);
    log_printf("WARNING: unknown composite type: %s\n", json_get_string(type));
    return nullptr;
  }
  // The checks that apply_desktop made before anything changed guarantee "children" here.
  const json_value_t *children = json_object_find(&object, "children", 0);
  if ( children == nullptr )
    interr(1289);
  if ( children->tag != JSON_ARRAY )
    interr(1280);

  ComplexDockWidget *composite = nullptr;
  // Kind 3 builds tabs, kind 2 a horizontal splitter, anything else a vertical one, including the
  // case of a missing "type".
  if ( kind == 3 )
    composite = new DockTab(-1);
  else
    composite = new DockSplitter(kind == 2 ? Qt::Horizontal : Qt::Vertical);
  app_t *app = current_app();
  for ( const json_value_t &child_value : *children->u.arr )
  {
    BaseDockWidget *child = load_layout_tree(child_value);
    if ( child == nullptr )
      continue;
    // Only leaves are announced, before they are inserted; nested composites are not.
    if ( child->is_leaf() && app != nullptr )
      app->on_dock_inserted(static_cast<DockWidget *>(child), composite);
    // Each child is appended at the end, keeping the document order.
    composite->insert_child(composite->child_count(), child);
  }
  // A composite whose children all came back null is deleted and returns null, so its own parent
  // skips it in turn.
  if ( composite->child_count() == 0 )
  {
    delete composite;
    return nullptr;
  }
  // The node is mapped to its JSON object so that apply_tree_layout can later read "partitions",
  // "index" and "hide_handles" for it.
  tree_config.insert(composite, &object);
  return composite;
}

BaseDockWidget *layout_reader_t::load_leaf(const char *name)
{
  // The n-th leaf of a name takes the n-th configuration of that name, so that widgets sharing a name each
  // keep their own.
  const size_t nth = leaves_seen_[name]++;
  const json_object_t *config = nullptr;
  if ( const auto found = configs_.find(name); found != configs_.end() && nth < found->second.size() )
    config = found->second[nth];

  QWidget *widget = widget_for(name, config);
  // The counter has already moved on, so a leaf that gets no widget still uses up its
  // configuration and later leaves of that name keep theirs.
  if ( widget == nullptr || placed(widget) )
    return nullptr; // no widget, or one that stands in an earlier leaf already
  placed_.push_back(widget);
  // The leaf holds a PlaceHolderWidget aimed at the widget until swap_place_holders replaces it;
  // place_holders counts how many were made.
  auto *holder = new PlaceHolderWidget(widget);
  if ( holder->target() == nullptr )
    interr(40620);
  app_t *app = current_app();
  DockWidget *dock = app->get_widget_factory()->new_dock_widget(holder, 0);
  ++place_holders;
  // The entry may be null; node_config reads a null entry as an empty object.
  tree_config.insert(dock, config);
  return dock;
}

QWidget *layout_reader_t::widget_for(const char *name, const json_object_t *config)
{
  app_t *app = current_app();
  const QString title = QString::fromUtf8(name);
  // Kept widgets come first: the first one not placed yet whose generic title equals the name
  // wins; then the callback, then each factory in turn, the first non-null widget ending the
  // search.
  for ( auto it = kept_.begin(); it != kept_.end(); ++it )
  {
    QWidget *widget = it->data();
    QString generic;
    if ( widget != nullptr && !placed(widget) && app->query_generic_title(generic, widget) && generic == title )
      return widget;
  }
  // The callback and the factories are never given null: a leaf without configuration passes
  // empty_.
  const json_object_t *given = config != nullptr ? config : &empty_;
  if ( ui_callback != nullptr )
    if ( auto *widget = reinterpret_cast<QWidget *>(static_cast<intptr_t>(ui_callback(ui_code_widget_for_desktop_name,
                                                                                      name, given))) )
      return widget;
  for ( desktop_widget_factory_t *factory : desktop_widget_factories() )
    if ( factory->matches(name, given) )
      if ( QWidget *widget = factory->create_widget(name, given) )
        return widget;
  return nullptr;
}

// ---- Configuring and finishing the trees ----------------------------------------------------------------------------

namespace {

// The pre-order nodes of a tree, taken before any of them changes.
QList<QPointer<BaseDockWidget>> tree_nodes(BaseDockWidget *root)
{
  // Nodes are gathered first as guarded pointers, so one deleted while the tree is being changed
  // turns null and is skipped instead of left dangling.
  struct collector_t : DockWidgetVisitor
  {
    QList<QPointer<BaseDockWidget>> nodes;
    int visit(BaseDockWidget *node) override
    {
      nodes.append(node);
      return 0;
    }
  } collector;
  walk(root, collector);
  return collector.nodes;
}

const json_object_t &node_config(const widget_tree_config_t &config, const QObject *node)
{
  // A node without an entry, or with a null entry, gets this shared empty object, so callers never
  // test for null.
  static const json_object_t empty;
  const json_object_t *found = config.value(node, nullptr);
  return found != nullptr ? *found : empty;
}

bool is_true(const json_object_t &object, const char *key)
{
  const json_value_t *value = json_object_find(&object, key, JSON_BOOL);
  // A missing key reads as false.
  return value != nullptr && value->u.b != 0;
}

} // namespace

void apply_tree_layout(BaseDockWidget *root, const widget_tree_config_t &config)
{
  // Nodes come in pre-order, parents before their children.
  for ( const QPointer<BaseDockWidget> &node : tree_nodes(root) )
  {
    if ( node == nullptr )
      continue;
    const json_object_t &object = node_config(config, node);
    if ( auto *splitter = qobject_cast<DockSplitter *>(node) )
    {
      std::vector<double> fractions;
      // The fractions are applied only when the "partitions" parse; otherwise the splitter keeps
      // the sizes it has.
      if ( const json_value_t *partitions = json_object_find(&object, "partitions", 0);
           partitions != nullptr && partitions_from_json(&fractions, *partitions) )
        set_splitter_partitions(splitter->splitter(), fractions);
      if ( is_true(object, "hide_handles") )
        splitter->splitter()->setHandleWidth(0);
    }
    else if ( auto *tab = qobject_cast<DockTab *>(node) )
    {
      int index = 0;
      // Out of range (a huge stored number included): no tab is chosen.
      if ( const json_value_t *value = json_object_find(&object, "index", JSON_INT) )
        index = value->u.i >= 0 && value->u.i <= std::numeric_limits<int>::max() ? int(value->u.i) : -1;
      tab->set_current(index);
    }
    else if ( node->is_leaf() && is_true(object, "hidden") )
    {
      // Only leaves are hidden; a "hidden" flag on a composite is ignored.
      DockArea::hide_docked_widget(node);
    }
  }
}

void swap_place_holders(BaseDockWidget *root, const widget_tree_config_t &config)
{
  for ( const QPointer<BaseDockWidget> &node : tree_nodes(root) )
  {
    if ( node == nullptr || !node->is_leaf() )
      continue;
    auto *dock = static_cast<DockWidget *>(node.data());
    // The leaf's own configuration, or an empty object, goes to replace_place_holder.
    dock->replace_place_holder(node_config(config, dock));
    QWidget *content = dock_content(dock);
    // Without content or a ui_callback, the form notification below is skipped for this dock.
    if ( content == nullptr || ui_callback == nullptr )
      continue;
    // The dock's children, then theirs: the form widgets the dock now shows.
    QList<QWidget *> level;
    for ( QObject *child : dock->children() )
      if ( child->isWidgetType() )
        level.append(static_cast<QWidget *>(child));
    // Only two levels are visited, the dock's widget children and theirs; each widget there with a
    // form_activate() method is reported to ui_callback along with the dock's content.
    for ( int depth = 0; depth < 2 && !level.isEmpty(); ++depth )
    {
      QList<QWidget *> next;
      for ( QWidget *widget : level )
      {
        if ( has_method(widget, "form_activate()") )
          ui_callback(ui_code_form_widget_docked, widget, content, nullptr);
        for ( QObject *child : widget->children() )
          if ( child->isWidgetType() )
            next.append(static_cast<QWidget *>(child));
      }
      level = std::move(next);
    }
  }
}
