// The Worklists view's test fixture.
#include "tests/client/worklists_fixture.h"

#include "client/app/akui_main_window.h"
#include "client/commands/worklist_commands.h"
#include "repo/packets_worklists.h"
#include "tests/ui/app/screenshots.h"
#include "ui/action_context.h"
#include "ui/docks/dock_node.h"
#include "ui/docks/dock_widget.h"
#include "ui/ui_action_registry.h"
#include "views/dirtree/dirtree_actions.h"
#include "views/dirtree/standalone_dirtree_operations.h"
#include "views/dirtree/standalone_dirtree_widget_host.h"
#include "views/filter/filtered_widget_update.h"

#include <QApplication>
#include <QDropEvent>
#include <QTest>

#include <deque>

// Drives the Worklists view for tests. SetUp registers the tree widget's actions and the view
// chooser, then closes any view left open. Helpers make worklists and opened files through the
// client facade or through a second logged-in user, open the docked view, and feed it mouse, key
// and drag events. After each step, settle flushes posted events and the view's pending model
// update, so shown_rows and row read the current tree. open_view clears the server's received
// requests, so later checks count only the view's own requests; item_text joins a path and its
// revision suffix into a file row's label.
std::string item_text(const char *path, const char *revisions)
{
  return std::string(path) + revisions;
}

namespace {

// The tree widget's rows as the client's table gives them, for a table that does not hold them yet: the
// library's handlers, their context requirements in the high half of the context word.
void register_missing_tree_rows()
{
  ui_action_registry_t &registry = *akui_app()->get_action_registry();
  // The registry keeps the records: they live for the process.
  static std::deque<action_desc_t> rows;
  // A deque keeps its earlier elements at their addresses when one is appended, so records already
  // handed to the registry stay valid.
  const auto add = [&](action_desc_t desc) {
    // Names the registry already knows are left as they are, so calling this from every SetUp adds
    // each name only once.
    if ( registry.find_action(desc.name) != nullptr )
      return;
    // Merges the requirement bits of both halves into the high half and clears the low half: a
    // word of 0x3 becomes 0x300000000.
    desc.context_word = ((desc.context_word >> 32) | (desc.context_word & 0xFFFFFFFFu)) << 32;
    (void)registry.register_core_action(rows.emplace_back(desc));
  };
  for ( const action_desc_t &desc : dirtree_action_descs() )
    add(desc);
  for ( const action_desc_t &desc : standalone_dirtree_action_descs() )
    add(desc);
}

} // namespace

void worklists_test_t::SetUp()
{
  worklist_test_t::SetUp();
  // A fatal failure in the base setup ends this SetUp here, so nothing is registered or closed on
  // a half-built fixture.
  if ( HasFatalFailure() )
    return;
  register_missing_tree_rows();
  // As the start-up does; other suites install choosers of their own.
  install_worklists_view_chooser();
  // Each test starts with a view of its own and the show-all setting off.
  if ( QWidget *old = find_worklists_widget(); old != nullptr )
    close_view(old);
}

void worklists_test_t::TearDown()
{
  // Null when the test never opened a view or already closed it and reset host.
  if ( host != nullptr )
    close_view(host);
  host = nullptr;
  view = nullptr;
  worklist_test_t::TearDown();
}

void worklists_test_t::close_view(QWidget *view_host)
{
  app().close_hosted_widget(view_host, 0);
  // Deletes the closed widget now, so a later find_worklists_widget no longer finds it;
  // processEvents then runs whatever that deletion queued.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

int32_t worklists_test_t::add_ws_worklist(const char *description)
{
  int32_t number = -1;
  // The number stays -1 when the call fails; EXPECT lets the test go on and fail where the number
  // is used.
  EXPECT_EQ(app().facade.add_worklist(&number, description), 0);
  return number;
}

void worklists_test_t::add_files(int32_t worklist, const std::vector<std::string> &paths)
{
  qvector<qstring> list;
  for ( const std::string &path : paths )
    list.push_back(qstring(path.c_str()));
  qvector<int32_t> codes;
  // An ASSERT here returns only from this helper, and each path's own code must also be 0.
  ASSERT_EQ(app().facade.add_files(&codes, list, worklist), 0);
  for ( const int32_t code : codes )
    ASSERT_EQ(code, 0);
}

void worklists_test_t::edit_files(int32_t worklist, const std::vector<std::string> &paths)
{
  qvector<qstring> list;
  for ( const std::string &path : paths )
    list.push_back(qstring(path.c_str()));
  // Only the overall result is checked; no per-path codes come back.
  ASSERT_EQ(app().facade.edit_files(list, worklist), 0);
}

void worklists_test_t::seed_other_site(const std::vector<std::string> &added, const char *site)
{
  // Example: a site_root of "/tmp/root" and the site "other" give "/tmp/root-other".
  other_root = site_root + "-" + site;
  server.repository().add_site(site, "bob", other_root, "bob-pc");
  // A new site already holds the default worklist 1, so the one added here must be 2, the number
  // bob adds into below.
  ASSERT_EQ(server.repository().add_worklist("bob", site, "bob's work"), 2);
  auto bob = connect();
  ASSERT_NE(bob, nullptr);
  qstring error;
  ASSERT_TRUE(bob->login(&error, "bob", "builder", "bob-pc")) << error.c_str();
  ASSERT_EQ(bob->use_site(nullptr, site, ""), 0);
  if ( !added.empty() )
  {
    qvector<qstring> list;
    for ( const std::string &path : added )
      list.push_back(qstring(path.c_str()));
    qvector<int32_t> codes;
    ASSERT_EQ(bob->add_files(&codes, list, 2), 0);
    for ( const int32_t code : codes )
      ASSERT_EQ(code, 0);
  }
  // Keeps the seeding's requests out of the counts the test makes later.
  server.clear_received();
}

worklists_dirtree_widget_t *worklists_test_t::open_view()
{
  // A refresh still pending from the seeding would reload the view later, in the middle of the test.
  app().on_dirty_widgets_refresh_timer();
  server.clear_received();
  ui.clear();
  ui_action_t *open = find_ui_action("open_worklists_widget");
  EXPECT_NE(open, nullptr);
  if ( open == nullptr )
    return nullptr;
  (void)trigger_ui_action(open);
  host = find_worklists_widget();
  view = worklists_widget_of_host(host);
  EXPECT_NE(view, nullptr);
  if ( view != nullptr )
  {
    // A fixed window size keeps row positions the same from run to run for clicks and screenshots.
    client_session().window->resize(1100, 640);
    client_session().window->show();
    QApplication::setActiveWindow(client_session().window);
    view->setFocus();
    settle();
  }
  return view;
}

void worklists_test_t::settle()
{
  // Posted events go first so tree changes reach the view; the flush then applies them to the
  // model, and processEvents handles the layout that follows.
  QCoreApplication::sendPostedEvents();
  if ( view != nullptr )
    (void)view->flush_model_update();
  QCoreApplication::processEvents();
}

testing::AssertionResult worklists_test_t::wait_for_rows(const std::vector<std::string> &rows)
{
  // qWaitFor polls for five seconds by default and settles before each comparison.
  if ( QTest::qWaitFor([&] {
         settle();
         return shown_rows() == rows;
       }) )
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << "shown: " << testing::PrintToString(shown_rows());
}

void worklists_test_t::wait_for_reload()
{
  // The reload is recognised by the count growing, so requests made before the call do not matter.
  const size_t before = requests_of<two_names_number_packet_t>(GET_WORKLISTS).size();
  EXPECT_TRUE(QTest::qWaitFor([&] { return requests_of<two_names_number_packet_t>(GET_WORKLISTS).size() > before; }));
  settle();
}

std::vector<std::string> worklists_test_t::shown_rows() const
{
  std::vector<std::string> rows;
  const QAbstractItemModel *model = view->model();
  // A std::function lets the lambda call itself for each expanded folder; rows under collapsed
  // folders are skipped. Example: an expanded "2, alice@ws" holding one file gives "2, alice@ws",
  // then "  //depot/a.txt#1".
  const std::function<void(const QModelIndex &, const std::string &)> walk = [&](const QModelIndex &parent,
                                                                                 const std::string &indent) {
    for ( int r = 0; r < model->rowCount(parent); ++r )
    {
      const QModelIndex index = model->index(r, 0, parent);
      rows.push_back(indent + index.data().toString().toStdString());
      if ( view->isExpanded(index) )
        walk(index, indent + "  ");
    }
  };
  walk(view->rootIndex(), "");
  return rows;
}

QModelIndex worklists_test_t::row(const std::string &text, int column) const
{
  const QAbstractItemModel *model = view->model();
  // All rows of a level are matched before any folder below it; expanded folders wait on a stack,
  // and the one pushed last is searched next.
  std::vector<QModelIndex> pending {view->rootIndex()};
  while ( !pending.empty() )
  {
    const QModelIndex parent = pending.back();
    pending.pop_back();
    for ( int r = 0; r < model->rowCount(parent); ++r )
    {
      const QModelIndex index = model->index(r, 0, parent);
      if ( index.data().toString().toStdString() == text )
        return index.siblingAtColumn(column);
      if ( view->isExpanded(index) )
        pending.push_back(index);
    }
  }
  return {};
}

void worklists_test_t::click(const std::string &text, Qt::KeyboardModifiers modifiers)
{
  const QModelIndex index = row(text);
  ASSERT_TRUE(index.isValid()) << text;
  // Scrolling first puts the row's rectangle inside the viewport, where the click lands.
  view->scrollTo(index);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, view->visualRect(index).center());
}

void worklists_test_t::double_click(const std::string &text)
{
  const QModelIndex index = row(text);
  ASSERT_TRUE(index.isValid()) << text;
  const QPoint at = view->visualRect(index).center();
  // A single click selects the row first, as a user's first press would, before the double click.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

void worklists_test_t::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
  QTest::keyClick(view, key, modifiers);
}

int worklists_test_t::run_action(const char *name)
{
  ui_action_t *action = find_ui_action(name);
  EXPECT_NE(action, nullptr) << name;
  if ( action == nullptr )
    return 0;
  // Activating the window and focusing the view makes the view the context the action sees.
  QApplication::setActiveWindow(view->window());
  view->setFocus();
  // The states as the menus see them when they open.
  app().refresh_actions(UPDACT_ACTION_RAN, nullptr, nullptr);
  // The result is 0 both when triggering fails and when the action is missing.
  const int result = trigger_ui_action(action) ? 1 : 0;
  settle();
  return result;
}

bool worklists_test_t::drop_on(const QMimeData &data, const QModelIndex &target)
{
  QWidget *viewport = view->viewport();
  // With no target, the point is centred horizontally, 4 pixels above the viewport's bottom edge.
  const QPoint at = target.isValid() ? view->visualRect(target).center()
                                     : QPoint(viewport->width() / 2, viewport->height() - 4);
  // The same point and data go through drag-enter, drag-move and drop, in the order a real drag
  // sends them.
  QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &enter);
  QDragMoveEvent move(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &move);
  QDropEvent drop(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &drop);
  settle();
  // Acceptance is read from the drop event after the viewport has handled it.
  return drop.isAccepted();
}

void worklists_test_t::shoot(const char *step)
{
  // Without an open view there is no window, and no screenshot is saved.
  QWidget *window = view != nullptr ? view->window() : nullptr;
  if ( window != nullptr )
    (void)save_screenshot(*window, QString::fromUtf8(step));
}

std::vector<worklists_test_t::path_request_t> worklists_test_t::path_requests(uint8_t type) const
{
  std::vector<path_request_t> out;
  for ( const path_list_packet_t &packet : requests_of<path_list_packet_t>(type) )
    out.push_back(path_request_t {strings_of(packet.paths), packet.number});
  return out;
}
