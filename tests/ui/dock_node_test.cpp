// Dock nodes: tabs of visible children, titles and icons reaching title bars and tabs, emptied containers
// deleting themselves, persistent contents, the "active" title property and the layout notification.
#include "tests/support/recording_ui_callback.h"
#include "tests/ui/app/screenshots.h"
#include "tests/ui/dock_test_support.h"

#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QtTest/QTest>

#include <vector>

namespace {

using DockNodes = DockFixture;

// Builds a 16 by 16 pixmap filled with one colour and wraps it in an icon, so the icon is never
// null and its cache key can be compared.
QIcon square_icon(const QColor &colour)
{
  QPixmap pixmap(16, 16);
  pixmap.fill(colour);
  return QIcon(pixmap);
}

TEST_F(DockNodes, OnlyVisibleChildrenHaveTabs)
{
  // The group is never placed in an area; it is built, synced and deleted by hand.
  auto *group = new DockTab(-1);
  DockWidget *a = make_dock("A");
  // Marking A hidden before the sync means sync_tabs gives it no tab, so only B and C get tabs.
  a->hidden = true;
  group->insert_child(0, a);
  group->insert_child(1, make_dock("B"));
  group->insert_child(2, make_dock("C"));
  group->sync_tabs();
  ASSERT_EQ(group->tab_bar()->count(), 2);
  EXPECT_EQ(group->tab_bar()->tabText(0), "B");
  EXPECT_EQ(group->tab_bar()->tabText(1), "C");
  // Each row pairs a tab index with the child index it maps to; tab 2 is past the two tabs and -1
  // is out of range, so both give -1.
  struct
  {
    int tab, child;
  } const tabs[] = {{0, 1}, {1, 2}, {2, -1}, {-1, -1}};
  for ( const auto &t : tabs )
    EXPECT_EQ(group->tab_to_child(t.tab), t.child) << t.tab;
  // Each row pairs a child index with its tab; the hidden child 0, the missing child 3 and -1 have
  // no tab and give -1.
  struct
  {
    int child, tab;
  } const children[] = {{0, -1}, {1, 0}, {2, 1}, {3, -1}, {-1, -1}};
  for ( const auto &c : children )
    EXPECT_EQ(group->child_to_tab(c.child), c.tab) << c.child;
  // The group title joins only the visible children's titles with ", ".
  EXPECT_EQ(group->title(), "B, C");
  delete group;
}

TEST_F(DockNodes, ASplitterTitleJoinsItsVisibleChildren)
{
  auto *splitter = new DockSplitter(Qt::Horizontal);
  DockWidget *b = make_dock("B");
  splitter->insert_child(0, make_dock("A"));
  splitter->insert_child(1, b);
  splitter->insert_child(2, make_dock("C"));
  // B is hidden after insertion with no sync, yet both the title and the visible count drop it.
  b->hidden = true;
  EXPECT_EQ(splitter->title(), "A, C");
  EXPECT_EQ(splitter->visible_child_count(), 2);
  delete splitter;
}

// The title bar shows the content's title and icon at once; the tab follows after the deferred update.
TEST_F(DockNodes, TitleAndIconReachTheTitleBarAndTheTab)
{
  QWidget *content = nullptr;
  DockWidget *a = make_dock("A", &content);
  DockWidget *x = make_dock("X");
  area->dock_at_edge(x, dock_edge_right);
  area->split_dock(a, x, dock_edge_right);
  // tabify_dock puts B into a tab group with A and returns that group, which the cast treats as a
  // DockTab.
  auto *group = static_cast<DockTab *>(area->tabify_dock(make_dock("B"), a, false, -1));
  settle_events();

  // Setting title and icon on the content widget, not on the dock, is what the dock and its title
  // bar must pick up.
  content->setWindowTitle("Renamed");
  content->setWindowIcon(square_icon(Qt::red));
  EXPECT_EQ(a->title(), "Renamed");
  EXPECT_EQ(a->windowTitle(), "Renamed");
  EXPECT_EQ(dock_title_bar(a)->text_label->text(), "Renamed");
  EXPECT_EQ(dock_title_bar(a)->toolTip(), "Renamed");
  EXPECT_FALSE(dock_title_bar(a)->icon_label->isHidden());
  EXPECT_EQ(a->icon().cacheKey(), a->windowIcon().cacheKey());
  // Right after the change only the title bar is updated; the tab still shows the old text "A".
  EXPECT_EQ(group->tab_bar()->tabText(0), "A");
  // Processing events runs the deferred update, after which the tab carries the new text, tooltip
  // and icon.
  settle_events();
  EXPECT_EQ(group->tab_bar()->tabText(0), "Renamed");
  EXPECT_EQ(group->tab_bar()->tabToolTip(0), "Renamed");
  EXPECT_FALSE(group->tab_bar()->tabIcon(0).isNull());
  save_screenshot(*window, "renamed-tab");
}

// A tab's close button closes its page's content; when the contents leave, the leaves and then the emptied
// group delete themselves.
TEST_F(DockNodes, ClosedTabsLeaveAndTheEmptiedGroupDeletesItself)
{
  DockWidget *x = make_dock("X");
  QWidget *content_a = nullptr;
  QWidget *content_b = nullptr;
  DockWidget *a = make_dock("A", &content_a);
  DockWidget *b = make_dock("B", &content_b);
  area->dock_at_edge(x, dock_edge_right);
  area->split_dock(a, x, dock_edge_right);
  auto *group = static_cast<DockTab *>(area->tabify_dock(b, a, false, -1));
  settle_events();
  // In the shape string H is a horizontal splitter and T a tab group, listed in child order.
  EXPECT_EQ(shape(), "H[X,T[A,B]]");

  // The button on the right side of tab 0 is A's close button.
  QWidget *close_button = group->tab_bar()->tabButton(0, QTabBar::RightSide);
  ASSERT_NE(close_button, nullptr);
  QTest::mouseClick(close_button, Qt::LeftButton);
  settle_events();
  EXPECT_TRUE(a->hidden);
  EXPECT_FALSE(content_a->isVisible());
  EXPECT_EQ(group->tab_bar()->count(), 1);
  // After the close, A stays in the tree and is starred as hidden, while the tab bar shows only B.
  EXPECT_EQ(shape(), "H[X,T[A*,B]]");

  // QPointer watches report the deletion of the leaf and the group without leaving dangling
  // pointers.
  QPointer<DockWidget> leaf(a);
  QPointer<DockTab> watched(group);
  // Deleting both contents makes both leaves go, and with no children left the group goes too,
  // leaving only X.
  delete content_a;
  delete content_b;
  settle_events();
  EXPECT_TRUE(leaf.isNull());
  EXPECT_TRUE(watched.isNull());
  EXPECT_EQ(shape(), "H[X]");

  // Outside any area too, a group deletes itself once its last child left.
  auto *alone = new DockTab(-1);
  QWidget *content_c = nullptr;
  // C's dock is the group's only child, so destroying its content empties the group.
  alone->insert_child(0, make_dock("C", &content_c));
  QPointer<DockTab> alone_watch(alone);
  delete content_c;
  settle_events();
  EXPECT_TRUE(alone_watch.isNull());
}

// Hiding the dock of the selected tab (the tree keeps it) shows the page of the tab selected next, also when
// the hidden page comes before it.
TEST_F(DockNodes, HidingTheSelectedTabShowsThePageOfTheNextSelectedTab)
{
  DockWidget *x = make_dock("X");
  QWidget *content_b = nullptr;
  DockWidget *a = make_dock("A");
  DockWidget *b = make_dock("B", &content_b);
  area->dock_at_edge(x, dock_edge_right);
  area->split_dock(a, x, dock_edge_right);
  auto *group = static_cast<DockTab *>(area->tabify_dock(b, a, false, -1));
  settle_events();
  // Clicking tab 0 selects A, so the hidden page comes before the tab selected next.
  QTest::mouseClick(group->tab_bar(), Qt::LeftButton, Qt::NoModifier, group->tab_bar()->tabRect(0).center());
  ASSERT_EQ(group->stack()->currentWidget(), a);

  // A is hidden through the application's hosting call on its content, not through the dock.
  test_app().hide_hosted_widget(dock_content(a));
  settle_events();
  EXPECT_EQ(shape(), "H[X,T[A*,B]]");
  ASSERT_EQ(group->tab_bar()->count(), 1);
  // With A hidden the single remaining tab is current, and its page B is shown in the stack.
  EXPECT_EQ(group->tab_bar()->tabText(group->tab_bar()->currentIndex()), "B");
  EXPECT_EQ(group->stack()->currentWidget(), b);
  EXPECT_TRUE(content_b->isVisible());
  EXPECT_FALSE(a->isVisible());
}

// A leaf whose content is destroyed leaves the registry at once.
TEST_F(DockNodes, TheRegistryListsExactlyTheLiveNodes)
{
  // The count is taken relative to what exists already, since the fixture itself may have created
  // nodes.
  const size_t before = all_dock_nodes().size();
  QWidget *content = nullptr;
  DockWidget *a = make_dock("A", &content);
  EXPECT_EQ(all_dock_nodes().size(), before + 1);
  EXPECT_TRUE(is_live_dock_node(a));
  EXPECT_TRUE(leaf_dock_widgets().contains(a));
  delete content;
  // Liveness drops at once when the content dies, while the node count only returns to the
  // baseline after events are processed.
  EXPECT_FALSE(is_live_dock_node(a));
  settle_events();
  EXPECT_EQ(all_dock_nodes().size(), before);
}

TEST_F(DockNodes, APersistentContentSurvivesItsDock)
{
  QWidget *kept = nullptr;
  DockWidget *a = make_dock("A", &kept);
  // The persistent flag is set as the "close_flags" property of the content widget.
  kept->setProperty("close_flags", int(close_flag_persistent));
  QWidget *lost = nullptr;
  DockWidget *b = make_dock("B", &lost);
  QPointer<QWidget> kept_watch(kept);
  QPointer<QWidget> lost_watch(lost);
  // Deleting the docks keeps the persistent content alive with no parent, while the other content
  // is destroyed with its dock.
  delete a;
  delete b;
  ASSERT_FALSE(kept_watch.isNull());
  EXPECT_EQ(kept->parentWidget(), nullptr);
  EXPECT_TRUE(lost_watch.isNull());
  // Nothing owns the kept widget any more, so the test deletes it.
  delete kept;
}

TEST_F(DockNodes, AbsorbingASplitterSharesItsSpaceByItsChildrensSizes)
{
  auto *outer = new DockSplitter(Qt::Horizontal);
  auto *inner = new DockSplitter(Qt::Horizontal);
  inner->insert_child(0, make_dock("A"));
  inner->insert_child(1, make_dock("B"));
  outer->insert_child(0, inner);
  outer->insert_child(1, make_dock("C"));
  area->set_root(outer);
  outer->show();
  // Events are processed so the splitters have real geometry before their sizes are set.
  QApplication::processEvents();
  outer->splitter()->setSizes({400, 400});
  inner->splitter()->setSizes({100, 300});
  // The sizes are read back, since a splitter may adjust the requested ones.
  const QList<int> inner_sizes = inner->splitter()->sizes();
  const int length = inner->splitter()->width();
  const int s = outer->splitter()->sizes()[0];
  // absorb_child replaces inner by its own children in outer, giving the flat shape H[A,B,C].
  outer->absorb_child(inner);
  EXPECT_EQ(shape(), "H[A,B,C]");
  const QList<int> sizes = outer->splitter()->sizes();
  ASSERT_EQ(sizes.size(), 3);
  // The splitter lays the list out again, so allow a pixel or two per handle.
  EXPECT_NEAR(sizes[0], s * inner_sizes[0] / length, 3);
  EXPECT_NEAR(sizes[1], s * inner_sizes[1] / length, 3);
}

TEST_F(DockNodes, TheActivePropertyFollowsTheFocusBetweenDocks)
{
  auto *first = new QLineEdit;
  first->setWindowTitle("First");
  auto *second_holder = new QWidget;
  second_holder->setWindowTitle("Second");
  auto *second_a = new QLineEdit(second_holder);
  auto *second_b = new QLineEdit(second_holder);
  // The factory wraps an existing widget in a new dock, taking its window title.
  DockWidget *a = test_app().get_widget_factory()->new_dock_widget(first, 0);
  DockWidget *b = test_app().get_widget_factory()->new_dock_widget(second_holder, 0);
  area->dock_at_edge(a, dock_edge_right);
  area->split_dock(b, a, dock_edge_right);
  settle_events();

  // Focusing a widget inside a dock sets that dock's title bar "active" property and clears it on
  // the other bar.
  first->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(dock_title_bar(a)->property("active").toBool());
  EXPECT_FALSE(dock_title_bar(b)->property("active").toBool());
  second_a->setFocus();
  QApplication::processEvents();
  EXPECT_FALSE(dock_title_bar(a)->property("active").toBool());
  EXPECT_TRUE(dock_title_bar(b)->property("active").toBool());
  // Inside the same dock nothing changes, so the bar is not polished again.
  int polishes = 0;
  // The filter counts polish and style change events on the bar and returns false, so the events
  // still reach it.
  struct polish_counter_t : QObject
  {
    int *count;
    bool eventFilter(QObject *, QEvent *e) override
    {
      if ( e->type() == QEvent::Polish || e->type() == QEvent::StyleChange )
        ++*count;
      return false;
    }
  } counter;
  counter.count = &polishes;
  dock_title_bar(b)->installEventFilter(&counter);
  // The focus moves to a second editor inside the same dock, which must leave the bar untouched.
  second_b->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(dock_title_bar(b)->property("active").toBool());
  EXPECT_EQ(polishes, 0);
  // The filter is removed before the counter on the stack goes out of scope.
  dock_title_bar(b)->removeEventFilter(&counter);
  save_screenshot(*window, "active-title");
}

// A core widget that notes, each time it becomes the active one, whether its dock's title bar is active then.
class title_watching_editor_t : public QLineEdit
{
  Q_OBJECT

public:
  DockWidget *dock = nullptr;
  // One entry is appended per activation, holding the title bar's active state at that moment.
  std::vector<bool> title_active_at_activation;

public slots:
  // Reads the property while the slot runs, so it shows whether the bar was marked before
  // activation.
  void form_activate() { title_active_at_activation.push_back(dock_title_bar(dock)->property("active").toBool()); }
  void form_deactivate() {}
};

// The focus marks the title bar first, so the widget that becomes active already sits under an active title.
TEST_F(DockNodes, TheTitleBarIsActiveWhenTheCoreWidgetIsActivated)
{
  auto *first = new title_watching_editor_t;
  first->setWindowTitle("First");
  auto *second = new title_watching_editor_t;
  second->setWindowTitle("Second");
  first->dock = test_app().get_widget_factory()->new_dock_widget(first, 0);
  second->dock = test_app().get_widget_factory()->new_dock_widget(second, 0);
  area->dock_at_edge(first->dock, dock_edge_right);
  area->split_dock(second->dock, first->dock, dock_edge_right);
  settle_events();

  // Focusing first, second and first again activates first twice and second once.
  for ( title_watching_editor_t *editor : {first, second, first} )
  {
    editor->setFocus();
    QApplication::processEvents();
  }
  EXPECT_EQ(first->title_active_at_activation, (std::vector<bool> {true, true}));
  EXPECT_EQ(second->title_active_at_activation, (std::vector<bool> {true}));
}

// Widgets with an "on_layout_performed()" slot hear of every completed change of the tree.
class layout_listener_t : public QLabel
{
  Q_OBJECT

public:
  using QLabel::QLabel;
  // Counts the times the slot was called.
  int calls = 0;

public slots:
  void on_layout_performed() { ++calls; }
};

TEST_F(DockNodes, CompletedChangesNotifyTheWidgetsOfTheMainWindow)
{
  auto *listener = new layout_listener_t("L");
  listener->setWindowTitle("L");
  DockWidget *l = test_app().get_widget_factory()->new_dock_widget(listener, 0);
  area->dock_at_edge(l, dock_edge_right);
  // The count is taken after this dock is placed, so only later changes are measured.
  const int before = listener->calls;
  DockWidget *x = make_dock("X");
  area->split_dock(x, l, dock_edge_right);
  // The split on its own leaves the count as it was.
  EXPECT_EQ(listener->calls, before);
  {
    // While the bracket is open the detach notifies nobody; leaving the scope sends exactly one
    // notification.
    notify_bracket_t outer;
    DockArea::detach_docked(x);
    EXPECT_EQ(listener->calls, before);
  }
  EXPECT_EQ(listener->calls, before + 1);
  // A direct call notifies the listener once more.
  notify_layout_performed(listener);
  EXPECT_EQ(listener->calls, before + 2);
}

TEST_F(DockNodes, TheTitleBarHasItsButtonsAndFloatCloseWork)
{
  DockWidget *x = make_dock("X");
  DockWidget *a = make_dock("A");
  area->dock_at_edge(x, dock_edge_right);
  area->split_dock(a, x, dock_edge_right);
  settle_events();
  // The title bar holds three push buttons, in the order fullscreen, float, close.
  const QList<QPushButton *> buttons = dock_title_bar(a)->findChildren<QPushButton *>();
  ASSERT_EQ(buttons.size(), 3);
  EXPECT_EQ(buttons[0]->toolTip(), "Fullscreen");
  EXPECT_EQ(buttons[1]->toolTip(), "Float");
  EXPECT_EQ(buttons[2]->toolTip(), "Close");
  EXPECT_EQ(buttons[2]->size(), QSize(16, 16));
  EXPECT_EQ(buttons[2]->focusPolicy(), Qt::NoFocus);

  // Float moves A into a floating area of its own, leaving only X in the main tree.
  QTest::mouseClick(buttons[1], Qt::LeftButton);
  settle_events();
  DockArea *floating = enclosing_dock_area(a);
  ASSERT_NE(floating, nullptr);
  EXPECT_TRUE(floating->is_floating());
  EXPECT_EQ(shape(), "H[X]");
  save_screenshot(*floating, "floating");

  // Clicking X's close button marks X hidden at once, before any event processing.
  QTest::mouseClick(dock_title_bar(x)->findChildren<QPushButton *>()[2], Qt::LeftButton);
  EXPECT_TRUE(x->hidden);
}

// Selecting a tab gives its page's content the focus; the page being selected is known only meanwhile.
TEST_F(DockNodes, SelectingATabFocusesItsPage)
{
  auto *first = new QLineEdit;
  first->setWindowTitle("First");
  auto *second = new QLineEdit;
  second->setWindowTitle("Second");
  DockWidget *a = test_app().get_widget_factory()->new_dock_widget(first, 0);
  DockWidget *b = test_app().get_widget_factory()->new_dock_widget(second, 0);
  area->dock_at_edge(a, dock_edge_right);
  area->dock_at_edge(make_dock("X"), dock_edge_right);
  auto *group = static_cast<DockTab *>(area->tabify_dock(b, a, false, -1));
  // Activating A gives the focus to its content, the first editor.
  area->activate_dock(a, 1);
  settle_events();
  ASSERT_EQ(QApplication::focusWidget(), first);
  QTest::mouseClick(group->tab_bar(), Qt::LeftButton, Qt::NoModifier, group->tab_bar()->tabRect(1).center());
  EXPECT_EQ(QApplication::focusWidget(), second);
  EXPECT_EQ(group->stack()->currentWidget(), b);
  // focus_target is set only while a page is being selected and is back to null once the click is
  // handled.
  EXPECT_EQ(group->focus_target, nullptr);
  EXPECT_TRUE(dock_title_bar(b)->property("active").toBool());
  EXPECT_FALSE(dock_title_bar(a)->property("active").toBool());
}

// A place holder stands in a leaf until the real widget is swapped in with its configuration.
TEST_F(DockNodes, APlaceHolderIsReplacedByTheWidgetItStandsFor)
{
  // The callback records the UI requests sent during the test.
  recording_ui_callback_t callback;
  auto *real = new QLabel("real");
  real->setWindowTitle("Real");
  auto *holder = new PlaceHolderWidget(real);
  EXPECT_TRUE(is_place_holder(holder));
  EXPECT_FALSE(is_place_holder(real));
  DockWidget *dock = test_app().get_widget_factory()->new_dock_widget(holder, 0);
  // The dock takes its title from the real widget, not from the holder.
  EXPECT_EQ(dock->title(), "Real");
  EXPECT_EQ(dock_content(dock), holder);
  // Passing true makes dock_content look through the holder to the widget it stands for.
  EXPECT_EQ(dock_content(dock, true), real);
  area->dock_at_edge(dock, dock_edge_right);
  QPointer<PlaceHolderWidget> watched(holder);

  json_object_t config;
  // The replacement deletes the holder, installs the real widget and sends exactly one
  // set-widget-config request.
  dock->replace_place_holder(config);
  EXPECT_TRUE(watched.isNull());
  EXPECT_EQ(dock_content(dock), real);
  EXPECT_EQ(callback.requests_of(ui_code_set_widget_config).size(), 1u);
  real->setWindowTitle("Renamed");
  // After the swap the dock's title follows the real widget's window title.
  EXPECT_EQ(dock->title(), "Renamed");
  EXPECT_TRUE(is_live_dock_node(dock));
  // A dock without a place holder is left alone.
  dock->replace_place_holder(config);
  EXPECT_EQ(dock_content(dock), real);
}

} // namespace

#include "dock_node_test.moc"
