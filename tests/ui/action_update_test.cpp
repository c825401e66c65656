// Action states and update passes: mask states, which reasons recompute which states, filters, contexts.
#include "ui/action_context.h"

#include "tests/support/interr_capture.h"
#include "tests/support/recording_ui_callback.h"
#include "tests/ui/app/test_app.h"
#include "ui/ui_action.h"
#include "ui/ui_action_registry.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Answers a fixed state and counts the update calls.
class state_handler_t : public action_handler_t
{
public:
  // The state is fixed at construction, but the field stays public so that a test can read or
  // change it between passes.
  explicit state_handler_t(int answer) : state(answer) {}
  int activate(ui_action_activation_ctx_t *) override { return 1; }
  int update(ui_action_update_ctx_t *) override
  {
    // The count lets a test see which actions a pass asked; tests reset it to 0 before each pass.
    ++updates;
    return state;
  }
  int state;
  int updates = 0;
};

// A widget that is a core widget: it has the slot the framework looks for.
class core_widget_t : public QWidget
{
  Q_OBJECT

public:
  using QWidget::QWidget;

public slots:
  // Only the presence of this slot matters: the focus test relies on it to make the enclosing
  // widget the current one.
  void form_activate() {}
};

// What a fake tree view answers.
struct tree_answers_t
{
  dirtree_selection_t selection;
  bool standalone = false;
  std::vector<int> features;
  filtered_widget_mixin_t *engine = nullptr;
};

// Mixes the tree interface into any widget base, so that one fake can be both a chooser and a
// tree; each answer comes from the `tree` member.
template <typename Base>
class tree_of_t : public Base, public dirtree_view_t
{
public:
  using Base::Base;
  void collect_current_selection(dirtree_selection_t &out) override { out = tree.selection; }
  bool is_standalone_dirtree() const override { return tree.standalone; }
  bool model_supports(int feature) const override
  {
    return std::find(tree.features.begin(), tree.features.end(), feature) != tree.features.end();
  }
  filtered_widget_mixin_t *tree_filter_engine() const override { return tree.engine; }
  tree_answers_t tree;
};

class fake_chooser_t : public QWidget, public chooser_view_t
{
public:
  using QWidget::QWidget;
  QString chooser_title() const override { return QStringLiteral("Chooser title"); }
  std::vector<int> selected_indexes() const override { return selection; }
  chooser_base_t *chooser_data() const override { return data; }
  QHeaderView *shown_header() const override { return header; }
  std::vector<int> selection;
  chooser_base_t *data = nullptr;
  QHeaderView *header = nullptr;
};

using fake_tree_t = tree_of_t<QWidget>;
using fake_chooser_tree_t = tree_of_t<fake_chooser_t>;

class fake_filter_input_t : public QLineEdit, public quick_filter_input_view_t
{
public:
  using QLineEdit::QLineEdit;
  QWidget *owner_filter_widget() const override { return owner; }
  QWidget *owner = nullptr;
};

class fake_tree_host_t : public QWidget, public dirtree_host_view_t
{
public:
  using QWidget::QWidget;
  dirtree_view_t *hosted_tree() const override { return hosted; }
  dirtree_view_t *hosted = nullptr;
};

// These fake engine pointers are only ever compared with the context's fields and never
// dereferenced.
filtered_widget_mixin_t *fake_engine(uintptr_t n)
{
  return reinterpret_cast<filtered_widget_mixin_t *>(n);
}

class ActionUpdateTest : public ::testing::Test
{
protected:
  // The registry and the pinned widget belong to the test application and are shared by all tests,
  // so each test starts and ends with both empty; TearDown also drops a filter engine lookup that
  // a failed assertion might have left in place.
  void SetUp() override
  {
    registry().clear();
    provider().pinned_widget = nullptr;
  }
  void TearDown() override
  {
    registry().clear();
    provider().pinned_widget = nullptr;
    set_filter_engine_lookup(nullptr);
  }
  static ui_action_registry_t &registry() { return *test_app().get_action_registry(); }
  static test_action_context_provider_t &provider() { return test_app().action_provider(); }

  // The description points into `name`, so the name must outlive add_action; insert_action takes
  // over the action, so the returned raw pointer stays valid only while it is registered.
  ui_action_t *add(const std::string &name, action_handler_t *handler, int state)
  {
    ui_action_desc_t desc;
    desc.name = name.c_str();
    desc.label = name.c_str();
    desc.handler = handler;
    desc.owner = this;
    std::unique_ptr<ui_action_t> action = registry().add_action(desc);
    action->set_state(state);
    ui_action_t *raw = action.get();
    EXPECT_TRUE(registry().insert_action(&action));
    return raw;
  }

  // The context flags and widget-class flags of an update context for the pinned widget.
  static std::unique_ptr<ui_action_update_ctx_t> context_for(QWidget *widget)
  {
    // Pinning the widget makes the provider build the context for that widget, whatever has the
    // focus; with nullptr the provider works out the widget itself, as the focus tests show.
    provider().pinned_widget = widget;
    std::unique_ptr<ui_action_update_ctx_t> context(provider().new_update_context());
    provider().fill_update_context(context.get());
    return context;
  }
};

// Lists the bit positions set in the word, lowest first: 0x5 gives {0, 2}. Tests compare context
// flags this way so that a failure prints readable bit numbers.
std::vector<int> set_bits(uint64_t word)
{
  std::vector<int> bits;
  for ( int i = 0; i < 64; ++i )
    if ( ((word >> i) & 1) != 0 )
      bits.push_back(i);
  return bits;
}

// One action for each state from 0 to ACTION_STATE_MAX, each holding its own state as both its
// stored and its answered state, so a pass shows which stored states each reason asks again.
TEST_F(ActionUpdateTest, ReasonsRecomputeByState)
{
  std::vector<std::unique_ptr<state_handler_t>> handlers;
  for ( int state = 0; state <= ACTION_STATE_MAX; ++state )
  {
    handlers.push_back(std::make_unique<state_handler_t>(state));
    add("state." + std::to_string(state), handlers.back().get(), state);
  }
  // Reason to the states it re-asks: for reason 7 the actions in states 2, 3, 6 and 7 are updated,
  // while state 3 is re-asked for every reason listed.
  const std::map<int, std::vector<int>> recomputed = {
    {1, {3, 7}}, {3, {3, 7}}, {6, {3, 7}}, {7, {2, 3, 6, 7}}, {8, {2, 3, 6, 7}}, {9, {1, 2, 3, 5, 6, 7}},
  };
  for ( const auto &[reason, states] : recomputed )
  {
    for ( auto &h : handlers )
      h->updates = 0;
    refresh_actions_for(reason, nullptr, nullptr);
    std::vector<int> updated;
    for ( int state = 0; state <= ACTION_STATE_MAX; ++state )
    {
      // No action may be asked twice in one pass.
      EXPECT_LE(handlers[size_t(state)]->updates, 1);
      if ( handlers[size_t(state)]->updates == 1 )
        updated.push_back(state);
    }
    EXPECT_EQ(updated, states) << "reason " << reason;
  }
  // After the passes, state 7 counts as known and state 0 does not.
  EXPECT_TRUE(find_ui_action("state.7")->state_known());
  EXPECT_FALSE(find_ui_action("state.0")->state_known());
}

TEST_F(ActionUpdateTest, FiltersAndNotifications)
{
  state_handler_t a(3), b(3), other(3), chooserish(3);
  add("Chooser.a", &a, 3);
  add("Chooser.b", &b, 3);
  add("Other", &other, 3);
  ui_action_t *by_qaction = add("ChoosERx", &chooserish, 3);
  // Reads the four counts and resets them to zero, so that each step checks only its own pass.
  const auto updates = [&] {
    std::vector<int> counts = {a.updates, b.updates, other.updates, chooserish.updates};
    a.updates = b.updates = other.updates = chooserish.updates = 0;
    return counts;
  };
  recording_ui_callback_t ui;

  update_action_filter_t prefix;
  // As the expectation {1,1,0,0} shows, this entry selects Chooser.a and Chooser.b but not
  // ChoosERx, whose case differs; the literal is split so that the hex escape stops before
  // "Chooser".
  prefix.add_name("\x01"
                  "Chooser");
  refresh_actions_for(UPDACT_LISTED, nullptr, &prefix);
  EXPECT_EQ(updates(), (std::vector<int> {1, 1, 0, 0}));

  update_action_filter_t exact;
  // Plain names have to match exactly: "Chooser" matches neither Chooser.a nor Chooser.b, so only
  // Other is updated.
  exact.add_name("Chooser");
  exact.add_name("Other");
  refresh_actions_for(UPDACT_LISTED, nullptr, &exact);
  EXPECT_EQ(updates(), (std::vector<int> {0, 0, 1, 0}));

  update_action_filter_t qactions;
  qactions.add_qaction(by_qaction->qaction());
  refresh_actions_for(UPDACT_LISTED, nullptr, &qactions);
  EXPECT_EQ(updates(), (std::vector<int> {0, 0, 0, 1}));

  update_action_filter_t by_names;
  const char *const names[] = {"Other", "Unknown", "Chooser.b"};
  by_names.add_action_names(names, std::size(names));
  // "Unknown" names no registered action and is dropped, leaving 2 entries; the second call below
  // changes nothing because the filter already has entries.
  EXPECT_EQ(by_names.entries.size(), 2u);
  by_names.add_action_names(names, 1);
  EXPECT_EQ(by_names.entries.size(), 2u) << "a filled filter is left alone";
  refresh_actions_for(UPDACT_LISTED, nullptr, &by_names);
  EXPECT_EQ(updates(), (std::vector<int> {0, 1, 1, 0}));

  // A filter that names nothing changes nothing, but the application still hears of the pass.
  ui.clear();
  update_action_filter_t nothing;
  nothing.add_name("Nothing");
  refresh_actions_for(UPDACT_LISTED, nullptr, &nothing);
  EXPECT_EQ(updates(), (std::vector<int> {0, 0, 0, 0}));
  ASSERT_EQ(ui.requests().size(), 2u);
  EXPECT_EQ(ui.requests()[0].code, UI_CODE_BEFORE_ACTION_UPDATE);
  EXPECT_EQ(ui.requests()[1].code, UI_CODE_AFTER_ACTION_UPDATE);

  // Flag 1 keeps the pass silent.
  ui.clear();
  // The context built for no pinned widget is passed in directly, and the flag leaves the UI
  // callback without any request even though all four actions are updated.
  std::unique_ptr<ui_action_update_ctx_t> context = context_for(nullptr);
  provider().do_update_actions(UPDACT_ACTION_RAN, context.get(), nullptr, UPDACT_FLAG_SILENT);
  EXPECT_EQ(updates(), (std::vector<int> {1, 1, 1, 1}));
  EXPECT_TRUE(ui.requests().empty());
  // ChoosERx was added last, and the context is left naming it after the pass.
  EXPECT_EQ(context->action_name, "ChoosERx") << "the context names the action being updated";
}

TEST_F(ActionUpdateTest, StatesOutsideTheRangeAreInternalErrors)
{
  // Each bad value gets its own action and its own handler, and the action is removed before the
  // handler goes out of scope, so the next pass meets only one bad action and never calls a
  // destroyed handler.
  for ( const int bad : {8, -1, 100} )
  {
    state_handler_t handler(2);
    ui_action_t *action = add("bad." + std::to_string(bad), &handler, 2);
    action->set_state(bad);
    EXPECT_EQ(interr_number([] { refresh_actions_for(UPDACT_CONNECTION, nullptr, nullptr); }), INTERR_ACTION_BAD_STATE)
      << bad;
    registry().remove_action(action);
  }
}

TEST_F(ActionUpdateTest, MaskStates)
{
  constexpr uint64_t all = ~uint64_t(0);
  struct row_t
  {
    uint64_t kinds;
    uint64_t classes;
    uint64_t context_word;
    int kind;
    uint64_t class_flags;
    uint64_t context_flags;
    int expected;
  };
  // Fields in order: the action's kind mask, class mask and context word, then the context's kind,
  // class flags and context flags, then the expected state. For a kind mask of 1<<3, kind 3 gives
  // 2 while kind 4, kind -1 and kinds outside 0..63 give 6; a required bit 38 that the context
  // flags lack gives 7.
  const row_t rows[] = {
    {all, 0, 0, -1, 0, 0, 2},
    {all, 0, ctx_bit(32), -1, 0, 0, 7},
    {all, 0, ctx_bit(32) | ctx_bit(38), 5, 0, ctx_bit(32), 7},
    {all, 0, ctx_bit(32) | ctx_bit(38), 5, 0, ctx_bit(32) | ctx_bit(38) | ctx_bit(40), 2},
    {all, 0, 0xFFFFFFFFull, -1, 0, 0, 2}, // the lower half of the context word is not a requirement
    {1u << 3, 0, 0, 3, 0, 0, 2},
    {1u << 3, 0, 0, 4, 0, 0, 6},
    {1u << 3, 0, 0, -1, 0, 0, 6},
    {1u << 3, 4, 0, 4, 4, 0, 2}, // another kind, but the widget class matches
    {1u << 3, 4, ctx_bit(33), 4, 4, 0, 7},
    {1u << 3, 4, 0, 4, 0, 0, 6},
    {1ull << 63, 0, 0, 63, 0, 0, 2},
    {0, 0, 0, 64, 0, 0, 6},
    {0, 0, 0, -7, 0, 0, 6},
  };
  state_handler_t handler(2);
  ui_action_t *action = add("mask", &handler, 3);
  // compute_action_state takes only core actions; once the flag is cleared below, the same call
  // raises internal error 40725.
  action->flags |= ACTION_FLAG_CORE;
  for ( const row_t &row : rows )
  {
    action->widget_kinds = row.kinds;
    action->widget_classes = row.classes;
    action->context_word = row.context_word;
    ui_action_update_ctx_t context;
    context.widget_kind = row.kind;
    context.widget_class_flags = row.class_flags;
    context.context_flags = row.context_flags;
    EXPECT_EQ(test_app().compute_action_state(action, &context), row.expected)
      << std::hex << row.kinds << " " << row.classes << " " << row.context_word << " kind " << std::dec << row.kind;
  }
  action->flags &= ~ACTION_FLAG_CORE;
  ui_action_update_ctx_t context;
  EXPECT_EQ(interr_number([&] { (void)test_app().compute_action_state(action, &context); }), 40725);
  // A null action comes back as the disabled bit rather than raising an error.
  EXPECT_EQ(test_app().recompute_action_state(nullptr, &context), ACTION_STATE_DISABLED_BIT);
}

// Plain functions, because the core description takes C-style callbacks instead of a handler
// object.
int update_answers_one(ui_action_t *, ui_action_update_ctx_t *)
{
  return 1;
}
int activate_nothing(ui_action_activation_ctx_t *)
{
  return 1;
}

TEST_F(ActionUpdateTest, CoreHandlerUpdateRefinesTheMaskState)
{
  struct row_t
  {
    bool with_update;
    uint32_t flags;
    int kind;
    int expected;
  };
  // The mask alone gives 2 for kind 3 and 6 for kind 4. An update callback that answers 1 replaces
  // the 2, but the 6 stays unless ACTION_FLAG_UPDATE_DECIDES lets the callback decide.
  const row_t rows[] = {
    {false, 0, 3, 2}, {false, 0, 4, 6}, {true, 0, 3, 1}, {true, 0, 4, 6}, {true, ACTION_FLAG_UPDATE_DECIDES, 4, 1},
  };
  int n = 0;
  for ( const row_t &row : rows )
  {
    action_desc_t desc;
    // Each row registers a new core action under its own name, since the actions of earlier rows
    // stay registered until TearDown.
    const std::string name = "core.update." + std::to_string(n++);
    desc.name = name.c_str();
    desc.label = "Update";
    desc.activate = activate_nothing;
    desc.update = row.with_update ? update_answers_one : nullptr;
    desc.flags = row.flags;
    desc.widget_kinds = 1u << 3;
    ui_action_t *action = registry().register_core_action(desc);
    ASSERT_NE(action, nullptr);
    ui_action_update_ctx_t context;
    context.widget_kind = row.kind;
    EXPECT_EQ(test_app().recompute_action_state(action, &context), row.expected) << name;
    EXPECT_EQ(action->state(), row.expected);
    // The QAction is enabled exactly when the state is below 4: states 1 and 2 enable it and 6
    // disables it.
    EXPECT_EQ(action->qaction()->isEnabled(), row.expected < 4);
  }
}

TEST_F(ActionUpdateTest, ContextFlagsFollowTheWidget)
{
  fake_chooser_t chooser;
  chooser.setProperty("widget_kind", 3);
  chooser.selection = {4, 1};
  // Only compared with the context's chooser field and never used as a chooser.
  chooser.data = reinterpret_cast<chooser_base_t *>(uintptr_t(0x40));
  fake_chooser_t empty_chooser;
  empty_chooser.setProperty("widget_kind", 3);
  fake_chooser_t odd_kind_chooser;
  odd_kind_chooser.setProperty("widget_kind", 11);
  odd_kind_chooser.selection = {2};
  fake_tree_t tree;
  tree.tree.selection = {dirtree_cursor_t {0, 7}};
  tree.tree.standalone = true;
  tree.tree.features = {3, 5};
  fake_tree_t bare_tree;
  fake_chooser_tree_t chooser_tree;
  chooser_tree.setProperty("widget_kind", 12);
  chooser_tree.selection = {0};
  chooser_tree.tree.features = {4};
  QWidget plain;

  struct row_t
  {
    const char *what;
    QWidget *widget;
    std::vector<int> bits;
    uint64_t class_flags;
  };
  // A selection alone does not give bit 32: the kind 11 chooser has one and lacks it, while the
  // kind 12 chooser that is also a tree has it. A widget that is neither a chooser nor a tree, and
  // no widget at all, give no bits.
  const row_t rows[] = {
    {"chooser with a selection", &chooser, {32, 33}, WIDGET_CLASS_CHOOSER},
    {"chooser without selection", &empty_chooser, {33}, WIDGET_CLASS_CHOOSER},
    {"chooser of another kind", &odd_kind_chooser, {33}, WIDGET_CLASS_CHOOSER},
    {"standalone tree with selection", &tree, {35, 36, 38, 39, 41}, 0},
    {"tree", &bare_tree, {35}, 0},
    {"chooser that is also a tree", &chooser_tree, {32, 35, 40}, WIDGET_CLASS_CHOOSER},
    {"plain widget", &plain, {}, 0},
    {"no widget", nullptr, {}, 0},
  };
  for ( const row_t &row : rows )
  {
    std::unique_ptr<ui_action_update_ctx_t> context = context_for(row.widget);
    EXPECT_EQ(set_bits(context->context_flags), row.bits) << row.what;
    EXPECT_EQ(context->widget_class_flags, row.class_flags) << row.what;
    EXPECT_EQ(context->widget, row.widget) << row.what;
  }

  std::unique_ptr<ui_action_update_ctx_t> context = context_for(&chooser);
  EXPECT_EQ(context->widget_kind, 3);
  // The selection keeps the chooser's own order, {4, 1}; the header column is -1 because this
  // chooser shows no header.
  EXPECT_EQ(context->chooser_selection, (std::vector<int> {4, 1}));
  EXPECT_EQ(context->chooser, chooser.data);
  EXPECT_EQ(context->header_column, -1);
  EXPECT_EQ(context->title, "Chooser title");
  EXPECT_EQ(context->log_widget, nullptr);
  context = context_for(&tree);
  ASSERT_NE(context->tree_selection, nullptr);
  // The selection pointer refers to the context's own vector, so it is valid only as long as that
  // context lives.
  EXPECT_EQ(context->tree_selection, &context->tree_selection_vector);
  EXPECT_EQ(context->tree_selection->front(), (dirtree_cursor_t {0, 7}));
  EXPECT_TRUE(context->has_tree_view);
  // The tree has no widget_kind property, so its kind stays -1.
  EXPECT_EQ(context->widget_kind, -1);

  // An activation context carries the same common fields and no flags.
  provider().pinned_widget = &chooser;
  std::unique_ptr<ui_action_activation_ctx_t> activation(provider().new_activation_context());
  provider().fill_activation_context(activation.get());
  EXPECT_EQ(activation->chooser_selection, (std::vector<int> {4, 1}));
  // Resetting clears the widget, the kind and the selection, leaving the context ready to be
  // filled again.
  provider().reset_context(activation.get());
  EXPECT_EQ(activation->widget, nullptr);
  EXPECT_EQ(activation->widget_kind, -1);
  EXPECT_TRUE(activation->chooser_selection.empty());
}

TEST_F(ActionUpdateTest, HeaderColumnUnderThePointer)
{
  fake_chooser_t chooser;
  chooser.setProperty("widget_kind", 3);
  QStandardItemModel model(2, 3);
  QTableView table(&chooser);
  table.setModel(&model);
  // The visual order becomes logical 1, 2, 0, so the section shown first is logical column 1 and
  // the one shown last is logical 0.
  table.horizontalHeader()->moveSection(0, 2); // logical 0 shown last
  chooser.header = table.horizontalHeader();
  chooser.resize(400, 200);
  table.resize(400, 200);
  chooser.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
  QHeaderView *header = table.horizontalHeader();
  const QPoint over_first_shown(header->sectionViewportPosition(1) + 2, header->height() / 2);
  QCursor::setPos(header->mapToGlobal(over_first_shown));
  if ( header->mapFromGlobal(QCursor::pos()) != over_first_shown )
    GTEST_SKIP() << "this platform does not move the pointer";
  EXPECT_EQ(context_for(&chooser)->header_column, 1);
  const QPoint over_last_shown(header->sectionViewportPosition(0) + 2, header->height() / 2);
  QCursor::setPos(header->mapToGlobal(over_last_shown));
  EXPECT_EQ(context_for(&chooser)->header_column, 0);
  // Over a data cell the x position alone decides: the cell's column.
  QCursor::setPos(header->mapToGlobal(QPoint(2, header->height() + 50)));
  EXPECT_EQ(context_for(&chooser)->header_column, 1) << "below the header";
  const int past_sections = header->length() + 10;
  // The point must still lie within the header's width, or the last check would leave the table
  // instead of passing the last section.
  ASSERT_LT(past_sections, header->width());
  QCursor::setPos(header->mapToGlobal(QPoint(past_sections, header->height() + 50)));
  EXPECT_EQ(context_for(&chooser)->header_column, -1) << "right of the last section";
}

TEST_F(ActionUpdateTest, FocusFieldOnlyInsideTheWidget)
{
  QWidget window;
  auto *layout = new QVBoxLayout(&window);
  auto *core = new core_widget_t;
  auto *inner = new QLineEdit(core);
  auto *input = new fake_filter_input_t(core);
  layout->addWidget(core);
  auto *host = new fake_tree_host_t;
  auto *bar = new QWidget(host);
  layout->addWidget(host);
  fake_tree_t hosted_tree;
  hosted_tree.tree.engine = fake_engine(0x100);
  host->hosted = &hosted_tree;
  // The input's owner is the bar inside the host, and the host holds the tree whose engine is
  // 0x100: the focus test expects the context to follow that chain from the input to the engine.
  input->owner = bar;
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  // The focus inside a core widget makes it the current widget and the focus field.
  inner->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), inner);
  std::unique_ptr<ui_action_update_ctx_t> context = context_for(nullptr);
  EXPECT_EQ(context->widget, core);
  EXPECT_EQ(context->focus_widget, inner);
  EXPECT_EQ(context->quick_filter_owner, nullptr);
  EXPECT_EQ(context->filter_engine, nullptr);

  // The focus in a quick-filter input: its bar, and the engine of the tree its host holds.
  input->setFocus();
  QApplication::processEvents();
  context = context_for(nullptr);
  EXPECT_EQ(context->focus_widget, input);
  EXPECT_EQ(context->quick_filter_owner, bar);
  EXPECT_EQ(context->filter_engine, fake_engine(0x100));
  // An engine registered for the widget itself comes first.
  set_filter_engine_lookup([](QWidget *w) {
    // Answers 0x200 only for the core widget, so the value seen below shows that this lookup is
    // asked before the hosted tree's engine.
    return qobject_cast<core_widget_t *>(w) != nullptr ? fake_engine(0x200) : nullptr;
  });
  context = context_for(nullptr);
  EXPECT_EQ(context->filter_engine, fake_engine(0x200));
  set_filter_engine_lookup(nullptr);

  // The focus in another window or in a popup is not the widget's.
  QWidget other;
  auto *other_edit = new QLineEdit(&other);
  other.show();
  QApplication::setActiveWindow(&other);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  other_edit->setFocus();
  QApplication::processEvents();
  // Pinning core while the focus sits in another window gives the widget but no focus field.
  context = context_for(core);
  EXPECT_EQ(context->widget, core);
  EXPECT_EQ(context->focus_widget, nullptr);

  // A popup that is a child of core still counts as outside the widget for the focus field.
  QWidget popup(core, Qt::Popup);
  auto *popup_edit = new QLineEdit(&popup);
  popup.show();
  popup_edit->setFocus();
  QApplication::processEvents();
  context = context_for(core);
  EXPECT_EQ(context->focus_widget, nullptr);
  popup.hide();
}

// Answers 3 (enabled, recomputed every pass) on its own widget and 6 (not for this widget) on any other.
class widget_handler_t : public action_handler_t
{
public:
  explicit widget_handler_t(QWidget *widget) : widget_(widget) {}
  int activate(ui_action_activation_ctx_t *) override { return 1; }
  int update(ui_action_update_ctx_t *context) override
  {
    // The state shows which widget the pass was built for: 3 means the context named this
    // handler's widget.
    return context->widget == widget_ ? ACTION_STATE_INITIAL : ACTION_STATE_NOT_FOR_WIDGET;
  }

private:
  QWidget *widget_;
};

TEST_F(ActionUpdateTest, WithoutFocusActionsApplyToTheViewTheUserWasInLast)
{
  QWidget window;
  auto *layout = new QHBoxLayout(&window);
  auto *a = new core_widget_t;
  auto *b = new core_widget_t;
  auto *field_a = new QLineEdit(a);
  auto *field_b = new QLineEdit(b);
  layout->addWidget(a);
  layout->addWidget(b);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // Clicking a and then b makes b the last view the user was in before the focus leaves the
  // program.
  QTest::mouseClick(field_a, Qt::LeftButton);
  QTest::mouseClick(field_b, Qt::LeftButton);
  ASSERT_EQ(QApplication::focusWidget(), field_b);

  widget_handler_t handler(b);
  ui_action_t *action = add("on.b", &handler, ACTION_STATE_INITIAL);
  // Both reasons recompute state 3, so the handler is asked again while no widget of the program
  // has the focus.
  for ( const int reason : {UPDACT_VIEW_CHANGED, UPDACT_CONNECTION} )
  {
    // Another program becomes the active one: no widget of ours has the focus.
    QApplication::setActiveWindow(nullptr);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(provider().current_widget(), b) << reason;
    EXPECT_EQ(context_for(nullptr)->widget, b) << reason;

    refresh_actions_for(reason, nullptr, nullptr);
    EXPECT_EQ(action->state(), ACTION_STATE_INITIAL) << reason;
    // Back in akui the focus returns to the same view, so no pass for a new active widget runs.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_EQ(QApplication::focusWidget(), field_b);
    // If a pass for a newly active widget had run here, the state could have changed; it stays 3
    // because the focus returns to the same field.
    EXPECT_EQ(action->state(), ACTION_STATE_INITIAL) << reason;
  }
}

// A message box asked from a view takes the focus; a view that reloads meanwhile runs a pass. The box is no view:
// the actions stay with the view below it, since the focus goes back to that same view and no pass for a newly
// active widget follows.
TEST_F(ActionUpdateTest, WhileAMessageBoxHasTheFocusActionsApplyToTheViewItWasAskedFrom)
{
  QWidget window;
  auto *layout = new QHBoxLayout(&window);
  auto *view = new core_widget_t;
  auto *field = new QLineEdit(view);
  layout->addWidget(view);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::mouseClick(field, Qt::LeftButton);
  ASSERT_EQ(QApplication::focusWidget(), field);
  widget_handler_t handler(view);
  ui_action_t *action = add("on.view", &handler, ACTION_STATE_INITIAL);

  QMessageBox box(QMessageBox::Question, QStringLiteral("Question"), QStringLiteral("Go on?"),
                  QMessageBox::Yes | QMessageBox::No, &window);
  box.show();
  QApplication::setActiveWindow(&box);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  // The focus sits in the box's window, yet the current widget is still the view below it.
  ASSERT_EQ(QApplication::focusWidget()->window(), &box);
  EXPECT_EQ(provider().current_widget(), view);
  // Each of these reasons re-asks state 3, so the handler sees the context's widget every time;
  // state 3 shows that it was the view and not the box.
  for ( const int reason : {UPDACT_LISTED, UPDACT_VIEW_CHANGED, UPDACT_ACTION_RAN} )
  {
    refresh_actions_for(reason, nullptr, nullptr);
    EXPECT_EQ(action->state(), ACTION_STATE_INITIAL) << reason;
  }

  // The assertions that follow check that this closes the box and that the focus returns to the
  // view's field.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  ASSERT_FALSE(box.isVisible());
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  ASSERT_EQ(QApplication::focusWidget(), field);
  EXPECT_EQ(action->state(), ACTION_STATE_INITIAL);
}

} // namespace

#include "action_update_test.moc"
