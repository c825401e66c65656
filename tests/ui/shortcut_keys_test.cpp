// Configured shortcuts reach their actions: real key presses on a shown window trigger them.
#include "core/cfg_reader.h"
#include "tests/support/interr_capture.h"
#include "tests/ui/app/test_app.h"
#include "ui/shortcut_config.h"
#include "ui/shortcut_table.h"
#include "ui/ui_action.h"
#include "ui/ui_action_registry.h"

#include <QAction>
#include <QSet>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// Counters live at namespace scope because activate takes a plain function pointer, which only
// capture-free lambdas convert to.
int presses_configured = 0;
int presses_enter = 0;
int presses_default = 0;

// Quoted names become legacy key assignments, as in the configuration test; other names stay
// unrecognised.
intptr_t assignment_handler(token_reader_t *reader, const lexer_token_t *name, const lexer_token_t *value)
{
  if ( name->kind != TOKEN_STRING )
    return CFG_RESULT_UNRECOGNISED;
  parse_key_assignment(reader, name->text.c_str(), value, false);
  return CFG_RESULT_OK;
}

TEST(ShortcutKeys, ConfiguredShortcutsTriggerTheirActions)
{
  // The registry is cleared at the start and again at the end, so actions from other tests cannot
  // take these keys.
  ui_action_registry_t &registry = *test_app().get_action_registry();
  registry.clear();
  struct row_t
  {
    const char *name;
    const char *shortcut;
    int (*activate)(ui_action_activation_ctx_t *);
  };
  // Only keys.default brings its own shortcut; the other two get theirs from the configuration
  // read below.
  const row_t rows[] = {
    {"keys.configured", nullptr, [](ui_action_activation_ctx_t *) { return ++presses_configured; }},
    {"keys.enter", nullptr, [](ui_action_activation_ctx_t *) { return ++presses_enter; }},
    {"keys.default", "Ctrl+Shift+F2", [](ui_action_activation_ctx_t *) { return ++presses_default; }},
  };
  std::vector<action_desc_t> descs(std::size(rows));
  for ( size_t i = 0; i < std::size(rows); ++i )
  {
    descs[i].name = rows[i].name;
    descs[i].label = rows[i].name;
    descs[i].shortcut = rows[i].shortcut;
    descs[i].activate = rows[i].activate;
    // All bits set: the actions are allowed in every kind of widget.
    descs[i].widget_kinds = ~uint64_t(0);
    ASSERT_NE(registry.register_core_action(descs[i]), nullptr);
  }

  const config_keyword_t keywords[] = {
    {"SHORTCUTS", uint64_t(reinterpret_cast<uintptr_t>(&apply_shortcuts_directive)), CFG_HANDLER, 0, 0},
  };
  // The 0 selects reading the given text directly rather than a file.
  ASSERT_TRUE(read_config_source("SHORTCUTS = { legacy: { \"keys.configured\": \"Ctrl-Shift-F11\" } }\n"
                                 "\"keys.enter\" = \"Ctrl-Enter\"\n",
                                 0, keywords, std::size(keywords), assignment_handler, nullptr, 0, nullptr));
  // Applied once per process; when an earlier test of this process applied it, apply these two by hand.
  if ( interr_number([] { apply_actions_shortcuts_config(); }) == INTERR_SHORTCUTS_APPLIED_TWICE )
    for ( const char *name : {"keys.configured", "keys.enter"} )
      find_ui_action(name)->apply_shortcuts();

  // Key clicks are sent only once the window is reported active, since they are sent to this
  // window.
  QWidget *window = test_app().main_window();
  window->show();
  QApplication::setActiveWindow(window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));

  QTest::keyClick(window, Qt::Key_F11, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(presses_configured, 1);
  QTest::keyClick(window, Qt::Key_F2, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(presses_default, 1);
  // The action was configured with Ctrl-Enter, yet Ctrl+Return also triggers it.
  QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(presses_enter, 1) << "Ctrl+Return answers a binding to Ctrl+Enter";
  QTest::keyClick(window, Qt::Key_Enter, Qt::ControlModifier);
  EXPECT_EQ(presses_enter, 2);
  // Ctrl+F11 without Shift is a different combination and must leave the counter at 1.
  QTest::keyClick(window, Qt::Key_F11, Qt::ControlModifier);
  EXPECT_EQ(presses_configured, 1) << "another combination does nothing";

  // A user list replaces the configured keys at once; an empty one removes them.
  ui_action_t *configured = find_ui_action("keys.configured");
  // The property takes the legacy "Alt-F11" form; afterwards Ctrl+Shift+F11 no longer triggers the
  // action.
  ASSERT_TRUE(configured->apply_property(ACTION_PROP_SHORTCUTS, "Alt-F11"));
  QTest::keyClick(window, Qt::Key_F11, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(presses_configured, 1);
  QTest::keyClick(window, Qt::Key_F11, Qt::AltModifier);
  EXPECT_EQ(presses_configured, 2);
  // An empty text clears the list, so Alt+F11 stops working as well.
  ASSERT_TRUE(configured->apply_property(ACTION_PROP_SHORTCUTS, ""));
  QTest::keyClick(window, Qt::Key_F11, Qt::AltModifier);
  EXPECT_EQ(presses_configured, 2);

  window->hide();
  registry.clear();
}

// The counter is reset before each key order inside the test.
int presses_both = 0;

TEST(ShortcutKeys, EnterAndReturnListedTogetherBothWork)
{
  ui_action_registry_t &registry = *test_app().get_action_registry();
  registry.clear();
  action_desc_t desc;
  desc.name = "keys.both";
  desc.label = "Both";
  desc.activate = [](ui_action_activation_ctx_t *) { return ++presses_both; };
  desc.widget_kinds = ~uint64_t(0);
  ui_action_t *action = registry.register_core_action(desc);
  ASSERT_NE(action, nullptr);

  QWidget *window = test_app().main_window();
  window->show();
  QApplication::setActiveWindow(window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));

  // The Return that Enter brings along may already be listed; a key given twice to Qt would answer to nothing.
  for ( const char *keys : {"Ctrl-Enter,Ctrl-Return", "Ctrl-Return,Ctrl-Enter"} )
  {
    // Both orders must give the same result, whichever of Return and Enter is listed first.
    ASSERT_TRUE(action->apply_property(ACTION_PROP_SHORTCUTS, keys));
    const QList<QKeySequence> shortcuts = action->qaction()->shortcuts();
    // The set size equals the list size only when no key sequence is listed twice.
    EXPECT_EQ(QSet<QKeySequence>(shortcuts.begin(), shortcuts.end()).size(), shortcuts.size()) << keys;
    presses_both = 0;
    QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(presses_both, 1) << keys;
    // The keypad Enter is sent with KeypadModifier, as a real keypad key press would be.
    QTest::keyClick(window, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(presses_both, 2) << keys;
  }

  window->hide();
  registry.clear();
}

} // namespace
