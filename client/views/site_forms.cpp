// The site forms' shared pieces and the new-site form.
#include "client/views/site_forms.h"

#include "client/app/akui_app.h"
#include "client/app/arkive_with_events.h"
#include "core/form_actions.h"
#include "core/ui_callback.h"
#include "forms/text_control_value.h"
#include "repo/arkive_errors.h"
#include "repo/revision_texts.h"

#include <string_view>

namespace {

// Each doubled percent sign survives formatting as one, so the form begins with the %/ and %* that
// take site_form_callback and the state, the first two values after the form text. The User, Name,
// Rootdir, Client host and filter lines follow in the same order as the pointers given to
// form_dialog_printf.
constexpr char new_site_form_format[] = "%s\n\n%%/%%*%s\n%s\n%s\n%s\n%s\n\n";
// Field 1, the one line the edit form does not have.
constexpr char name_line[] = "<#Must be unique#~N~ame       :q1:1000:50::>";

// A field that cannot be read counts as empty, so it keeps OK disabled.
bool field_empty(form_actions_t &actions, int field)
{
  qstring text;
  return !actions.read_field_value(field, &text) || text.empty();
}

// A root too long for the buffer is not empty: OK stays enabled, and pressing it brings the form's own refusal.
bool root_empty(form_actions_t &actions)
{
  // Empty means the read succeeded and gave a zero-length string.
  site_root_buffer_t root {};
  return actions.read_field_value_typed(site_field_rootdir, root.data(), root.size()) && root[0] == '\0';
}

} // namespace

const char site_rootdir_line[] = "<~R~ootdir    :F3:0:50::>";
const char site_host_line[] = "<Client ~h~ost:q4:1000:50::>";
const char site_filter_line[] = "<#One path per line.\nTo hide a path, prepend it with an exclamation mark.#Path "
                                "~f~ilters will be applied to all operations:t5::60:::>";

// The label leaves no field 2 in the form, which is why the callback checks the User field only
// when user_editable is set.
const char *site_user_line(bool editable)
{
  return editable ? "<~U~ser       :q2:1000:50::>" : "User:%q";
}

int site_form_callback(int field_id, form_actions_t &actions)
{
  // Without caller data the callback neither hides fields nor touches the OK button.
  const auto *state = static_cast<const site_form_state_t *>(actions.caller_data());
  if ( state == nullptr )
    return 1;
  // A filters-only pass hides the same three fields as a preset name does, even when no name was
  // preset, and also disables Rootdir.
  if ( field_id == form_code_ready && (state->fields_fixed != 0 || state->filters_only != 0) )
  {
    for ( int field : {site_field_name, site_field_user, site_field_host} )
      (void)actions.show_field(field, false);
    if ( state->filters_only != 0 )
      (void)actions.enable_field(site_field_rootdir, false);
  }
  // The OK button follows the fields from the start: an empty form cannot be sent.
  if ( field_id != form_code_ready && (field_id < site_field_name || field_id > site_field_host) )
    return 1;
  // Example: in new mode with root "/srv/a" and an empty name, valid ends false and OK is
  // disabled; in edit mode the name is never checked.
  bool valid = !root_empty(actions);
  if ( state->mode == site_form_new )
    valid = valid && !field_empty(actions, site_field_name);
  if ( state->user_editable != 0 )
    valid = valid && !field_empty(actions, site_field_user);
  (void)actions.switch_dialog_button(0, valid);
  return 1;
}

qvector<qstring> parse_site_filter_lines(const char *text)
{
  qvector<qstring> lines;
  // Null text gives no lines.
  std::string_view rest = text != nullptr ? text : "";
  while ( !rest.empty() )
  {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // A last line without '\n' is taken whole and ends the loop; a final '\n' leaves rest empty,
    // so no empty last line is produced.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    while ( !line.empty()
            && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' || line.back() == '\v'
                || line.back() == '\f') )
      line.remove_suffix(1);
    // Example: the lines "a ", "#x", "", "  #y" and "!b" give "a", "  #y" and "!b", because '#'
    // drops a line only when it is the very first character.
    if ( line.empty() || line.front() == '#' )
      continue;
    lines.push_back(qstring(line.data(), line.size()));
  }
  return lines;
}

qstring site_form_title_text(const qstring &name)
{
  qstring text = name;
  for ( size_t i = 0; i < text.size(); ++i )
  {
    const char c = text[i];
    // Control bytes below 0x20 and the form language's characters become '_', so "a%b~c" turns
    // into "a_b_c"; bytes from 0x80 up stay, leaving multi-byte UTF-8 names intact.
    if ( c == '%' || c == '~' || c == '<' || c == '>' || c == '\\' || static_cast<unsigned char>(c) < 0x20 )
      text[i] = '_';
  }
  return text;
}

bool run_new_site_form(const char *header, site_info_t *site)
{
  akui_app_t *app = akui_app();
  if ( app == nullptr || site == nullptr )
    return false;
  // Only an administrator may type another user; otherwise the User line is a label over the
  // preset user.
  const bool admin = app->server_info.session.admin;
  site_form_state_t state;
  state.user_editable = admin ? 1 : 0;
  // A preset name fixes the Name, User and Client host fields.
  state.fields_fixed = site->name.empty() ? 0 : 1;
  state.mode = site_form_new;
  qstring form;
  format_to_string(&form, new_site_form_format, header != nullptr ? header : "", site_user_line(admin), name_line,
                   site_rootdir_line, site_host_line, site_filter_line);
  text_control_value_t filters;
  filters.text = default_site_filters_text();
  // Empty at first and again after a refused add; a pass for the filters alone keeps the added site's root.
  site_root_buffer_t root {};
  bool added = false;
  for ( ;; )
  {
    // Cancel answers added, so cancelling after the site was added but its filters were refused
    // still reports the site as added.
    if ( form_dialog_printf(form.c_str(), site_form_callback, &state, &site->user, &site->name, root.data(),
                            &site->client_host, &filters)
         <= 0 )
      return added;
    site->root_dir = root.data();
    if ( !added )
    {
      // A preset name may be a site the server holds already: its refusal is not reported, and the caller goes
      // on to use that site.
      if ( const int code = app->facade.edit_site(*site, 1); code != ARKIVE_OK && state.fields_fixed == 0 )
      {
        show_server_warning(code, "Failed to add site");
        // The next pass starts with an empty root, which keeps OK disabled until a root is chosen
        // again; the other fields keep what was typed.
        root.fill('\0');
        continue;
      }
      added = true;
    }
    // Filters left at the default text are not sent.
    if ( filters.text == default_site_filters_text() )
      return true;
    const int code = app->facade.set_site_filters(parse_site_filter_lines(filters.text.c_str()), site->name.c_str());
    if ( code == ARKIVE_OK )
      return true;
    show_server_warning(code, "Failed to set filters");
    // The next pass shows only the filters and keeps the root and site values; the add is not
    // repeated because added is now true.
    state.filters_only = 1;
  }
}
