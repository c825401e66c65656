// File-extension associations: registry storage, defaults, the command lookup and the list that edits them.
#include "client/views/file_assocs.h"

#include "client/app/akui_app.h"
#include "core/command_line.h"
#include "core/internal_error.h"
#include "core/registry.h"
#include "core/text_utils.h"
#include "core/ui_callback.h"
#include "forms/form_values.h"
#include "repo/database_files.h"
#include "repo/disassembler_commands.h"
#include "views/chooser/chooser_widget.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char *assoc_header[] = {"Ext", "View", "Diff", "Merge"};
// The widths follow the column order of assoc_header.
constexpr uint32_t assoc_widths[] = {4, 10, 10, 10};
// Keep the source, insert, delete and edit, docked at its place, widget kind 8 (the association list).
constexpr uint32_t assoc_chooser_flags = chooser_keep | chooser_can_insert | chooser_can_delete | chooser_can_edit
                                         | chooser_dock_remembered
                                         | (uint32_t(akui_kind_file_assocs + 1) << chooser_kind_shift);

// The form's fields are, in order: extension, view path and arguments, diff path and arguments,
// merge path and the four merge argument templates. Fields marked f are path fields filled into
// buffers; fields marked q are text fields filled into qstrings. The argument order of
// form_dialog_printf in insert_item must follow this order.
constexpr char add_form[] = "BUTTON YES ~A~dd\n"
                            "Add file extension association\n"
                            "\n"
                            "<#omit the '.' for example 'z64','asm','h'#File e~x~tension      :q:0:10::>\n"
                            "<#absolute path#~V~iew tool path      :f:0:80::>\n"
                            "<#\"%l\" will be replaced by the filename#A~r~guments           :q:0:80::>\n"
                            "<#absolute path#~D~iff tool path      :f:0:80::>\n"
                            "<#\"%l\" will be replaced by the filename#Ar~g~uments           :q:0:80::>\n"
                            "<#absolute path#~M~erge tool path     :f:0:80::>\n"
                            "<#\"%l\" will be replaced by the filename#Args (~a~uto)         :q:0:80::>\n"
                            "<#\"%l\" will be replaced by the filename#Args (~l~ocal)        :q:0:80::>\n"
                            "<#\"%l\" will be replaced by the filename#Args (~r~emote)       :q:0:80::>\n"
                            "<#\"%l\" will be replaced by the filename#Args (ma~n~ual)       :q:0:80::>\n";

// This text first goes through format_to_string, which turns each %% into % and puts the extension
// in %s, so the dialog gets the same "%l" hints as add_form.
constexpr char edit_form_format[] = "BUTTON YES ~S~ave\n"
                                    "Edit file extension '%s' association\n"
                                    "\n"
                                    "<#absolute path#~V~iew tool path      :f:0:80::>\n"
                                    "<#\"%%l\" will be replaced by the filename#A~r~guments           :q:0:80::>\n"
                                    "<#absolute path#~D~iff tool path      :f:0:80::>\n"
                                    "<#\"%%l\" will be replaced by the filename#Ar~g~uments           :q:0:80::>\n"
                                    "<#absolute path#~M~erge tool path     :f:0:80::>\n"
                                    "<#\"%%l\" will be replaced by the filename#Args (~a~uto)         :q:0:80::>\n"
                                    "<#\"%%l\" will be replaced by the filename#Args (~l~ocal)        :q:0:80::>\n"
                                    "<#\"%%l\" will be replaced by the filename#Args (~r~emote)       :q:0:80::>\n"
                                    "<#\"%%l\" will be replaced by the filename#Args (ma~n~ual)       :q:0:80::>\n";

// The numeric order of a subkey name: its leading decimal number with an optional sign, 0 without digits.
// Out-of-range numbers saturate, so every name has a place.
int64_t subkey_order(const qstring &name)
{
  // The result depends only on the returned value; errno is reset but not read. Examples: "12"
  // gives 12, "-3" gives -3, "x" gives 0.
  errno = 0;
  return std::strtoll(name.c_str(), nullptr, 10);
}

qstring subkey_of(const char *name)
{
  // The subkey is the associations key, a backslash and the name, so each record lives under its
  // own subkey.
  qstring subkey = file_assocs_key;
  subkey += "\\";
  subkey += name;
  return subkey;
}

// The extension as it may stand in a form's title: the characters the form language reads are replaced.
std::string title_text(const qstring &ext)
{
  std::string text(ext.c_str());
  // Characters the form language reads, and control characters, become underscores: "c~p" becomes
  // "c_p", so an extension cannot change the edit form's layout.
  for ( char &c : text )
    if ( c == '%' || c == '~' || c == '<' || c == '>' || c == '\\' || static_cast<unsigned char>(c) < 0x20 )
      c = '_';
  return text;
}

} // namespace

// The names are in the same order as the pointers in field(), so field(i) is stored under
// field_names[i].
const char *const file_assoc_t::field_names[field_count] = {
  "ext",
  "view",
  "view_args",
  "diff",
  "diff_args",
  "merge",
  "merge_args_auto",
  "merge_args_plocal",
  "merge_args_premote",
  "merge_args_manual",
};

qstring *file_assoc_t::field(size_t index)
{
  // index must be below field_count.
  qstring *const fields[field_count] = {&ext,
                                        &view,
                                        &view_args,
                                        &diff,
                                        &diff_args,
                                        &merge,
                                        &merge_args_auto,
                                        &merge_args_plocal,
                                        &merge_args_premote,
                                        &merge_args_manual};
  return fields[index];
}

// ---- Storage --------------------------------------------------------------------------------------------------

bool load_file_assocs()
{
  qvector<qstring> names;
  // False when the key cannot be listed or has no subkeys; load_or_store_default_file_assocs then
  // stores the defaults.
  if ( !registry_list_names(&names, file_assocs_key, true) || names.empty() )
    return false;
  std::vector<qstring> ordered(names.begin(), names.end());
  // The sort is numeric because save writes subkeys "0", "1", ...: as strings "10" would sort
  // before "9". stable_sort keeps the listed order for names with equal numbers.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const qstring &a, const qstring &b) { return subkey_order(a) < subkey_order(b); });
  file_assoc_list_t &list = akui_app()->file_assocs;
  list.clear();
  for ( const qstring &name : ordered )
  {
    file_assoc_t &record = list.emplace_back();
    const qstring subkey = subkey_of(name.c_str());
    for ( size_t i = 0; i < file_assoc_t::field_count; ++i )
      (void)registry_read_text(record.field(i), file_assoc_t::field_names[i], subkey.c_str());
  }
  return true;
}

void save_file_assocs(const file_assoc_list_t &list)
{
  file_assoc_list_t &stored = akui_app()->file_assocs;
  // Assigning a list to itself is skipped, so the list may be passed as the application's own
  // list.
  if ( &list != &stored )
    stored = list;
  // A crash in the middle must leave either the old associations or the new ones, never none.
  registry_group([&stored] {
    (void)registry_remove_tree(file_assocs_key);
    for ( size_t i = 0; i < stored.size(); ++i )
    {
      // Subkeys are named by list position, so load_file_assocs restores the same order.
      const qstring subkey = subkey_of(std::to_string(i).c_str());
      for ( size_t f = 0; f < file_assoc_t::field_count; ++f )
        registry_write_text(file_assoc_t::field_names[f], subkey.c_str(), stored[i].field(f)->c_str());
    }
  });
}

void set_default_file_assocs(file_assoc_list_t *list)
{
  list->clear();
  akui_app_t *app = akui_app();
  // Without a usable connection the defaults are an empty list.
  if ( app == nullptr || !app->has_usable_connection() )
    return;
  const qstring diff_template = default_diff_arguments();
  for ( const char *ext : {"zdb", "z64"} )
  {
    file_assoc_t &record = list->emplace_back();
    record.ext = ext;
    // The same program views, diffs and merges a database; the argument passed selects the z64
    // variant.
    record.view = zuk_executable_path(std::strcmp(ext, "z64") == 0);
    record.diff = record.view;
    record.merge = record.view;
    record.diff_args = diff_template;
    // The numbers 1-4 line up with the four merge templates, the order find_file_assoc_command
    // reads them in.
    record.merge_args_auto = default_merge_arguments(1);
    record.merge_args_plocal = default_merge_arguments(2);
    record.merge_args_premote = default_merge_arguments(3);
    record.merge_args_manual = default_merge_arguments(4);
  }
  // Every other file opens with the desktop's handler: the disassembler views databases only.
  file_assoc_t &any = list->emplace_back();
  // "*" is the record find_file_assoc_command falls back to when no extension matches.
  any.ext = "*";
  any.view = desktop_viewer_program;
  any.view_args = desktop_viewer_arguments;
}

void load_or_store_default_file_assocs()
{
  if ( load_file_assocs() )
    return;
  file_assoc_list_t defaults;
  set_default_file_assocs(&defaults);
  // If the defaults are empty (no connection), an empty list is stored, so the next load also
  // finds no subkeys and tries the defaults again.
  save_file_assocs(defaults);
}

// ---- Lookup ---------------------------------------------------------------------------------------------------

const file_assoc_t *find_file_assoc(const file_assoc_list_t &list, const char *ext)
{
  // The match is exact and case-sensitive, and the first record wins if an extension is listed
  // twice.
  for ( const file_assoc_t &record : list )
    if ( std::strcmp(record.ext.c_str(), ext) == 0 )
      return &record;
  return nullptr;
}

void warn_missing_file_assoc(const char *path)
{
  const char *ext = path_extension(path);
  // For a path without an extension, the whole path is put into the warning.
  warning_printf(missing_file_assoc_warning, ext != nullptr ? ext : path);
}

bool akui_app_t::find_file_assoc_command(file_assoc_command_t *out, int kind, const char *file, const char *second_file,
                                         const char *third_file, int merge_method, bool expand) const
{
  const char *ext = path_extension(file);
  // A path without an extension is looked up as "", so it matches only a record with an empty
  // extension before the "*" fallback.
  const file_assoc_t *record = find_file_assoc(file_assocs, ext != nullptr ? ext : "");
  if ( record == nullptr )
    record = find_file_assoc(file_assocs, "*");
  if ( record == nullptr )
    return false;
  const qstring *program = nullptr;
  const qstring *templ = nullptr;
  const qstring none;
  switch ( kind )
  {
    case file_assoc_view:
      program = &record->view;
      templ = &record->view_args;
      break;
    case file_assoc_diff:
      program = &record->diff;
      templ = &record->diff_args;
      break;
    case file_assoc_merge:
    {
      program = &record->merge;
      const qstring *by_method[] = {&record->merge_args_auto, &record->merge_args_plocal, &record->merge_args_premote,
                                    &record->merge_args_manual};
      // Merge methods 1-4 map to the auto, prefer-local, prefer-remote and manual templates; any
      // other method gets an empty template.
      templ = merge_method >= 1 && merge_method <= 4 ? by_method[merge_method - 1] : &none;
      break;
    }
    default:
      interr(INTERR_FILE_ASSOC_KIND);
  }
  // An empty program means the association does not cover this kind, so the lookup fails even
  // though a record was found.
  if ( program->empty() )
    return false;
  // A null out makes this only a test that a program exists, as resolve_method_applicable uses it.
  if ( out == nullptr )
    return true;
  if ( !expand )
  {
    // Without expansion, the raw program and template are returned, as resolve_through_core hands
    // them to the core.
    out->program = *program;
    out->arguments = *templ;
    return true;
  }
  const merge_side_t local {file, nullptr, false};
  // A missing second file expands as an empty remote path rather than a null.
  const merge_side_t remote {second_file != nullptr ? second_file : "", nullptr, false};
  const auto expanded = [&](const qstring &text) {
    return expand_merge_template(text.c_str(), "", local, &remote, third_file);
  };
  // Only text that contains % is expanded; the local side is file, the remote side is second_file
  // and the third is third_file.
  out->program = std::strchr(program->c_str(), '%') != nullptr ? expanded(*program) : *program;
  if ( std::strchr(templ->c_str(), '%') != nullptr )
    out->arguments = expanded(*templ);
  else
  {
    // A template without placeholders gets the quoted file added at its end: template "-v" gives
    // "-v" plus a space and the quoted path, and an empty template gives only the quoted path.
    qstring quoted = file;
    (void)quote_shell_argument(&quoted);
    out->arguments = *templ;
    if ( !templ->empty() )
      out->arguments += " ";
    out->arguments += quoted;
  }
  return true;
}

// ---- The list of the Options dialog ---------------------------------------------------------------------------

file_assoc_chooser_t::file_assoc_chooser_t()
{
  // The list starts with the defaults; prepare() replaces it with the application's associations
  // the first time it runs.
  version = 3;
  flags = assoc_chooser_flags;
  title = "File extension associations";
  columns = 4;
  header = assoc_header;
  widths = assoc_widths;
  popup_names[0] = "Add association...";
  popup_names[1] = "Delete association...";
  popup_names[2] = "Edit association...";
  set_default_file_assocs(&list);
}

bool file_assoc_chooser_t::prepare()
{
  akui_app_t *app = akui_app();
  // loaded_ makes this copy happen once, so later refreshes (for example after
  // reset_chooser_file_assocs) keep the edited list instead of reloading the stored one.
  if ( !loaded_ && app != nullptr && &list != &app->file_assocs )
    list = app->file_assocs;
  loaded_ = true;
  return true;
}

void file_assoc_chooser_t::describe_row(std::span<qstring> texts, int32_t *, chooser_row_attrs_t *, uint64_t row)
{
  const file_assoc_t &record = list[row];
  texts[0] = record.ext;
  texts[1] = record.view;
  texts[2] = record.diff;
  texts[3] = record.merge;
}

chooser_single_result_t file_assoc_chooser_t::insert_item(int64_t row)
{
  file_assoc_t record;
  form_path_buffer_t view {};
  form_path_buffer_t diff {};
  form_path_buffer_t merge {};
  // The form is shown again after each warning, and record and the buffers keep what was typed, so
  // the user only corrects the field at fault.
  for ( ;; )
  {
    if ( form_dialog_printf(add_form, &record.ext, view.data(), &record.view_args, diff.data(), &record.diff_args,
                            merge.data(), &record.merge_args_auto, &record.merge_args_plocal,
                            &record.merge_args_premote, &record.merge_args_manual)
         <= 0 )
      return {-1, chooser_unchanged};
    // The check is against this chooser's list, which may hold unsaved edits.
    if ( find_file_assoc(list, record.ext.c_str()) != nullptr )
    {
      warning_printf("Extension \"%s\" already has an association!", record.ext.c_str());
      continue;
    }
    if ( view[0] == '\0' )
    {
      warning_printf("Please specify a viewer application");
      continue;
    }
    break;
  }
  record.view = view.data();
  record.diff = diff.data();
  record.merge = merge.data();
  // A row outside the list, including -1 or a row equal to the size, puts the new record first.
  const int64_t at = row >= 0 && uint64_t(row) < list.size() ? row : 0;
  list.insert(list.begin() + at, std::move(record));
  return {at, chooser_rebuild};
}

chooser_single_result_t file_assoc_chooser_t::delete_items(int64_t row)
{
  if ( row < 0 || uint64_t(row) >= list.size() )
    return {-1, chooser_unchanged};
  list.erase(list.begin() + row);
  // The row after the deleted one is selected, clamped to the last row: deleting row 2 of 3
  // selects 1, and deleting the only row gives -1.
  return {std::min<int64_t>(row, int64_t(list.size()) - 1), chooser_rebuild};
}

chooser_single_result_t file_assoc_chooser_t::edit_items(int64_t row)
{
  if ( row < 0 || uint64_t(row) >= list.size() )
    return {-1, chooser_unchanged};
  // The edit works on a copy, so cancelling the form leaves the list as it was.
  file_assoc_t edited = list[size_t(row)];
  form_path_buffer_t view {};
  form_path_buffer_t diff {};
  form_path_buffer_t merge {};
  // Each tool path must fit its fixed form buffer; if one does not, the edit is refused instead of
  // cutting the path short.
  if ( !fill_form_path_buffer(&view, edited.view.view()) || !fill_form_path_buffer(&diff, edited.diff.view())
       || !fill_form_path_buffer(&merge, edited.merge.view()) )
  {
    warning_printf("A tool path of the extension \"%s\" is too long to be edited here.", edited.ext.c_str());
    return {-1, chooser_unchanged};
  }
  qstring form;
  format_to_string(&form, edit_form_format, title_text(edited.ext).c_str());
  if ( form_dialog_printf(form.c_str(), view.data(), &edited.view_args, diff.data(), &edited.diff_args, merge.data(),
                          &edited.merge_args_auto, &edited.merge_args_plocal, &edited.merge_args_premote,
                          &edited.merge_args_manual)
       <= 0 )
    return {-1, chooser_unchanged};
  edited.view = view.data();
  edited.diff = diff.data();
  edited.merge = merge.data();
  // The edited record goes back into the chooser's list only; nothing is stored until
  // save_chooser_file_assocs.
  list[size_t(row)] = std::move(edited);
  return {row, chooser_rebuild};
}

void save_chooser_file_assocs(const file_assoc_chooser_t &chooser)
{
  // The chooser's list becomes the application's list as well as the stored one.
  save_file_assocs(chooser.list);
}

void reset_chooser_file_assocs(file_assoc_chooser_t *chooser)
{
  file_assoc_list_t defaults;
  set_default_file_assocs(&defaults);
  // Only the chooser's list is reset; the stored associations stay until a save.
  chooser->list = std::move(defaults);
  // Every open widget showing this chooser is refreshed; since loaded_ is already set, prepare()
  // keeps the defaults just put in place.
  for ( chooser_widget_t *widget : live_chooser_widgets() )
    if ( widget->source() == chooser )
      widget->refresh_items(nullptr, refresh_reason, true);
}
