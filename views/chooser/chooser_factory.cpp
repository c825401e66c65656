// How chooser widgets are made: setup records, the persistence helper's base and the library's own factory.
#include "views/chooser/chooser_factory.h"

#include "ui/app_base.h"
#include "ui/docks/dock_area.h"
#include "ui/message_box_header.h"
#include "views/chooser/chooser_base.h"
#include "views/chooser/chooser_dialog.h"
#include "views/chooser/chooser_table.h"
#include "views/chooser/chooser_widget.h"

#include <string_view>

namespace {

// A null value means the library's own factory is used.
chooser_widget_factory_t *installed_factory = nullptr; // not owned; GUI thread

} // namespace

qstring strip_chooser_title(const char *title, int32_t *help_id, uint32_t *prefix_bits)
{
  // A null title is treated as empty.
  qstring text(title != nullptr ? title : "");
  const size_t marked_length = text.view().size();
  const int32_t topic = extract_help_marker_qstring(&text);
  // A marker always takes its bytes with it: a shorter text had one, whatever its topic (0 included).
  const bool marked = text.view().size() != marked_length;
  uint32_t bits = 0;
  std::string_view rest = text.view();
  // Passes repeat until none strips anything, so prefixes go in any order. For
  // "NOSTATUSBAR\nNOMAINMENU\nT", pass one strips NOSTATUSBAR, pass two strips NOMAINMENU, and
  // pass three finds none: "T" is left with both bits set.
  for ( bool found = true; found; )
  {
    found = false;
    for ( const auto &[prefix, bit] : {std::pair<std::string_view, uint32_t> {"NOMAINMENU\n", prefix_no_main_menu},
                                       std::pair<std::string_view, uint32_t> {"NOSTATUSBAR\n", prefix_no_status_bar}} )
      if ( rest.starts_with(prefix) )
      {
        rest.remove_prefix(prefix.size());
        bits |= bit;
        found = true;
      }
  }
  // Either output pointer may be null, and a null pointer is skipped.
  if ( help_id != nullptr )
    *help_id = marked ? topic : chooser_default_help;
  if ( prefix_bits != nullptr )
    *prefix_bits = bits;
  // rest views into text, which is still alive here, and the result is a copy of it.
  return qstring(rest);
}

chooser_widget_setup_t init_chooser_widget_setup(chooser_base_t *source, const char *title_override, bool embedded)
{
  chooser_widget_setup_t setup;
  setup.source = source;
  // An override title replaces the source's title, and it goes through the same stripping of
  // marker and prefixes.
  setup.title = strip_chooser_title(title_override != nullptr ? title_override : source->title, &setup.help_id,
                                    &setup.prefix_bits);
  // The source's flag sets the same bit a NOSTATUSBAR prefix would.
  if ( (source->flags & chooser_no_status_bar) != 0 )
    setup.prefix_bits |= prefix_no_status_bar;
  if ( (source->flags & chooser_modal) != 0 )
    setup.flags |= setup_dialog;
  if ( embedded )
    setup.flags |= setup_embedded;
  return setup;
}

// ---- The persistence helper's base ----------------------------------------------------------------------------

bool chooser_persistence_helper_t::read_widget_state(int32_t * /*tree_mode*/)
{
  // The base helper stores nothing: each read and each write reports failure by returning false.
  return false;
}

bool chooser_persistence_helper_t::read_column_widths(std::vector<int32_t> * /*widths*/)
{
  return false;
}

bool chooser_persistence_helper_t::read_columns_visible(byte_buffer_t * /*bytes*/)
{
  return false;
}

bool chooser_persistence_helper_t::write_widget_state(int32_t /*tree_mode*/)
{
  return false;
}

bool chooser_persistence_helper_t::write_column_widths(const std::vector<int32_t> & /*widths*/)
{
  return false;
}

bool chooser_persistence_helper_t::write_columns_visible(const byte_buffer_t & /*bytes*/)
{
  return false;
}

// ---- The library's factory ---------------------------------------------------------------------------------

chooser_widget_t *chooser_widget_factory_t::new_chooser_widget(const chooser_widget_setup_t &setup)
{
  return new chooser_widget_t(setup);
}

chooser_table_widget_t *chooser_widget_factory_t::new_table_view(chooser_widget_t *owner)
{
  // The table view is created without a parent.
  return new chooser_table_widget_t(owner, nullptr);
}

std::unique_ptr<chooser_persistence_helper_t>
chooser_widget_factory_t::new_chooser_persistence_helper(chooser_widget_t * /*widget*/)
{
  // The library factory gives no persistence helper.
  return nullptr;
}

void chooser_widget_factory_t::present_widget(QWidget *widget, uint32_t placement)
{
  app_t *app = current_app();
  // Without an application, or without its top-level dock area, the widget is simply shown on its
  // own.
  if ( app == nullptr || app->top_level_dock_area() == nullptr )
  {
    widget->show();
    return;
  }
  // The application's own presentation gives the widget its kind's close flags, and holds it back while a
  // desktop is being applied.
  dock_options_t record;
  // The placement is handed over as the dock options.
  record.options = placement;
  (void)app->present_widget(widget, &record);
}

int64_t chooser_widget_factory_t::run_modal_chooser(chooser_widget_t *widget)
{
  // A modal chooser runs in the chooser dialog, and its result is the chosen row or
  // chooser_nothing_chosen.
  return run_chooser_dialog(widget);
}

chooser_widget_factory_t &chooser_widget_factory()
{
  static chooser_widget_factory_t library_factory;
  // An installed factory takes precedence. The library factory is a function-local static, built
  // on the first call.
  return installed_factory != nullptr ? *installed_factory : library_factory;
}

chooser_widget_factory_t *set_chooser_widget_factory(chooser_widget_factory_t *factory)
{
  // The previously installed factory is returned, and installing null restores the library
  // factory.
  return std::exchange(installed_factory, factory);
}
