// The chooser's actions: states, labels, icons and visibility by the source's flags and descriptors; the
// widget's menu and its context menu; hiding columns, the "Columns" form and copying rows.
#include "tests/ui/app/screenshots.h"
#include "tests/views/chooser_test_support.h"
#include "tests/views/form_request_player.h"
#include "ui/docks/desktop_widgets.h"
#include "views/filter/quick_filter_widget.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>

namespace {

// A descriptor whose state the test sets.
class test_desc_t : public chooser_stdact_desc_t
{
public:
  // The label, tooltip and icon go to the base descriptor; the state is returned whatever the
  // context.
  test_desc_t(const char *label, const char *tooltip, int32_t icon, int32_t state)
    : chooser_stdact_desc_t(label, tooltip, icon), state(state)
  {
  }
  int32_t action_state(ui_action_update_ctx_t *) override { return state; }
  int32_t state;
};

// The defaulted == compares both members, so each EXPECT_EQ below checks the state and the
// visibility together.
struct shown_state_t
{
  int state;
  bool visible;
  friend bool operator==(const shown_state_t &, const shown_state_t &) = default;
};

// The state and visibility of an action after an update pass for the focused widget.
shown_state_t shown_state_of(const char *name)
{
  // State and visibility are read from the action registered under the name and from its QAction.
  const ui_action_t *action = find_ui_action(name);
  return {action->state(), action->qaction()->isVisible()};
}

// Pending events (clicks, focus changes) are delivered first, so the update pass sees the current
// selection and focus.
void update_actions()
{
  QCoreApplication::processEvents();
  refresh_actions_for(UPDACT_CONNECTION, nullptr, nullptr);
}

// The QAction's text, in which a "~x~" mnemonic from a label appears as "&x".
std::string text_of(const char *name)
{
  return find_ui_action(name)->qaction()->text().toStdString();
}

class ChooserActions : public docked_chooser_fixture_t
{
};

TEST_F(ChooserActions, StandardActionsFollowTheFlagsAndTheSelection)
{
  // The four pairs an action can show below, each a state with its visibility.
  constexpr shown_state_t hidden {ACTION_STATE_NOT_FOR_WIDGET, false};
  constexpr shown_state_t enabled {ACTION_STATE_ENABLED, true};
  constexpr shown_state_t on_selection {ACTION_STATE_INITIAL, true};
  constexpr shown_state_t disabled {ACTION_STATE_MISSING_CONTEXT, true};
  struct case_t
  {
    const char *name;
    uint32_t flags;
    bool select;
    shown_state_t insert, remove, edit, refresh;
  };
  // 0x500 offers insert and edit only, and 0xF00 adds delete and refresh; delete and edit depend
  // on a selected row, while insert and refresh do not.
  const case_t cases[] = {
    {"insert and edit, nothing selected", 0x500, false, enabled, hidden, disabled, hidden},
    {"insert and edit, a row selected", 0x500, true, enabled, hidden, on_selection, hidden},
    {"all four, nothing selected", 0xF00, false, enabled, disabled, disabled, enabled},
    {"all four, a row selected", 0xF00, true, enabled, on_selection, on_selection, enabled},
    {"none", 0, true, hidden, hidden, hidden, hidden},
  };
  for ( const case_t &c : cases )
  {
    chooser_widget_t *widget = open_docked(new test_multi_list_t(numbered_rows(4), c.name, c.flags));
    ASSERT_NE(widget, nullptr) << c.name;
    if ( c.select )
      click_row(widget, 1);
    update_actions();
    EXPECT_EQ(shown_state_of(chooser_insert_action), c.insert) << c.name;
    EXPECT_EQ(shown_state_of(chooser_delete_action), c.remove) << c.name;
    EXPECT_EQ(shown_state_of(chooser_edit_action), c.edit) << c.name;
    EXPECT_EQ(shown_state_of(chooser_refresh_action), c.refresh) << c.name;
    // Copy reports the initial state whether or not a row is selected.
    EXPECT_EQ(shown_state_of(chooser_copy_action), on_selection) << c.name;
    EXPECT_EQ(shown_state_of(chooser_toggle_tree_action), (shown_state_t {ACTION_STATE_MISSING_CONTEXT, false}))
      << c.name << ": Show folders is not offered for a list without folders";
    close_docked(widget);
  }

  // Outside a chooser widget none of them is for the widget, and the source's actions are not shown.
  QLineEdit elsewhere;
  // The actions are then updated for a plain line edit instead of the chooser.
  test_app().action_provider().pinned_widget = &elsewhere;
  update_actions();
  EXPECT_EQ(shown_state_of(chooser_insert_action), hidden);
  EXPECT_EQ(shown_state_of(chooser_refresh_action), hidden);
  // For copy and hide column only the state is checked.
  EXPECT_EQ(shown_state_of(chooser_copy_action).state, ACTION_STATE_NOT_FOR_WIDGET);
  EXPECT_EQ(shown_state_of(chooser_hide_column_action).state, ACTION_STATE_NOT_FOR_WIDGET);
}

TEST_F(ChooserActions, DescriptorsGiveLabelsTooltipsIconsAndStates)
{
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::darkGreen);
  // Registered so the insert action's icon can be matched to this id.
  const int32_t icon = test_app().register_icon(QIcon(pixmap), "site-add.png");
  auto *list = new test_multi_list_t(numbered_rows(3), "Sites", 0xF00);
  // Descriptors are taken by position: insert, delete, a null one for edit, then refresh without a
  // label.
  list->action_descs.push_back(std::make_unique<test_desc_t>("Add new ~s~ite...", "Adds a site", icon, 7));
  list->action_descs.push_back(std::make_unique<test_desc_t>("Delete site", nullptr, -1, 2));
  list->action_descs.push_back(nullptr);
  list->action_descs.push_back(std::make_unique<test_desc_t>(nullptr, nullptr, -1, 3));
  chooser_widget_t *widget = open_docked(list);
  ASSERT_NE(widget, nullptr);
  click_row(widget, 0);
  update_actions();

  EXPECT_EQ(shown_state_of(chooser_insert_action), (shown_state_t {7, true})) << "the descriptor decides";
  // The label's "~s~" becomes the "&s" mnemonic.
  EXPECT_EQ(text_of(chooser_insert_action), "Add new &site...");
  QAction *insert = find_ui_action(chooser_insert_action)->qaction();
  EXPECT_EQ(insert->toolTip(), "Adds a site");
  // The descriptor's icon id reaches the QAction's icon.
  EXPECT_EQ(test_app().icon_id_of(insert->icon()), icon);
  EXPECT_EQ(shown_state_of(chooser_delete_action), (shown_state_t {3, true})) << "below 4 becomes 3 for delete";
  EXPECT_EQ(text_of(chooser_delete_action), "Delete site");
  EXPECT_EQ(shown_state_of(chooser_edit_action), (shown_state_t {3, true})) << "without a descriptor";
  EXPECT_EQ(shown_state_of(chooser_refresh_action), (shown_state_t {3, true})) << "refresh takes the value as it is";
  EXPECT_EQ(text_of(chooser_refresh_action), "Refresh") << "a descriptor without a label keeps it";
  // Taken with a row selected and the descriptors applied.
  save_screenshot(*test_app().main_window(), "docked-sites");
}

TEST_F(ChooserActions, PopupNamesLabelTheActionsWhenTheWidgetBecomesActive)
{
  auto *list = new test_multi_list_t(numbered_rows(3), "Users", 0xF00);
  // Names are given by position: 0 for insert and 3 for refresh; 1 and 2 are left empty.
  list->popup_names[0] = "Add ~u~ser...";
  list->popup_names[3] = "Reload users";
  chooser_widget_t *widget = open_docked(list);
  ASSERT_NE(widget, nullptr);
  // The labels are already in place right after opening, without an update pass.
  EXPECT_EQ(text_of(chooser_insert_action), "Add &user...");
  EXPECT_EQ(text_of(chooser_delete_action), "Delete");
  EXPECT_EQ(text_of(chooser_edit_action), "Edit...");
  EXPECT_EQ(text_of(chooser_refresh_action), "Reload users");
  // The defaults are written back into the list's own names.
  EXPECT_EQ(std::string(list->popup_names[1].c_str()), "Delete") << "empty names get the default labels";
}

TEST_F(ChooserActions, MenuAndContextMenuOfferWhatTheSourceAllows)
{
  // The widget's copy of "Chooser:Edit" loses the actions the source does not offer.
  chooser_widget_t *widget = open_docked(new test_multi_list_t(numbered_rows(4), "Offers", 0x500));
  ASSERT_NE(widget, nullptr);
  std::vector<std::string> menu;
  // Separators are recorded as "-" so the layout can be compared.
  for ( const QAction *action : widget->popup_menu()->actions() )
    menu.push_back(action->isSeparator() ? "-" : action->text().toStdString());
  EXPECT_EQ(menu,
            (std::vector<std::string> {"Insert...", "Edit...", "-", "Copy", "Copy all", "-", "Unsort", "Quick filter",
                                       "Modify filters...", "Reset filters", "-", "Search...", "Search again"}));

  // The context menu: the enabled entries of that menu, then the column entries (Hide column for the column of
  // the cell clicked); the application's extras last.
  ASSERT_TRUE(register_plain_action("TestChooserExtra", "Extra entry", new idle_action_handler_t, nullptr)
              || find_ui_action("TestChooserExtra") != nullptr);
  // The widget keeps a pointer to this array, so it is static to stay valid beyond this scope.
  static const chooser_popup_entry_t extras[] = {{"TestChooserExtra", nullptr, 0}};
  widget->extra_popup_entries = extras;
  // The count must match the array's length.
  widget->extra_popup_count = 1;
  click_row(widget, 1);
  // Unsort and Reset filters, in the widget's menu, are missing here: the list is unsorted and no
  // filter is set.
  EXPECT_EQ(context_menu(widget->table()->viewport(), row_point(widget, 1)),
            (std::vector<std::string> {"Insert...", "Edit...", "-", "Copy", "Copy all", "-", "Quick filter",
                                       "Modify filters...", "-", "Search...", "Search again", "-", "Hide column",
                                       "Columns...", "-", "Extra entry"}));
  close_docked(widget);

  // Without the quick filter, its three entries go; Unsort comes once the list is sorted.
  chooser_widget_t *plain = open_docked(new test_multi_list_t(numbered_rows(4), "Plain", chooser_no_quick_filter));
  ASSERT_NE(plain, nullptr);
  // A click on the first header section sorts the list, which makes Unsort appear.
  QTest::mouseClick(plain->shown_header()->viewport(), Qt::LeftButton, {}, section_point(plain, 0));
  click_row(plain, 0);
  // With these flags the source offers none of its own actions, and with no extras the menu ends
  // on a separator.
  EXPECT_EQ(context_menu(plain->table()->viewport(), row_point(plain, 0)),
            (std::vector<std::string> {"Copy", "Copy all", "-", "Unsort", "-", "Search...", "Search again", "-",
                                       "Hide column", "Columns...", "-"}));
}

TEST_F(ChooserActions, HideColumnActsOnTheColumnUnderThePointer)
{
  struct case_t
  {
    const char *name;
    uint32_t flags;
    int section;
    bool offered;
  };
  // A list with folders keeps its first column: Hide column is not offered there.
  const case_t cases[] = {
    {"second column", 0, 1, true},
    {"first column", 0, 0, true},
    {"first column of a list with folders", chooser_has_folders, 0, false},
    {"second column of a list with folders", chooser_has_folders, 1, true},
  };
  for ( const case_t &c : cases )
  {
    auto *list = new test_multi_list_t({{"a", "b", "c"}, {"d", "e", "f"}}, c.name, c.flags);
    list->set_header({"One", "Two", "Three"});
    chooser_widget_t *widget = open_docked(list);
    ASSERT_NE(widget, nullptr) << c.name;
    std::vector<int> changes;
    // Records the flags of each header status change, to count the visibility changes.
    QObject::connect(widget, &chooser_widget_t::header_status_changed,
                     [&](const chooser_header_status_t &, int flags) { changes.push_back(flags); });
    // The third argument names the entry to trigger; when it is missing, the section stays shown
    // and no change is signalled.
    const std::vector<std::string> items = context_menu(widget->shown_header(), section_point(widget, c.section),
                                                        "Hide column");
    EXPECT_EQ(std::find(items.begin(), items.end(), "Hide column") != items.end(), c.offered) << c.name;
    EXPECT_EQ(widget->shown_header()->isSectionHidden(c.section), c.offered) << c.name;
    EXPECT_EQ(std::count(changes.begin(), changes.end(), header_visibility_changed), c.offered ? 1 : 0) << c.name;
    close_docked(widget);
  }
}

TEST_F(ChooserActions, HideColumnFromARowHidesTheColumnOfTheCellClicked)
{
  auto *list = new test_multi_list_t({{"a", "b", "c"}, {"d", "e", "f"}}, "Hide from a row", 0);
  list->set_header({"One", "Two", "Three"});
  chooser_widget_t *widget = open_docked(list);
  ASSERT_NE(widget, nullptr);
  QTableView *table = widget->table();
  QWidget *window = table->window();
  // The widget is settled before the cell's rectangle is read, so the position is the laid-out
  // one.
  settle();
  const QPoint cell = table->visualRect(table->model()->index(1, 1)).center();
  // A right click as the mouse gives it: the pointer there, the press and release delivered to the window.
  QCursor::setPos(table->viewport()->mapToGlobal(cell));
  std::vector<std::string> items;
  // The context menu runs its own event loop and blocks the click, so this timer runs inside that
  // loop: it records the entries and picks Hide column, or closes the menu so the test does not
  // hang.
  QTimer::singleShot(0, [&] {
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if ( menu == nullptr )
      return;
    QAction *hide = nullptr;
    for ( QAction *action : menu->actions() )
    {
      items.push_back(action->isSeparator() ? "-" : action->text().toStdString());
      if ( action->text() == "Hide column" )
        hide = action;
    }
    if ( hide != nullptr )
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(hide).center());
    else
      menu->close();
  });
  // Delivered to the window handle at the cell's position in window coordinates, as a real right
  // click arrives.
  QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, table->viewport()->mapTo(window, cell));
  settle();
  EXPECT_NE(std::find(items.begin(), items.end(), "Hide column"), items.end());
  QHeaderView *header = widget->shown_header();
  // Only the column of the cell clicked, the second, is hidden.
  EXPECT_TRUE(header->isSectionHidden(1));
  EXPECT_FALSE(header->isSectionHidden(0));
  EXPECT_FALSE(header->isSectionHidden(2));
  close_docked(widget);
}

TEST_F(ChooserActions, ColumnsFormShowsAndHidesColumns)
{
  for ( const bool folders : {false, true} )
  {
    auto *list = new test_multi_list_t({{"a", "b", "c"}}, folders ? "Columns of folders" : "Columns",
                                       folders ? chooser_has_folders : 0);
    // In "#The size in bytes#Size", the text between the hashes is the tooltip and the rest is the
    // label.
    list->set_header({"Name", "#The size in bytes#Size", "Kind"});
    // Kind starts hidden through the column_hidden flag on its width.
    list->set_widths({20, 10, column_hidden | 10});
    chooser_widget_t *widget = open_docked(list);
    ASSERT_NE(widget, nullptr);
    ui.clear();
    std::string size_box;
    ui.script_form(form_dialog_player([&size_box, folders](hosted_form_t &form) {
      // With folders the form leaves out the first column, so the Size box is box 0 instead of box
      // 1.
      const QCheckBox *size = form.control<QCheckBox>('C', folders ? 0 : 1);
      size_box = (size->text() + " | " + size->toolTip()).toStdString();
      // The first two boxes are clicked: without folders that hides Name and Size (Kind was
      // already hidden), and with folders it hides Size and shows Kind.
      click_box(form.control<QCheckBox>('C', 0));
      click_box(form.control<QCheckBox>('C', 1));
      save_screenshot(*form.dialog, "columns-form");
      // Yes accepts the form and applies the boxes.
      QTest::mouseClick(form.dialog_button(QDialogButtonBox::Yes), Qt::LeftButton);
    }));
    context_menu(widget->table()->viewport(), row_point(widget, 0), "Columns...");
    // Exactly one form request is recorded for the whole "Columns..." run.
    const auto forms = ui.requests_of(ui_code_form_dialog);
    ASSERT_EQ(forms.size(), 1u) << folders;
    EXPECT_EQ(size_box, "Size | The size in bytes") << folders;
    QHeaderView *header = widget->shown_header();
    if ( folders )
    {
      EXPECT_EQ(forms[0].text, "Columns\n<#The size in bytes#Size:C>\n<Kind:C>>")
        << "the first column always stays; a header's tooltip is its box's hint";
      EXPECT_FALSE(header->isSectionHidden(0));
      EXPECT_TRUE(header->isSectionHidden(1));
      EXPECT_FALSE(header->isSectionHidden(2));
    }
    else
    {
      EXPECT_EQ(forms[0].text, "Columns\n<Name:C>\n<#The size in bytes#Size:C>\n<Kind:C>>");
      EXPECT_TRUE(header->isSectionHidden(0));
      EXPECT_TRUE(header->isSectionHidden(1));
      EXPECT_TRUE(header->isSectionHidden(2));
    }
    close_docked(widget);
  }
}

TEST_F(ChooserActions, AColumnHiddenAtTheSaveComesBackWithItsWidthAfterARestart)
{
  const auto open = [&] {
    auto *list = new test_multi_list_t({{"a", "b", "c"}}, "Restarted");
    list->set_header({"Name", "Size", "Kind"});
    list->set_widths({20, 10, 10});
    return open_docked(list);
  };
  for ( const bool through_the_form : {false, true} )
  {
    // Cleared each pass so that the second pass does not reopen with the first pass's stored
    // state.
    factory.stored.clear();
    chooser_widget_t *widget = open();
    ASSERT_NE(widget, nullptr);
    QHeaderView *header = widget->shown_header();
    drag_section_edge(header, 1, 40);
    // The width after the drag, which the stored state must keep.
    const int width = header->sectionSize(1);
    const QPoint size_section(header->sectionViewportPosition(1) + 5, header->height() / 2);
    context_menu(header->viewport(), size_section, "Hide column");
    ASSERT_TRUE(header->isSectionHidden(1));
    // The save event makes the widget store its state in the factory before it closes.
    ISaveStateEvent save;
    QApplication::sendEvent(widget, &save);
    close_docked(widget);
    ASSERT_EQ(factory.stored["Restarted"].widths.size(), 3u);
    EXPECT_EQ(factory.stored["Restarted"].widths[1], width) << "a hidden column keeps its width";

    chooser_widget_t *again = open();
    ASSERT_NE(again, nullptr);
    header = again->shown_header();
    // The reopened widget takes the hidden flag from the stored state.
    ASSERT_TRUE(header->isSectionHidden(1));
    if ( through_the_form )
    {
      ui.script_form(form_dialog_player([](hosted_form_t &form) {
        // Without folders, box 1 is Size; clicking it shows the column again.
        click_box(form.control<QCheckBox>('C', 1));
        QTest::mouseClick(form.dialog_button(QDialogButtonBox::Yes), Qt::LeftButton);
      }));
      context_menu(again->table()->viewport(), row_point(again, 0), "Columns...");
    }
    else
      header->showSection(1);
    ASSERT_FALSE(header->isSectionHidden(1)) << through_the_form;
    // Shown again either way, the column has the dragged width, not the one from set_widths.
    EXPECT_EQ(header->sectionSize(1), width) << through_the_form;
    close_docked(again);
  }
}

TEST_F(ChooserActions, CopyTakesTheSelectedRowsAndCopyAllEveryRowWithTheHeader)
{
  auto *list = new test_multi_list_t({{"alpha", "1", "x"}, {"beta", "2", "y"}, {"gamma", "3", "z"}}, "Copy",
                                     chooser_multi_select);
  list->set_header({"Name", "Size", "Hidden"});
  // Size sorts by its decimal value, and Hidden starts hidden and is left out of every copy.
  list->set_widths({20, column_flags_decimal | 10, column_hidden | 5});
  chooser_widget_t *widget = open_docked(list);
  ASSERT_NE(widget, nullptr);
  // Sorted descending by size: the copy follows the order shown.
  QTest::mouseClick(widget->shown_header()->viewport(), Qt::LeftButton, {}, section_point(widget, 1));
  // The first click may sort ascending; a second click then makes it descending, with gamma first.
  if ( shown(widget).front() != "gamma" )
    QTest::mouseClick(widget->shown_header()->viewport(), Qt::LeftButton, {}, section_point(widget, 1));
  ASSERT_EQ(shown(widget), (std::vector<std::string> {"gamma", "beta", "alpha"}));
  // Selects alpha, the last row shown, then adds gamma with Ctrl.
  click_row(widget, 2);
  click_row(widget, 0, Qt::ControlModifier);
  context_menu(widget->table()->viewport(), row_point(widget, 0), "Copy");
  // The selected rows follow the order shown, are tab separated, and leave out the hidden column.
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "gamma\t3\nalpha\t1");
  context_menu(widget->table()->viewport(), row_point(widget, 0), "Copy all");
  // Copy all starts with a header line of the visible columns, then every row in the order shown.
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "Name\tSize\ngamma\t3\nbeta\t2\nalpha\t1");
}

TEST_F(ChooserActions, RefreshAndShowFoldersCalledDirectlyAnswerAsTheirSourceAllows)
{
  struct case_t
  {
    const char *why;
    uint32_t flags;
    bool reloads;
  };
  const case_t cases[] = {{"a source without refresh", 0, false}, {"a source with refresh", chooser_can_refresh, true}};
  for ( const case_t &c : cases )
  {
    auto *list = new test_multi_list_t(numbered_rows(3), c.why, c.flags);
    chooser_widget_t *widget = open_docked(list);
    ASSERT_NE(widget, nullptr) << c.why;
    click_row(widget, 1);
    settle();
    // Cleared after the selection so that only calls made by the activation are counted.
    list->calls.clear();
    // The handler itself: the action's disabled state would stop run_from_ui before it.
    ui_action_activation_ctx_t context;
    // The context comes from the application's provider, as it would for a real activation.
    test_app().get_action_context_provider()->fill_activation_context(&context);
    // The handler returns 1 even when the source has no refresh; only the reload call shows the
    // difference.
    EXPECT_EQ(find_ui_action(chooser_refresh_action)->handler()->activate(&context), 1) << c.why;
    settle();
    EXPECT_EQ(std::count(list->calls.begin(), list->calls.end(), "reload 1"), c.reloads ? 1 : 0)
      << c.why << ": " << testing::PrintToString(list->calls);
  }
  ui_action_activation_ctx_t nothing;
  // A default context names no widget, and the handler still returns 1.
  EXPECT_EQ(find_ui_action(chooser_toggle_tree_action)->handler()->activate(&nothing), 1) << "without a widget";
}

TEST_F(ChooserActions, BecomingActiveSetsTheModeActionsOfItsQuickFilter)
{
  chooser_widget_t *regex = open_docked(new test_multi_list_t(numbered_rows(3), "Regex bar",
                                                              chooser_quick_filter_shown | 0x6000));
  chooser_widget_t *substring = open_docked(new test_multi_list_t(numbered_rows(3), "Substring bar",
                                                                  chooser_quick_filter_shown));
  ASSERT_NE(regex, nullptr);
  ASSERT_NE(substring, nullptr);
  ui_action_t *mode_regex = find_ui_action("QuickFilterModeRegex");
  ASSERT_NE(mode_regex, nullptr);
  click_row(substring, 0);
  // The substring widget's mode is applied first, so the regex action starts unchecked.
  substring->quick_filter()->update_mode_actions();
  ASSERT_FALSE(mode_regex->qaction()->isChecked());
  // Clicking a row makes the regex widget active, which checks its mode action.
  click_row(regex, 0);
  settle();
  EXPECT_EQ(test_app().main_window()->active_core_widget(), regex);
  EXPECT_TRUE(mode_regex->qaction()->isChecked());
}

} // namespace
