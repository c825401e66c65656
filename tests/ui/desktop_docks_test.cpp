// The application's handling of docks around desktops: saving the widgets' states, docks closed on request and
// by Escape, and full screen.
#include "tests/support/recording_ui_callback.h"
#include "tests/ui/app/screenshots.h"
#include "tests/ui/desktop_test_support.h"
#include "ui/docks/dock_drag_title.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <vector>

namespace {

using DesktopDocks = DesktopFixture;

// The deletion request's argument types, for a signal spy to record them.
void register_deletion_request_types()
{
  // QSignalSpy can keep a signal's arguments only for types known to Qt's meta-type system.
  // uint32_t is registered under its typedef name, the name the signal's signature uses.
  qRegisterMetaType<QList<DockWidget *>>();
  qRegisterMetaType<uint32_t>("uint32_t");
}

// A horizontal split of Log, Commits and Worklists, which shape() shows as
// "H[Log,Commits,Worklists]".
const char three_docks[] = R"({"layout":{"main":{"type":"hsplit","children":["Log","Commits","Worklists"]}}})";

TEST_F(DesktopDocks, SavingStatesClosesAllButPersistentAndKeptDocksLastFirst)
{
  ASSERT_TRUE(apply_text(three_docks));
  // Users is added as a dock in a floating window of its own.
  DockWidget *floating_dock = area->show_as_dock(new desktop_test_view_t("Users"), nullptr);
  ASSERT_TRUE(enclosing_dock_area(floating_dock)->is_floating());
  QPointer<desktop_test_view_t> log(view_of("Log"));
  QPointer<desktop_test_view_t> commits(view_of("Commits"));
  QPointer<desktop_test_view_t> worklists(view_of("Worklists"));
  QPointer<desktop_test_view_t> users(view_of("Users"));
  set_widget_close_flags(commits, close_flag_kept);
  set_widget_close_flags(worklists, close_flag_persistent);
  std::vector<QString> journal;
  // Every test view appends "save …" and "close …" to this journal, so the order of calls can be
  // checked.
  desktop_test_view_t::journal = &journal;

  // With false, every widget is saved first. Then the widgets neither kept nor persistent are
  // closed, last one first (Users before Log), and the kept Commits stays.
  test_app().save_widget_states(false);
  EXPECT_EQ(journal, (std::vector<QString> {"save Log", "save Commits", "save Worklists", "save Users", "close Users",
                                            "close Log"}));
  EXPECT_TRUE(log.isNull());
  EXPECT_TRUE(users.isNull());
  EXPECT_EQ(shape(), "H[Commits,Worklists]");

  journal.clear();
  // With true, the kept dock closes too. Worklists, being persistent, is only saved, so its save
  // count reaches 2 over the two calls.
  test_app().save_widget_states(true);
  EXPECT_EQ(journal, (std::vector<QString> {"save Commits", "save Worklists", "close Commits"}));
  EXPECT_TRUE(commits.isNull());
  ASSERT_FALSE(worklists.isNull());
  EXPECT_EQ(worklists->saves, 2);
  EXPECT_EQ(shape(), "H[Worklists]");
}

TEST_F(DesktopDocks, ClosedDocksAreDeletedAndPersistentOnesHidden)
{
  ASSERT_TRUE(apply_text(three_docks));
  QPointer<desktop_test_view_t> log(view_of("Log"));
  QPointer<desktop_test_view_t> worklists(view_of("Worklists"));
  set_widget_close_flags(worklists, close_flag_persistent);
  settle_events();

  // The Close button saves the widget and closes it at once.
  QTest::mouseClick(title_button(dock_of("Log"), "Close"), Qt::LeftButton);
  EXPECT_EQ(log->saves, 1);
  EXPECT_EQ(log->closings, 1);
  // The dock leaves the layout at once, but the widget is deleted only when events are processed,
  // so the QPointer is still valid just above.
  EXPECT_EQ(shape(), "H[Commits,Worklists]"); // taken out at once, deleted later
  settle_events();
  EXPECT_TRUE(log.isNull());

  // A persistent dock is saved but not closed. It stays in the tree marked hidden, which shape()
  // writes as a trailing "*".
  QTest::mouseClick(title_button(dock_of("Worklists"), "Close"), Qt::LeftButton);
  settle_events();
  ASSERT_FALSE(worklists.isNull());
  EXPECT_EQ(worklists->saves, 1);
  EXPECT_EQ(worklists->closings, 0);
  EXPECT_EQ(shape(), "H[Commits,Worklists*]");
}

// A floating window's close asks for the deletion of its docks twice; the second request finds them closed.
TEST_F(DesktopDocks, ClosingAFloatingWindowClosesEachDockOnce)
{
  // A floating window holding Log and Commits as tabs.
  ASSERT_TRUE(apply_text(R"({"layout":{"floating":[{"type":"tabs","children":["Log","Commits"]}]}})"));
  QPointer<desktop_test_view_t> log(view_of("Log"));
  QPointer<desktop_test_view_t> commits(view_of("Commits"));
  ASSERT_FALSE(log.isNull());
  set_widget_close_flags(commits, close_flag_persistent);
  QPointer<DockArea> floating(enclosing_dock_area(log));
  ASSERT_TRUE(floating->is_floating());
  register_deletion_request_types();
  QSignalSpy requests(area, &TopLevelDockArea::user_request_docks_deletion);

  // The window's close sends two deletion requests, yet each dock is saved once and Log is closed
  // once.
  EXPECT_TRUE(floating->close());
  EXPECT_EQ(requests.count(), 2);
  EXPECT_EQ(commits->saves, 1);
  EXPECT_EQ(commits->closings, 0);
  EXPECT_EQ(log->saves, 1);
  EXPECT_EQ(log->closings, 1);
  settle_events();
  EXPECT_TRUE(log.isNull());
  ASSERT_FALSE(commits.isNull());

  // Shown again later, the persistent dock can be closed again.
  area->raise_dock(enclosing_dock_widget(commits), 0);
  settle_events();
  ASSERT_FALSE(enclosing_dock_widget(commits)->hidden);
  test_app().close_hosted_widget(commits, 0);
  EXPECT_EQ(commits->saves, 2);
  EXPECT_TRUE(enclosing_dock_widget(commits)->hidden);
}

// However the application answers the first request (ordinary docks are taken out of the window at once), the
// second one names every dock the window held, with options 0.
TEST_F(DesktopDocks, ClosingAFloatingWindowAsksAgainForEveryDockItHeld)
{
  register_deletion_request_types();
  // docks lists the names in the window's order, which is the order the second request must have.
  // persistent, when set, names a dock marked persistent.
  struct
  {
    const char *name;
    const char *floating;
    std::vector<const char *> docks; // in the window's order
    const char *persistent;
  } const cases[] = {
    {"one ordinary dock", R"({"type":"hsplit","children":["Log"]})", {"Log"}, nullptr},
    {"two ordinary docks", R"({"type":"tabs","children":["Log","Commits"]})", {"Log", "Commits"}, nullptr},
    {"a persistent dock among them",
     R"({"type":"vsplit","children":["Log","Worklists"]})",
     {"Log", "Worklists"},
     "Worklists"},
  };
  for ( const auto &c : cases )
  {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(apply_text(std::string(R"({"layout":{"floating":[)") + c.floating + "]}}"));
    QList<DockWidget *> docks;
    for ( const char *name : c.docks )
      docks.append(dock_of(name));
    // A null entry would mean the layout did not build a dock for a listed name.
    ASSERT_FALSE(docks.contains(nullptr));
    if ( c.persistent != nullptr )
      set_widget_close_flags(view_of(c.persistent), close_flag_persistent);
    DockArea *floating = enclosing_dock_area(docks.first());
    ASSERT_TRUE(floating->is_floating());
    QSignalSpy requests(area, &TopLevelDockArea::user_request_docks_deletion);

    EXPECT_TRUE(floating->close());
    ASSERT_EQ(requests.count(), 2);
    // The second request names every dock the window held, including those the first request
    // already took out.
    EXPECT_EQ(requests[1][0].value<QList<DockWidget *>>(), docks);
    EXPECT_EQ(requests[1][1].toUInt(), 0u);
    // Deferred deletions run before the next case applies its desktop.
    settle_events();
  }
}

// Escape as a user presses it: the close flags of the widget (or its holder) decide, then the application's
// default.
TEST_F(DesktopDocks, EscapeClosesDocksAsTheirCloseFlagsSay)
{
  // flags are set on the Commits view and by_default is the application's default. The widget's
  // own flag decides when present, close_flag_never_by_esc even against a true default. With no
  // flags the default decides.
  struct
  {
    const char *name;
    uint32_t flags;
    bool by_default;
    bool closes;
  } const cases[] = {
    {"0x80", close_flag_by_esc, false, true},
    {"0x80 and the default", close_flag_by_esc, true, true},
    {"0x100 against the default", close_flag_never_by_esc, true, false},
    {"the default", 0, true, true},
    {"no flags, no default", 0, false, false},
  };
  for ( const auto &c : cases )
  {
    // Each case rebuilds the desktop, so a Commits closed by the previous case is back.
    ASSERT_TRUE(apply_text(three_docks));
    test_app().close_by_esc_default = c.by_default;
    QPointer<desktop_test_view_t> commits(view_of("Commits"));
    set_widget_close_flags(commits, c.flags);
    commits->setFocus();
    QTest::keyClick(commits, Qt::Key_Escape);
    settle_events();
    EXPECT_EQ(commits.isNull(), c.closes) << c.name;
    // Log must survive every case: only the dock whose widget received Escape may close.
    EXPECT_EQ(shape(), c.closes ? "H[Log,Worklists]" : "H[Log,Commits,Worklists]") << c.name;
    EXPECT_NE(view_of("Log"), nullptr) << c.name;
  }

  // The flags of a holder above the widget count, up to the third ancestor; a key the widget takes does not close.
  ASSERT_TRUE(apply_text(three_docks));
  test_app().close_by_esc_default = false;
  QPointer<desktop_test_view_t> log(view_of("Log"));
  // The editor's parent is log, so log's flags are found one level up.
  auto *editor = new QLineEdit(log);
  set_widget_close_flags(log, close_flag_by_esc);
  // Three plain widgets lie between deep_editor and log, which makes log its fourth ancestor.
  auto *deep_editor = new QLineEdit(new QWidget(new QWidget(new QWidget(log))));
  QTest::keyClick(deep_editor, Qt::Key_Escape);
  settle_events();
  ASSERT_FALSE(log.isNull()) << "four levels down the holder's flags are out of reach";
  // A key other than Escape leaves the dock open.
  QTest::keyClick(editor, Qt::Key_A);
  EXPECT_FALSE(log.isNull());
  // Escape in the editor closes log through log's own close_flag_by_esc.
  QTest::keyClick(editor, Qt::Key_Escape);
  settle_events();
  EXPECT_TRUE(log.isNull());

  // A dock receiving Escape itself consumes it; a widget in no dock is never the application's to close.
  test_app().close_by_esc_default = true;
  DockWidget *worklists = dock_of("Worklists");
  // Log is already gone, and Worklists stays although the default would close it.
  QTest::keyClick(worklists, Qt::Key_Escape);
  settle_events();
  EXPECT_EQ(shape(), "H[Commits,Worklists]");
  // The editor has no parent, so it is in no dock, and its flags alone do not close it.
  QPointer<QLineEdit> loose(new QLineEdit);
  set_widget_close_flags(loose, close_flag_by_esc);
  QTest::keyClick(loose, Qt::Key_Escape);
  settle_events();
  ASSERT_FALSE(loose.isNull());
  // Nothing owns the loose editor, so the test deletes it.
  delete loose.data();
}

// ---- Full screen ---------------------------------------------------------------------------------------------------

TEST_F(DesktopDocks, FullScreenShowsOneDockAndLeavingRestoresTheDesktop)
{
  apply_default();
  // Kept to show, at the end, that entering and leaving full screen changed nothing that is saved.
  const std::string before = saved_desktop_text();
  QPointer<desktop_test_view_t> commits(view_of("Commits"));
  // With no focus, the null argument finds no dock, and entering fails.
  QApplication::focusWidget()->clearFocus();
  EXPECT_FALSE(test_app().enter_full_screen(nullptr)); // no focused dock
  EXPECT_FALSE(test_app().is_full_screen());
  commits->setFocus();
  // The null argument now takes the focused Commits dock.
  ASSERT_TRUE(test_app().enter_full_screen(nullptr));
  EXPECT_TRUE(test_app().is_full_screen());
  // The dock moved into a floating full-screen window holding only it, and its place in the main
  // layout is gone.
  QPointer<DockArea> full(enclosing_dock_area(commits));
  ASSERT_NE(full, nullptr);
  EXPECT_TRUE(full->is_floating());
  EXPECT_TRUE(full->isFullScreen());
  EXPECT_EQ(full->countDockWidgets(false), 1);
  EXPECT_EQ(shape(), "V[H[T[Arkive files,Local files],Worklists],Log]");
  save_screenshot(*full, "full-screen");

  // A second entry restores the desktop first.
  QPointer<desktop_test_view_t> log(view_of("Log"));
  // A second entry first puts Commits back: its full-screen window is deleted and Commits returns
  // to its tab group, while Log now leaves the main layout.
  ASSERT_TRUE(test_app().enter_full_screen(dock_of("Log")));
  settle_events();
  EXPECT_TRUE(full.isNull());
  EXPECT_EQ(shape(), "H[T[Arkive files,Local files],T[Worklists,Commits]]");
  EXPECT_EQ(view_of("Commits"), commits.data()); // the same widgets came back
  EXPECT_TRUE(enclosing_dock_area(log)->isFullScreen());

  log->setFocus();
  // Leaving answers true once; a second call, with nothing in full screen, answers false.
  ASSERT_TRUE(test_app().leave_full_screen());
  settle_events();
  EXPECT_FALSE(test_app().is_full_screen());
  EXPECT_FALSE(test_app().leave_full_screen());
  EXPECT_EQ(area->floating_areas().size(), 0);
  EXPECT_EQ(shape(), "V[H[T[Arkive files,Local files],T[Worklists,Commits]],Log]");
  // Focus goes back to the widget that had it in full screen.
  EXPECT_EQ(QApplication::focusWidget(), log.data());
  EXPECT_EQ(view_of("Log"), log.data());
  // The saved text records the focus, and before was saved with Arkive files focused.
  view_of("Arkive files")->setFocus();
  EXPECT_EQ(saved_desktop_text(), before);
}

TEST_F(DesktopDocks, TheDocksButtonsEnterAndLeaveFullScreen)
{
  apply_default();
  // Pending events are processed before the title buttons are clicked.
  settle_events();
  QPointer<desktop_test_view_t> log(view_of("Log"));
  QTest::mouseClick(title_button(dock_of("Log"), "Fullscreen"), Qt::LeftButton);
  ASSERT_TRUE(test_app().is_full_screen());
  DockArea *full = enclosing_dock_area(log);
  ASSERT_TRUE(full->isFullScreen());
  // The exit button in the full-screen window's title leaves full screen.
  QTest::mouseClick(full->drag_title()->exit_button, Qt::LeftButton);
  settle_events();
  EXPECT_FALSE(test_app().is_full_screen());
  EXPECT_EQ(shape(), "V[H[T[Arkive files,Local files],T[Worklists,Commits]],Log]");

  // Closing the full-screen dock leaves full screen and raises the dock instead.
  QTest::mouseClick(title_button(dock_of("Log"), "Fullscreen"), Qt::LeftButton);
  ASSERT_TRUE(test_app().is_full_screen());
  // Closing the dock while it is in full screen leaves full screen, and the dock is shown in its
  // place rather than closed.
  test_app().close_hosted_widget(log, 0);
  settle_events();
  EXPECT_FALSE(test_app().is_full_screen());
  ASSERT_FALSE(log.isNull());
  EXPECT_EQ(log->closings, 0);
  EXPECT_FALSE(dock_of("Log")->hidden);
  EXPECT_EQ(shape(), "V[H[T[Arkive files,Local files],T[Worklists,Commits]],Log]");
  EXPECT_EQ(area->floating_areas().size(), 0);
}

TEST_F(DesktopDocks, SavingLeavesFullScreenFirst)
{
  apply_default();
  const desktop_config_t before = desktop_of(saved_desktop_text());
  ASSERT_TRUE(test_app().enter_full_screen(dock_of("Worklists")));
  // The user works in the full-screen window.
  QApplication::setActiveWindow(enclosing_dock_area(dock_of("Worklists")));
  view_of("Worklists")->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), view_of("Worklists"));
  // Saving leaves full screen first, so the saved layout equals the one saved before entering.
  const desktop_config_t saved = desktop_of(saved_desktop_text());
  EXPECT_FALSE(test_app().is_full_screen());
  EXPECT_EQ(text_of(*member_of(saved.value, "layout")), text_of(*member_of(before.value, "layout")));
}

} // namespace
