// The About box: its widgets, the version text's rule and cache, and a real click on Ok.
#include "client/views/about_dialog.h"

#include "client/app/akui_app.h"
#include "tests/client/client_session.h"
#include "tests/repo/test_server_client.h"
#include "tests/ui/app/screenshots.h"
#include "ui/ui_action_registry.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

TEST(AboutBox, VersionRule)
{
  const struct
  {
    const char *raw;
    const char *shown;
  } rows[] = {
    {"1.2.3.456", "1.2.30456"},  // three characters after the last ".": it becomes "0"
    {"1.2.3.0456", "1.2.30456"}, // four: it is removed
    {"1.2.3.4", "1.2.304"},
    {"10.0.0.12345", "10.0.012345"},
    {"1.", "10"},
    {"7", "?"}, // no "."
    {"", "?"},
    {nullptr, "?"}, // no version at all
  };
  for ( const auto &row : rows )
  {
    // Names the failing row, with a readable label for the null case.
    SCOPED_TRACE(row.raw != nullptr ? row.raw : "(none)");
    EXPECT_STREQ(file_version_text(row.raw).c_str(), row.shown);
  }
}

// The cache calls its reader only on the first get and answers the stored, formatted text
// afterwards.
TEST(AboutBox, TheVersionIsReadOnce)
{
  file_version_cache_t cache;
  int reads = 0;
  const auto reader = [&reads] {
    ++reads;
    return "3.1.4.159";
  };
  EXPECT_STREQ(cache.get(reader).c_str(), "3.1.40159");
  EXPECT_STREQ(cache.get(reader).c_str(), "3.1.40159");
  EXPECT_EQ(reads, 1);

  // The program's real version must be readable, so it is neither empty nor the "?" of an unusable
  // version.
  const qstring &program = read_file_version_string();
  EXPECT_FALSE(program.empty());
  EXPECT_STRNE(program.c_str(), "?");
  // The same object comes back on each call, as the address comparison shows.
  EXPECT_EQ(&read_file_version_string(), &program);
}

TEST(AboutBox, TheActionRow)
{
  // The about action has text and an icon, all 64 widget-kind bits set and a refresh mask of 0.
  ui_action_t *action = find_ui_action("about");
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->qaction()->text(), QStringLiteral("About program..."));
  EXPECT_FALSE(action->qaction()->icon().isNull());
  EXPECT_EQ(action->widget_kinds, ~uint64_t(0));
  EXPECT_EQ(action->refresh_mask, 0u);
}

// Runs the action "about" and, once the box is the active modal window, lets look at it, then clicks its Ok
// button; false when the box never came.
bool play_about(const std::function<void(about_dialog_t &)> &look)
{
  // Set once the box has been handled, so later ticks that still see the box while it closes do
  // nothing.
  bool acted = false;
  QTimer timer;
  timer.setInterval(5);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto *dialog = qobject_cast<about_dialog_t *>(QApplication::activeModalWidget());
    // Acts only when the box is both the active modal widget and the active window, so the click
    // reaches a shown, focused box.
    if ( dialog == nullptr || !dialog->isActiveWindow() || acted )
      return;
    acted = true;
    timer.stop();
    look(*dialog);
    auto *box = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    ASSERT_NE(box, nullptr);
    QPushButton *ok = box->button(QDialogButtonBox::Ok);
    ASSERT_NE(ok, nullptr);
    // A real mouse click on the centre of Ok, so the box closes through its own button handling.
    QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
  });
  timer.start();
  // The timer's ticks are handled while this call runs, which is when the box can be found; the
  // action answers 1 after the click closed it.
  EXPECT_EQ(run_about_action(nullptr), 1);
  return acted;
}

// Only labels with text are collected, so empty labels do not count toward the expected four.
QStringList label_texts(const about_dialog_t &dialog)
{
  QStringList texts;
  for ( QLabel *label : dialog.findChildren<QLabel *>() )
    if ( !label->text().isEmpty() )
      texts << label->text();
  return texts;
}

TEST(AboutBox, ShowsTheProductAndVersionAndOkClosesIt)
{
  QString title;
  QStringList texts;
  bool copyright = false;
  bool no_close = false;
  bool no_help = false;
  int buttons = 0;
  ASSERT_TRUE(play_about([&](about_dialog_t &dialog) {
    title = dialog.windowTitle();
    texts = label_texts(dialog);
    copyright = dialog.findChild<QLabel *>(QStringLiteral("copyright")) != nullptr;
    no_close = !dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint);
    no_help = !dialog.windowFlags().testFlag(Qt::WindowContextHelpButtonHint);
    if ( auto *box = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox")) )
      buttons = int(box->buttons().size());
    save_screenshot(dialog, QStringLiteral("shown"));
  }));
  EXPECT_EQ(title, QStringLiteral("About"));
  ASSERT_GE(texts.size(), 4);
  EXPECT_TRUE(texts.contains(QStringLiteral("<b>ZUK Kollab - Collaborative reverse-engineering work</b>")));
  // The expected line is built from read_file_version_string, so it holds whatever version this
  // build reports.
  const QString version = QStringLiteral("Version ") + QString::fromUtf8(read_file_version_string().c_str())
                          + QStringLiteral(" Linux x86-64 (64-bit address size)");
  EXPECT_TRUE(texts.contains(version)) << texts.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(copyright);
  EXPECT_TRUE(no_close);
  EXPECT_TRUE(no_help);
  EXPECT_EQ(buttons, 1);
  // No modal widget remains, so the Ok click closed the box.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

class AboutBoxConnected : public test_server_fixture_t
{
protected:
  // Undoes the connection and server identity a test sets, so later tests see a disconnected app
  // with default server info.
  void TearDown() override
  {
    app().set_connection(nullptr);
    app().server_info = arkive_server_info_t();
  }
};

TEST_F(AboutBoxConnected, NamesTheServerInBoldAsTextWhileConnected)
{
  app().set_connection(connect_alice());
  // The title holds an ampersand and tag markup so escaping is checked. The label wraps the
  // escaped title in bold, and rendering that HTML gives back the title's literal characters.
  app().server_info.identity.title = "R&D <b>main</b> server";
  QString server_label;
  QString shown_as;
  ASSERT_TRUE(play_about([&](about_dialog_t &dialog) {
    if ( auto *label = dialog.findChild<QLabel *>(QStringLiteral("server")) )
    {
      server_label = label->text();
      QTextDocument document;
      document.setHtml(label->text());
      shown_as = document.toPlainText();
    }
    save_screenshot(dialog, QStringLiteral("server_title"));
  }));
  EXPECT_EQ(server_label.toStdString(), "<b>R&amp;D &lt;b&gt;main&lt;/b&gt; server</b>");
  EXPECT_EQ(shown_as.toStdString(), "R&D <b>main</b> server");

  // Not connected: no server line, whatever was known before.
  app().set_connection(nullptr);
  // Starts true so only a shown box without the server label can make it false.
  bool server_line = true;
  ASSERT_TRUE(play_about([&](about_dialog_t &dialog) {
    server_line = dialog.findChild<QLabel *>(QStringLiteral("server")) != nullptr;
  }));
  EXPECT_FALSE(server_line);
}

} // namespace
