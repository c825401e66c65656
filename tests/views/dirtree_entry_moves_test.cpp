// Moving tree entries: the drag payload of a view's rows, drops driven through the view (refused ones, rows
// placed in order, folders into their own subfolders, expansion kept in the drag's view), and cutting and
// pasting through the tree actions, with cut rows painted in the cut colour.
#include "tests/support/mouse_drag.h"
#include "tests/support/recording_ui_callback.h"
#include "tests/ui/app/screenshots.h"
#include "tests/views/standalone_test_widget.h"
#include "tests/views/view_actions.h"
#include "views/dirtree/dirtree_entry_moves.h"
#include "views/filter/drag_scope.h"

#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using names_t = std::vector<std::string>;

// Every model feature at once, so drops, cut and paste, and folder creation are all enabled.
constexpr uint32_t all_features = dirtree_model_drag_drop | dirtree_model_cut_paste | dirtree_model_create_folders;

// /a/ (with /a/b/ and x), /c/ (with z), /d/ (with p, q, r, s) and y, shown in a standalone widget whose
// model offers every feature; with `orderable`, folders start in natural order (items by inode).
struct moves_t
{
  // Members are built in declaration order, t, refresher, widget, model, so t exists when
  // refresher is given its tree.
  explicit moves_t(bool orderable = false) : refresher(t.tree.get()), widget("Moves", standalone_dirtree_insert)
  {
    if ( orderable )
    {
      // The flags are set and the tree cleared before any entry is added, so the whole sample is
      // built under the orderable spec.
      t.spec->flags = dirspec_orderable;
      t->clear_tree();
    }
    t.spec->add_item("p", 20);
    t.spec->add_item("q", 21);
    t.spec->add_item("r", 22);
    t.spec->add_item("s", 23);
    fill_sample_tree(t, {"a/b", "c", "d"}, {"a/x", "c/z", "d/p", "d/q", "d/r", "d/s", "y"});
    // The refresher is attached before the widget shows the tree, so changes from then on reach
    // it.
    t->add_event_handler(&refresher);
    model = widget.show_tree(t.tree.get(), all_features);
    widget.resize(360, 400);
    widget.show();
    // Waiting until the window is exposed makes row rectangles and painting valid for the mouse
    // and pixel checks.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
  }
  QModelIndex row(const std::string &name) const { return widget.row(name); }
  // The payload of the rows, as a drag of them carries it.
  std::unique_ptr<QMimeData> payload_of(const names_t &names) const
  {
    QModelIndexList rows;
    for ( const std::string &name : names )
      rows.push_back(row(name));
    // The caller owns the returned payload; each row is looked up by name in the widget.
    return std::unique_ptr<QMimeData>(model->mimeData(rows));
  }
  // The names of a folder's entries in the tree's order, folders with a trailing slash, as "e/"
  // below.
  names_t folder(const char *path) const { return folder_names(*t.tree, t->entry_of_path(path).id); }

  test_tree_t t;
  tree_refresh_handler_t refresher;
  recording_dirtree_widget_t widget;
  test_tree_model_t *model;
};

// The strings of a payload, each code as a digit before the path.
names_t payload_strings(const QMimeData &data)
{
  names_t strings;
  // An expanded folder shows as 3 and any other entry as -, so "3/a" is an expanded /a and "-/c" a
  // folder written unexpanded.
  for ( const dirtree_path_entry_t &entry : read_inode_drag_payload(data.data(dirtree_inodes_mime_type)) )
    strings.push_back(std::string(entry.expanded ? "3" : "-") + entry.path.c_str());
  return strings;
}

void click_rows(moves_t &m, const names_t &names)
{
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  for ( const std::string &name : names )
  {
    m.widget.click(name, modifiers);
    // The first click replaces the selection; Ctrl on the later ones adds each row to it.
    modifiers = Qt::ControlModifier;
  }
}

names_t moves_log_lines(const recording_ui_callback_t &ui)
{
  names_t lines;
  // Each request of that kind adds its text, trailing newline included, in the order it was made.
  for ( const ui_request_record_t &request : ui.requests_of(23) )
    lines.push_back(request.text);
  return lines;
}

// A drag of the selected rows from the widget, as its startDrag runs one: the hand-over is the snapshot
// taken when it begins.
struct running_drag_t
{
  // snapshot is declared before scope, so it is filled first and scope receives a pointer to a
  // finished snapshot; swapping the two members would hand scope one not yet built.
  explicit running_drag_t(recording_dirtree_widget_t &widget)
    : snapshot(taken(widget)), scope(&widget, &widget, &snapshot)
  {
  }
  static view_snapshot_t taken(recording_dirtree_widget_t &widget)
  {
    view_snapshot_t s;
    widget.take_snapshot(&s, 7);
    return s;
  }
  view_snapshot_t snapshot;
  drag_scope_t scope;
};

} // namespace

// ---- The payload ----------------------------------------------------------------------------------------

TEST(DirtreeDragPayload, OneStringPerCursorWithItsKind)
{
  moves_t m;
  m.widget.collapse(m.row("c"));
  const QModelIndex a = m.row("a");
  const QModelIndex c = m.row("c");
  const QModelIndex x = m.row("x");
  // Every column of a row, a row twice, and an invalid index: each cursor gives one string, in order.
  const QModelIndexList rows = {a, a.siblingAtColumn(1), c, x, x.siblingAtColumn(1), QModelIndex(), a};
  const std::unique_ptr<QMimeData> outside(m.model->mimeData(rows));
  EXPECT_EQ(m.model->mimeTypes(), QStringList {dirtree_inodes_mime_type});
  // With no drag running, /a is written unexpanded although the widget shows it open.
  EXPECT_EQ(payload_strings(*outside), names_t({"-/a", "-/c", "-/a/x"})) << "no drag: folders are collapsed ones";
  {
    running_drag_t drag(m.widget);
    const std::unique_ptr<QMimeData> inside(m.model->mimeData(rows));
    // Inside the drag the snapshot's expansion is used: /a open, /c closed by the collapse above.
    EXPECT_EQ(payload_strings(*inside), names_t({"3/a", "-/c", "-/a/x"})) << "the drag's view shows /a expanded";
    const QByteArray bytes = inside->data(dirtree_inodes_mime_type);
    // Bytes 0 to 3 are the first string's count and 4 and 5 its first unit, big-endian, so byte 5
    // is the low byte of the code.
    EXPECT_EQ(int(bytes.at(5)), int(inode_drag_expanded_folder));
  }
  // An empty selection still offers the format, with no bytes in it.
  const std::unique_ptr<QMimeData> none(m.model->mimeData({}));
  EXPECT_TRUE(none->hasFormat(dirtree_inodes_mime_type));
  EXPECT_TRUE(none->data(dirtree_inodes_mime_type).isEmpty());
}

TEST(DirtreeDragPayload, AFrozenViewDragsAndTakesTheEntriesItShows)
{
  moves_t m;
  // The view shows a frozen copy; the tree itself then changes the order of /a and of the top folder.
  m.model->set_snapshot_tree(m.t->clone());
  ASSERT_EQ(m.t->shift_entry("/a/x", -1), 0);
  ASSERT_EQ(m.t->shift_entry("/d", -2), 0);
  m.widget.settle();
  // The rows keep the clone's order, so the view has not taken up the two shifts.
  ASSERT_EQ(m.widget.shown_rows(), names_t({"a", "  b", "  x", "c", "  z", "d", "  p", "  q", "  r", "  s", "y"}));
  const std::unique_ptr<QMimeData> payload = m.payload_of({"x", "c"});
  EXPECT_EQ(payload_strings(*payload), names_t({"-/a/x", "-/c"}));
  // Dropped onto the row of c: the entries go where the row shows, into /c.
  std::vector<dirtree_path_entry_t> entries;
  qstring target_path;
  dirtree_cursor_t target;
  // The target is resolved from the row as shown, so it is /c as the view displays it.
  ASSERT_TRUE(m.model->decode_inodes_drop(&entries, &target_path, &target, payload.get(), m.row("c")));
  EXPECT_STREQ(target_path.c_str(), "/c");
}

// ---- Drops ----------------------------------------------------------------------------------------------

TEST(DirtreeDrop, DropsOntoItemsOutsideTheTreeOrOfOtherDataMoveNothing)
{
  moves_t m;
  const names_t before = walk_paths(*m.t.tree);
  const std::unique_ptr<QMimeData> y = m.payload_of({"y"});
  QMimeData text;
  text.setText("/y");
  QMimeData other_format;
  // Real payload bytes under another MIME type must still be refused; only
  // dirtree_inodes_mime_type is taken.
  other_format.setData("application/x-qabstractitemmodeldatalist", y->data(dirtree_inodes_mime_type));
  test_tree_t elsewhere;
  fill_sample_tree(elsewhere, {"c"}, {});
  test_dirtree_view_t other_view("Other", 0);
  test_tree_model_t *other_model = other_view.show_tree(elsewhere.tree.get(), all_features);
  struct case_t
  {
    const char *why;
    const QMimeData *data;
    Qt::DropAction action;
    QModelIndex parent;
    bool answer;
  };
  // Only a folder row of this model takes a move; an item row, no row, another model's row, other
  // formats and a copy answer false, while IgnoreAction answers true and moves nothing.
  const std::vector<case_t> cases = {
    {"onto an item row", y.get(), Qt::MoveAction, m.row("x"), false},
    {"onto no row", y.get(), Qt::MoveAction, QModelIndex(), false},
    {"onto a row of another model", y.get(), Qt::MoveAction, other_model->index_of_path("/c"), false},
    {"plain text", &text, Qt::MoveAction, m.row("c"), false},
    {"another format", &other_format, Qt::MoveAction, m.row("c"), false},
    {"a copy", y.get(), Qt::CopyAction, m.row("c"), false},
    {"the ignore action", y.get(), Qt::IgnoreAction, m.row("c"), true},
  };
  for ( const case_t &c : cases )
  {
    EXPECT_EQ(m.model->dropMimeData(c.data, c.action, -1, 0, c.parent), c.answer) << c.why;
    m.widget.settle();
    // Every case, whatever its answer, must leave the tree as it was.
    EXPECT_EQ(walk_paths(*m.t.tree), before) << c.why;
  }
  // Through the view: foreign data is not taken.
  EXPECT_FALSE(drop_onto(m.widget, text, drop_point(m.widget, m.row("c"), drop_place_t::on)));
  EXPECT_EQ(walk_paths(*m.t.tree), before);
}

TEST(DirtreeDrop, EntriesDroppedBetweenRowsLandThereInDragOrder)
{
  struct case_t
  {
    const char *why;
    const char *row;
    drop_place_t place;
    names_t d;
    bool natural;
  };
  // In the orderable tree /d starts in natural order; placing rows between siblings ends it, while
  // a drop onto the folder itself keeps it, with x and y placed as listed.
  const std::vector<case_t> cases = {
    {"above the second row", "q", drop_place_t::above, {"p", "x", "y", "q", "r", "s"}, false},
    {"below the last row", "s", drop_place_t::below, {"p", "q", "r", "s", "x", "y"}, false},
    {"onto the folder, unplaced", "d", drop_place_t::on, {"x", "y", "p", "q", "r", "s"}, true},
  };
  for ( const case_t &c : cases )
  {
    // A fresh tree for each case, so no earlier move carries over.
    moves_t m(true);
    ASSERT_TRUE(m.t->in_natural_order(m.t->entry_of_path("/d").id));
    const std::unique_ptr<QMimeData> payload = m.payload_of({"x", "y"});
    EXPECT_TRUE(drop_onto(m.widget, *payload, drop_point(m.widget, m.row(c.row), c.place))) << c.why;
    EXPECT_EQ(m.folder("/d"), c.d) << c.why;
    EXPECT_EQ(m.t->in_natural_order(m.t->entry_of_path("/d").id), c.natural) << c.why;
    m.widget.settle();
    // With x and y gone, /a holds only b and the top level ends with /d, whose six children follow
    // in the expected order.
    EXPECT_EQ(m.widget.shown_rows(), (names_t {"a", "  b", "c", "  z", "d", "  " + c.d[0], "  " + c.d[1], "  " + c.d[2],
                                               "  " + c.d[3], "  " + c.d[4], "  " + c.d[5]}))
      << c.why;
  }
}

TEST(DirtreeDrop, EntriesDroppedWithinTheirOwnFolderLandWhereTheMarkerShows)
{
  struct case_t
  {
    const char *why;
    names_t dragged;
    const char *row;
    drop_place_t place;
    names_t d;
  };
  // Places are read from the rows as shown before the move: dropping p above s, or below r, both
  // put it between r and s, giving q, r, p, s.
  const std::vector<case_t> cases = {
    {"down, above the last row", {"p"}, "s", drop_place_t::above, {"q", "r", "p", "s"}},
    {"down, below the third row", {"p"}, "r", drop_place_t::below, {"q", "r", "p", "s"}},
    {"up, above the second row", {"s"}, "q", drop_place_t::above, {"p", "s", "q", "r"}},
    {"two down together", {"p", "q"}, "s", drop_place_t::above, {"r", "p", "q", "s"}},
    {"one down and one up", {"p", "s"}, "r", drop_place_t::above, {"q", "p", "s", "r"}},
  };
  for ( const case_t &c : cases )
  {
    moves_t m(true);
    const std::unique_ptr<QMimeData> payload = m.payload_of(c.dragged);
    EXPECT_TRUE(drop_onto(m.widget, *payload, drop_point(m.widget, m.row(c.row), c.place))) << c.why;
    EXPECT_EQ(m.folder("/d"), c.d) << c.why;
  }
}

TEST(DirtreeDrop, AFolderDroppedIntoItsOwnSubfolderStaysAndTheOthersMove)
{
  moves_t m;
  recording_ui_callback_t ui;
  const std::unique_ptr<QMimeData> payload = m.payload_of({"a", "y"});
  // Dropped onto b inside /a: /a is refused and logged, while y still moves into /a/b.
  EXPECT_TRUE(drop_onto(m.widget, *payload, drop_point(m.widget, m.row("b"), drop_place_t::on)));
  EXPECT_EQ(moves_log_lines(ui), names_t({"Couldn't move \"/a\" to \"/a/b\": is our subdirectory\n"}));
  EXPECT_EQ(walk_paths(*m.t.tree),
            names_t({"/a/", "/a/b/", "/a/b/y", "/a/x", "/c/", "/c/z", "/d/", "/d/p", "/d/q", "/d/r", "/d/s"}));
  m.widget.settle();
  EXPECT_EQ(m.widget.shown_rows(), names_t({"a", "  b", "    y", "  x", "c", "  z", "d", "  p", "  q", "  r", "  s"}));
}

TEST(DirtreeDrop, MovedFoldersKeepTheirExpansionInTheDragViewAndStaySelected)
{
  moves_t m;
  m.widget.collapse(m.row("c"));
  // Both rows are selected so the test can check that they stay selected after the move.
  click_rows(m, {"a", "c"});
  {
    // The drop happens inside the drag, so the snapshot with /a open and /c closed decides the
    // expansion after the move.
    running_drag_t drag(m.widget);
    const std::unique_ptr<QMimeData> payload = m.payload_of({"a", "c"});
    EXPECT_TRUE(drop_onto(m.widget, *payload, drop_point(m.widget, m.row("d"), drop_place_t::on)));
    // The drop itself must leave the engine idle, with no view update still owed.
    EXPECT_EQ(m.widget.engine_flags() & engine_idle, engine_idle) << "the drop synchronised the views itself";
  }
  (void)save_screenshot(m.widget, "dropped");
  EXPECT_EQ(m.widget.shown_rows(), names_t({"d", "  a", "    b", "    x", "  c", "  p", "  q", "  r", "  s", "y"}));
  // Each moved folder keeps its expansion in its new place under /d.
  EXPECT_TRUE(m.widget.isExpanded(m.row("a")));
  EXPECT_FALSE(m.widget.isExpanded(m.row("c")));
  EXPECT_EQ(selected_names(m.widget), names_t({"a", "c"}));
  // Settling must not change what the drop already showed.
  m.widget.settle();
  EXPECT_EQ(m.widget.shown_rows(), names_t({"d", "  a", "    b", "    x", "  c", "  p", "  q", "  r", "  s", "y"}));
}

// The tree gained a folder just before the user began to drag two rows, and the update that shows it was still
// pending: the drag's loop would apply it while the drag runs. The entries the drag carries are the rows the user
// dragged, they land in the folder they were dropped on, and the drop tells the views of the rows from what they
// were told last.
TEST(DirtreeDrop, ADragBegunWhileAnUpdateWasPendingMovesTheDraggedEntries)
{
  moves_t m;
  click_rows(m, {"p", "s"});
  // The new folder's view update is still pending when the drag begins.
  ASSERT_EQ(m.t->create_folder("/d/e"), dirtree_ok);
  // The drop comes once the drag's payload is made (startDrag makes the QDrag after it), after the loop of the
  // drag delivered what was posted.
  struct drop_during_drag_t final : QObject
  {
    explicit drop_during_drag_t(moves_t &m) : m(m) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
      // A non-widget child added while a drag runs is taken as the QDrag that startDrag builds;
      // dropped keeps the drop from happening twice.
      const auto *added = event->type() == QEvent::ChildAdded ? static_cast<QChildEvent *>(event) : nullptr;
      if ( added != nullptr && !added->child()->isWidgetType() && m.widget.drag_counter > 0 && !dropped )
      {
        QModelIndexList rows = m.widget.selectionModel()->selectedRows(0);
        // The payload is made from the selection before the posted events are delivered, so it
        // names p and s, the rows the user dragged.
        const std::unique_ptr<QMimeData> payload(m.model->mimeData(rows));
        // Delivers the pending update before the drop, as the drag's own event loop would.
        QCoreApplication::sendPostedEvents();
        dropped = drop_onto(m.widget, *payload, drop_point(m.widget, m.row("c"), drop_place_t::on));
      }
      // Returning false lets every event reach the widget as usual.
      return false;
    }
    moves_t &m;
    bool dropped = false;
  } dropper(m);
  m.widget.installEventFilter(&dropper);
  // Pressing on s and dragging runs the widget's startDrag, during which the filter makes the
  // drop.
  drag_down_with_mouse(m.widget.viewport(), m.widget.visualRect(m.row("s")).center());
  m.widget.removeEventFilter(&dropper);
  ASSERT_TRUE(dropper.dropped);
  // p and s land in /c after z; /d keeps the new folder e/ ahead of q and r.
  EXPECT_EQ(m.folder("/c"), names_t({"z", "p", "s"}));
  EXPECT_EQ(m.folder("/d"), names_t({"e/", "q", "r"}));
  const names_t rows = {"a", "  b", "  x", "c", "  z", "  p", "  s", "d", "  e", "  q", "  r", "y"};
  EXPECT_EQ(m.widget.shown_rows(), rows);
  // The moved rows stay selected in their new place.
  EXPECT_EQ(selected_names(m.widget), names_t({"p", "s"}));
  m.widget.settle();
  EXPECT_EQ(m.widget.shown_rows(), rows);
}

TEST(DirtreeDrop, ADropIntoAnotherViewOfTheTreeReachesTheViewTheDragLeft)
{
  moves_t m;
  recording_dirtree_widget_t other("Other", standalone_dirtree_insert);
  (void)other.show_tree(m.t.tree.get(), all_features);
  other.resize(360, 400);
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  m.widget.click("x");
  // The drop lands in the other view while the drag runs (the platform ends the drag without one).
  struct drop_during_drag_t final : QObject
  {
    drop_during_drag_t(moves_t &m, recording_dirtree_widget_t &other) : m(m), other(other) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
      // The QDrag that startDrag makes (still a bare QObject while it is being constructed).
      const auto *added = event->type() == QEvent::ChildAdded ? static_cast<QChildEvent *>(event) : nullptr;
      if ( added != nullptr && !added->child()->isWidgetType() && m.widget.drag_counter > 0 && !dropped )
      {
        const std::unique_ptr<QMimeData> payload = m.payload_of({"x"});
        // Dropped onto d in the other view while the drag from m's widget is still running.
        dropped = drop_onto(other, *payload, drop_point(other, other.row("d"), drop_place_t::on));
      }
      return false;
    }
    moves_t &m;
    recording_dirtree_widget_t &other;
    bool dropped = false;
  } dropper(m, other);
  m.widget.installEventFilter(&dropper);
  QWidget *viewport = m.widget.viewport();
  const QPoint from = m.widget.visualRect(m.row("x")).center();
  drag_down_with_mouse(viewport, from);
  m.widget.removeEventFilter(&dropper);
  ASSERT_TRUE(dropper.dropped);
  // Once drag_down_with_mouse returns, the drag on m's widget has ended.
  EXPECT_EQ(m.widget.drag_counter, 0);
  m.widget.settle();
  other.settle();
  // x now sits last in /d in both views and has left /a.
  const names_t rows = {"a", "  b", "c", "  z", "d", "  p", "  q", "  r", "  s", "  x", "y"};
  EXPECT_EQ(other.shown_rows(), rows);
  EXPECT_EQ(m.widget.shown_rows(), rows) << "the view the drag left shows the move too";
}

// ---- Cut and paste --------------------------------------------------------------------------------------

TEST(DirtreeCut, CuttingMarksEachEntryOnceAndSkipsTheRoot)
{
  moves_t m;
  // The tree actions are registered and the widget pinned so trigger reaches it; the pin is
  // cleared at the end.
  register_tree_actions();
  test_app().action_provider().pinned_widget = &m.widget;
  recording_ui_callback_t ui;
  click_rows(m, {"x", "c"});
  trigger("DirTreeCutSelection");
  // Cutting the same selection twice must still list each entry only once.
  trigger("DirTreeCutSelection");
  names_t cut;
  for ( const dirtree_path_entry_t &entry : m.model->cut_list() )
    cut.push_back(std::string(entry.path.c_str()) + (entry.expanded ? " expanded" : ""));
  // Sorted so that only the contents of the cut list are compared, not their order.
  std::sort(cut.begin(), cut.end());
  EXPECT_EQ(cut, names_t({"/a/x", "/c expanded"}));

  // The root cursor is refused with a log line while y in the same selection is still cut, so the
  // return is 1 and the list grows to three.
  dirtree_selection_t with_root = {dirtree_root_cursor};
  (void)m.widget.cursor_of_index(&with_root.emplace_back(), m.row("y"));
  EXPECT_EQ(cut_dirtree_selection(&m.widget, &with_root), 1);
  EXPECT_EQ(moves_log_lines(ui), names_t({"Cannot select root folder; ignored.\n"}));
  EXPECT_EQ(m.model->cut_list().size(), 3u);
  // A null widget or a null selection cuts nothing and returns 0.
  EXPECT_EQ(cut_dirtree_selection(&m.widget, nullptr), 0);
  EXPECT_EQ(cut_dirtree_selection(nullptr, &with_root), 0);
  test_app().action_provider().pinned_widget = nullptr;
}

TEST(DirtreeCut, CutRowsArePaintedInTheCutColour)
{
  moves_t m;
  // Different colours for plain and selected cut rows, so the pixel check can tell the two apart.
  m.widget.set_cut_text_color_default(QColor(255, 0, 0));
  m.widget.set_cut_text_color_selected(QColor(0, 0, 255));
  click_rows(m, {"z"});
  dirtree_selection_t cut;
  for ( const char *name : {"x", "z"} )
    (void)m.widget.cursor_of_index(&cut.emplace_back(), m.row(name));
  // x and z are cut while only z is selected.
  ASSERT_EQ(cut_dirtree_selection(&m.widget, &cut), 1);
  QImage image(m.widget.viewport()->size(), QImage::Format_RGB32);
  m.widget.viewport()->render(&image);
  // Counts the pixels whose red, green and blue differences from colour add up to under 120: (230,
  // 20, 20) against red gives 25 + 20 + 20 = 65 and counts.
  const auto pixels_like = [&](const QModelIndex &row, const QColor &colour) {
    const QRect rect = m.widget.visualRect(row);
    int count = 0;
    for ( int y = rect.top(); y <= rect.bottom(); ++y )
      for ( int x = rect.left(); x <= rect.right(); ++x )
      {
        const QColor c = image.pixelColor(x, y);
        count += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green())
                       + std::abs(c.blue() - colour.blue())
                     < 120
                   ? 1
                   : 0;
      }
    return count;
  };
  EXPECT_GT(pixels_like(m.row("x"), Qt::red), 0) << "a cut row in the cut colour";
  EXPECT_GT(pixels_like(m.row("z"), Qt::blue), 0) << "a selected cut row in the selected cut colour";
  EXPECT_EQ(pixels_like(m.row("y"), Qt::red) + pixels_like(m.row("y"), Qt::blue), 0) << "other rows as they were";
  (void)save_screenshot(m.widget, "cut_rows");
}

TEST(DirtreeCut, PastingMovesIntoTheSelectedFolderAndEmptiesTheListEvenWhenAMoveFails)
{
  moves_t m;
  register_tree_actions();
  test_app().action_provider().pinned_widget = &m.widget;
  // An entry named x in /c makes the later move of /a/x into /c fail.
  ASSERT_EQ(m.t->link_or_unlink_path("/c/x", true), 0);
  m.widget.settle();
  recording_ui_callback_t ui;
  click_rows(m, {"x", "y", "b"});
  trigger("DirTreeCutSelection");
  ASSERT_EQ(m.model->cut_list().size(), 3u);
  EXPECT_EQ(m.t->entry_of_path("/y").is_none(), false) << "cut entries stay until pasted";
  // Pasting into the folder of the selected item z: /c.
  click_rows(m, {"z"});
  // Action states are refreshed before each state check.
  refresh_actions_for(UPDACT_ACTIVATED, nullptr, nullptr);
  EXPECT_EQ(find_ui_action("DirTreePasteCut")->state(), ACTION_STATE_INITIAL);
  trigger("DirTreePasteCut");
  // The list is emptied even though the move of /a/x failed.
  EXPECT_TRUE(m.model->cut_list().empty());
  EXPECT_EQ(moves_log_lines(ui), names_t({"Couldn't move \"/a/x\" to \"/c\": already exists\n"}));
  // b and y join /c after z and x, while /a/x stays where it was.
  EXPECT_EQ(m.folder("/c"), names_t({"b/", "z", "x", "y"}));
  refresh_actions_for(UPDACT_ACTIVATED, nullptr, nullptr);
  EXPECT_EQ(find_ui_action("DirTreePasteCut")->state(), ACTION_STATE_MISSING_CONTEXT) << "nothing left to paste";
  // With nothing cut, pasting does nothing and returns 0.
  EXPECT_EQ(paste_dirtree_cut(&m.widget), 0);
  m.widget.settle();
  EXPECT_EQ(m.widget.shown_rows(),
            names_t({"a", "  x", "c", "  b", "  z", "  x", "  y", "d", "  p", "  q", "  r", "  s"}));
  test_app().action_provider().pinned_widget = nullptr;
}
