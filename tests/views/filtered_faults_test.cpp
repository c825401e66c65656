// A fault while a filtered view loads, filters or sorts its rows, or applies an update, goes to the
// application's exception handler once; the program goes on and the engine works again at the next step.
#include "tests/ui/app/event_pump.h"
#include "tests/ui/app/test_app.h"
#include "tests/views/filtered_test_widget.h"
#include "tests/views/view_actions.h"
#include "views/filter/bucket_sorting.h"
#include "views/filter/quick_filter_input.h"
#include "views/filter/quick_filter_widget.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

using names_t = std::vector<std::string>;

// The engine's transient flags that no step may leave behind.
constexpr uint32_t step_flags = engine_loading_rows | engine_applying_update | engine_syncing | engine_syncing_rows
                                | engine_writing_bar;

// A shown list with its bar visible and focused, and a header whose clicks sort by the clicked column (as the
// lists of the application do through their models).
struct faulting_list_t
{
  faulting_list_t()
  {
    register_filtered_view_actions();
    widget = std::make_unique<test_filtered_widget_t>(std::vector<test_folder_t>(),
                                                      make_rows({"apple", "banana", "cherry", "grape", "melon"}));
    widget->setWindowTitle("faulting list");
    bar = widget->add_quick_filter_bar();
    QHeaderView *header = widget->view()->header();
    header->setSectionsClickable(true);
    QObject::connect(header, &QHeaderView::sectionClicked, widget.get(), [this](int section) {
      descending = !descending;
      widget->set_sorting(new_bucket_column_sorting(section, descending ? sort_order_descending : 0,
                                                    widget->column_flags(section)));
    });
    widget->show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(widget.get()));
    widget->set_quick_filter_visible(true);
    test_app().fault_record().clear();
  }
  ~faulting_list_t() { test_app().fault_record().clear(); }

  // Types the keys into the bar and waits until the filter applied.
  void type(const char *keys)
  {
    QSignalSpy applied(bar, &quick_filter_widget_t::filter_changed);
    for ( const char *c = keys; *c != '\0'; ++c )
      QTest::keyClick(bar->input(), *c);
    ASSERT_TRUE(pump_until([&] { return applied.count() > 0; }, 5s));
  }
  void click_header()
  {
    QHeaderView *header = widget->view()->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(0) + 10, header->height() / 2));
  }
  // Posts an update and lets the event loop deliver it.
  void update()
  {
    widget->post_model_update(0, false);
    ASSERT_TRUE(pump_until([&] { return (widget->engine_flags() & engine_idle) != 0; }, 5s));
  }
  [[nodiscard]] size_t faults() const { return test_app().fault_record().faults().size(); }
  [[nodiscard]] uint32_t left_flags() const { return widget->engine_flags() & step_flags; }

  std::unique_ptr<test_filtered_widget_t> widget;
  quick_filter_widget_t *bar = nullptr;
  bool descending = true; // the first click sorts ascending
};

} // namespace

TEST(FilteredViewFaults, ALoadThatFaultsIsReportedOnceAndTheNextStepLoadsAgain)
{
  faulting_list_t l;
  test_filtered_widget_t &w = *l.widget;

  // Typed into the quick filter: the load faults.
  w.failing_loads = 1;
  l.type("ap");
  EXPECT_EQ(test_app().fault_record().faults(), (std::vector<std::string> {"rows unreadable"}));
  EXPECT_EQ(l.left_flags(), 0u);
  EXPECT_NE(w.engine_flags() & engine_idle, 0u);
  const int loads = w.loads;
  QCoreApplication::processEvents();
  EXPECT_EQ(w.loads, loads) << "a faulted load is not tried again on every repaint";
  EXPECT_EQ(l.faults(), 1u);
  // The next quick filter loads the rows and shows them filtered.
  l.type("p");
  EXPECT_EQ(w.shown_names(), (names_t {"apple"}));
  EXPECT_EQ(l.faults(), 1u);

  // A header clicked while the rows are to be loaded again: that load faults.
  QTest::keyClick(l.bar->input(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(l.bar->input(), Qt::Key_Backspace);
  ASSERT_TRUE(pump_until([&] { return w.conditions().empty(); }, 5s));
  l.update(); // drops the row cache
  w.failing_loads = 1;
  l.click_header();
  EXPECT_EQ(l.faults(), 2u);
  EXPECT_EQ(l.left_flags(), 0u);
  l.click_header();
  EXPECT_EQ(w.shown_names(), (names_t {"melon", "grape", "cherry", "banana", "apple"}));
  l.click_header();
  EXPECT_EQ(w.shown_names(), (names_t {"apple", "banana", "cherry", "grape", "melon"}));
  EXPECT_EQ(l.faults(), 2u);

  // An update through the event loop whose load faults is applied all the same; the next one loads.
  w.failing_loads = 1;
  const size_t reloads = w.reload_reasons.size();
  l.update();
  EXPECT_EQ(l.faults(), 3u);
  EXPECT_EQ(w.reload_reasons.size(), reloads + 1);
  EXPECT_EQ(l.left_flags(), 0u);
  w.rows.push_back({9, "kiwi", "9"});
  l.update();
  EXPECT_EQ(w.reload_reasons.size(), reloads + 2);
  EXPECT_EQ(w.shown_names(), (names_t {"apple", "banana", "cherry", "grape", "kiwi", "melon"}));
  l.type("e");
  EXPECT_EQ(w.shown_names(), (names_t {"apple", "cherry", "grape", "melon"}));
  EXPECT_EQ(l.faults(), 3u);
}

TEST(FilteredViewFaults, AnUpdateThatFaultsLeavesTheEngineIdleForTheNextOne)
{
  faulting_list_t l;
  test_filtered_widget_t &w = *l.widget;
  l.type("an");
  EXPECT_EQ(w.shown_names(), (names_t {"banana"}));

  w.failing_reloads = 1;
  w.rows.push_back({9, "mango", "9"});
  l.update();
  EXPECT_EQ(test_app().fault_record().faults(), (std::vector<std::string> {"update unreadable"}));
  EXPECT_EQ(l.left_flags(), 0u);
  EXPECT_TRUE(w.reload_reasons.empty());

  // The next update is posted and applied.
  l.update();
  EXPECT_EQ(w.reload_reasons.size(), 1u);
  EXPECT_EQ(w.shown_names(), (names_t {"banana", "mango"}));
  l.type("g");
  EXPECT_EQ(w.shown_names(), (names_t {"mango"}));
  EXPECT_EQ(l.faults(), 1u);
}
