// Finding a view's selection source and collecting its records.
#include "client/commands/selected_file.h"

#include "core/ui_callback.h"
#include "repo/server_paths.h"
#include "ui/action_context.h"
#include "views/chooser/chooser_base.h"

#include <QWidget>

#include <cstdint>

file_selection_source_t *selection_source_of(const action_ctx_base_t &context)
{
  // The widget and then its ancestors are tried first; the chooser is used only when no widget in
  // that chain is a source.
  for ( QWidget *widget = context.widget; widget != nullptr; widget = widget->parentWidget() )
    if ( auto *source = dynamic_cast<file_selection_source_t *>(widget); source != nullptr )
      return source;
  // A list's data source may be the selection source of its chooser widget.
  return dynamic_cast<file_selection_source_t *>(context.chooser);
}

int selection_kind_of(const action_ctx_base_t &context)
{
  const file_selection_source_t *source = selection_source_of(context);
  // Without a source the context's own widget kind is used.
  return source != nullptr ? source->selection_widget_kind() : context.widget_kind;
}

bool collect_selected_files(selected_files_t *out, const action_ctx_base_t &context, uint32_t bits)
{
  // Bits 0 request nothing: the result is true, even without a source, and out is left untouched.
  if ( bits == 0 )
    return true;
  file_selection_source_t *source = selection_source_of(context);
  return source != nullptr && source->collect_files(out, bits, context);
}

bool refuse_unnameable_path(const char *path)
{
  // The refusal text is logged after the path, one line for each refused path.
  const char *refusal = server_name_refusal(path);
  if ( refusal != nullptr )
    log_printf("%s: %s\n", path, refusal);
  return refusal != nullptr;
}

bool collect_files_to_act_on(selected_files_t *out, const action_ctx_base_t &context, uint32_t bits)
{
  selected_files_t files;
  if ( !collect_selected_files(&files, context, bits) )
    return false;
  // Whether anything was selected decides the result: 3 selected and all refused gives false; none
  // selected gives true with out empty.
  const bool selected = !files.empty();
  for ( selected_file_t &file : files )
    if ( !refuse_unnameable_path(file.path.c_str()) )
      out->push_back(std::move(file));
  return !selected || !out->empty();
}

qvector<qstring> paths_of(const selected_files_t &files)
{
  qvector<qstring> paths;
  for ( const selected_file_t &file : files )
    paths.push_back(file.path);
  return paths;
}

qvector<qstring> take_paths(selected_files_t &files)
{
  qvector<qstring> paths;
  paths.reserve(files.size());
  for ( selected_file_t &file : files )
    paths.push_back(std::move(file.path));
  return paths;
}

qstring confirmation_list(const qvector<qstring> &paths)
{
  // With 45 paths: 30 lines, then "... + 15 more".
  constexpr size_t shown = 30;
  qstring text;
  for ( size_t i = 0; i < paths.size() && i < shown; ++i )
    append_format_to_string(&text, "%s\n", paths[i].c_str());
  if ( paths.size() > shown )
    append_format_to_string(&text, "... + %zu more\n", paths.size() - shown);
  return text;
}

bool typed_number_fits(int64_t value, const char *field)
{
  // The server's fields are signed 32-bit: 2147483647 passes, while 2147483648 warns and fails.
  if ( value >= INT32_MIN && value <= INT32_MAX )
    return true;
  warning_printf("%s: %lld is out of range (the server takes numbers from %d to %d).", field,
                 static_cast<long long>(value), INT32_MIN, INT32_MAX);
  return false;
}
