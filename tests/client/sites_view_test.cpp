// The Sites view against the test server, played with real key and mouse events as an administrator (alice)
// and as a plain user (bob): the list, the new-site and edit forms, deletion, reload and the switch to a site.
#include "client/app/akui_app.h"
#include "client/views/site_forms.h"
#include "client/views/sites_view.h"
#include "forms/form_values.h"
#include "forms/form_widget.h"
#include "forms/inputs/form_dialog.h"
#include "forms/text/text_area.h"
#include "repo/packets_sites.h"
#include "repo/revision_texts.h"
#include "tests/client/admin_views_fixture.h"
#include "tests/forms/modal_player.h"
#include "tests/ui/app/event_pump.h"
#include "tests/ui/app/screenshots.h"
#include "ui/message_box.h"
#include "ui/ui_action_registry.h"
#include "views/chooser/chooser_table.h"
#include "views/chooser/chooser_widget.h"

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using strings = std::vector<std::string>;

// Fixture for every test here. It adds two helpers to admin_views_fixture_t: one counts what the
// test server received, the other reads a site's filters back through the client's facade. The
// tests start logged in as alice, an administrator whose current site is ws, and use the base
// fixture's server, app() and list and form helpers.
class SitesView : public admin_views_fixture_t
{
protected:
  // The requests of a type the server received since the last clear.
  size_t received(uint8_t type) const
  {
    // Walks every frame the server recorded and counts the ones whose type matches. For example,
    // after an edit whose filters were refused and then sent again, the frames EDIT_SITE,
    // SET_SITE_FILTERS, SET_SITE_FILTERS give received(SET_SITE_FILTERS) == 2. Tests call
    // server.clear_received() first when they want counts for one step only.
    size_t count = 0;
    for ( const recorded_frame_t &frame : server.received() )
      count += frame.type == type ? 1 : 0;
    return count;
  }
  // Reads the filters the server now holds for a site, through the client's own facade call, and
  // copies them into std::string so they compare directly with a strings literal. A non-zero
  // return marks the test failed, but the lines gathered so far are still returned.
  strings filters_of(const char *site)
  {
    qvector<qstring> lines;
    EXPECT_EQ(app().facade.get_site_filters(&lines, site), 0);
    strings out;
    for ( const qstring &line : lines )
      out.emplace_back(line.c_str());
    return out;
  }
};

// Types text into a text area, a Return key for each line break.
void type_lines(QWidget *area, const QString &text)
{
  // Splitting on '\n' keeps empty pieces, so text ending in a newline ends with an empty line. For
  // example, "//depot/a.txt\n" gives {"//depot/a.txt", ""}: the text is typed, then Return is
  // pressed, then nothing more is typed.
  const QStringList lines = text.split(QLatin1Char('\n'));
  for ( int i = 0; i < lines.size(); ++i )
  {
    // Return goes only between lines, never before the first one. N pieces therefore produce N-1
    // Return presses, one for each '\n' in the text.
    if ( i != 0 )
      QTest::keyClick(area, Qt::Key_Return);
    QTest::keyClicks(area, lines[i]);
  }
}

// Replaces the site form's filter text with the keys a user types: select all, delete, the lines.
void retype_filters(ui_form_dialog_t &dialog, const QString &filters)
{
  // The filter text is taken to be the dialog's text_area_t. The ASSERT only returns from this
  // void helper, so when the form has no filter area the typing is skipped and the calling test
  // goes on with a recorded failure.
  auto *area = dialog.findChild<text_area_t *>();
  ASSERT_NE(area, nullptr);
  area->setFocus(Qt::OtherFocusReason);
  // Ctrl+A selects all the text and Delete removes it, so the typed lines replace the form's
  // existing filters instead of being added to them.
  QTest::keyClick(area, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(area, Qt::Key_Delete);
  type_lines(area, filters);
}

// Fills the new-site form: the name (when shown), the root directory and, when given, the filter text.
void fill_new_site(ui_form_dialog_t &dialog, const char *name, const char *rootdir, const char *filters = nullptr)
{
  // A null name skips the Name field, for forms where the caller does not want to type a name.
  if ( name != nullptr )
    type_into(dialog, "Name", QString::fromUtf8(name));
  type_into(dialog, "Rootdir", QString::fromUtf8(rootdir));
  if ( filters != nullptr )
    retype_filters(dialog, QString::fromUtf8(filters));
}

// As alice, the list shows both sites with owner and client host in their columns. Only ws,
// alice's current site, is drawn bold.
TEST_F(SitesView, AnAdministratorSeesEverySiteWithTheCurrentOneBold)
{
  chooser_widget_t *list = open_list("open_sites_widget", "Sites");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(column(*list, 0), (strings {"bob_site", "ws"}));
  EXPECT_EQ(column(*list, 1), (strings {"bob", "alice"}));
  EXPECT_EQ(column(*list, 3), (strings {"bob-pc", "alice-pc"}));
  EXPECT_FALSE(row_bold(*list, 0));
  EXPECT_TRUE(row_bold(*list, 1));
  // Column 2 holds the root directory. Here only its header is checked, and later tests compare
  // its cells.
  EXPECT_EQ(list->table_model()->headerData(2, Qt::Horizontal).toString().toStdString(), "Rootdir");
  save_screenshot(*list->window(), QStringLiteral("sites_admin"));
  // The open action again presents the same widget.
  ASSERT_TRUE(trigger_ui_action(find_ui_action("open_sites_widget")));
  EXPECT_EQ(find_chooser_widget_by_title("Sites"), list);
}

// Logged in as bob with bob_site, the list is cut down to bob's own site, and that row is bold
// because it is bob's current site.
TEST_F(SitesView, APlainUserSeesOnlyTheOwnSites)
{
  log_in("bob", "builder", "bob_site");
  chooser_widget_t *list = open_list("open_sites_widget", "Sites");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(column(*list, 0), (strings {"bob_site"}));
  EXPECT_TRUE(row_bold(*list, 0));
}

// Adding a site as an administrator: OK starts disabled and is enabled once Name and Rootdir are
// filled. The User field is shown, and the new row appears. Because alice already has a current
// site and the filters were left untouched, the client sends neither USE_SITE nor
// SET_SITE_FILTERS.
TEST_F(SitesView, AddingASiteKeepsTheCurrentSiteAndSendsNoDefaultFilters)
{
  chooser_widget_t *list = open_list("open_sites_widget", "Sites");
  ASSERT_NE(list, nullptr);
  // Selecting row 0 first makes the context menu below open on a selected row, as a user's
  // right-click would.
  click_row(*list, 0);
  bool ok_disabled_at_first = false;
  bool ok_enabled_when_filled = false;
  // on_next queues a handler for the next modal window of the given type, in order. done()
  // afterwards confirms that every queued handler ran, so an expectation inside a handler that
  // never ran cannot pass unseen.
  modal_player_t player;
  player.on_next<ui_form_dialog_t>("the new-site form", [&](ui_form_dialog_t &dialog) {
    QPushButton *ok = dialog_button(dialog, "OK");
    ASSERT_NE(ok, nullptr);
    ok_disabled_at_first = !ok->isEnabled();
    EXPECT_NE(form_field(dialog, "User"), nullptr) << "an administrator may name the owner";
    fill_new_site(dialog, "ws2", "/home/alice/second");
    ok_enabled_when_filled = ok->isEnabled();
    save_screenshot(dialog, QStringLiteral("sites_new_form"));
    click(ok);
  });
  // The form is modal, so the queued handler runs while this call is still inside the menu action.
  // The add is then sent when the handler clicks OK.
  ASSERT_TRUE(choose_from_menu(*list, 0, "Add new site..."));
  // The added row arrives with a reload of the list, so the test waits for the third row before it
  // reads the columns.
  ASSERT_TRUE(wait_rows(*list, 3));
  EXPECT_TRUE(player.done());
  EXPECT_TRUE(ok_disabled_at_first);
  EXPECT_TRUE(ok_enabled_when_filled);
  EXPECT_EQ(column(*list, 0), (strings {"bob_site", "ws", "ws2"}));
  EXPECT_EQ(row_texts(*list)[2][2], "/home/alice/second");
  // The new site is alice's second one, so the current site stays ws.
  EXPECT_STREQ(app().current_site_name().c_str(), "ws") << "only the very first site is switched to";
  EXPECT_EQ(received(SET_SITE_FILTERS), 0u);
  EXPECT_EQ(received(USE_SITE), 0u);
}

// Return in a field stands for OK: while OK is disabled (no root directory yet) the form stays and sends nothing,
// and its filter text's Ctrl+Return does not send it either.
TEST_F(SitesView, NoKeyOfTheNewSiteFormSendsItWhileOkIsDisabled)
{
  // With Name typed but Rootdir empty, OK is disabled. Return in either line field, and
  // Ctrl+Return in the filter text, must each leave the form open with no request sent.
  chooser_widget_t *list = open_list("open_sites_widget", "Sites");
  ASSERT_NE(list, nullptr);
  click_row(*list, 0);
  bool open_after_keys = false;
  modal_player_t player;
  player.on_next<ui_form_dialog_t>("the new-site form", [&](ui_form_dialog_t &dialog) {
    type_into(dialog, "Name", QStringLiteral("ws2"));
    ASSERT_FALSE(dialog_button(dialog, "OK")->isEnabled());
    for ( const char *label : {"Name", "Rootdir"} )
    {
      QWidget *field = form_field(dialog, label);
      ASSERT_NE(field, nullptr) << label;
      field->setFocus(Qt::OtherFocusReason);
      // The key goes to the dialog's window handle, not to the field itself. That way it travels
      // through the focused widget and the dialog's own key handling, as a real key press would.
      QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
    }
    auto *filters = dialog.findChild<text_area_t *>();
    ASSERT_NE(filters, nullptr);
    filters->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(dialog.windowHandle(), Qt::Key_Return, Qt::ControlModifier);
    // The dialog still being visible after all three keys shows that none of them accepted the
    // form.
    open_after_keys = dialog.isVisible();
    click(dialog_button(dialog, "Cancel"));
  });
  ASSERT_TRUE(choose_from_menu(*list, 0, "Add new site..."));
  EXPECT_TRUE(player.done());
  EXPECT_TRUE(open_after_keys);
  // Cancel after the keys leaves the list with the two original sites only.
  EXPECT_EQ(column(*list, 0), (strings {"bob_site", "ws"}));
}

// A user with no site adds one. Being the first, it becomes the current site with a single
// USE_SITE, and its row turns bold. A plain user's form shows the owner as a label, not as an
// editable User field.
TEST_F(SitesView, TheFirstSiteOfAUserBecomesTheCurrentSite)
{
  // carol is created as a plain user with no site, then logged in without a site name.
  server.repository().add_user("carol", "pw", false);
  log_in("carol", "pw");
  // The trailing argument is the row count the list is opened with; carol has no site, so it is 0.
  chooser_widget_t *list = open_list("open_sites_widget", "Sites", 0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->table_model()->rowCount(), 0);
  modal_player_t player;
  player.on_next<ui_form_dialog_t>("the new-site form", [&](ui_form_dialog_t &dialog) {
    EXPECT_EQ(form_field(dialog, "User"), nullptr) << "a plain user sees the owner as a label";
    fill_new_site(dialog, "carol_one", "/home/carol/one");
    click(dialog_button(dialog, "OK"));
  });
  // Row -1 opens the context menu on the empty list, since there is no row to click.
  ASSERT_TRUE(choose_from_menu(*list, -1, "Add new site..."));
  ASSERT_TRUE(wait_rows(*list, 1));
  EXPECT_EQ(row_texts(*list)[0][1], "carol");
  EXPECT_STREQ(app().current_site_name().c_str(), "carol_one");
  EXPECT_EQ(received(USE_SITE), 1u);
  // The bold mark follows the switch asynchronously, so the test polls for up to two seconds
  // instead of checking once.
  EXPECT_TRUE(pump_until([&] { return row_bold(*list, 0); }, std::chrono::seconds(2)));
}

// A refused SET_SITE_FILTERS after a successful add shows a box, then a form for the filters only.
// In that form Rootdir is disabled and Name is hidden. Its OK sends the filters again without a
// second EDIT_SITE, so the site is added once and the filters twice.
TEST_F(SitesView, FiltersAreSentWithoutCommentsAndBlankLinesAndARefusalRetriesOnlyThem)
{
  chooser_widget_t *list = open_list("open_sites_widget", "Sites");
  ASSERT_NE(list, nullptr);
  // The next SET_SITE_FILTERS gets the given failure frame as its raw reply. The second send in
  // this test succeeds, so one request uses up the fault.
  server.add_fault({server_fault_t::raw_reply, SET_SITE_FILTERS, 0, RPC_OK, {fail_frame(22, "alice")}});
  std::vector<std::string> boxes;
  bool rootdir_disabled = false;
  bool name_hidden = false;
  modal_player_t player;
  player.on_next<ui_form_dialog_t>("the new-site form", [&](ui_form_dialog_t &dialog) {
    fill_new_site(dialog, "filtered", "/home/alice/filtered",
                  "# my filters\n\n//depot/...   \n#!//depot/b.txt\n  !//depot/*.mov \n");
    click(dialog_button(dialog, "OK"));
  });
  // answer records the box text into boxes and clicks the named button, so the order of entries in
  // boxes follows the order the boxes appeared.
  player.on_next<message_box_t>("the refused filters", answer(&boxes, "OK"));
  player.on_next<ui_form_dialog_t>("the form for the filters", [&](ui_form_dialog_t &dialog) {
    QWidget *rootdir = form_field(dialog, "Rootdir");
    rootdir_disabled = rootdir != nullptr && !rootdir->isEnabled();
    name_hidden = form_field(dialog, "Name") == nullptr;
    save_screenshot(dialog, QStringLiteral("sites_filters_again"));
    click(dialog_button(dialog, "OK"));
  });
  ASSERT_TRUE(choose_from_menu(*list, 0, "Add new site..."));
  ASSERT_TRUE(wait_rows(*list, 3));
  EXPECT_TRUE(player.done());
  ASSERT_EQ(boxes.size(), 1u);
  // rfind(prefix, 0) == 0 is a starts-with check. The client's own prefix is fixed, and the rest
  // of the box is the server's message.
  EXPECT_EQ(boxes[0].rfind("Failed to set filters\n", 0), 0u) << boxes[0];
  EXPECT_TRUE(rootdir_disabled);
  EXPECT_TRUE(name_hidden);
  EXPECT_EQ(received(EDIT_SITE), 1u) << "the site is added once";
  EXPECT_EQ(received(SET_SITE_FILTERS), 2u);
  EXPECT_EQ(filters_of("filtered"), (strings {"//depot/...", "  !//depot/*.mov"}));
}

// Adding a name that already exists, ws, is refused. After the box, the form comes back keeping
// the typed name, with Rootdir emptied and OK disabled again. Cancel then leaves the list
// unchanged.
TEST_F(SitesView, ARefusedAddShowsTheFormAgainWithTheNameAndAnEmptyRootDirectory)
{
  chooser_widget_t *list = open_list("open_sites_widget", "Sites");
  ASSERT_NE(list, nullptr);
  std::vector<std::string> boxes;
  QString kept_name;
  // It starts non-empty, so if the handler never ran, the later isEmpty check fails instead of
  // passing on an untouched value.
  QString rootdir_again = QStringLiteral("not shown");
  // It starts true for the same reason: only a handler that actually read a disabled OK can make
  // the later check pass.
  bool ok_enabled_again = true;
  modal_player_t player;
  player.on_next<ui_form_dialog_t>("the new-site form", [&](ui_form_dialog_t &dialog) {
    fill_new_site(dialog, "ws", "/home/alice/again");
    click(dialog_button(dialog, "OK"));
  });
  player.on_next<message_box_t>("the refused add", answer(&boxes, "OK"));
  player.on_next<ui_form_dialog_t>("the form again", [&](ui_form_dialog_t &dialog) {
    kept_name = field_text(dialog, "Name");
    rootdir_again = field_text(dialog, "Rootdir");
    ok_enabled_again = dialog_button(dialog, "OK")->isEnabled();
    click(dialog_button(dialog, "Cancel"));
  });
  (void)choose_from_menu(*list, 0, "Add new site...");
  // settle processes the pending events, so the replies, boxes and reload that follow the menu
  // action have all run before the checks.
  settle();
  EXPECT_TRUE(player.done());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Failed to add site\n", 0), 0u) << boxes[0];
  EXPECT_EQ(kept_name.toStdString(), "ws");
  EXPECT_TRUE(rootdir_again.isEmpty()) << "every pass asks for the root directory afresh";
  EXPECT_FALSE(ok_enabled_again);
  EXPECT_EQ(column(*list, 0), (strings {"bob_site", "ws"}));
}

// alice edits bob's site. Her form has a User field and a filter area. A refused EDIT_SITE brings
// the form back with the typed root, and Cancel keeps the old row. A second, accepted edit shows
// the server's new root. The filters were never touched, so SET_SITE_FILTERS is never sent.
TEST_F(SitesView, AnAdministratorEditsAnotherUsersSiteAndARefusalKeepsTheRow)
{
  chooser_widget_t *list = open_list("open_sites_widget", "Sites");
  ASSERT_NE(list, nullptr);
  click_row(*list, 0);
  // A refused change: the form comes back; cancelled, the row is as it was.
  server.add_fault({server_fault_t::raw_reply, EDIT_SITE, 0, RPC_OK, {fail_frame(22, "alice")}});
  std::vector<std::string> boxes;
  bool user_field = false;
  bool filter_field = false;
  {
    modal_player_t player;
    player.on_next<ui_form_dialog_t>("the edit form", [&](ui_form_dialog_t &dialog) {
      user_field = form_field(dialog, "User") != nullptr;
      filter_field = dialog.findChild<text_area_t *>() != nullptr;
      save_screenshot(dialog, QStringLiteral("sites_edit_form"));
      type_into(dialog, "Rootdir", QStringLiteral("/home/bob/moved"));
      type_into(dialog, "Client host", QStringLiteral("bob-laptop"));
      click(dialog_button(dialog, "OK"));
    });
    player.on_next<message_box_t>("the refused change", answer(&boxes, "OK"));
    player.on_next<ui_form_dialog_t>("the form again", [&](ui_form_dialog_t &dialog) {
      EXPECT_EQ(field_text(dialog, "Rootdir").toStdString(), "/home/bob/moved");
      click(dialog_button(dialog, "Cancel"));
    });
    (void)choose_from_menu(*list, 0, "Edit site...");
    settle();
    EXPECT_TRUE(player.done());
  }
  EXPECT_TRUE(user_field);
  EXPECT_TRUE(filter_field) << "an administrator edits every site's filters";
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Failed to change site\n", 0), 0u) << boxes[0];
  // /home/bob/work is bob_site's root on the test server, still shown because the refused change
  // was cancelled.
  EXPECT_EQ(row_texts(*list)[0][2], "/home/bob/work");

  // Accepted: the row shows what the server holds.
  modal_player_t again;
  again.on_next<ui_form_dialog_t>("the edit form", [&](ui_form_dialog_t &dialog) {
    type_into(dialog, "Rootdir", QStringLiteral("/home/bob/moved"));
    click(dialog_button(dialog, "OK"));
  });
  // Row 0 is selected again, so the menu opens on the row being edited after the earlier form and
  // box took the focus.
  click_row(*list, 0);
  std::vector<std::string> entries;
  // entries receives every menu entry seen, and on failure they are printed to show which entries
  // the menu actually offered.
  ASSERT_TRUE(choose_from_menu(*list, 0, "Edit site...", &entries)) << testing::PrintToString(entries);
  // The row picks up the server's root after a reload, so the test polls for it.
  ASSERT_TRUE(pump_until([&] { return row_texts(*list)[0][2] == "/home/bob/moved"; }, std::chrono::seconds(2)));
  EXPECT_EQ(received(SET_SITE_FILTERS), 0u) << "unchanged filters are not sent";
  EXPECT_EQ(received(USE_SITE), 0u);
}

// The server took the moved root and refused the filters: the form comes back, and from then on what the server
// holds is what "changed" means. The old root typed back is sent; cancelled, the row shows the server's root.
TEST_F(SitesView, AfterARefusedFilterChangeTheFormComparesWithWhatTheServerHolds)
{
  // The server refuses only the filters while it takes the moved root. One pass types the old root
  // back and accepts, the other cancels. Each pass checks the row against the root the server now
  // holds.
  chooser_widget_t *list = open_list("open_sites_widget", "Sites");
  ASSERT_NE(list, nullptr);
  // The root is read straight from the server's repository, not through the client, so it shows
  // what the server really stored.
  const auto server_root = [&] {
    site_info_t info;
    std::vector<std::string> filters;
    EXPECT_TRUE(server.repository().site_record("bob_site", &info, &filters));
    return std::string(info.root_dir.c_str());
  };
  const std::string old_root = server_root();
  ASSERT_EQ(row_texts(*list)[0][2], old_root);
  // The passes run in order, not typing back then cancel, and they share the server state. The
  // second pass therefore starts from the old root restored by the first one.
  for ( const bool cancel : {false, true} )
  {
    SCOPED_TRACE(cancel ? "cancelled" : "the old root typed back");
    // Clearing per pass keeps the EDIT_SITE and USE_SITE counts limited to the current pass.
    server.clear_received();
    // Each pass installs its own one-shot refusal for the filters.
    server.add_fault({server_fault_t::raw_reply, SET_SITE_FILTERS, 0, RPC_OK, {fail_frame(22, "alice")}});
    std::vector<std::string> boxes;
    QString shown_again;
    {
      modal_player_t player;
      player.on_next<ui_form_dialog_t>("the edit form", [&](ui_form_dialog_t &dialog) {
        type_into(dialog, "Rootdir", QStringLiteral("/home/bob/moved"));
        retype_filters(dialog, QStringLiteral("//depot/a.txt\n"));
        click(dialog_button(dialog, "OK"));
      });
      player.on_next<message_box_t>("the refused filters", answer(&boxes, "OK"));
      player.on_next<ui_form_dialog_t>("the form again", [&](ui_form_dialog_t &dialog) {
        if ( cancel )
        {
          shown_again = field_text(dialog, "Rootdir");
          click(dialog_button(dialog, "Cancel"));
          return;
        }
        // Once the server holds /home/bob/moved, typing the old root back is a change against that
        // value. The form therefore sends a second EDIT_SITE, restoring old_root on the server.
        type_into(dialog, "Rootdir", QString::fromStdString(old_root));
        shown_again = field_text(dialog, "Rootdir");
        click(dialog_button(dialog, "OK"));
      });
      click_row(*list, 0);
      (void)choose_from_menu(*list, 0, "Edit site...");
      settle();
      EXPECT_TRUE(player.done());
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Failed to set filters\n", 0), 0u) << boxes[0];
    EXPECT_EQ(received(USE_SITE), 0u) << "bob_site is not the current site";
    if ( !cancel )
    {
      // Two edits: the first carries the move, the second the old root typed back in the form
      // shown again.
      EXPECT_EQ(received(EDIT_SITE), 2u) << "the move, then the old root typed back";
      EXPECT_EQ(server_root(), shown_again.toStdString());
      EXPECT_EQ(server_root(), old_root);
      EXPECT_EQ(filters_of("bob_site"), (strings {"//depot/a.txt"}));
    }
    else
    {
      // Cancelled, the form showed the moved root the server took, and the server keeps it.
      EXPECT_EQ(shown_again.toStdString(), "/home/bob/moved");
      EXPECT_EQ(received(EDIT_SITE), 1u);
      EXPECT_EQ(server_root(), "/home/bob/moved");
    }
    // In both passes the row settles on whatever root the server holds, polled because it arrives
    // with a reload.
    ASSERT_TRUE(pump_until([&] { return row_texts(*list)[0][2] == server_root(); }, std::chrono::seconds(2)))
      << row_texts(*list)[0][2];
  }
}

// The server took the current site's new root before refusing the filters: Cancel on the form shown again still
// switches to the site at its new place and offers the sync, so that the work directory follows the server.
TEST_F(SitesView, CancelAfterTheServerTookTheCurrentSitesNewRootStillSwitchesToIt)
{
  // ws is alice's current site, on row 1. Its root is moved, then its filters are refused, then
  // the form shown again is cancelled. The client still sends USE_SITE for the new root and asks
  // about a sync. The answer No means no SYNC_FILES is sent.
  chooser_widget_t *list = open_list("open_sites_widget", "Sites");
  ASSERT_NE(list, nullptr);
  server.clear_received();
  server.add_fault({server_fault_t::raw_reply, SET_SITE_FILTERS, 0, RPC_OK, {fail_frame(22, "alice")}});
  // site_root comes from the base fixture as ws's root, so the moved root is that path with
  // "-moved" added.
  const std::string moved = site_root + "-moved";
  std::vector<std::string> boxes;
  {
    modal_player_t player;
    player.on_next<ui_form_dialog_t>("the edit form", [&](ui_form_dialog_t &dialog) {
      type_into(dialog, "Rootdir", QString::fromStdString(moved));
      retype_filters(dialog, QStringLiteral("//depot/a.txt\n"));
      click(dialog_button(dialog, "OK"));
    });
    player.on_next<message_box_t>("the refused filters", answer(&boxes, "OK"));
    player.on_next<ui_form_dialog_t>("the form again",
                                     [&](ui_form_dialog_t &dialog) { click(dialog_button(dialog, "Cancel")); });
    player.on_next<message_box_t>("the sync question", answer(&boxes, "No"));
    click_row(*list, 1);
    (void)choose_from_menu(*list, 1, "Edit site...");
    settle();
    EXPECT_TRUE(player.done());
  }
  ASSERT_EQ(boxes.size(), 2u);
  // boxes[0] holds the filter refusal and boxes[1] the sync question, which names the new root.
  EXPECT_EQ(boxes[1], "Do you want to sync all files to '" + moved + "'?");
  EXPECT_EQ(received(EDIT_SITE), 1u);
  EXPECT_EQ(received(USE_SITE), 1u);
  EXPECT_EQ(received(SYNC_FILES), 0u);
  ASSERT_TRUE(pump_until([&] { return row_texts(*list)[1][2] == moved; }, std::chrono::seconds(2)))
    << row_texts(*list)[1][2];
}

// An edit form stays tied to its site by name, even when a reload moves rows under it. OK without
// a change sends nothing; a change goes to bob_site and is shown in that site's new row.
TEST_F(SitesView, AnEditFindsItsRowByNameAfterAReloadMovedIt)
{
  chooser_widget_t *list = open_list("open_sites_widget", "Sites");
  ASSERT_NE(list, nullptr);
  // While the form is open a refresh reloads the list: a new first site moves bob_site to the second row.
  const auto reload_with_a_new_first_site = [&](const char *name, int rows) {
    server.repository().add_site(name, "alice", std::string("/srv/") + name, "alice-pc");
    app().refresh_widgets(uint64_t(1) << akui_kind_sites, true);
    app().on_dirty_widgets_refresh_timer();
    return wait_rows(*list, rows);
  };
  // OK without a change: nothing is sent, whatever row now stands where the form's row stood.
  bool reloaded = false;
  server.clear_received();
  click_row(*list, 0);
  {
    modal_player_t player;
    player.on_next<ui_form_dialog_t>("the edit form of bob_site", [&](ui_form_dialog_t &dialog) {
      // aaa becomes row 0 and pushes bob_site to row 1 while bob_site's form is open.
      reloaded = reload_with_a_new_first_site("aaa", 3);
      click(dialog_button(dialog, "OK"));
    });
    (void)choose_from_menu(*list, 0, "Edit site...");
    settle();
    EXPECT_TRUE(player.done());
  }
  ASSERT_TRUE(reloaded);
  // OK on an unchanged form sends no EDIT_SITE, even though a different site, aaa, now stands on
  // the row the form was opened on.
  EXPECT_EQ(received(EDIT_SITE), 0u);
  EXPECT_EQ(column(*list, 0), (strings {"aaa", "bob_site", "ws"}));

  // A change goes to the edited site and its own row shows it.
  click_row(*list, 1);
  modal_player_t player;
  player.on_next<ui_form_dialog_t>("the edit form of bob_site", [&](ui_form_dialog_t &dialog) {
    // a0 sorts first, so the list becomes a0, aaa, bob_site, ws, and bob_site moves from row 1 to
    // row 2 during the edit.
    reloaded = reload_with_a_new_first_site("a0", 4);
    type_into(dialog, "Rootdir", QStringLiteral("/home/bob/moved"));
    click(dialog_button(dialog, "OK"));
  });
  (void)choose_from_menu(*list, 1, "Edit site...");
  settle();
  EXPECT_TRUE(player.done());
  ASSERT_TRUE(reloaded);
  EXPECT_EQ(received(EDIT_SITE), 1u);
  EXPECT_EQ(column(*list, 0), (strings {"a0", "aaa", "bob_site", "ws"}));
  const strings roots = column(*list, 2);
  ASSERT_EQ(roots.size(), 4u);
  // aaa now stands on row 1, where the form was opened, and keeps its own root. The change lands
  // on bob_site's row, row 2.
  EXPECT_EQ(roots[1], "/srv/aaa") << "the row the form was opened on keeps its own site";
  EXPECT_EQ(roots[2], "/home/bob/moved");
}

// Moving the current site's root sends USE_SITE again and asks about a sync. The current site's
// form has no User field. Local files is queued for refresh whatever the answer. A second edit
// that changes only the filters sends no USE_SITE and asks nothing, and queues Arkive files and
// Commits instead.
TEST_F(SitesView, MovingTheCurrentSitesRootDirectorySwitchesAgainAndOffersASync)
{
  chooser_widget_t *list = open_list("open_sites_widget", "Sites");
  ASSERT_NE(list, nullptr);
  click_row(*list, 1);
  std::vector<std::string> questions;
  bool user_field = true;
  {
    modal_player_t player;
    player.on_next<ui_form_dialog_t>("the edit form", [&](ui_form_dialog_t &dialog) {
      user_field = form_field(dialog, "User") != nullptr;
      type_into(dialog, "Rootdir", QString::fromStdString(site_root + "-moved"));
      click(dialog_button(dialog, "OK"));
    });
    player.on_next<message_box_t>("the sync question", answer(&questions, "No"));
    app().refresh_widgets(all_widget_kinds, false);
    (void)choose_from_menu(*list, 1, "Edit site...");
    settle();
    EXPECT_TRUE(player.done());
  }
  EXPECT_FALSE(user_field) << "the current site's owner stays";
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "Do you want to sync all files to '" + site_root + "-moved'?");
  EXPECT_EQ(received(USE_SITE), 1u);
  EXPECT_EQ(received(SYNC_FILES), 0u);
  // Bit akui_kind_local_files of the pending refresh mask must be set after the root move.
  EXPECT_NE(app().pending_refresh_mask() & (uint64_t(1) << akui_kind_local_files), 0u)
    << "Local files shows the new place whatever the answer";

  // Only the filters changed: no sync question; Arkive files and Commits are refreshed.
  app().refresh_widgets(all_widget_kinds, false);
  server.clear_received();
  modal_player_t filters_only;
  filters_only.on_next<ui_form_dialog_t>("the edit form", [&](ui_form_dialog_t &dialog) {
    retype_filters(dialog, QStringLiteral("//depot/a.txt\n"));
    click(dialog_button(dialog, "OK"));
  });
  (void)choose_from_menu(*list, 1, "Edit site...");
  settle();
  EXPECT_TRUE(filters_only.done());
  EXPECT_EQ(received(USE_SITE), 0u);
  EXPECT_EQ(filters_of("ws"), (strings {"//depot/a.txt"}));
  // Both bits are required: the masked value must equal the combined mask, not just be non-zero.
  const uint64_t filtered = (uint64_t(1) << akui_kind_arkive_files) | (uint64_t(1) << akui_kind_commits);
  EXPECT_EQ(app().pending_refresh_mask() & filtered, filtered);
}

// When the site's filters cannot be fetched, the edit form opens without a filter area, so filters
// that were never read cannot be sent back over the server's ones.
TEST_F(SitesView, FiltersThatCannotBeFetchedAreNotOffered)
{
  chooser_widget_t *list = open_list("open_sites_widget", "Sites");
  ASSERT_NE(list, nullptr);
  // The next GET_SITE_FILTERS, the one made while the edit form is built, gets a failure frame.
  server.add_fault({server_fault_t::raw_reply, GET_SITE_FILTERS, 0, RPC_OK, {fail_frame(5, "bob_site")}});
  bool filter_field = true;
  modal_player_t player;
  player.on_next<ui_form_dialog_t>("the edit form", [&](ui_form_dialog_t &dialog) {
    filter_field = dialog.findChild<text_area_t *>() != nullptr;
    click(dialog_button(dialog, "Cancel"));
  });
  click_row(*list, 0);
  // Return on the selected row opens the edit form, as "Edit site..." does.
  press(*list, Qt::Key_Return);
  settle();
  EXPECT_TRUE(player.done());
  EXPECT_FALSE(filter_field);
}

// Three sites are confirmed in one question that lists every name. ws holds something on the
// server, so a second question asks about it, and No skips only ws. bob_site and ws2 are deleted.
TEST_F(SitesView, DeletingAsksWithTheNamesAndANonEmptySiteSkippedWithNoStays)
{
  server.repository().add_site("ws2", "alice", "/home/alice/two", "alice-pc");
  chooser_widget_t *list = open_list("open_sites_widget", "Sites");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(column(*list, 0), (strings {"bob_site", "ws", "ws2"}));
  click_row(*list, 0);
  // Shift+click extends the selection from row 0 to row 2, so all three sites are chosen.
  click_row(*list, 2, Qt::ShiftModifier);
  std::vector<std::string> questions;
  modal_player_t player;
  player.on_next<message_box_t>("the delete question", answer(&questions, "Yes"));
  player.on_next<message_box_t>("the not-empty question", answer(&questions, "No"));
  (void)choose_from_menu(*list, 2, "Delete site...");
  // One row, ws, is left once the deletions and the reload are done.
  ASSERT_TRUE(wait_rows(*list, 1));
  EXPECT_TRUE(player.done());
  ASSERT_EQ(questions.size(), 2u);
  // Each name is followed by '\n', the last one included.
  EXPECT_EQ(questions[0], "Do you really want to delete these sites?\nbob_site\nws\nws2\n");
  EXPECT_EQ(questions[1], "Site 'ws' is not empty.\nDo you still want to delete it?");
  EXPECT_EQ(column(*list, 0), (strings {"ws"}));
  EXPECT_TRUE(server.repository().has_site("ws"));
  EXPECT_FALSE(server.repository().has_site("bob_site"));
}

// The sites deleted are the names confirmed in the first question. During the second box, a reload
// puts aaa on row 0. aaa was never confirmed and survives; bob_site, answered yes, is deleted; ws,
// answered No, stays.
TEST_F(SitesView, DeletingTakesTheConfirmedNamesEvenWhenTheListReloadsDuringABox)
{
  chooser_widget_t *list = open_list("open_sites_widget", "Sites");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(column(*list, 0), (strings {"bob_site", "ws"}));
  click_row(*list, 0);
  // Rows 0 and 1 are bob_site and ws, the two names the delete question will list.
  click_row(*list, 1, Qt::ShiftModifier);
  std::vector<std::string> questions;
  modal_player_t player;
  player.on_next<message_box_t>("the delete question", answer(&questions, "Yes"));
  player.on_next<message_box_t>("the not-empty question", [&](message_box_t &box) {
    // A site listed before the confirmed ones comes in while the box is open, and the list reloads.
    server.repository().add_site("aaa", "alice", "/a", "h");
    app().refresh_widgets(uint64_t(1) << akui_kind_sites, true);
    EXPECT_TRUE(wait_rows(*list, 3));
    answer(&questions, "No")(box);
  });
  (void)choose_from_menu(*list, 1, "Delete site...");
  settle();
  EXPECT_TRUE(player.done());
  EXPECT_EQ(questions.size(), 2u);
  EXPECT_FALSE(server.repository().has_site("bob_site"));
  EXPECT_TRUE(server.repository().has_site("aaa")) << "never confirmed";
  EXPECT_TRUE(server.repository().has_site("ws"));
  EXPECT_EQ(column(*list, 0), (strings {"aaa", "ws"}));
}

// As the expected outcome shows, the selected sites are deleted from the last selected row upward:
// s3 first, then s2, whose refusal stops the run before s1. The refused s2 and the untried s1 stay
// selected so the user can act on them again.
TEST_F(SitesView, ARefusedDeleteLeavesTheRowsNotDeletedYetSelected)
{
  for ( const char *name : {"s1", "s2", "s3"} )
    server.repository().add_site(name, "alice", "/r", "h");
  chooser_widget_t *list = open_list("open_sites_widget", "Sites");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(column(*list, 0), (strings {"bob_site", "s1", "s2", "s3", "ws"}));
  // s3 goes, s2 is refused.
  server.add_fault({server_fault_t::delay_reply, DEL_SITE, 0, RPC_OK, {}});
  server.add_fault({server_fault_t::raw_reply, DEL_SITE, 0, RPC_OK, {fail_frame(22, "alice")}});
  click_row(*list, 1);
  // Shift+click selects rows 1 to 3: s1, s2 and s3.
  click_row(*list, 3, Qt::ShiftModifier);
  std::vector<std::string> boxes;
  modal_player_t player;
  player.on_next<message_box_t>("the delete question", answer(&boxes, "Yes"));
  player.on_next<message_box_t>("the warning", [&](message_box_t &box) {
    // The test server deleted s2 before it sent the refusal: put it back, as a real refusal leaves it.
    server.repository().add_site("s2", "alice", "/r", "h");
    answer(&boxes, "OK")(box);
  });
  (void)choose_from_menu(*list, 3, "Delete site...");
  settle();
  EXPECT_TRUE(player.done());
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].rfind("Failed to delete site\n", 0), 0u) << boxes[1];
  // s3 is gone, and s2 is back in the list because the handler above restored it on the server.
  EXPECT_EQ(column(*list, 0), (strings {"bob_site", "s1", "s2", "ws"}));
  qvector<uint64_t> selected;
  // After the reload the selection is s1 and s2, which now stand on rows 1 and 2.
  ASSERT_EQ(list->get_selected_indexes(&selected), 2u);
  EXPECT_EQ(std::vector<uint64_t>(selected.begin(), selected.end()), (std::vector<uint64_t> {1, 2}))
    << "s1, never tried, and the refused s2";
}

// The delete question lists at most 30 names and counts the rest. Worked example: rows 0 to 30 are
// bob_site, then s100 to s129, 31 sites in all. The box lists bob_site and s100 to s128, which is
// 30 names, then "... + 1 more" for s129.
TEST_F(SitesView, DeletingManySitesListsThirtyNamesAndACount)
{
  for ( int i = 0; i < 30; ++i )
    server.repository().add_site("s" + std::to_string(100 + i), "alice", "/r", "h");
  chooser_widget_t *list = open_list("open_sites_widget", "Sites");
  ASSERT_NE(list, nullptr);
  // 32 rows: the 30 added sites plus bob_site and ws.
  ASSERT_EQ(list->table_model()->rowCount(), 32);
  click_row(*list, 0);
  click_row(*list, 30, Qt::ShiftModifier);
  std::vector<std::string> questions;
  modal_player_t player;
  player.on_next<message_box_t>("the delete question", answer(&questions, "No"));
  (void)choose_from_menu(*list, 30, "Delete site...");
  settle();
  ASSERT_EQ(questions.size(), 1u);
  std::string expected = "Do you really want to delete these sites?\nbob_site\n";
  for ( int i = 0; i < 29; ++i )
    expected += "s" + std::to_string(100 + i) + "\n";
  EXPECT_EQ(questions[0], expected + "... + 1 more\n");
  // The answer No sends no DEL_SITE at all.
  EXPECT_EQ(received(DEL_SITE), 0u);
}

// A reload restores the selection by site name. ws is selected on row 1. aaa then sorts in before
// it, ws moves to row 2, and row 2 is the one selected.
TEST_F(SitesView, AReloadKeepsTheSelectedNamesWhereverTheirRowsMoved)
{
  chooser_widget_t *list = open_list("open_sites_widget", "Sites");
  ASSERT_NE(list, nullptr);
  click_row(*list, 1);
  server.repository().add_site("aaa", "alice", "/a", "h");
  (void)choose_from_menu(*list, 1, "Refresh");
  ASSERT_TRUE(wait_rows(*list, 3));
  qvector<uint64_t> selected;
  ASSERT_EQ(list->get_selected_indexes(&selected), 1u);
  EXPECT_EQ(selected[0], 2u) << "ws moved from row 1 to row 2";
}

// "Use this site..." is offered only for a site that is the user's own and not current. bob_site
// (bob's) and ws (current) have no such entry. ws2, alice's own site with the same root, does:
// after Yes it becomes current and takes the bold mark from ws.
TEST_F(SitesView, UseThisSiteAsksAndSwitchesOnlyToAnotherOwnSite)
{
  server.repository().add_site("ws2", "alice", site_root, "alice-pc");
  chooser_widget_t *list = open_list("open_sites_widget", "Sites");
  ASSERT_NE(list, nullptr);
  for ( int row : {0, 1} )
  {
    click_row(*list, row);
    std::vector<std::string> entries;
    // choose_from_menu returns false when the named entry is missing from that row's menu.
    EXPECT_FALSE(choose_from_menu(*list, row, "Use this site...", &entries)) << "row " << row;
  }
  click_row(*list, 2);
  std::vector<std::string> questions;
  modal_player_t player;
  player.on_next<message_box_t>("the switch question", answer(&questions, "Yes"));
  ASSERT_TRUE(choose_from_menu(*list, 2, "Use this site..."));
  settle();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "Do you really want to switch to 'ws2'?");
  EXPECT_STREQ(app().current_site_name().c_str(), "ws2");
  EXPECT_TRUE(pump_until([&] { return row_bold(*list, 2) && !row_bold(*list, 1); }, std::chrono::seconds(2)));
}

// A reload while the switch question is open must not leave the row actions stale. After the
// switch, the menu on ws, now on row 2, offers the full set of entries again and asks to switch
// back.
TEST_F(SitesView, AListReloadedWhileTheSwitchQuestionShowsLeavesTheRowActionsToTheList)
{
  server.repository().add_site("ws2", "alice", site_root, "alice-pc");
  chooser_widget_t *list = open_list("open_sites_widget", "Sites");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(column(*list, 0), (strings {"bob_site", "ws", "ws2"}));
  click_row(*list, 2);
  {
    modal_player_t player;
    player.on_next<message_box_t>("the switch question", [&](message_box_t &box) {
      // A view reloads while the box holds the focus, and the actions are updated meanwhile.
      server.repository().add_site("aaa", "alice", "/a", "alice-pc");
      app().refresh_widgets(uint64_t(1) << akui_kind_sites, true);
      EXPECT_TRUE(wait_rows(*list, 4));
      // The question is answered with Yes only after the list already shows four rows, so the
      // switch runs after the reload.
      click(dialog_button(box, "Yes"));
    });
    ASSERT_TRUE(choose_from_menu(*list, 2, "Use this site..."));
    settle();
    ASSERT_TRUE(player.done());
  }
  ASSERT_STREQ(app().current_site_name().c_str(), "ws2");
  // aaa sorts first, so ws2 is now on row 3 and ws on row 2.
  ASSERT_EQ(column(*list, 0), (strings {"aaa", "bob_site", "ws", "ws2"}));
  ASSERT_TRUE(pump_until([&] { return row_bold(*list, 3); }, std::chrono::seconds(2)));

  // Back in the list, the menu on the old site offers that row's actions.
  click_row(*list, 2);
  std::vector<std::string> entries;
  std::vector<std::string> questions;
  modal_player_t back;
  back.on_next<message_box_t>("the switch-back question", answer(&questions, "No"));
  EXPECT_TRUE(choose_from_menu(*list, 2, "Use this site...", &entries));
  settle();
  // IsSupersetOf only requires these entries to be among those shown; others may appear too.
  EXPECT_THAT(entries, testing::IsSupersetOf({"Add new site...", "Delete site...", "Edit site...", "Refresh", "Copy",
                                              "Copy all", "Use this site..."}));
  EXPECT_EQ(questions, (strings {"Do you really want to switch to 'ws'?"}));
}

// Each failing step is reported in its own way, walked through in order on one list: a failed load
// is logged with no box; an add or edit whose site cannot be re-read shows a warning; a failed
// switch after a root move is logged with no sync question; a refused delete shows a warning and
// stops the run.
TEST_F(SitesView, EveryFailureIsReportedAsItsRowSays)
{
  server.repository().add_site("ws2", "alice", "/home/alice/two", "alice-pc");
  // Failed to retrieve sites: logged, no box, the load fails.
  {
    // Opening loads the list and the widget's first fill reloads it: both fail.
    for ( int i = 0; i < 2; ++i )
      server.add_fault({server_fault_t::raw_reply, GET_SITES, 0, RPC_OK, {fail_frame(22, "alice")}});
    modal_player_t no_box;
    // The list opens empty because both loads failed. The last argument is the expected row count.
    chooser_widget_t *list = open_list("open_sites_widget", "Sites", 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->table_model()->rowCount(), 0);
    EXPECT_TRUE(starts_with(log_since_mark(), "Failed to retrieve sites: "))
      << testing::PrintToString(log_since_mark());
  }
  // The widget stays open after the failed load, so it is found again by its title.
  chooser_widget_t *list = find_chooser_widget_by_title("Sites");
  ASSERT_NE(list, nullptr);
  (void)choose_from_menu(*list, -1, "Refresh");
  // A working refresh shows bob_site, ws and ws2.
  ASSERT_TRUE(wait_rows(*list, 3));

  // The new site cannot be fetched: a warning, no row.
  {
    std::vector<std::string> boxes;
    // The add itself goes through; only reading the new site back fails, so the list keeps its
    // three rows and no row is added for ws3.
    server.add_fault({server_fault_t::raw_reply, GET_SITE, 0, RPC_OK, {fail_frame(5, "ws3")}});
    modal_player_t player;
    player.on_next<ui_form_dialog_t>("the new-site form", [&](ui_form_dialog_t &dialog) {
      fill_new_site(dialog, "ws3", "/home/alice/three");
      click(dialog_button(dialog, "OK"));
    });
    player.on_next<message_box_t>("the warning", answer(&boxes, "OK"));
    (void)choose_from_menu(*list, 0, "Add new site...");
    settle();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Failed to retrieve the new site\n", 0), 0u) << boxes[0];
    EXPECT_EQ(list->table_model()->rowCount(), 3);
  }

  // The edited site cannot be fetched: a warning, the row as it was.
  {
    std::vector<std::string> boxes;
    server.add_fault({server_fault_t::raw_reply, GET_SITE, 0, RPC_OK, {fail_frame(5, "ws2")}});
    modal_player_t player;
    player.on_next<ui_form_dialog_t>("the edit form", [&](ui_form_dialog_t &dialog) {
      type_into(dialog, "Client host", QStringLiteral("elsewhere"));
      click(dialog_button(dialog, "OK"));
    });
    player.on_next<message_box_t>("the warning", answer(&boxes, "OK"));
    click_row(*list, 2);
    (void)choose_from_menu(*list, 2, "Edit site...");
    settle();
    ASSERT_EQ(boxes.size(), 1u);
    // The edit was sent; re-reading the edited site fails, the warning names that step, and the
    // row keeps its old client host.
    EXPECT_EQ(boxes[0].rfind("Failed to retrieve local site after editing it\n", 0), 0u) << boxes[0];
    EXPECT_EQ(row_texts(*list)[2][3], "alice-pc");
  }

  // The current site cannot be taken again after its root directory moved: logged, no sync question.
  {
    mark_log();
    // The root of ws, the current site on row 1, is moved. The USE_SITE that follows is refused,
    // so instead of a sync question only a log line appears.
    server.add_fault({server_fault_t::raw_reply, USE_SITE, 0, RPC_OK, {fail_frame(22, "alice")}});
    modal_player_t player;
    player.on_next<ui_form_dialog_t>("the edit form", [&](ui_form_dialog_t &dialog) {
      type_into(dialog, "Rootdir", QString::fromStdString(site_root + "-elsewhere"));
      click(dialog_button(dialog, "OK"));
    });
    click_row(*list, 1);
    (void)choose_from_menu(*list, 1, "Edit site...");
    settle();
    EXPECT_TRUE(player.done());
    EXPECT_TRUE(starts_with(log_since_mark(), "Failed to use the current local site after editing it: "))
      << testing::PrintToString(log_since_mark());
  }

  // A refused delete: a warning, and the run ends there.
  {
    std::vector<std::string> boxes;
    server.add_fault({server_fault_t::raw_reply, DEL_SITE, 0, RPC_OK, {fail_frame(22, "alice")}});
    modal_player_t player;
    player.on_next<message_box_t>("the question", answer(&boxes, "Yes"));
    player.on_next<message_box_t>("the warning", answer(&boxes, "OK"));
    click_row(*list, 0);
    // Ctrl+click adds row 2 to row 0, so two sites are chosen. Only one DEL_SITE goes out before
    // the refusal ends the run, and bob_site is still on the server.
    click_row(*list, 2, Qt::ControlModifier);
    (void)choose_from_menu(*list, 2, "Delete site...");
    settle();
    EXPECT_TRUE(player.done());
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].rfind("Failed to delete site\n", 0), 0u) << boxes[1];
    EXPECT_EQ(received(DEL_SITE), 1u) << "no further site is tried";
    EXPECT_TRUE(server.repository().has_site("bob_site"));
  }
}

// A lost connection during a delete is logged as a disconnection, not as a failed delete, and only
// the confirmation box appears. A later refresh over the dead connection yields an empty list and
// logs nothing.
TEST_F(SitesView, ALostConnectionIsLoggedAsDisconnectedWithoutABox)
{
  // A connection without the client's network handler: the lost stream is not reconnected.
  app().facade.set_connection(connect_alice());
  chooser_widget_t *list = open_list("open_sites_widget", "Sites");
  ASSERT_NE(list, nullptr);
  mark_log();
  // A fault with only its type set, for DEL_SITE. The expectations below show that the delete
  // request then loses the connection.
  server_fault_t drop;
  drop.on_type = DEL_SITE;
  server.add_fault(drop);
  std::vector<std::string> boxes;
  {
    modal_player_t player;
    player.on_next<message_box_t>("the question", answer(&boxes, "Yes"));
    click_row(*list, 0);
    (void)choose_from_menu(*list, 0, "Delete site...");
    settle();
  }
  // The only box is the confirmation question; no warning follows the lost connection.
  EXPECT_EQ(boxes.size(), 1u) << "the question only";
  EXPECT_TRUE(starts_with(log_since_mark(), "Disconnected from the server: "))
    << testing::PrintToString(log_since_mark());
  EXPECT_FALSE(starts_with(log_since_mark(), "Failed to delete site"));
  // Without a usable connection the list loads empty and says nothing.
  mark_log();
  (void)choose_from_menu(*list, 0, "Refresh");
  EXPECT_TRUE(wait_rows(*list, 0));
  EXPECT_TRUE(log_since_mark().empty()) << testing::PrintToString(log_since_mark());
}

// Records the server would never hold are fed to the list in a raw reply: empty fields, a
// 100000-character name, the largest last_used, control and format characters, bytes that are not
// valid UTF-8, an embedded NUL, and two sites with the same name. The list shows all seven rows in
// reply order.
TEST_F(SitesView, HostileSiteRecordsAreShownAndNeverCrash)
{
  site_list_packet_t reply(GET_SITES_RESULT);
  const auto site = [](std::string name, std::string user, std::string root, uint64_t used) {
    site_info_t info;
    info.name = qstring(name.data(), name.size());
    info.user = qstring(user.data(), user.size());
    info.root_dir = qstring(root.data(), root.size());
    info.client_host = "h";
    info.last_used = used;
    return info;
  };
  reply.sites.push_back(site("", "", "", 0));
  // ~uint64_t(0) is the largest last_used value, next to a very long name and root.
  reply.sites.push_back(site(std::string(100000, 'x'), "alice", std::string(5000, '/'), ~uint64_t(0)));
  reply.sites.push_back(site("c%s%n~<x>\x01\x1b[31m", "alice", "a\tb\nc", 1));
  reply.sites.push_back(site("\xff\xfe\xc3", "\xc3(", "/bad\x80utf8", 2));
  // The explicit length 10 keeps the NUL and the text after it; the site lambda copies data and
  // size into the qstring.
  reply.sites.push_back(site(std::string("nul\0inside", 10), "alice", "/n", 3));
  reply.sites.push_back(site("dup", "alice", "/one", 4));
  reply.sites.push_back(site("dup", "bob", "/two", 5));
  // Opening loads the list and the widget's first fill reloads it: both get the reply.
  for ( int i = 0; i < 2; ++i )
    server.add_fault({server_fault_t::raw_reply, GET_SITES, 0, RPC_OK, {packet_frame(reply)}});
  // Seven rows are expected, one for each record in the reply.
  chooser_widget_t *list = open_list("open_sites_widget", "Sites", 7);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->table_model()->rowCount(), 7);
  // The duplicates stay two separate rows: row 5 is alice's dup and row 6 is bob's.
  EXPECT_EQ(row_texts(*list)[5][0], "dup");
  EXPECT_EQ(row_texts(*list)[6][1], "bob");
  save_screenshot(*list->window(), QStringLiteral("sites_hostile"));
  // The edit form of a name full of form syntax opens with that name made harmless in its title.
  std::string title;
  {
    modal_player_t player;
    player.on_next<ui_form_dialog_t>("the edit form", [&](ui_form_dialog_t &dialog) {
      title = dialog.windowTitle().toStdString();
      click(dialog_button(dialog, "Cancel"));
    });
    click_row(*list, 2);
    (void)choose_from_menu(*list, 2, "Edit site...");
    settle();
  }
  // Trace of the title: in "c%s%n~<x>\x01\x1b[31m", each '%', '~', '<', '>', '\x01' and '\x1b'
  // becomes '_', while letters, digits and '[' are kept. The result is "c_s_n__x___[31m".
  EXPECT_EQ(title, "Edit site c_s_n__x___[31m");
  // A reload keeps the second of the duplicates by name: the first row of that name.
  click_row(*list, 6);
  (void)choose_from_menu(*list, 6, "Refresh");
  // The reload comes from the real test server, which has bob_site and ws only, so two rows
  // remain.
  ASSERT_TRUE(wait_rows(*list, 2));
  qvector<uint64_t> selected;
  ASSERT_EQ(list->get_selected_indexes(&selected), 1u);
  EXPECT_EQ(selected[0], 1u) << "dup is gone: the old index, clamped to the last row";
}

// A root exactly as long as the field holds is shown and kept whole when another field is edited.
// A longer root refuses the edit form itself, with a box naming the site, and sends nothing.
TEST_F(SitesView, ARootDirectoryIsAFolderPathThatIsNeverCut)
{
  // The longest root the field holds is shown whole and kept; a longer one is refused before anything is sent.
  const std::string fits = "/" + std::string(form_path_size - 2, 'f');
  const std::string too_long = "/" + std::string(400, 'r');
  server.repository().add_site("fits", "alice", fits, "alice-pc");
  server.repository().add_site("long", "alice", too_long, "alice-pc");
  chooser_widget_t *list = open_list("open_sites_widget", "Sites");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(column(*list, 0), (strings {"bob_site", "fits", "long", "ws"}));
  size_t shown = 0;
  bool browse = false;
  {
    modal_player_t player;
    player.on_next<ui_form_dialog_t>("the edit form", [&](ui_form_dialog_t &dialog) {
      shown = size_t(field_text(dialog, "Rootdir").size());
      // A "..." button in the form is the folder chooser beside Rootdir.
      browse = dialog_button(dialog, "...") != nullptr;
      type_into(dialog, "Client host", QStringLiteral("elsewhere"));
      click(dialog_button(dialog, "OK"));
    });
    click_row(*list, 1);
    (void)choose_from_menu(*list, 1, "Edit site...");
    settle();
  }
  EXPECT_EQ(shown, fits.size());
  EXPECT_TRUE(browse) << "a folder chooser beside the field";
  site_info_t stored;
  // Reading the site back through the facade shows the full root was resent unchanged with the new
  // host.
  ASSERT_EQ(app().facade.get_site(&stored, "fits"), 0);
  EXPECT_EQ(std::string(stored.root_dir.c_str()), fits);
  EXPECT_STREQ(stored.client_host.c_str(), "elsewhere");

  server.clear_received();
  std::vector<std::string> boxes;
  {
    modal_player_t player;
    player.on_next<message_box_t>("the refusal", answer(&boxes, "OK"));
    click_row(*list, 2);
    (void)choose_from_menu(*list, 2, "Edit site...");
    settle();
    EXPECT_TRUE(player.done());
  }
  EXPECT_EQ(boxes, strings {"The root directory of the site 'long' is too long to be edited here."});
  // The refusal comes before any request: received() is empty after the clear.
  EXPECT_TRUE(server.received().empty()) << "nothing sent";
  ASSERT_EQ(app().facade.get_site(&stored, "long"), 0);
  EXPECT_EQ(std::string(stored.root_dir.c_str()), too_long);
}

// A root of 301 characters typed into the new-site form is refused with a box when OK is pressed.
// The form stays open for a shorter root, and no EDIT_SITE is sent.
TEST_F(SitesView, ANewRootTooLongForTheFieldIsRefusedAndNothingSent)
{
  chooser_widget_t *list = open_list("open_sites_widget", "Sites");
  ASSERT_NE(list, nullptr);
  const QString too_long = QStringLiteral("/") + QString(300, QLatin1Char('r'));
  std::vector<std::string> boxes;
  QString shown_again;
  modal_player_t player;
  player.on_next<ui_form_dialog_t>("the new-site form", [&](ui_form_dialog_t &dialog) {
    EXPECT_NE(dialog_button(dialog, "..."), nullptr) << "a folder chooser beside the field";
    type_into(dialog, "Name", QStringLiteral("deep"));
    type_into(dialog, "Rootdir", too_long);
    // The refusal is played below; the form stays open for a shorter root, and is cancelled.
    click(dialog_button(dialog, "OK"));
    click(dialog_button(dialog, "Cancel"));
  });
  player.on_next<message_box_t>("the refusal", answer(&boxes, "OK"));
  (void)choose_from_menu(*list, 0, "Add new site...");
  settle();
  EXPECT_TRUE(player.done());
  ASSERT_EQ(boxes.size(), 1u);
  // The message starts with the limit in bytes; the rest of the box is not checked here.
  EXPECT_EQ(boxes[0].rfind("The path is too long (at most 259 bytes): ", 0), 0u) << boxes[0];
  EXPECT_EQ(received(EDIT_SITE), 0u);
  EXPECT_FALSE(server.repository().has_site("deep"));
}

// A plain user's first site is added, but the USE_SITE that makes it current is refused. No box
// appears and nothing is logged; the user simply stays without a current site.
TEST_F(SitesView, AFailedSwitchToTheFirstSiteIsNeitherLoggedNorShown)
{
  server.repository().add_user("carol", "pw", false);
  log_in("carol", "pw");
  chooser_widget_t *list = open_list("open_sites_widget", "Sites", 0);
  ASSERT_NE(list, nullptr);
  mark_log();
  server.add_fault({server_fault_t::raw_reply, USE_SITE, 0, RPC_OK, {fail_frame(22, "carol")}});
  {
    modal_player_t player;
    player.on_next<ui_form_dialog_t>("the new-site form", [&](ui_form_dialog_t &dialog) {
      fill_new_site(dialog, "carol_one", "/home/carol/one");
      click(dialog_button(dialog, "OK"));
    });
    (void)choose_from_menu(*list, -1, "Add new site...");
    ASSERT_TRUE(wait_rows(*list, 1));
    settle();
    EXPECT_TRUE(player.done()) << "no box";
  }
  EXPECT_EQ(received(USE_SITE), 1u);
  EXPECT_TRUE(log_since_mark().empty()) << testing::PrintToString(log_since_mark());
  // The refused switch leaves no current site, even though the row was added.
  EXPECT_TRUE(app().current_site_name().empty());
}

// Clearing Rootdir disables OK. A moved root on the current site then asks about a sync, and Yes
// sends exactly one SYNC_FILES for the whole site at revision_last. Local files is queued for
// refresh as well.
TEST_F(SitesView, AYesToTheSyncQuestionSyncsEveryFileOfTheMovedSiteAtTheLastRevision)
{
  chooser_widget_t *list = open_list("open_sites_widget", "Sites");
  ASSERT_NE(list, nullptr);
  click_row(*list, 1);
  bool ok_without_root = true;
  std::vector<std::string> questions;
  {
    modal_player_t player;
    player.on_next<ui_form_dialog_t>("the edit form", [&](ui_form_dialog_t &dialog) {
      type_into(dialog, "Rootdir", QString());
      ok_without_root = dialog_button(dialog, "OK")->isEnabled();
      type_into(dialog, "Rootdir", QString::fromStdString(site_root + "-moved"));
      click(dialog_button(dialog, "OK"));
    });
    player.on_next<message_box_t>("the sync question", answer(&questions, "Yes"));
    app().refresh_widgets(all_widget_kinds, false);
    // Clearing here leaves only the requests of this edit for the SYNC_FILES count and the
    // decoding below.
    server.clear_received();
    (void)choose_from_menu(*list, 1, "Edit site...");
    settle();
    EXPECT_TRUE(player.done());
  }
  EXPECT_FALSE(ok_without_root) << "a site needs a root directory";
  ASSERT_EQ(questions.size(), 1u);
  ASSERT_EQ(received(SYNC_FILES), 1u);
  for ( const recorded_frame_t &frame : server.received() )
  {
    if ( frame.type != SYNC_FILES )
      continue;
    // The recorded body is decoded with the client's own packet type and protocol version to check
    // the fields the client put in.
    path_query_packet_t sync(SYNC_FILES);
    const uint8_t *cursor = frame.body.data();
    size_t remaining = frame.body.size();
    ASSERT_TRUE(sync.deserialize(cursor, remaining, ARKIVE_PROTOCOL_VERSION));
    // No patterns means the request covers every file of the site.
    EXPECT_TRUE(sync.patterns.empty()) << "every file of the site";
    EXPECT_EQ(sync.revision, revision_last);
    EXPECT_EQ(sync.options, 5);
  }
  EXPECT_NE(app().pending_refresh_mask() & (uint64_t(1) << akui_kind_local_files), 0u);
}

// With filters already on the server, editing only the host sends one EDIT_SITE and no
// SET_SITE_FILTERS, and the server's filters stay as they were. An empty User disables OK for an
// administrator.
TEST_F(SitesView, TheFiltersASiteHasAreNotSentAgainWhenOnlyItsHostChanges)
{
  qvector<qstring> lines;
  lines.push_back("//depot/a/...");
  lines.push_back("  !//depot/a/b.txt");
  // The filters are stored through the facade before the list opens, so the edit form loads them
  // from the server.
  ASSERT_EQ(app().facade.set_site_filters(lines, "bob_site"), 0);
  chooser_widget_t *list = open_list("open_sites_widget", "Sites");
  ASSERT_NE(list, nullptr);
  click_row(*list, 0);
  server.clear_received();
  bool ok_without_user = true;
  {
    modal_player_t player;
    player.on_next<ui_form_dialog_t>("the edit form opened by Enter", [&](ui_form_dialog_t &dialog) {
      type_into(dialog, "User", QString());
      ok_without_user = dialog_button(dialog, "OK")->isEnabled();
      type_into(dialog, "User", QStringLiteral("bob"));
      type_into(dialog, "Client host", QStringLiteral("bob-laptop"));
      click(dialog_button(dialog, "OK"));
    });
    // Return on the selected row opens bob_site's edit form.
    press(*list, Qt::Key_Return);
    settle();
    EXPECT_TRUE(player.done());
  }
  EXPECT_FALSE(ok_without_user) << "an administrator names the owner";
  EXPECT_EQ(received(EDIT_SITE), 1u);
  EXPECT_EQ(received(SET_SITE_FILTERS), 0u);
  EXPECT_EQ(filters_of("bob_site"), (strings {"//depot/a/...", "  !//depot/a/b.txt"}));
  EXPECT_EQ(row_texts(*list)[0][3], "bob-laptop");
}

// "Edit site..." on two sites; while the first form is open the list reloads with a new first row: the second form
// is the second chosen site's, not the one that now stands on its row.
TEST_F(SitesView, EditingTwoSitesEditsEachChosenSiteAfterAReloadMovedTheRows)
{
  chooser_widget_t *list = open_list("open_sites_widget", "Sites");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(column(*list, 0), (strings {"bob_site", "ws"}));
  click_row(*list, 0);
  // Ctrl+click adds ws to the selection, so bob_site and ws are both chosen.
  click_row(*list, 1, Qt::ControlModifier);
  std::vector<std::string> roots;
  bool reloaded = false;
  {
    modal_player_t player;
    player.on_next<ui_form_dialog_t>("the edit form of bob_site", [&](ui_form_dialog_t &dialog) {
      roots.push_back(field_text(dialog, "Rootdir").toStdString());
      server.repository().add_site("aaa", "alice", "/srv/aaa", "alice-pc");
      app().refresh_widgets(uint64_t(1) << akui_kind_sites, true);
      // The refresh timer is fired directly so the reload happens while bob_site's form is still
      // open, not after it closes.
      app().on_dirty_widgets_refresh_timer();
      reloaded = wait_rows(*list, 3);
      click(dialog_button(dialog, "Cancel"));
    });
    player.on_next<ui_form_dialog_t>("the edit form of ws", [&](ui_form_dialog_t &dialog) {
      roots.push_back(field_text(dialog, "Rootdir").toStdString());
      click(dialog_button(dialog, "Cancel"));
    });
    (void)choose_from_menu(*list, 1, "Edit site...");
    settle();
    EXPECT_TRUE(player.done());
  }
  ASSERT_TRUE(reloaded);
  // The second root is site_root, ws's root, and not bob_site's, although bob_site now stands on
  // the second chosen row.
  EXPECT_EQ(roots, (strings {"/home/bob/work", site_root}));
}

} // namespace
