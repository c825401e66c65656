// The first connection from a host: the login uses the site the user and host name suggest when the server
// knows it, and otherwise asks for a work directory in the new-site form, adds the site, uses and remembers it.
// Played with real key and mouse events against the test server.
#include "client/app/akui_app.h"
#include "client/app/client_config.h"
#include "forms/form_widget.h"
#include "forms/inputs/form_dialog.h"
#include "repo/login_credentials.h"
#include "tests/client/admin_views_fixture.h"
#include "tests/client/client_session.h"
#include "tests/forms/modal_player.h"
#include "tests/repo/test_server_client.h"
#include "tests/ui/app/event_pump.h"
#include "tests/ui/app/screenshots.h"
#include "ui/message_box.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

// A reference to the client configuration's default credentials, which the tests change in place.
arkive_credentials_t &defaults()
{
  return client_config().default_credentials;
}

class FirstConnection : public test_server_fixture_t
{
protected:
  // Bob's credentials are saved with his password and no default site, and the defaults are then
  // emptied and reloaded from what was saved, as a fresh start would load them.
  void SetUp() override
  {
    test_server_fixture_t::SetUp();
    app().set_connection(nullptr);
    defaults() = arkive_credentials_t();
    defaults().host = "127.0.0.1";
    defaults().port = server.tls_port();
    defaults().user = "bob";
    // Bob's password is stored, no default site: the start logs in without the Connect dialog.
    arkive_credentials_t saved = defaults();
    saved.password = "builder";
    qstring error;
    ASSERT_TRUE(saved.save(&error)) << error.c_str();
    // The flag starts false so that a later check finding it true shows the login set it.
    set_store_credentials_flag(false);
    (void)defaults().save_default_site(nullptr);
    defaults() = arkive_credentials_t();
    load_saved_credentials(&defaults());
    // The suggested name is "bob_" followed by the computer name cut at its first '.', so a
    // computer named "host.lan" gives "bob_host".
    proposal = "bob_" + std::string(app().computer_name_text().c_str());
    proposal = proposal.substr(0, proposal.find('.'));
  }
  void TearDown() override
  {
    (void)pump_until([] { return false; }, std::chrono::milliseconds(20));
    app().set_connection(nullptr);
    app().connection_info();
    set_store_credentials_flag(false);
    defaults() = arkive_credentials_t();
  }

  // The site is set to "?" before loading; nullopt means no default site is stored.
  std::optional<std::string> stored_default_site()
  {
    arkive_credentials_t stored = defaults();
    stored.site = "?";
    if ( !stored.load_default_site() )
      return std::nullopt;
    return std::string(stored.site.c_str());
  }

  std::vector<std::string> log_in_past_a_refused_add(const char *owner, bool box_expected);

  std::string proposal;
};

TEST_F(FirstConnection, TheSuggestedSiteIsUsedWhenTheServerKnowsIt)
{
  // With the suggested site already on the server, the login must not show the form; the player
  // has no dialog to play.
  server.repository().add_site(proposal, "bob", "/home/bob/known", "bob-pc");
  modal_player_t no_form;
  EXPECT_TRUE(app().perform_login(true));
  EXPECT_STREQ(app().current_site_name().c_str(), proposal.c_str());
}

TEST_F(FirstConnection, WithoutItTheFormAsksForAWorkDirectoryAndTheNewSiteIsUsedAndRemembered)
{
  std::string title;
  std::vector<std::string> labels;
  bool name_shown = true;
  bool browse = false;
  modal_player_t player;
  // Records the form's title, visible labels and fields, then fills Rootdir with a directory of
  // its own and presses OK.
  player.on_next<ui_form_dialog_t>("the first-connection form", [&](ui_form_dialog_t &dialog) {
    title = dialog.windowTitle().toStdString();
    for ( QLabel *label : dialog.findChildren<QLabel *>() )
      if ( label->isVisible() )
        labels.push_back(label->text().toStdString());
    name_shown = form_field(dialog, "Name") != nullptr;
    browse = dialog_button(dialog, "...") != nullptr;
    type_into(dialog, "Rootdir", QString::fromStdString(site_root + "-bob"));
    save_screenshot(dialog, QStringLiteral("first_connection_form"));
    click(dialog_button(dialog, "OK"));
  });
  EXPECT_TRUE(app().perform_login(true));
  EXPECT_TRUE(player.done());
  EXPECT_EQ(title, "Please specify a work directory.");
  EXPECT_NE(std::find(labels.begin(), labels.end(),
                      "It appears this is your first connection to the ZUK Kollab server from this host."),
            labels.end())
    << testing::PrintToString(labels);
  EXPECT_FALSE(name_shown) << "the suggested name is the site's";
  EXPECT_TRUE(browse) << "a folder chooser beside the Rootdir field";
  EXPECT_TRUE(server.repository().has_site(proposal));
  EXPECT_STREQ(app().current_site_name().c_str(), proposal.c_str());
  EXPECT_TRUE(get_store_credentials_flag());
  EXPECT_EQ(stored_default_site(), proposal);
}

// The suggested site already on the server, owned by the owner, and the first quiet switch to it refused: the
// form is filled and sent; the first lines of the boxes that follow are collected.
std::vector<std::string> FirstConnection::log_in_past_a_refused_add(const char *owner, bool box_expected)
{
  // The suggested site is registered under the given owner, and the server's reply to USE_SITE is
  // replaced by a failure frame, so the switch to that site is refused.
  server.repository().add_site(proposal, owner, "/home/taken", "pc");
  server.add_fault({server_fault_t::raw_reply, USE_SITE, 0, RPC_OK, {fail_frame(22, "bob")}});
  std::vector<std::string> boxes;
  modal_player_t player;
  player.on_next<ui_form_dialog_t>("the first-connection form", [&](ui_form_dialog_t &dialog) {
    type_into(dialog, "Rootdir", QStringLiteral("/home/bob/anywhere"));
    click(dialog_button(dialog, "OK"));
  });
  // A box handler is set only when a refusal box is expected, so an unexpected box is not played.
  if ( box_expected )
    player.on_next<message_box_t>("the refusal", [&](message_box_t &box) {
      const std::string text = box.text().toStdString();
      boxes.push_back(text.substr(0, text.find('\n')));
      click(dialog_button(box, "OK"));
    });
  EXPECT_TRUE(app().perform_login(true));
  EXPECT_TRUE(player.done());
  return boxes;
}

TEST_F(FirstConnection, ARefusedAddOfTheSuggestedSiteIsNotReportedAndTheLoginUsesThatSite)
{
  // When bob owns the site, the refusal shows no box and the login still ends on the suggested
  // site.
  EXPECT_TRUE(log_in_past_a_refused_add("bob", false).empty());
  EXPECT_STREQ(app().current_site_name().c_str(), proposal.c_str());
}

TEST_F(FirstConnection, WhenTheSuggestedSiteIsAnotherUsersOnlyTheRefusedSwitchIsReported)
{
  // When alice owns it, only the refused switch is reported, and the login ends with no current
  // site.
  EXPECT_EQ(log_in_past_a_refused_add("alice", true), std::vector<std::string> {"Failed to switch to local site"});
  EXPECT_TRUE(app().current_site_name().empty());
}

} // namespace
