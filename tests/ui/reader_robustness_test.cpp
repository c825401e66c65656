// Layouts, shortcuts and stored states in hostile shapes (deep nesting, chains of templates, huge counts, cut
// blobs): each is read on the GUI thread under the watchdog and either applies or is refused, never hangs. Stored
// desktops have theirs beside the other desktop tests (desktop_layout_test.cpp).
#include "core/byte_cursor.h"
#include "core/cfg_reader.h"
#include "core/json_reader.h"
#include "tests/support/recording_ui_callback.h"
#include "tests/ui/app/test_app.h"
#include "tests/ui/gui_watchdog.h"
#include "ui/header_visibility.h"
#include "ui/shortcut_config.h"
#include "ui/shortcut_text.h"
#include "ui/window_geometry.h"

#include <QHeaderView>
#include <QMenuBar>
#include <QStandardItemModel>
#include <QToolBar>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

// Joins `times` copies of `piece` with `separator` between them and none before the first, so
// ("a", 3, ",") gives "a,a,a"; a count of zero or less gives an empty string.
std::string hostile_repeat(const std::string &piece, int times, const char *separator = "")
{
  std::string out;
  for ( int i = 0; i < times; ++i )
    out += (i == 0 ? "" : separator) + piece;
  return out;
}

// Builds a one-element JSON array whose menu holds a menu in its actions `depth` times over, with
// "open" innermost; both repeats use the same count, so the brackets balance, and depth 1 gives
// [{"label":"x","actions":["open"]}].
std::string hostile_nested_menus(int depth)
{
  return "[" + hostile_repeat(R"({"label":"x","actions":[)", depth) + R"("open")" + hostile_repeat("]}", depth) + "]";
}

// A chain of menus, each a template of the one before it.
std::string hostile_template_chain(int length)
{
  // Only m0 lists actions of its own; each later m<i> takes m<i-1> as its template and removes
  // "save", so a length of 3 yields m0, m1 on m0, and m2 on m1.
  std::string out = R"([{"name":"m0","label":"m0","actions":["open","save"]})";
  for ( int i = 1; i < length; ++i )
    out += R"(,{"name":"m)" + std::to_string(i) + R"(","label":"x","template":{"name":"m)" + std::to_string(i - 1)
           + R"(","remove":["save"]}})";
  return out + "]";
}

// Registers "open" and "save" only when the registry lacks them, so the layouts below can name
// both in any test order.
class ReaderRobustness : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Checks each name separately, so one name already present does not keep the other from being
    // registered.
    for ( const char *name : {"open", "save"} )
    {
      if ( test_app().get_action_registry()->find_action(name) == nullptr )
      {
        ASSERT_TRUE(register_plain_action(name, name, &handler_, this)) << name;
      }
    }
  }

  idle_action_handler_t handler_;
};

TEST_F(ReaderRobustness, HostileMenuAndToolbarLayoutsEndInBoundedTime)
{
  struct case_t
  {
    const char *name;
    std::string text;
    bool menus;
    // Compared with the menu bar's top-level actions for menu cases, or with `toolbars_added` for
    // toolbar cases.
    int top_level; // menus or toolbars built
  };
  const case_t cases[] = {
    {"submenus nested two hundred deep", hostile_nested_menus(200), true, 0},
    {"ten thousand menus", "[" + hostile_repeat(R"({"name":"m","label":"m","actions":["open"]})", 10000, ",") + "]",
     true, 10000},
    {"a menu of a hundred thousand items",
     R"([{"name":"big","label":"b","actions":[)" + hostile_repeat(R"("open")", 100000, ",") + "]}]", true, 1},
    {"a chain of two thousand templates", hostile_template_chain(2000), true, 2000},
    {"a template removing a hundred thousand names",
     R"([{"name":"t","label":"t","actions":["open"]},{"name":"c","label":"c","template":{"name":"t","remove":[)"
       + hostile_repeat(R"("nosuch")", 100000, ",") + "]}}]",
     true, 1},
    {"a menu its own template", R"([{"name":"self","label":"s","template":{"name":"self"}}])", true, 0},
    {"two menus each the other's template",
     R"([{"name":"a","label":"a","template":{"name":"b"}},{"name":"b","label":"b","template":{"name":"a"}}])", true, 0},
    {"ten thousand toolbars",
     "[" + hostile_repeat(R"({"name":"t","label":"t","actions":["open","-"]})", 10000, ",") + "]", false,
     test_main_window_t::max_configured_toolbars},
    {"a toolbar of twenty thousand special items",
     R"([{"name":"t","label":"t","actions":[)" + hostile_repeat(R"("@probe")", 20000, ",") + "]}]", false, 1},
  };
  // Each case gets a new window, so the counts of one case never add to those of the next; text
  // that fails to parse fails the case before anything is built.
  for ( const case_t &c : cases )
  {
    json_value_t value;
    ASSERT_EQ(json_parse_text(&value, c.text.c_str()), 0) << c.name;
    recording_ui_callback_t ui;
    auto window = std::make_unique<test_main_window_t>();
    // Only the build runs on the GUI thread under the 60-second watchdog; the count is taken
    // afterwards on the calling thread.
    run_on_gui_thread_with_watchdog(c.name, std::chrono::seconds(60), [&] {
      if ( c.menus )
        window->create_menus_from_desc(*value.u.arr);
      else
        window->create_toolbars_from_desc(*value.u.arr);
    });
    const int built = c.menus ? int(window->menuBar()->actions().size()) : int(window->toolbars_added.size());
    EXPECT_EQ(built, c.top_level) << c.name;
  }
}

// Assignments named by a string go to `parse_key_assignment`; a name of any other token kind is
// reported back to the reader as unrecognised.
intptr_t hostile_assignment_handler(token_reader_t *reader, const lexer_token_t *name, const lexer_token_t *value)
{
  if ( name->kind != TOKEN_STRING )
    return CFG_RESULT_UNRECOGNISED;
  parse_key_assignment(reader, name->text.c_str(), value, false);
  return CFG_RESULT_OK;
}

TEST_F(ReaderRobustness, HostileShortcutConfigurationsEndInBoundedTime)
{
  // Binds the SHORTCUTS keyword to `apply_shortcuts_directive` as a handler, with the function's
  // address kept in the 64-bit field of the entry.
  const config_keyword_t keywords[] = {
    {"SHORTCUTS", uint64_t(reinterpret_cast<uintptr_t>(&apply_shortcuts_directive)), CFG_HANDLER, 0, 0},
  };
  struct case_t
  {
    const char *name;
    std::string text;
  };
  const case_t cases[] = {
    {"ten thousand actions", "SHORTCUTS = { legacy: {" + hostile_repeat(R"("robust.a": "Ctrl+A")", 10000, ",") + "} }"},
    {"a list of ten thousand keys",
     R"(SHORTCUTS = { new: { "robust.b": [)" + hostile_repeat(R"("Ctrl+B")", 10000, ",") + "] } }"},
    {"arrays nested a thousand deep",
     R"(SHORTCUTS = { new: { "robust.c": )" + hostile_repeat("[", 1000) + hostile_repeat("]", 1000) + " } }"},
    {"a key list of ten thousand parts", R"("robust.d" = ")" + hostile_repeat("Ctrl-D", 10000, ",") + "\""},
    {"ten thousand assignments", hostile_repeat(R"("robust.e" = "F5")", 10000, "\n")},
  };
  // The result of `read_config_source` is discarded: these cases only check that reading ends
  // before the watchdog fires.
  for ( const case_t &c : cases )
  {
    recording_ui_callback_t ui;
    run_on_gui_thread_with_watchdog(c.name, std::chrono::seconds(60), [&] {
      (void)read_config_source(c.text.c_str(), 0, keywords, std::size(keywords), hostile_assignment_handler, nullptr, 0,
                               nullptr);
    });
  }
  // Twenty thousand copies of one key combination, joined by commas; the test expects them to
  // parse into a single entry.
  const std::string long_list = hostile_repeat("Ctrl+Shift+Numpad+5", 20000, ",");
  run_with_watchdog("a shortcut list of twenty thousand parts", std::chrono::seconds(60),
                    [&] { EXPECT_EQ(parse_shortcut_list(long_list.c_str(), false).size(), 1u); });
}

// Copies the string's bytes, embedded zero bytes included, since the size comes from the string
// and not from a terminator.
byte_buffer_t hostile_blob(const std::string &bytes)
{
  byte_buffer_t out;
  bytevec_append(&out, bytes.data(), bytes.size());
  return out;
}

TEST_F(ReaderRobustness, HostileStoredStatesEndInBoundedTime)
{
  // Header states: the count read from the buffer bounds nothing beyond the bytes present.
  const struct
  {
    const char *name;
    std::string bytes;
    int sections;
    uint32_t answer;
  } headers[] = {
    {"a count of four billion", std::string("\x01\xff\xff\xff\xff\x0f\x01", 7), 5, 0},
    {"a megabyte of bits for a header of eight sections", "\x01\x08" + std::string(1 << 20, '\xff'), 8, 0},
  };
  // Each header gets as many sections as its model has columns; both hostile buffers are expected
  // to return 0.
  for ( const auto &h : headers )
  {
    QStandardItemModel model(1, h.sections);
    QHeaderView header(Qt::Horizontal);
    header.setModel(&model);
    run_on_gui_thread_with_watchdog(h.name, std::chrono::seconds(60), [&] {
      EXPECT_EQ(restore_header_sections_visibility(&header, hostile_blob(h.bytes)), h.answer) << h.name;
    });
  }
  {
    // A whole buffer of ten thousand sections, every other one hidden, applies within the time.
    QStandardItemModel model(1, 10000);
    QHeaderView header(Qt::Horizontal);
    header.setModel(&model);
    // Hides the even sections, saves, then shows them again, so the restore has to hide them once
    // more; sections 9998 and 9999 then check one of each kind.
    for ( int i = 0; i < 10000; i += 2 )
      header.hideSection(i);
    byte_buffer_t saved;
    save_header_sections_visibility(&header, &saved);
    for ( int i = 0; i < 10000; i += 2 )
      header.showSection(i);
    run_on_gui_thread_with_watchdog("ten thousand sections", std::chrono::seconds(60),
                                    [&] { EXPECT_EQ(restore_header_sections_visibility(&header, saved), 10000u); });
    EXPECT_TRUE(header.isSectionHidden(9998));
    EXPECT_FALSE(header.isSectionHidden(9999));
  }
  // Geometry: a blob cut anywhere, and a JSON object whose rects ask for windows far out of reach.
  const std::string whole = std::string("\x01\xd9\xd0\xcb\x00\x03\x00\x00", 8) + std::string(58, '\x00');
  // Every proper prefix of the 66-byte blob, eight leading bytes then 58 zeros, must give no JSON;
  // only the whole blob may give a value.
  run_with_watchdog("geometry blobs cut at every byte", std::chrono::seconds(20), [&] {
    for ( size_t cut = 0; cut < whole.size(); ++cut )
      EXPECT_EQ(geometry_blob_to_json(hostile_blob(whole.substr(0, cut))).tag, uint32_t(JSON_NONE)) << cut;
    EXPECT_NE(geometry_blob_to_json(hostile_blob(whole)).tag, uint32_t(JSON_NONE));
  });
  json_value_t far;
  // Rectangles, screen number and width at the extremes of a 32-bit int, so any sum or product
  // over them would overflow that type.
  ASSERT_EQ(json_parse_text(&far, R"({"frame_geometry":[0,0,2147483647,2147483647],"normal_geometry":)"
                                  R"([-2147483648,-2147483648,2147483647,2147483647],"screen_number":2147483647,)"
                                  R"("maximized":true,"fullscreen":true,"screen_width":-2147483648})"),
            0);
  // Such a geometry is expected to be judged implausible.
  EXPECT_FALSE(plausible_geometry_json(far));
}

} // namespace
