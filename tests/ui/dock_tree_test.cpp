// The dock tree engine: edge docking, splitting, tabbing, the clean-up pass, searches and counts.
#include "tests/ui/app/screenshots.h"
#include "tests/ui/dock_test_support.h"

#include <QLineEdit>
#include <QtTest/QTest>

#include <tuple>

namespace {

class DockTree : public DockFixture
{
protected:
  // "H[X,T[...]]": X docked at the right edge, a dock of the first title beside it and docks of the other titles
  // tabbed into its group in turn, so the last one is current. Returns the group, then the docks in the titles'
  // order.
  template <typename... Titles>
  auto group_beside_x(const char *first_title, Titles... titles)
  {
    DockWidget *x = make_dock("X");
    area->dock_at_edge(x, dock_edge_right);
    DockWidget *first = make_dock(first_title);
    area->split_dock(first, x, dock_edge_right);
    DockTab *group = nullptr;
    const auto tabbed = [&](const char *title) {
      DockWidget *page = make_dock(title);
      group = qobject_cast<DockTab *>(area->tabify_dock(page, first, false, -1));
      return page;
    };
    // A braced list runs in order: the pages are tabbed in as their titles come.
    const std::tuple<DockWidget *, decltype(tabbed(titles))...> pages {first, tabbed(titles)...};
    return std::tuple_cat(std::tuple(group), pages);
  }
};

// Repeated edge docking nests splitters; the clean-up pass flattens those of one orientation.
TEST_F(DockTree, EdgeDockingNestsAndTheCleanUpPassFlattens)
{
  DockWidget *x = make_dock("X");
  DockWidget *y = make_dock("Y");
  area->dock_at_edge(x, dock_edge_right);
  area->split_dock(y, x, dock_edge_right);
  EXPECT_EQ(shape(), "H[X,Y]");
  area->dock_at_edge(make_dock("A"), dock_edge_bottom);
  EXPECT_EQ(shape(), "V[H[X,Y],A]");
  area->dock_at_edge(make_dock("D"), dock_edge_left);
  EXPECT_EQ(shape(), "H[D,V[H[X,Y],A]]");
  area->dock_at_edge(make_dock("E"), dock_edge_left);
  EXPECT_EQ(shape(), "H[E,D,V[H[X,Y],A]]");
  settle_events();
  save_screenshot(*window, "flattened");
}

TEST_F(DockTree, SplittingBesideALoneRootLeafMakesASplitterRoot)
{
  DockWidget *x = make_dock("X");
  area->set_root(x);
  area->set_root(x); // the same root again stays
  x->show();
  EXPECT_EQ(shape(), "X");
  const BaseDockWidget *holder = area->split_dock(make_dock("Y"), x, dock_edge_bottom);
  EXPECT_EQ(shape(), "V[X,Y]");
  EXPECT_EQ(holder, area->root());
  // A node beside itself changes nothing.
  EXPECT_EQ(area->split_dock(x, x, dock_edge_left), nullptr);
  EXPECT_EQ(shape(), "V[X,Y]");
}

TEST_F(DockTree, SplittingAcrossTheOrientationNestsANewSplitter)
{
  DockWidget *x = make_dock("X");
  DockWidget *y = make_dock("Y");
  area->dock_at_edge(x, dock_edge_right);
  area->split_dock(y, x, dock_edge_right);
  area->split_dock(make_dock("B"), y, dock_edge_bottom);
  area->split_dock(make_dock("L"), x, dock_edge_left);
  EXPECT_EQ(shape(), "H[L,X,V[Y,B]]");
}

// A closed dock stays closed when another dock is put beside it in a new splitter: it is not shown again while
// the tree still counts it as hidden.
TEST_F(DockTree, SplittingBesideAHiddenDockKeepsItHidden)
{
  DockWidget *x = make_dock("X");
  DockWidget *y = make_dock("Y");
  area->dock_at_edge(x, dock_edge_right);
  area->split_dock(y, x, dock_edge_right);
  area->hide_dock(y);
  DockWidget *b = make_dock("B");
  area->split_dock(b, y, dock_edge_bottom);
  settle_events();
  EXPECT_EQ(shape(), "H[X,V[Y*,B]]");
  EXPECT_TRUE(y->hidden);
  EXPECT_FALSE(y->isVisible());
  EXPECT_TRUE(b->isVisible());
  EXPECT_EQ(area->countDockWidgets(true), 2);
}

// A tab group appears around the target and dissolves again once it holds one dock.
TEST_F(DockTree, TabbingMakesAGroupThatDissolvesWhenOneDockIsLeft)
{
  const auto [group, b, a] = group_beside_x("B", "A");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(shape(), "H[X,T[B,A]]");
  EXPECT_EQ(group->stack()->currentWidget(), a);
  settle_events();
  EXPECT_EQ(group->tab_bar()->count(), 2);
  save_screenshot(*window, "tab-group");

  // Tabbing into the group without a new group adds a page, and with one nests a group.
  DockWidget *c = make_dock("C");
  area->tabify_dock(c, a, false, -1);
  EXPECT_EQ(shape(), "H[X,T[B,A,C]]");
  QPointer<DockTab> watched(group);
  DockArea::detach_docked(a);
  EXPECT_EQ(shape(), "H[X,T[B,C]]");
  DockArea::detach_docked(c);
  EXPECT_EQ(shape(), "H[X,B]");
  settle_events();
  EXPECT_TRUE(watched.isNull());
  delete a;
}

TEST_F(DockTree, TabbingNeedsATargetInAContainer)
{
  DockWidget *x = make_dock("X");
  area->set_root(x);
  EXPECT_EQ(area->tabify_dock(make_dock("A"), nullptr, false, -1), nullptr);
  EXPECT_EQ(area->tabify_dock(make_dock("B"), x, false, -1), nullptr);
  EXPECT_EQ(shape(), "X");
}

TEST_F(DockTree, ARootTabGroupShowingOneDockBecomesASplitter)
{
  auto *group = new DockTab(-1);
  DockWidget *a = make_dock("A");
  DockWidget *b = make_dock("B");
  group->insert_child(0, a);
  group->insert_child(1, b);
  area->set_root(group);
  group->show();
  EXPECT_EQ(shape(), "T[A,B]");
  area->hide_dock(b);
  EXPECT_EQ(shape(), "H[A,B*]");
  EXPECT_TRUE(a->isVisible());
  EXPECT_FALSE(b->isVisible());
}

// The pass simplifies bottom-up until nothing changes: nested single-child splitters and a lone splitter of
// the other orientation leave one splitter.
TEST_F(DockTree, TheCleanUpPassReachesAFixedPoint)
{
  auto *outer = new DockSplitter(Qt::Horizontal);
  auto *middle = new DockSplitter(Qt::Horizontal);
  auto *inner = new DockSplitter(Qt::Vertical);
  auto *lone = new DockTab(-1);
  lone->insert_child(0, make_dock("C"));
  inner->insert_child(0, make_dock("A"));
  inner->insert_child(1, make_dock("B"));
  inner->insert_child(2, lone);
  middle->insert_child(0, inner);
  outer->insert_child(0, middle);
  area->set_root(outer);
  EXPECT_EQ(shape(), "H[H[V[A,B,T[C]]]]");
  area->tidy();
  EXPECT_EQ(shape(), "V[A,B,C]");
  area->tidy();
  EXPECT_EQ(shape(), "V[A,B,C]");
}

// The focus widget keeps the focus when the pass moves its dock.
TEST_F(DockTree, TheFocusSurvivesTheCleanUpPass)
{
  auto *editor = new QLineEdit;
  editor->setWindowTitle("Editor");
  DockWidget *e = test_app().get_widget_factory()->new_dock_widget(editor, 0);
  DockWidget *x = make_dock("X");
  area->dock_at_edge(x, dock_edge_right);
  area->split_dock(e, x, dock_edge_bottom);
  DockWidget *t = make_dock("T");
  area->tabify_dock(t, e, false, -1);
  area->activate_dock(e, 1);
  ASSERT_EQ(QApplication::focusWidget(), editor);
  DockArea::detach_docked(t);
  EXPECT_EQ(shape(), "V[X,Editor]");
  EXPECT_EQ(QApplication::focusWidget(), editor);
}

TEST_F(DockTree, FindDockViewMatchesLeavesThenJoinedGroupTitles)
{
  const auto [group, a, b] = group_beside_x("A", "B");
  DockWidget *floating = make_dock("F");
  area->float_dock(floating, nullptr, false);

  struct
  {
    const char *title;
    const BaseDockWidget *found;
  } const cases[] = {
    {"A", a},      {"A, B", group}, {"X, A, B", area->root()}, {"F", floating},
    {"", nullptr}, {"Q", nullptr},  {"B, A", nullptr},
  };
  for ( const auto &c : cases )
    EXPECT_EQ(area->findDockView(c.title), c.found) << c.title;
  EXPECT_EQ(area->find_dock_widget("A, B"), nullptr);
  EXPECT_EQ(area->find_dock_widget("A"), a);
}

TEST_F(DockTree, CountsSkipHiddenDocksWhenAsked)
{
  EXPECT_EQ(area->countDockWidgets(false), 0);
  const auto [group, a, b] = group_beside_x("A", "B");
  area->hide_dock(a);
  EXPECT_EQ(area->countDockWidgets(false), 3);
  EXPECT_EQ(area->countDockWidgets(true), 2);
  EXPECT_EQ(area->countDockWidgets(false, group), 2);
  EXPECT_EQ(area->countDockWidgets(true, group), 1);
}

// Hiding the last visible dock of a group hides the group; showing the path brings both back.
TEST_F(DockTree, HidingAndShowingFollowThePath)
{
  const auto [group, a, b] = group_beside_x("A", "B");
  area->hide_dock(a);
  area->hide_dock(b);
  EXPECT_TRUE(group->hidden);
  EXPECT_FALSE(group->isVisible());
  area->show_dock_path(a, true);
  EXPECT_FALSE(group->hidden);
  EXPECT_TRUE(a->isVisible());
  EXPECT_EQ(group->stack()->currentWidget(), a);
}

// A tab group shows only the page the user selected: docking at an edge later does not bring back the page that
// was current when the group last saved its state.
TEST_F(DockTree, EdgeDockingShowsNoTabPageButTheSelectedOne)
{
  const auto [group, a, b] = group_beside_x("A", "B");
  ASSERT_NE(group, nullptr);
  // Splitting beside the current page B makes the group remember it.
  DockWidget *c = make_dock("C");
  area->split_dock(c, b, dock_edge_bottom);
  settle_events();
  ASSERT_EQ(shape(), "H[X,T[A,V[B,C]]]");
  QWidget *beside = group->child_at(1);

  QTest::mouseClick(group->tab_bar(), Qt::LeftButton, Qt::NoModifier, group->tab_bar()->tabRect(0).center());
  ASSERT_EQ(group->stack()->currentWidget(), a);
  ASSERT_FALSE(beside->isVisible());

  area->dock_at_edge(make_dock("D"), dock_edge_bottom);
  settle_events();
  EXPECT_EQ(shape(), "V[H[X,T[A,V[B,C]]],D]");
  EXPECT_TRUE(a->isVisible());
  EXPECT_FALSE(beside->isVisible());
  EXPECT_FALSE(b->isVisible());
  EXPECT_EQ(group->stack()->currentWidget(), a);
}

// Closed pages stay closed when the page shown leaves their group: the group does not fall back on one of them.
TEST_F(DockTree, APageLeavingAGroupOfClosedPagesShowsNoneOfThem)
{
  const auto [group, a, b, c] = group_beside_x("A", "B", "C");
  ASSERT_NE(group, nullptr);
  area->hide_dock(b);
  area->hide_dock(c);
  area->activate_dock(a, 1);
  settle_events();
  ASSERT_EQ(shape(), "H[X,T[A,B*,C*]]");
  ASSERT_TRUE(a->isVisible());

  DockArea::detach_docked(a);
  settle_events();
  EXPECT_EQ(shape(), "H[X,T[B*,C*]]");
  EXPECT_FALSE(b->isVisible());
  EXPECT_FALSE(c->isVisible());
  EXPECT_EQ(group->tab_bar()->count(), 0);
  // Raised, a closed page shows again.
  area->raise_dock(c, 1);
  settle_events();
  EXPECT_TRUE(c->isVisible());
  EXPECT_FALSE(b->isVisible());
  delete a;
}

// The same when the page that leaves is a splitter that the clean-up pass dissolves into the group.
TEST_F(DockTree, ADissolvedPageOfAGroupOfClosedPagesShowsNoneOfThem)
{
  const auto [group, a, g] = group_beside_x("A", "G");
  DockWidget *d = make_dock("D");
  area->split_dock(d, a, dock_edge_bottom);
  area->hide_dock(a);
  area->hide_dock(g);
  area->activate_dock(d, 1);
  settle_events();
  ASSERT_EQ(shape(), "H[X,T[V[A*,D],G*]]");

  DockArea::detach_docked(d);
  settle_events();
  EXPECT_EQ(shape(), "H[X,T[A*,G*]]");
  EXPECT_FALSE(a->isVisible());
  EXPECT_FALSE(g->isVisible());
  delete d;
}

// The batch and notify depths come back down when an exception passes, and no pass runs then.
TEST_F(DockTree, CountersComeBackDownWhenAnExceptionPasses)
{
  const int batch = layout_batch_depth;
  const int notify = notify_depth;
  try
  {
    layout_batch_t outer_batch;
    notify_bracket_t bracket;
    throw std::runtime_error("in a batch");
  }
  catch ( const std::runtime_error & )
  {
  }
  EXPECT_EQ(layout_batch_depth, batch);
  EXPECT_EQ(notify_depth, notify);
}

TEST_F(DockTree, RaisingADockOutsideAnAreaDocksItAtTheRightEdge)
{
  DockWidget *x = make_dock("X");
  area->dock_at_edge(x, dock_edge_right);
  DockWidget *r = make_dock("R");
  area->raise_dock(r, 0);
  EXPECT_EQ(shape(), "H[X,R]");
  drag_state = drag_running;
  DockArea::hide_docked_widget(dock_content(r));
  EXPECT_FALSE(r->hidden);
  drag_state = drag_idle;
}

// A mode puts the focus into the raised dock; mode 0 only shows it.
TEST_F(DockTree, RaisingWithoutAModeLeavesTheFocusWhereItWas)
{
  QWidget *a_content = nullptr;
  QWidget *b_content = nullptr;
  DockWidget *a = make_dock("A", &a_content);
  DockWidget *b = make_dock("B", &b_content);
  area->dock_at_edge(a, dock_edge_right);
  area->split_dock(b, a, dock_edge_right);
  area->hide_dock(b);
  a_content->setFocus(Qt::OtherFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), a_content);
  area->raise_dock(b, 0);
  EXPECT_FALSE(b->hidden);
  EXPECT_TRUE(b->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), a_content);
  area->raise_dock(b, 2);
  EXPECT_EQ(QApplication::focusWidget(), b_content);
}

// Raising a closed page with a mode selects its tab, so the tab bar and the page shown agree and a click on the
// other tab goes back to it.
TEST_F(DockTree, RaisingAClosedPageSelectsItsTab)
{
  const auto [group, f, d] = group_beside_x("F", "D");
  ASSERT_NE(group, nullptr);
  area->hide_dock(d);
  area->activate_dock(f, 1);
  settle_events();
  ASSERT_EQ(shape(), "H[X,T[F,D*]]");

  // Another window is active: the focus does not follow the raise, so it does not select the tab either.
  QWidget other;
  other.show();
  QApplication::setActiveWindow(&other);
  area->raise_dock(d, 2);
  settle_events();
  QApplication::setActiveWindow(window);
  ASSERT_EQ(group->tab_bar()->count(), 2);
  EXPECT_EQ(group->tab_bar()->tabText(group->tab_bar()->currentIndex()), "D");
  EXPECT_EQ(group->stack()->currentWidget(), d);

  QTest::mouseClick(group->tab_bar(), Qt::LeftButton, Qt::NoModifier, group->tab_bar()->tabRect(0).center());
  EXPECT_EQ(group->stack()->currentWidget(), f);
  EXPECT_TRUE(f->isVisible());
  EXPECT_FALSE(d->isVisible());
}

// A tab group shows one page at a time: raising a page without a mode brings its tab back but does not paint
// it over the current page, which stays current.
TEST_F(DockTree, RaisingABackgroundPageWithoutAModeLeavesTheCurrentPageShown)
{
  const auto [group, a, b, c] = group_beside_x("A", "B", "C");
  ASSERT_NE(group, nullptr);
  area->hide_dock(b);
  area->activate_dock(c, 1);
  settle_events();
  ASSERT_EQ(group->stack()->currentWidget(), c);
  ASSERT_EQ(group->tab_bar()->count(), 2);

  for ( DockWidget *page : {a, b} )
  {
    area->raise_dock(page, 0);
    settle_events();
    EXPECT_FALSE(page->hidden) << page->title().toStdString();
    EXPECT_FALSE(page->isVisible()) << page->title().toStdString();
    EXPECT_TRUE(c->isVisible()) << page->title().toStdString();
    EXPECT_EQ(group->stack()->currentWidget(), c) << page->title().toStdString();
  }
  EXPECT_EQ(group->tab_bar()->count(), 3);
  EXPECT_EQ(group->tab_bar()->tabText(group->tab_bar()->currentIndex()), "C");

  // With a mode the page is selected and shown alone.
  area->raise_dock(a, 1);
  EXPECT_TRUE(a->isVisible());
  EXPECT_FALSE(c->isVisible());
  EXPECT_EQ(group->stack()->currentWidget(), a);
}

} // namespace
