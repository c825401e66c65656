// Diff, open and the external tools.
#include "client/commands/external_tools.h"

#include "client/app/akui_app.h"
#include "client/app/arkive_with_events.h"
#include "client/commands/command_site.h"
#include "client/commands/held_copies.h"
#include "core/directories.h"
#include "core/file_ops.h"
#include "core/form_actions.h"
#include "core/process_launch.h"
#include "core/text_utils.h"
#include "core/threads.h"
#include "core/ui_callback.h"
#include "repo/abstract_fs.h"
#include "repo/database_files.h"
#include "ui/request_queue.h"

#include <QDesktopServices>
#include <QUrl>

#include <climits>
#include <filesystem>

namespace {

// What the watcher thread owns: the process and the launch's copies and completion.
struct external_process_watch_t
{
  os_handle_t *process = nullptr;
  external_launch_t launch;
};

int watch_external_process(void *arg)
{
  // The watcher takes back ownership of the record that launch_external_process released, so the
  // record, its launch and its completion are freed when this function returns, whichever thread
  // runs it.
  std::unique_ptr<external_process_watch_t> watch(static_cast<external_process_watch_t *>(arg));
  int32_t exit_code = 0;
  // A timeout of -1 is passed; a failed wait is reported to the completion as exit code -1.
  if ( wait_process(watch->process, &exit_code, -1) != 0 )
    exit_code = -1;
  // The copies are removed only after the tool has ended, so the tool can read them for as long as
  // it runs.
  remove_temporary_copies(watch->launch);
  // A launch without a completion only waits and cleans up; otherwise the exit code is stored
  // before the request is executed.
  if ( external_tool_completion_t *completion = watch->launch.completion.get(); completion != nullptr )
  {
    completion->exit_code = exit_code;
    (void)execute_request(completion, 0);
  }
  return 0;
}

// A local copy of a revision: the working file for -4, else a temporary copy.
int fetch_copy(qstring *local, bool *temporary, local_site_t &site, const char *path, int32_t revision)
{
  // fetch_revision sets the temporary flag, which becomes the launch's delete flag, so only copies
  // it made are removed later.
  arkive_connection_t *connection = akui_app()->facade.connection();
  return connection->fetch_revision(local, temporary, nullptr, site, path, revision);
}

// Choices of a side of the "Diff against..." form.
constexpr uint16_t side_current = 0;
constexpr uint16_t side_specific = 1;
constexpr uint16_t side_local = 2;

// The revision value of one side: -4 for the local file, the entered revision, or the site's revision.
int32_t side_value(uint16_t choice, int64_t entered, int32_t site_revision)
{
  if ( choice == side_local )
    return REVISION_LOCAL_FILE;
  // The entered value is narrowed to 32 bits; callers run side_fits first, so a specific revision
  // has already been checked against the protocol's range.
  return choice == side_specific ? int32_t(entered) : site_revision;
}

// The names of the two sides' revision fields in the range warning.
constexpr const char *left_revision_field = "Specific revision #1";
constexpr const char *right_revision_field = "Specific revision #2";

// Whether the revision of one side fits the protocol; only a side that uses its typed revision is checked.
bool side_fits(uint16_t choice, int64_t entered, const char *field)
{
  // Sides set to the current revision or the local file skip the check, since their typed value is
  // not used.
  return choice != side_specific || typed_number_fits(entered, field);
}

void enable_revision_field(form_actions_t &actions, int group, int field)
{
  uint16_t choice = 0;
  // If the choice group cannot be read, the revision field keeps its state; otherwise it is
  // enabled only while "Specific revision" is chosen.
  if ( actions.read_field_value(group, &choice) )
    actions.enable_field(field, choice == side_specific);
}

bool perform_diff_any(const selected_files_t &files)
{
  if ( files.empty() || !has_site_and_connection() )
    return false;
  const char *path = files[0].path.c_str();
  qvector<arkive_file_info_t> site_records;
  qvector<arkive_file_info_t> revisions;
  if ( !fetch_file_infos(&site_records, path, REVISION_CURRENT) || !fetch_file_infos(&revisions, path, REVISION_ALL) )
    return false;
  if ( site_records.empty() )
  {
    warning_printf("The server has no record of %s.", path);
    return false;
  }
  // Only the first record of the current-revision reply gives the site's revision.
  int32_t site_revision = site_records[0].site_revision;
  akui_app_t &app = *akui_app();
  qstring left_path = path;
  qstring right_path = path;
  int64_t left_revision = files[0].revision;
  int64_t right_revision = files[0].revision;
  // The left side starts on the selected record's own revision: with site revision 7, a history
  // row at revision 5 opens as "Specific revision" 5, and a row at 7 opens as "Current revision".
  uint16_t left_choice = files[0].revision != site_revision ? side_specific : side_current;
  // The right side starts on the choice kept from the last confirmed form.
  uint16_t right_choice = app.diff_any_choice;
  // In an all-revisions reply each record's own revision stands where the site's would.
  if ( app.diff_any_choice == side_specific )
    for ( const arkive_file_info_t &record : revisions )
      if ( record.site_revision == app.diff_any_revision )
        right_revision = app.diff_any_revision;
  // The pointer after the callback, &site_revision, is read back by diff_any_form_callback as its
  // caller data; fields 1 to 6 are the left path, left revision, left choice, right path, right
  // revision and right choice, the same numbers the callback reads. Any answer but 1 (Ok) ends the
  // action.
  if ( form_dialog_printf("BUTTON YES Ok\nBUTTON CANCEL Cancel\nDifferences between...\n\n%/%*<:q1::::>\n"
                          "<Current revision :R>\n<Specific revision:R> <:D2::5::>\n<Local file       :R>3>\n"
                          "<:q4::::>\n<Current revision :R>\n<Specific revision:R> <:D5::5::>\n"
                          "<Local file       :R>6>",
                          diff_any_form_callback, &site_revision, &left_path, &left_revision, &left_choice, &right_path,
                          &right_revision, &right_choice)
       != 1 )
    return false;
  // Checked before side_value narrows the typed revisions to 32 bits.
  if ( !side_fits(left_choice, left_revision, left_revision_field)
       || !side_fits(right_choice, right_revision, right_revision_field) )
    return false;
  // The right side is kept only after a confirmed form, so a cancelled form does not change the
  // next default.
  app.diff_any_choice = right_choice;
  app.diff_any_revision = int32_t(right_revision);
  const int32_t left_value = side_value(left_choice, left_revision, site_revision);
  const int32_t right_value = side_value(right_choice, right_revision, site_revision);
  // A server side is shown as "path#revision", for example "a.txt#5"; a local-file side is shown
  // as its local path, or as the server path when it has no local mapping.
  const auto side_text = [](const qstring &side_path, int32_t value) {
    qstring text;
    if ( value != REVISION_LOCAL_FILE )
      format_to_string(&text, "%s#%d", side_path.c_str(), value);
    else if ( !akui_app()->to_local_path(&text, side_path.c_str()) )
      text = side_path;
    return text;
  };
  log_printf("Comparing %s vs. %s\n", side_text(left_path, left_value).c_str(),
             side_text(right_path, right_value).c_str());
  return diff_by_association(left_path.c_str(), left_value, right_path.c_str(), right_value);
}

} // namespace

bool diff_arkive_local_action_t::perform(selected_files_t &files)
{
  if ( !has_site_and_connection() )
    return false;
  // The loop stops at the first comparison that does not start; comparisons already launched keep
  // running.
  for ( const selected_file_t &file : files )
    if ( !diff_by_association(file.path.c_str(), REVISION_CURRENT, file.path.c_str(), REVISION_LOCAL_FILE) )
      return false;
  return true;
}

bool diff_arkive_local_action_t::applicable(const selected_files_t &files, action_ctx_base_t &)
{
  // The record must be opened and present, so both the site's revision and the working file can be
  // compared.
  return files.size() == 1 && files[0].is_opened() && files[0].is_present()
         && has_diff_association(files[0].path.c_str());
}

bool diff_any_action_t::perform(selected_files_t &files)
{
  return perform_diff_any(files);
}

bool diff_any_action_t::applicable(const selected_files_t &files, action_ctx_base_t &)
{
  // A record that is itself the local file has no server revision to choose, so it is excluded.
  return files.size() == 1 && !files[0].is_folder() && files[0].revision != REVISION_LOCAL_FILE
         && has_diff_association(files[0].path.c_str());
}

bool open_file_action_t::perform(selected_files_t &files)
{
  return open_files(files);
}

bool open_file_action_t::applicable(const selected_files_t &files, action_ctx_base_t &)
{
  return !files.empty();
}

bool open_containing_folder_action_t::perform(selected_files_t &files)
{
  abstract_fs_t *fs = work_directory_fs();
  for ( const selected_file_t &file : files )
  {
    qstring local;
    if ( !local_path_or_report(&local, file.path.c_str()) )
      continue;
    char folder[PATH_MAX];
    // Each folder is opened separately, so two records in one folder open it twice.
    if ( path_directory(folder, sizeof(folder), local.c_str()) && fs->is_dirpath(folder) )
      (void)open_with_desktop(folder);
    else
      log_printf("Ignoring %s (not a directory)\n", folder);
  }
  // False, so the framework refreshes no views after this action.
  return false;
}

bool open_containing_folder_action_t::applicable(const selected_files_t &files, action_ctx_base_t &)
{
  // Records known to the server but not present on the site are skipped; one record of any other
  // kind enables the action.
  for ( const selected_file_t &file : files )
    if ( !file.is_known() || file.is_present() )
      return true;
  return false;
}

void remove_temporary_copies(const external_launch_t &launch)
{
  // A working file carries no delete flag: it is never removed.
  const auto remove = [](bool flagged, const qstring &path) {
    std::error_code ignored;
    if ( flagged && !path.empty() )
      std::filesystem::remove(path.c_str(), ignored);
  };
  remove(launch.delete_left, launch.left);
  remove(launch.delete_right, launch.right);
  remove(launch.delete_third, launch.third);
}

bool launch_external_process(external_launch_t launch)
{
  // A viewer may hand the file on and end at once (the desktop's opener does): its copy stays until the run
  // ends. Taken out of the launch's own removal; every failure below removes it all the same.
  bool held = false;
  // Only a viewer's temporary first copy can be held; once it is held, its delete flag is cleared
  // so that neither the watcher nor a later launch removes it.
  if ( launch.kind == file_assoc_view && launch.delete_left && hold_copy_until_exit(&launch.left) )
  {
    launch.delete_left = false;
    held = true;
  }
  // On a failure before the watcher starts, a held copy is still removed here, because its delete
  // flag is now false.
  const auto discard_copies = [&] {
    remove_temporary_copies(launch);
    if ( held )
    {
      std::error_code ignored;
      std::filesystem::remove(launch.left.c_str(), ignored);
    }
  };
  file_assoc_command_t command;
  // Empty second and third paths are passed as null, so the association's command is built for
  // one, two or three files.
  if ( !find_file_assoc_command(&command, launch.kind, launch.left.c_str(),
                                launch.right.empty() ? nullptr : launch.right.c_str(),
                                launch.third.empty() ? nullptr : launch.third.c_str(), launch.merge_method, true) )
  {
    warn_missing_file_assoc(launch.left.c_str());
    discard_copies();
    return false;
  }
  process_launch_params_t params;
  params.program = command.program.c_str();
  params.arguments = command.arguments.c_str();
  qstring error;
  os_handle_t *process = spawn_process(&params, &error);
  if ( process == nullptr )
  {
    warning_printf("Unable to launch process: %s, with arguments: %s\nError: %s", command.program.c_str(),
                   command.arguments.c_str(), error.c_str());
    discard_copies();
    return false;
  }
  // From here on the watch record owns the launch, and with it the copies and the completion.
  auto watch = std::make_unique<external_process_watch_t>();
  watch->process = process;
  watch->launch = std::move(launch);
  // The raw pointer is given to the thread; release happens only after a successful start, so the
  // record is freed once either way.
  thread_record_t *thread = thread_start(watch_external_process, watch.get());
  if ( thread == nullptr )
  {
    // No watcher: wait here so that the copies and the completion are still handled.
    (void)watch_external_process(watch.release());
    return true;
  }
  (void)watch.release();
  // Only the thread record is freed; the watcher keeps running on its own.
  thread_record_free(thread);
  return true;
}

bool has_diff_association(const char *path)
{
  return find_file_assoc_command(nullptr, file_assoc_diff, path, nullptr, nullptr, 0, false);
}

bool diff_by_association(const char *left, int32_t left_revision, const char *right, int32_t right_revision)
{
  akui_app_t *app = akui_app();
  if ( !app->has_usable_connection() )
    return false;
  local_site_t site = current_local_site();
  const bool left_database = is_database_path(left);
  const bool right_database = is_database_path(right);
  // Two database paths are compared by the server connection, using the diff association's
  // arguments, and no local copies are fetched. After a server error it still returns true, once
  // the error is shown.
  if ( left_database && right_database )
  {
    file_assoc_command_t command;
    if ( !find_file_assoc_command(&command, file_assoc_diff, left, nullptr, nullptr, 0, false) )
    {
      warning_printf("Cannot find a DIFF association for this file extension");
      return false;
    }
    const int code = app->facade.connection()->diff_revisions(site, left, left_revision, right, right_revision,
                                                              command.arguments.c_str());
    if ( code != 0 )
      show_server_error(code, "Failed to diff");
    return true;
  }
  // A database and a non-database path together are refused before anything is fetched.
  if ( left_database || right_database )
  {
    warning_printf("Cannot compare database to non-database");
    return false;
  }
  external_launch_t launch;
  launch.kind = file_assoc_diff;
  // Nothing has been fetched before this point, so a failure here has no copies to remove.
  if ( const int code = fetch_copy(&launch.left, &launch.delete_left, site, left, left_revision); code != 0 )
  {
    show_server_warning(code, "Path #1:");
    return false;
  }
  if ( const int code = fetch_copy(&launch.right, &launch.delete_right, site, right, right_revision); code != 0 )
  {
    show_server_warning(code, "Path #2:");
    // Removes the left copy fetched just before, if it was temporary.
    remove_temporary_copies(launch);
    return false;
  }
  // The launch owns both copies from here; launch_external_process removes them on every failure.
  return launch_external_process(std::move(launch));
}

bool open_files(const selected_files_t &files)
{
  abstract_fs_t *fs = work_directory_fs();
  for ( const selected_file_t &file : files )
  {
    qstring local;
    if ( !local_path_or_report(&local, file.path.c_str()) )
      continue;
    file_info_t info;
    // A nonzero stat result counts as a missing file: it is logged, and the loop moves on to the
    // next record.
    if ( fs->stat(&info, local.c_str()) != 0 )
    {
      log_printf("can't open file: %s doesn't exist\n", local.c_str());
      continue;
    }
    external_launch_t launch;
    // No delete flag is set, so the working file is opened in place and is never removed.
    launch.kind = file_assoc_view;
    launch.left = local;
    (void)launch_external_process(std::move(launch));
  }
  // False, so the framework refreshes no views after this action.
  return false;
}

bool fetch_file_infos(qvector<arkive_file_info_t> *records, const char *path, int32_t revision)
{
  akui_app_t *app = akui_app();
  if ( !app->has_usable_connection() )
    return false;
  qvector<qstring> paths;
  paths.push_back(path);
  // One path is queried; a nonzero code is shown as a server error and the records are not used.
  if ( const int code = app->facade.get_arkive_files(records, paths, revision, 3); code != 0 )
  {
    show_server_error(code, "Diff revision...");
    return false;
  }
  return true;
}

int diff_any_form_callback(int field_id, form_actions_t &actions)
{
  // Changes to choice groups 3 and 6 enable or disable revision fields 2 and 5; every other field
  // except Ok is accepted as it is.
  switch ( field_id )
  {
    case form_code_ready:
      enable_revision_field(actions, 3, 2);
      enable_revision_field(actions, 6, 5);
      return 1;
    case 3:
      enable_revision_field(actions, 3, 2);
      return 1;
    case 6:
      enable_revision_field(actions, 6, 5);
      return 1;
    case form_code_yes:
      break;
    default:
      return 1;
  }
  // The caller data is the int32_t site revision that perform_diff_any passes to the form.
  const int32_t site_revision = *static_cast<const int32_t *>(actions.caller_data());
  qstring left_path;
  qstring right_path;
  int64_t left_revision = 0;
  int64_t right_revision = 0;
  uint16_t left_choice = 0;
  uint16_t right_choice = 0;
  // If any field cannot be read, the answer is 0.
  if ( !actions.read_field_value(1, &left_path) || !actions.read_field_value(2, &left_revision)
       || !actions.read_field_value(3, &left_choice) || !actions.read_field_value(4, &right_path)
       || !actions.read_field_value(5, &right_revision) || !actions.read_field_value(6, &right_choice) )
    return 0;
  if ( !side_fits(left_choice, left_revision, left_revision_field)
       || !side_fits(right_choice, right_revision, right_revision_field) )
    return 0;
  const int32_t left_value = side_value(left_choice, left_revision, site_revision);
  const int32_t right_value = side_value(right_choice, right_revision, site_revision);
  // A side that resolves to revision 0 is refused. For example, "Current revision" chosen while
  // the site's revision is 0 gives 0, and so does a typed specific revision of 0.
  if ( left_value == 0 || right_value == 0 )
  {
    warning_printf("There is no current revision of this file.");
    return 0;
  }
  // Sides are compared by their resolved values, so with site revision 7, "Current revision"
  // against "Specific revision" 7 on the same path is refused as the same choice.
  if ( left_path == right_path && left_value == right_value )
  {
    warning_printf("Please choose two different options to compare.");
    return 0;
  }
  return 1;
}

int open_file_update(ui_action_t *, ui_action_update_ctx_t *context)
{
  open_file_action_t helper;
  uint32_t bits = WANT_PATH | WANT_KNOWN | WANT_PRESENT;
  // In a worklists view, folders are also excluded from the collected records.
  if ( selection_kind_of(*context) == akui_kind_worklists )
    bits |= WANT_NO_FOLDERS;
  return update_files_action(helper, *context, bits);
}

int open_manual_activate(ui_action_activation_ctx_t *)
{
  qstring folder;
  // The manual is looked for in the install directory; when the path cannot be joined, nothing is
  // opened.
  install_dir_string(&folder);
  char manual[PATH_MAX];
  if ( join_path(manual, sizeof(manual), folder.c_str(), "akui_user_manual.pdf", nullptr) != nullptr )
    (void)open_with_desktop(manual);
  // Returns 1 whether or not the manual opened.
  return 1;
}

bool open_with_desktop(const char *path)
{
  // The URL carries the path's bytes percent-encoded, as the desktop's launcher reads them back: one that is not
  // UTF-8 still names that file.
  const QUrl url = QUrl::fromEncoded(QByteArrayLiteral("file://") + QByteArray(path).toPercentEncoding("/"));
  if ( QDesktopServices::openUrl(url) )
    return true;
  warning_printf("Cannot open %s: no program is set up on this desktop to open it.", path);
  return false;
}
