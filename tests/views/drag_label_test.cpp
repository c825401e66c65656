// The label of a drag from a tree names only the dragged rows that have texts of their own.
#include "tests/views/dirtree_test_support.h"
#include "tests/views/standalone_test_widget.h"
#include "views/filter/drag_scope.h"

#include <QHeaderView>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

// Folder rows have no key. A sort forgets the remembered row; the folder must not take that row's texts.
TEST(FilteredViewDrag, FoldersAloneAreDraggedAsItemsAfterTheRememberedRowWasForgotten)
{
  register_tree_actions();
  test_tree_t t;
  fill_sample_tree(t, {"a/b", "c"}, {"a/x", "c/z"});
  recording_dirtree_widget_t widget("Dragged folders");
  widget.show_tree(t.tree.get());
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
  QCoreApplication::processEvents();

  // The view fetches x (the folders stay collapsed: a repaint would fetch another row).
  const dirtree_entry_t x = t->entry_of_path("/a/x");
  ASSERT_EQ(std::string(widget.row_texts(x.id).texts[0].c_str()), "x");
  QHeaderView *header = widget.header();
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(header->sectionViewportPosition(0) + 10, header->height() / 2));
  ASSERT_NE(widget.sorting(), nullptr);
  widget.click("a");
  EXPECT_TRUE(widget.row_texts(no_key).texts.empty()) << "the forgotten row was emptied";

  view_snapshot_t handover;
  widget.take_snapshot(&handover, 7);
  const drag_scope_t scope(&widget, &widget, &handover);
  EXPECT_EQ(std::string(scope.label().c_str()), "Drag items");
}
