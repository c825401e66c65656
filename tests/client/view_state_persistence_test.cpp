// The client's chooser widget and the registry values that keep list and tree views' state between runs.
#include "client/app/akui_app.h"
#include "client/views/akui_chooser_widget.h"
#include "client/views/view_state_persistence.h"
#include "core/registry.h"
#include "tests/client/client_session.h"
#include "tests/support/recording_ui_callback.h"
#include "tests/support/seeded_random.h"
#include "tests/ui/app/event_pump.h"
#include "ui/docks/desktop_widgets.h"
#include "ui/header_visibility.h"
#include "views/chooser/chooser_table.h"
#include "views/chooser/chooser_widget.h"

#include <QApplication>
#include <QHeaderView>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The three column titles every sample list shares; `columns` is set to 3 below, so this array and
// `sample_widths` must each keep exactly three entries.
constexpr const char *sample_header[] = {"Name", "Size", "Owner"};
// The widths the list asks for, one per column; the tests compare against whatever the widget
// actually shows, not against these numbers.
constexpr uint32_t sample_widths[] = {12, 6, 10};

// A three-column list of a chosen title and widget kind that counts how often the widget reloads it.
class sample_list_t : public chooser_t
{
public:
  // `title_` keeps its own copy of the title, so the `title` pointer set from it stays valid as
  // long as the list lives; `loads` may be null when a test does not count reloads.
  sample_list_t(const char *list_title, int kind, int *loads) : title_(list_title), loads_(loads)
  {
    // `title_` is initialized before the body runs, so this pointer refers to the stored copy;
    // changing `title_` later could leave it dangling.
    title = title_.c_str();
    columns = 3;
    header = sample_header;
    widths = sample_widths;
    flags = chooser_keep;
    // A negative kind adds no kind bits; any other kind is stored as kind + 1, so kind 0 still
    // gives nonzero bits, and kind 3 puts 4 at `chooser_kind_shift`.
    if ( kind >= 0 )
      flags |= uint32_t(kind + 1) << chooser_kind_shift;
  }
  // Each call counts as one load, which is how the tests notice a reload: the counter grows. The
  // count is always two rows.
  uint64_t item_count() override
  {
    if ( loads_ != nullptr )
      ++*loads_;
    return 2;
  }
  // Row 0 reads "alpha" and every other row "beta"; `texts` needs at least three entries, one per
  // column.
  void describe_row(std::span<qstring> texts, int32_t *, chooser_row_attrs_t *, uint64_t row) override
  {
    texts[0] = row == 0 ? "alpha" : "beta";
    texts[1] = "1";
    texts[2] = "me";
  }

private:
  std::string title_;
  // Not owned; the caller's int must outlive the list, since every load writes to it.
  int *loads_;
};

// `widget` is declared after `source`, so it is destroyed first and never outlives the list it was
// built on.
struct shown_list_t
{
  std::unique_ptr<sample_list_t> source;
  std::unique_ptr<chooser_widget_t> widget;
};

// Builds the widget through the factory, which the first test shows is the client's own widget
// class; the default kind 3 gives every list a kind unless a test passes -1.
shown_list_t show_list(const char *title, int kind = 3, int *loads = nullptr)
{
  shown_list_t shown;
  shown.source = std::make_unique<sample_list_t>(title, kind, loads);
  shown.widget.reset(chooser_widget_factory().new_chooser_widget(init_chooser_widget_setup(shown.source.get(), nullptr,
                                                                                           false)));
  shown.widget->resize(600, 300);
  shown.widget->show();
  return shown;
}

// Lets the widget's posted loads and layouts run.
void settle()
{
  (void)pump_until([] { return false; }, std::chrono::milliseconds(60));
}

// Lets the widget's posted loads run until the count rests: on a slow or busy machine the first load may come
// later than one short pump.
void settle_loads(const int &loads)
{
  // `seen` starts at -1, so at least one round runs even when no load has come yet. Example: the
  // count goes 0 → 1 during round one, then stays 1 through round two, so the loop stops. The cap
  // of 50 rounds of 200 ms bounds the wait.
  for ( int rounds = 0, seen = -1; seen != loads && rounds < 50; ++rounds )
  {
    seen = loads;
    (void)pump_until([] { return false; }, std::chrono::milliseconds(200));
  }
}

// Widths in section index order, as the header currently lays them out.
std::vector<int> section_widths(chooser_widget_t &widget)
{
  std::vector<int> widths;
  for ( int i = 0; i < widget.shown_header()->count(); ++i )
    widths.push_back(widget.shown_header()->sectionSize(i));
  return widths;
}

// True for each section the header shows, false for each hidden one.
std::vector<bool> section_visibility(chooser_widget_t &widget)
{
  std::vector<bool> visible;
  for ( int i = 0; i < widget.shown_header()->count(); ++i )
    visible.push_back(!widget.shown_header()->isSectionHidden(i));
  return visible;
}

// Reads the named binary value, optionally under `subkey`; it returns false when nothing is stored
// under that name.
bool stored_binary(const std::string &name, byte_buffer_t *out, const char *subkey = nullptr)
{
  return registry_binary(name.c_str(), false, out, 0, subkey, registry_binary_buffer);
}

// Uses the same registry call as `stored_binary` with true instead of false and no subkey; the
// call takes a mutable pointer, hence the `const_cast`.
void store_binary(const std::string &name, const byte_buffer_t &bytes)
{
  (void)registry_binary(name.c_str(), true, const_cast<byte_buffer_t *>(&bytes), 0, nullptr, registry_binary_buffer);
}

// Removes all three values a list or tree may leave behind, so one test's stored state cannot leak
// into another. Results are ignored because any of them may be absent.
void forget(const std::string &name)
{
  (void)registry_remove_value((name + column_widths_suffix).c_str());
  (void)registry_remove_value((name + columns_visible_suffix).c_str());
  (void)registry_remove_value(name.c_str(), widget_state_subkey);
}

// `sendEvent` delivers the event at once, so the widget has written its state by the time this
// returns.
void save_state(QWidget &widget)
{
  ISaveStateEvent event;
  QApplication::sendEvent(&widget, &event);
}

// Builds hand-made stored blobs byte by byte.
byte_buffer_t bytes_of(std::initializer_list<uint8_t> list)
{
  byte_buffer_t bytes;
  for ( const uint8_t b : list )
    bytes.push_back(b);
  return bytes;
}

TEST(ChooserPersistence, TheFactoryMakesTheClientWidgetWithAHelperNamedByTheGenericTitle)
{
  // Only the generic part of a title names the stored state: "History of //src/a.c" gives "History
  // of ", "Commit #12" gives "Commit #", and "Sites" is kept whole.
  shown_list_t shown = show_list("History of //src/a.c");
  EXPECT_NE(dynamic_cast<akui_chooser_widget_t *>(shown.widget.get()), nullptr);
  akui_chooser_persistence_helper_t helper(shown.widget.get());
  EXPECT_EQ(std::string(helper.name().c_str()), "History of ");
  shown_list_t commit = show_list("Commit #12");
  EXPECT_EQ(std::string(akui_chooser_persistence_helper_t(commit.widget.get()).name().c_str()), "Commit #");
  shown_list_t plain = show_list("Sites");
  EXPECT_EQ(std::string(akui_chooser_persistence_helper_t(plain.widget.get()).name().c_str()), "Sites");
}

TEST(ChooserPersistence, FileHistoryWindowsShareOneSetOfWidths)
{
  forget("History of ");
  {
    // The inner scope destroys this window before the registry is read, so the values checked
    // below come only from the explicit save.
    shown_list_t first = show_list("History of //src/a.c");
    first.widget->shown_header()->resizeSection(0, 211);
    first.widget->shown_header()->resizeSection(1, 77);
    first.widget->shown_header()->setSectionHidden(1, true);
    save_state(*first.widget);
  }
  byte_buffer_t stored;
  // The key is the helper name plus the widths suffix, so the trailing space of "History of " is
  // part of it.
  ASSERT_TRUE(stored_binary("History of _column_widths", &stored));
  std::vector<int32_t> widths;
  ASSERT_TRUE(decode_column_widths(stored, &widths));
  ASSERT_EQ(widths.size(), 3u);
  EXPECT_EQ(widths[0], 211);
  ASSERT_TRUE(stored_binary("History of _columns_visible", &stored));

  // A different file path yields the same helper name, so this window picks up the first window's
  // width and its hidden second column.
  shown_list_t second = show_list("History of //doc/b.txt");
  EXPECT_EQ(section_widths(*second.widget)[0], 211);
  EXPECT_EQ(section_visibility(*second.widget), (std::vector<bool> {true, false, true}));

  forget("History of ");
}

TEST(ChooserPersistence, AListNeverSavedKeepsItsDefaults)
{
  forget("Never saved");
  shown_list_t first = show_list("Never saved");
  const std::vector<int> defaults = section_widths(*first.widget);
  // Without a user's resize only the visibility is stored.
  save_state(*first.widget);
  byte_buffer_t stored;
  EXPECT_FALSE(stored_binary("Never saved_column_widths", &stored));
  shown_list_t again = show_list("Never saved");
  EXPECT_EQ(section_widths(*again.widget), defaults);
  EXPECT_EQ(section_visibility(*again.widget), (std::vector<bool> {true, true, true}));
  forget("Never saved");
}

TEST(ChooserPersistence, TheWidgetReloadsOnTheRefreshEventOfItsOwnKindOnly)
{
  int loads = 0;
  shown_list_t shown = show_list("Refreshed list", akui_kind_sites, &loads);
  // Waits out the initial load so it is not mistaken for a reload triggered by the events below.
  settle_loads(loads);
  int before = loads;

  // The event carries one bit per kind; users and commits leave the sites bit clear, so this list
  // must not reload.
  refresh_dirty_widgets_event_t other(uint64_t(1) << akui_kind_users | uint64_t(1) << akui_kind_commits);
  QApplication::sendEvent(shown.widget.get(), &other);
  settle();
  EXPECT_EQ(loads, before);

  refresh_dirty_widgets_event_t own(uint64_t(1) << akui_kind_sites);
  EXPECT_TRUE(QApplication::sendEvent(shown.widget.get(), &own));
  EXPECT_TRUE(pump_until([&] { return loads > before; }));

  // A list without a kind is never reloaded by the event.
  int kindless_loads = 0;
  shown_list_t kindless = show_list("Kindless list", -1, &kindless_loads);
  settle_loads(kindless_loads);
  before = kindless_loads;
  // Even a mask with every kind set misses a list whose flags carry no kind bits.
  refresh_dirty_widgets_event_t all(all_widget_kinds);
  QApplication::sendEvent(kindless.widget.get(), &all);
  settle();
  EXPECT_EQ(kindless_loads, before);
}

TEST(ChooserPersistence, TheApplicationKnowsTheWidgetKindOfAList)
{
  akui_app_t &app = *client_session().app;
  shown_list_t sites = show_list("Kind of sites", akui_kind_sites);
  // The application reads back the kind that `show_list` encoded into the flags, and -1 for a list
  // built without one.
  EXPECT_EQ(app.widget_kind_of(sites.widget.get()), akui_kind_sites);
  shown_list_t kindless = show_list("Kind of nothing", -1);
  EXPECT_EQ(app.widget_kind_of(kindless.widget.get()), -1);
}

TEST(ChooserPersistence, TheApplicationsRefreshTimerReachesTheList)
{
  int loads = 0;
  shown_list_t shown = show_list("Timer list", akui_kind_commits, &loads);
  settle();
  const int before = loads;
  // Goes through the application's refresh path rather than a hand-built event, with only the
  // commits bit set.
  client_session().app->refresh_widgets(uint64_t(1) << akui_kind_commits, true);
  EXPECT_TRUE(pump_until([&] { return loads > before; }));
}

// ---- Broken stored values -------------------------------------------------------------------------------------

struct broken_case_t
{
  const char *what;
  byte_buffer_t widths;     // empty: not stored
  byte_buffer_t visibility; // empty: not stored
  // Needed alongside the buffers, because an empty buffer alone cannot tell "stored empty" from
  // "not stored".
  bool widths_stored;
  bool visibility_stored;
};

size_t log_reports(const recording_ui_callback_t &ui)
{
  return ui.requests_of(ui_code_log).size();
}

TEST(ChooserPersistence, BrokenStoredValuesGiveTheDefaultsWithAtMostOneReport)
{
  const std::string name = "Broken list";
  forget(name);
  std::vector<int> defaults;
  {
    // Defaults are measured on a list with nothing stored; the scope ends before the broken cases
    // so that widget is gone.
    shown_list_t clean = show_list(name.c_str());
    defaults = section_widths(*clean.widget);
  }
  // Width blobs hold four bytes per column, so five bytes or a single byte cannot divide evenly.
  // Each case stores only one of the two values.
  const broken_case_t cases[] = {
    {"odd length", bytes_of({1, 0, 0, 0, 7}), {}, true, false},
    {"one byte", bytes_of({9}), {}, true, false},
    {"two widths for three columns", encode_column_widths({100, 100}), {}, true, false},
    {"four widths for three columns", encode_column_widths({100, 100, 100, 100}), {}, true, false},
    {"many widths", encode_column_widths(std::vector<int32_t>(5000, 90)), {}, true, false},
    {"empty widths", {}, {}, true, false},
    {"negative and huge widths", encode_column_widths({-5, 0, 1 << 30}), {}, true, false},
    {"visibility of another version", {}, bytes_of({2, 3, 0x1}), false, true},
    {"visibility count of two", {}, bytes_of({1, 2, 0x1}), false, true},
    {"visibility count larger than the bytes", {}, bytes_of({1, 0xC0, 0xFF, 0xFF, 0xFF, 0x0F, 0x1}), false, true},
    {"visibility truncated count", {}, bytes_of({1, 0xC0}), false, true},
    {"visibility without bits", {}, bytes_of({1, 3}), false, true},
    {"empty visibility", {}, {}, false, true},
  };
  for ( const broken_case_t &c : cases )
  {
    SCOPED_TRACE(c.what);
    // Clears the previous case's values, so each case sees only what it stores itself.
    forget(name);
    if ( c.widths_stored )
      store_binary(name + column_widths_suffix, c.widths);
    if ( c.visibility_stored )
      store_binary(name + columns_visible_suffix, c.visibility);
    recording_ui_callback_t ui;
    shown_list_t shown = show_list(name.c_str());
    std::vector<int> widths = section_widths(*shown.widget);
    if ( std::string(c.what) == "negative and huge widths" )
    {
      EXPECT_EQ(widths[0], defaults[0]); // only the unusable widths fall back
    }
    else
    {
      EXPECT_EQ(widths, defaults);
    }
    EXPECT_EQ(section_visibility(*shown.widget), (std::vector<bool> {true, true, true}));
    // Each shown widget may log at most once, whatever is broken.
    EXPECT_LE(log_reports(ui), 1u);
    if ( std::string(c.what) == "odd length" )
    {
      // The widths value is five bytes, four per column, so it must produce exactly one report.
      EXPECT_EQ(log_reports(ui), 1u);
    }
  }
  forget(name);
}

TEST(ChooserPersistence, MutatedStoredBlobsNeverEndTheProgram)
{
  const std::string name = "Mutated list";
  forget(name);
  byte_buffer_t good_widths = encode_column_widths({120, 60, 80});
  byte_buffer_t good_visible = bytes_of({1, 3, 0x5});
  // A fixed seed makes every run's sequence of edits repeat from one test run to the next.
  uint32_t seed = 0x2545F491;
  const int runs = seeded_runs(40);
  for ( int run = 0; run < runs; ++run )
  {
    byte_buffer_t widths = good_widths;
    byte_buffer_t visible = good_visible;
    for ( byte_buffer_t *blob : {&widths, &visible} )
    {
      // Each blob gets zero to three edits: overwrite a byte, append a byte, or truncate.
      const uint32_t edits = next_random(&seed) % 4;
      for ( uint32_t e = 0; e < edits; ++e )
      {
        const uint32_t what = next_random(&seed) % 3;
        // On an empty blob an overwrite or a truncation does nothing; a truncation uses `% size`,
        // so the blob always gets shorter, possibly to nothing.
        if ( what == 0 && !blob->empty() )
          (*blob)[next_random(&seed) % blob->size()] = uint8_t(next_random(&seed));
        else if ( what == 1 )
          blob->push_back(uint8_t(next_random(&seed)));
        else if ( !blob->empty() )
          blob->resize(next_random(&seed) % blob->size());
      }
    }
    store_binary(name + column_widths_suffix, widths);
    store_binary(name + columns_visible_suffix, visible);
    recording_ui_callback_t ui;
    shown_list_t shown = show_list(name.c_str());
    // However the blobs are damaged, the header keeps its three sections.
    EXPECT_EQ(shown.widget->shown_header()->count(), 3);
    EXPECT_LE(log_reports(ui), 1u) << "run " << run;
  }
  forget(name);
}

// ---- Directory-tree views -------------------------------------------------------------------------------------

TEST(DirtreePersistence, ATreeKeepsItsStateUnderItsTitle)
{
  // Tree views store their values under their window title, so every leftover value is removed
  // first.
  forget("Arkive files");
  QWidget view;
  view.setWindowTitle(QStringLiteral("Arkive files"));
  std::unique_ptr<dirtree_widget_persistence_helper_t> helper(
    client_session().app->new_dirtree_persistence_helper(&view));
  ASSERT_NE(helper, nullptr);

  byte_buffer_t state;
  std::vector<int32_t> widths;
  byte_buffer_t visible;
  // With nothing stored yet, all three loads report failure.
  EXPECT_FALSE(helper->load_state(&state));
  EXPECT_FALSE(helper->load_column_widths(&widths));
  EXPECT_FALSE(helper->load_columns_visible(&visible));

  // The tree state is opaque bytes and is stored exactly as given.
  const byte_buffer_t tree_state = bytes_of({0xA1, 0x02, 0x03, 0x00, 0xFF});
  const byte_buffer_t visibility = bytes_of({1, 4, 0x0B});
  EXPECT_TRUE(helper->store_state(tree_state));
  EXPECT_TRUE(helper->store_column_widths({300, 80, 120, -1}));
  EXPECT_TRUE(helper->store_columns_visible(visibility));

  byte_buffer_t raw;
  // The state lives under the bare title inside the `widget_state` subkey, while widths and
  // visibility use suffixes on the same name.
  ASSERT_TRUE(stored_binary("Arkive files", &raw, "widget_state"));
  EXPECT_EQ(raw, tree_state);
  ASSERT_TRUE(stored_binary("Arkive files_column_widths", &raw));
  EXPECT_EQ(raw, encode_column_widths({300, 80, 120, -1}));
  ASSERT_TRUE(stored_binary("Arkive files_columns_visible", &raw));
  EXPECT_EQ(raw, visibility);

  QWidget later;
  later.setWindowTitle(QStringLiteral("Arkive files"));
  // A second helper, built directly on another widget with the same title, reads the same values:
  // storage is keyed by title, not by widget.
  akui_dirtree_widget_persistence_helper_t reread(&later);
  ASSERT_TRUE(reread.load_state(&state));
  EXPECT_EQ(state, tree_state);
  ASSERT_TRUE(reread.load_column_widths(&widths));
  EXPECT_EQ(widths, (std::vector<int32_t> {300, 80, 120, -1}));
  ASSERT_TRUE(reread.load_columns_visible(&visible));
  EXPECT_EQ(visible, visibility);

  // A damaged width value is no value, reported once.
  store_binary("Arkive files_column_widths", bytes_of({1, 2, 3}));
  recording_ui_callback_t ui;
  widths.clear();
  EXPECT_FALSE(reread.load_column_widths(&widths));
  // A failed load leaves the output untouched, here still empty.
  EXPECT_TRUE(widths.empty());
  EXPECT_EQ(ui.requests_of(ui_code_log).size(), 1u);
  forget("Arkive files");
}

TEST(DirtreePersistence, WidthsRoundTripAsLittleEndianWords)
{
  // Covers zero, the sign boundary, both extremes and a value with four distinct bytes, so byte
  // order shows.
  const std::vector<int32_t> widths = {0, 1, -1, 0x12345678, INT32_MIN, INT32_MAX};
  const byte_buffer_t bytes = encode_column_widths(widths);
  // Six widths of four bytes each give 24 bytes.
  ASSERT_EQ(bytes.size(), 24u);
  // 0x12345678 is the fourth width, at bytes 12 to 15: its low byte 0x78 comes first and its high
  // byte 0x12 last, which is little-endian.
  EXPECT_EQ(bytes[12], 0x78);
  EXPECT_EQ(bytes[15], 0x12);
  std::vector<int32_t> back;
  ASSERT_TRUE(decode_column_widths(bytes, &back));
  EXPECT_EQ(back, widths);
  byte_buffer_t odd = bytes;
  // Twenty-five bytes do not split into four-byte words, so decoding fails and leaves `back`
  // empty.
  odd.push_back(0);
  back.clear();
  EXPECT_FALSE(decode_column_widths(odd, &back));
  EXPECT_TRUE(back.empty());
}

} // namespace
