// libFuzzer target: what the program reads back from its store. The first byte picks the reader of the rest:
//   0  a stored desktop (JSON): checked, then applied to the application's main window when the check passes;
//   1  a window-geometry blob: its JSON form, the blob made from that again, and restored on a window;
//   2  a window-geometry object (JSON): its rects, whether they are plausible, and the blob made from it;
//   3  a header state: the next byte is the header's section count, the rest the stored visibility;
//   4  a tree state blob: read, written again and read back the same.
#include "core/byte_cursor.h"
#include "core/json_reader.h"
#include "tests/fuzz/fuzz_home.h"
#include "tests/support/recording_ui_callback.h"
#include "tests/ui/app/test_app.h"
#include "ui/desktop_layout.h"
#include "ui/header_visibility.h"
#include "ui/window_geometry.h"
#include "views/dirtree/dirtree_view_state.h"

#include <QHeaderView>
#include <QStandardItemModel>

#include <cstdlib>
#include <string>

namespace {

// Takes the warnings the readers send, as the program's dispatcher would, without showing a box.
recording_ui_callback_t *requests = nullptr;

void apply_stored_desktop(const std::string &text)
{
  desktop_config_t desktop;
  if ( !desktop.parse_json(text.c_str()) )
    return;
  if ( const json_value_t *state = json_object_find(desktop.object(), "window_state", 0) )
  {
    QByteArray bytes;
    (void)decode_window_state(state, &bytes);
  }
  qstring problem;
  if ( !check_desktop(desktop, &problem) )
    return;
  (void)test_app().apply_desktop(desktop, 0);
  test_app().reset_desktop_state();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void read_geometry_blob(const byte_buffer_t &blob)
{
  const json_value_t object = geometry_blob_to_json(blob);
  if ( object.tag == JSON_NONE )
    return;
  bool maximized = false;
  const byte_buffer_t again = geometry_json_to_blob(object, &maximized);
  if ( again.empty() || !plausible_geometry_json(object) )
    return;
  QWidget window;
  (void)window.restoreGeometry(QByteArray(reinterpret_cast<const char *>(again.data()), int(again.size())));
}

void read_geometry_json(const std::string &text)
{
  json_value_t object;
  if ( json_parse_text(&object, text.c_str()) != 0 || object.tag != JSON_OBJECT )
    return;
  QRect rect;
  for ( const char *name : {"frame_geometry", "normal_geometry", "geometry"} )
    if ( const json_value_t *member = json_object_find(object.u.obj, name, 0) )
      (void)json_to_rect_checked(&rect, *member, QRect(0, 0, 1024, 768));
  (void)plausible_geometry_json(object);
  (void)geometry_json_to_blob(object);
  json_value_t area;
  if ( json_parse_text(&area, ("{\"area_geom\":" + text + "}").c_str()) == 0 )
  {
    QWidget window;
    (void)restore_area_geometry(area, &window);
  }
}

void read_header_state(const uint8_t *data, size_t size)
{
  if ( size == 0 )
    return;
  QStandardItemModel model(1, data[0]);
  QHeaderView header(Qt::Horizontal);
  header.setModel(&model);
  byte_buffer_t buffer;
  bytevec_append(&buffer, data + 1, size - 1);
  if ( restore_header_sections_visibility(&header, buffer) == 0 )
    return;
  byte_buffer_t saved;
  save_header_sections_visibility(&header, &saved);
  if ( restore_header_sections_visibility(&header, saved) != uint32_t(model.columnCount()) )
    std::abort();
}

void read_tree_state(const byte_buffer_t &blob)
{
  dirtree_widget_state_t state;
  if ( !read_tree_state_blob(&state, blob) )
    return;
  byte_buffer_t written;
  write_tree_state_blob(state, &written);
  dirtree_widget_state_t again;
  byte_buffer_t rewritten;
  if ( !read_tree_state_blob(&again, written) )
    std::abort();
  write_tree_state_blob(again, &rewritten);
  if ( rewritten != written )
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
  (void)make_fuzz_home("saved_state");
  // Never destroyed: the platform's screens would be reported as leaks at exit.
  (void)new test_app_t(*argc, *argv);
  requests = new recording_ui_callback_t;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if ( size == 0 )
    return 0;
  requests->clear();
  const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  byte_buffer_t blob;
  bytevec_append(&blob, data + 1, size - 1);
  const bool is_text = text.find('\0') == std::string::npos;
  switch ( data[0] % 5 )
  {
    case 0:
      if ( is_text )
        apply_stored_desktop(text);
      break;
    case 1:
      read_geometry_blob(blob);
      break;
    case 2:
      if ( is_text )
        read_geometry_json(text);
      break;
    case 3:
      read_header_state(data + 1, size - 1);
      break;
    default:
      read_tree_state(blob);
      break;
  }
  return 0;
}
