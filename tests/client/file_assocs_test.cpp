// File-extension associations: their storage, defaults, lookup and the add and edit forms.
#include "client/app/akui_app.h"
#include "client/views/file_assocs.h"
#include "core/directories.h"
#include "core/registry.h"
#include "forms/inputs/form_dialog.h"
#include "tests/client/client_session.h"
#include "tests/forms/modal_player.h"
#include "tests/repo/test_server_client.h"
#include "tests/support/interr_capture.h"
#include "tests/support/recording_ui_callback.h"
#include "tests/support/seeded_random.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Copies by size, so bytes after an embedded NUL are kept in the comparison.
std::string qstr(const qstring &s)
{
  return std::string(s.c_str(), s.size());
}

// Only the extension, viewer, viewer arguments and diff and merge programs vary. The diff template
// and the four merge templates are fixed and distinct, so a lookup shows which template it picked.
file_assoc_t assoc(const char *ext, const char *view, const char *view_args = "", const char *diff = "",
                   const char *merge = "")
{
  file_assoc_t record;
  record.ext = ext;
  record.view = view;
  record.view_args = view_args;
  record.diff = diff;
  record.diff_args = "-d %l %r";
  record.merge = merge;
  record.merge_args_auto = "auto %b";
  record.merge_args_plocal = "local";
  record.merge_args_premote = "remote";
  record.merge_args_manual = "manual %l";
  return record;
}

// The extensions in list order, the form most tests compare.
std::vector<std::string> exts(const file_assoc_list_t &list)
{
  std::vector<std::string> out;
  for ( const file_assoc_t &record : list )
    out.push_back(qstr(record.ext));
  return out;
}

// Each record is a subkey, called name, under file_assocs_key. A null view leaves that value out,
// so a load meets a missing field.
void write_stored(const char *name, const char *ext, const char *view)
{
  const std::string subkey = std::string(file_assocs_key) + "\\" + name;
  registry_write_text("ext", subkey.c_str(), ext);
  if ( view != nullptr )
    registry_write_text("view", subkey.c_str(), view);
}

// SetUp and TearDown both drop the connection, the stored tree and the in-memory list, so no test
// sees another test's associations or defaults.
class FileAssocs : public test_server_fixture_t
{
protected:
  void SetUp() override
  {
    test_server_fixture_t::SetUp();
    // With no connection, no defaults are filled in, as DefaultsNeedAConnection shows.
    app().set_connection(nullptr);
    (void)registry_remove_tree(file_assocs_key);
    app().file_assocs.clear();
  }
  void TearDown() override
  {
    app().set_connection(nullptr);
    (void)registry_remove_tree(file_assocs_key);
    app().file_assocs.clear();
  }
};

TEST_F(FileAssocs, SubkeysLoadInNumericOrderWhateverTheirNames)
{
  // Stored out of order, with names that are no numbers, negative or beyond 32 bits.
  const char *names[][2] = {{"11", "eleven"},        {"2", "two"},   {"0", "zero"},
                            {"10", "ten"},           {"1", "one"},   {"-3", "minus three"},
                            {"99999999999", "huge"}, {"x", "word"},  {"4", "four"},
                            {"3", "three"},          {"5", "five"},  {"6", "six"},
                            {"7", "seven"},          {"8", "eight"}, {"9", "nine"}};
  // Fifteen subkeys; the one named "7" gets no view value.
  for ( const auto &[name, ext] : names )
    write_stored(name, ext, name[0] == '7' ? nullptr : "/usr/bin/viewer");
  // A list already in memory is replaced by the load, not added to: 15 records come back, not 16.
  app().file_assocs = {assoc("old", "/bin/old")};
  ASSERT_TRUE(load_file_assocs());
  const std::vector<std::string> got = exts(app().file_assocs);
  ASSERT_EQ(got.size(), 15u);
  // "-3" sorts first as a negative number.
  EXPECT_EQ(got.front(), "minus three");
  // "x" counts as 0: beside "0", in no defined order between them.
  EXPECT_TRUE((got[1] == "zero" && got[2] == "word") || (got[1] == "word" && got[2] == "zero"));
  // "99999999999" sorts after "11", so a name past 32 bits keeps its numeric place.
  EXPECT_EQ(std::vector<std::string>(got.begin() + 3, got.end()),
            (std::vector<std::string> {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten",
                                       "eleven", "huge"}));
  // A missing value is an empty field.
  const file_assoc_t *seven = find_file_assoc(app().file_assocs, "seven");
  ASSERT_NE(seven, nullptr);
  EXPECT_EQ(qstr(seven->view), "");
  EXPECT_EQ(qstr(seven->merge_args_manual), "");
  EXPECT_EQ(qstr(find_file_assoc(app().file_assocs, "two")->view), "/usr/bin/viewer");
}

TEST_F(FileAssocs, NothingStoredLeavesTheListAlone)
{
  app().file_assocs = {assoc("kept", "/bin/kept")};
  // With nothing stored, load answers false and keeps the list it had.
  EXPECT_FALSE(load_file_assocs());
  (void)registry_int("stray", true, 1, file_assocs_key); // a key with values but no subkeys
  EXPECT_FALSE(load_file_assocs());
  // Neither failed load touched the list.
  EXPECT_EQ(exts(app().file_assocs), (std::vector<std::string> {"kept"}));
}

TEST_F(FileAssocs, SaveWritesEveryFieldAndLoadReadsThemBack)
{
  const file_assoc_list_t list = {assoc("txt", "/usr/bin/less", "-R", "/usr/bin/diff", "/usr/bin/merge"),
                                  assoc("", "/usr/bin/empty-ext")};
  // save_file_assocs also installs the list as the application's list.
  save_file_assocs(list);
  EXPECT_EQ(exts(app().file_assocs), (std::vector<std::string> {"txt", ""}));
  qvector<qstring> subkeys;
  ASSERT_TRUE(registry_list_names(&subkeys, file_assocs_key, true));
  // One subkey per record.
  EXPECT_EQ(subkeys.size(), 2u);
  qvector<qstring> values;
  ASSERT_TRUE(registry_list_names(&values, (std::string(file_assocs_key) + "\\1").c_str(), false));
  // The subkey named "1" holds one value per field.
  EXPECT_EQ(values.size(), file_assoc_t::field_count);

  app().file_assocs.clear();
  // Every field of both records reads back byte for byte, including the record with an empty
  // extension.
  ASSERT_TRUE(load_file_assocs());
  ASSERT_EQ(app().file_assocs.size(), 2u);
  for ( size_t f = 0; f < file_assoc_t::field_count; ++f )
  {
    SCOPED_TRACE(file_assoc_t::field_names[f]);
    EXPECT_EQ(qstr(*app().file_assocs[0].field(f)), qstr(*list[0].field(f)));
    EXPECT_EQ(qstr(*app().file_assocs[1].field(f)), qstr(*list[1].field(f)));
  }
  // A shorter list leaves no record of the longer one behind.
  save_file_assocs({assoc("one", "/bin/one")});
  app().file_assocs.clear();
  ASSERT_TRUE(load_file_assocs());
  EXPECT_EQ(exts(app().file_assocs), (std::vector<std::string> {"one"}));
}

TEST_F(FileAssocs, DefaultsNeedAConnection)
{
  file_assoc_list_t list = {assoc("old", "/bin/old")};
  // Without a connection the defaults are empty, and the list passed in is cleared rather than
  // kept.
  set_default_file_assocs(&list);
  EXPECT_TRUE(list.empty());

  app().set_connection(connect_alice());
  ASSERT_TRUE(app().has_usable_connection());
  set_default_file_assocs(&list);
  // Three defaults in order: zdb, z64, then the wildcard.
  ASSERT_EQ(exts(list), (std::vector<std::string> {"zdb", "z64", "*"}));
  // The templates are stored unexpanded. "%I" becomes the install folder only at lookup with
  // expansion on, as ArgumentsAreExpandedOrGetTheQuotedPath shows.
  EXPECT_EQ(qstr(list[0].view), "%I/zuk");
  EXPECT_EQ(qstr(list[0].merge), "%I/zuk");
  EXPECT_EQ(qstr(list[1].diff), "%I/zuk64");
  EXPECT_EQ(qstr(list[1].diff_args),
            "-Omerge:policy=diff:delete_local=%<:delete_remote=%>:batch=off -MTL%[ -MTR%] -MR%r %l");
  EXPECT_EQ(qstr(list[1].merge_args_auto), "-A -Omerge:save:policy=postpone:batch=on -MB%b -MR%r %l");
  EXPECT_EQ(qstr(list[1].merge_args_plocal), "-A -Omerge:save:policy=local:batch=on -MB%b -MR%r %l");
  EXPECT_EQ(qstr(list[1].merge_args_premote), "-A -Omerge:save:policy=remote:batch=on -MB%b -MR%r %l");
  EXPECT_EQ(qstr(list[1].merge_args_manual), "-Omerge:save:policy=postpone:batch=off -MB%b -MR%r %l");
  // Every other file opens with the desktop's handler, found on PATH, with the file as its argument.
  EXPECT_EQ(qstr(list[2].view), "xdg-open");
  EXPECT_EQ(qstr(list[2].view_args), "%l");
  EXPECT_EQ(qstr(list[2].diff), "");
  EXPECT_EQ(qstr(list[2].merge), "");
  app().file_assocs = list;
  file_assoc_command_t command;
  // With expansion on, "%l" becomes the file's path; this path has no blanks and comes out
  // unquoted.
  ASSERT_TRUE(app().find_file_assoc_command(&command, file_assoc_view, "/w/notes.pdf", nullptr, nullptr, 0, true));
  EXPECT_EQ(qstr(command.program), "xdg-open");
  EXPECT_EQ(qstr(command.arguments), "/w/notes.pdf");
}

TEST_F(FileAssocs, StoredAssociationsAreKeptAsStored)
{
  app().set_connection(connect_alice());
  // An older default: the disassembler as the viewer of every file.
  save_file_assocs({assoc("*", "%I/zuk64")});
  app().file_assocs.clear();
  // A stored list is loaded as it is and not replaced by the defaults, even with a connection.
  load_or_store_default_file_assocs();
  ASSERT_EQ(exts(app().file_assocs), (std::vector<std::string> {"*"}));
  EXPECT_EQ(qstr(app().file_assocs[0].view), "%I/zuk64");
}

TEST_F(FileAssocs, AnEmptyListIsReplacedByTheDefaultsAtTheNextStart)
{
  app().set_connection(connect_alice());
  // Saving an empty list removes every subkey.
  save_file_assocs({});
  qvector<qstring> subkeys;
  EXPECT_FALSE(registry_list_names(&subkeys, file_assocs_key, true));
  EXPECT_TRUE(app().file_assocs.empty());
  // With nothing stored, the defaults are set and also stored, as the reload below confirms.
  load_or_store_default_file_assocs();
  EXPECT_EQ(exts(app().file_assocs), (std::vector<std::string> {"zdb", "z64", "*"}));
  app().file_assocs.clear();
  ASSERT_TRUE(load_file_assocs());
  EXPECT_EQ(exts(app().file_assocs), (std::vector<std::string> {"zdb", "z64", "*"}));
}

TEST_F(FileAssocs, LookupByTheLastExtensionWithTheFallback)
{
  // Three entries: gz, the wildcard "*" and the empty extension "".
  app().file_assocs = {assoc("gz", "/usr/bin/zless", "", "/usr/bin/zdiff"), assoc("*", "/usr/bin/xdg-open"),
                       assoc("", "/usr/bin/plain")};
  file_assoc_command_t command;
  // Only the text after the last dot counts, so "pack.tar.gz" finds gz.
  ASSERT_TRUE(app().find_file_assoc_command(&command, file_assoc_view, "/w/pack.tar.gz", nullptr, nullptr, 0, false));
  EXPECT_EQ(qstr(command.program), "/usr/bin/zless");
  ASSERT_TRUE(app().find_file_assoc_command(&command, file_assoc_view, "/w/notes.txt", nullptr, nullptr, 0, false));
  // txt has no entry, so the wildcard answers.
  EXPECT_EQ(qstr(command.program), "/usr/bin/xdg-open");
  // A name without a dot looks up the empty extension; a dot in a folder name does not count.
  ASSERT_TRUE(app().find_file_assoc_command(&command, file_assoc_view, "/w/v1.2/Makefile", nullptr, nullptr, 0, false));
  EXPECT_EQ(qstr(command.program), "/usr/bin/plain");
  // Extensions are compared case-sensitively.
  ASSERT_TRUE(app().find_file_assoc_command(&command, file_assoc_view, "/w/PACK.GZ", nullptr, nullptr, 0, false));
  EXPECT_EQ(qstr(command.program), "/usr/bin/xdg-open");
  // "*" has no diff tool: the lookup fails rather than falling further.
  EXPECT_FALSE(app().find_file_assoc_command(nullptr, file_assoc_diff, "/w/notes.txt", nullptr, nullptr, 0, false));
  EXPECT_TRUE(app().find_file_assoc_command(nullptr, file_assoc_diff, "/w/a.gz", nullptr, nullptr, 0, false));
  // Kinds 3 and -1 raise the internal error rather than returning false.
  for ( const int kind : {3, -1} )
    EXPECT_EQ(interr_number([kind] {
                (void)app().find_file_assoc_command(nullptr, kind, "/w/a.gz", nullptr, nullptr, 0, false);
              }),
              INTERR_FILE_ASSOC_KIND);
  app().file_assocs = {assoc("gz", "/usr/bin/zless")};
  // Without a wildcard, an unknown extension fails the lookup even with expansion on.
  EXPECT_FALSE(app().find_file_assoc_command(&command, file_assoc_view, "/w/notes.txt", nullptr, nullptr, 0, true));
}

TEST_F(FileAssocs, ArgumentsAreExpandedOrGetTheQuotedPath)
{
  qstring install;
  // The expected program in the "%I" rows is built from the same install folder the lookup uses.
  install_dir_string(&install);
  file_assoc_t tools = assoc("c", "/usr/bin/view", "--plain", "%I/tools/differ", "/usr/bin/merger");
  // "%%" stands for one literal %, so the auto merge arguments end in "r.c%".
  tools.merge_args_auto = "-auto -b %b %l %r%%";
  file_assoc_t bare = assoc("h", "/usr/bin/less", "");
  app().file_assocs = {tools, bare};
  const struct
  {
    const char *what;
    int kind;
    const char *file;
    const char *second;
    const char *third;
    int method;
    bool expand;
    std::string program;
    std::string arguments;
  } rows[] = {
    {"template without %", file_assoc_view, "/w/a b.c", nullptr, nullptr, 0, true, "/usr/bin/view",
     "--plain \"/w/a b.c\""},
    {"empty template", file_assoc_view, "/w/x.h", nullptr, nullptr, 0, true, "/usr/bin/less", "/w/x.h"},
    {"expanded program and template", file_assoc_diff, "/w/a.c", "/tmp/r.c", nullptr, 0, true,
     qstr(install) + "/tools/differ", "-d /w/a.c /tmp/r.c"},
    {"no second file", file_assoc_diff, "/w/a.c", nullptr, nullptr, 0, true, qstr(install) + "/tools/differ",
     "-d /w/a.c \"\""},
    {"merge method 1 with a base", file_assoc_merge, "/w/a.c", "/tmp/r.c", "/tmp/base.c", 1, true, "/usr/bin/merger",
     "-auto -b /tmp/base.c /w/a.c /tmp/r.c%"},
    {"merge method 4", file_assoc_merge, "/w/a.c", "/tmp/r.c", nullptr, 4, true, "/usr/bin/merger", "manual /w/a.c"},
    {"another method: empty template", file_assoc_merge, "/w/a.c", nullptr, nullptr, 7, true, "/usr/bin/merger",
     "/w/a.c"},
    {"not expanded", file_assoc_diff, "/w/a.c", "/tmp/r.c", nullptr, 0, false, "%I/tools/differ", "-d %l %r"},
  };
  // A template with no % gets the path appended, quoted when it holds a blank. A null second file
  // turns "%r" into an empty quoted argument. Merge method 1 picks the auto template and 4 the
  // manual one, while 7 matches none and yields the path alone. Without expansion, program and
  // template come back raw.
  for ( const auto &row : rows )
  {
    SCOPED_TRACE(row.what);
    file_assoc_command_t command;
    ASSERT_TRUE(app().find_file_assoc_command(&command, row.kind, row.file, row.second, row.third, row.method,
                                              row.expand));
    EXPECT_EQ(qstr(command.program), row.program);
    EXPECT_EQ(qstr(command.arguments), row.arguments);
  }
}

TEST_F(FileAssocs, TheMissingWarningNamesTheExtensionOrThePath)
{
  recording_ui_callback_t ui;
  // "gz", the last extension, names the first file. A name without an extension is named by its
  // whole path.
  warn_missing_file_assoc("/w/pack.tar.gz");
  warn_missing_file_assoc("/w/Makefile");
  const auto boxes = ui.requests_of(ui_code_message);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text,
            "No application is defined for 'gz' files.\nPlease add it in View, Options, File associatations");
  EXPECT_EQ(boxes[1].text,
            "No application is defined for '/w/Makefile' files.\nPlease add it in View, Options, File associatations");
}

// ---- The add and edit forms --------------------------------------------------------------------------------------

struct typed_assoc_t
{
  const char *ext;
  const char *view;
  const char *view_args;
  // The form's answer: 1 accepts what was typed, 0 cancels.
  int64_t result;
};

// Plays one add form: types the extension, viewer and its arguments, and the diff path.
recording_ui_callback_t::form_player_t play_add(typed_assoc_t typed, std::vector<std::string> *shown_ext)
{
  // The add form passes the extension, the viewer buffer, the viewer arguments and the diff
  // buffer, in that order. The buffers are filled by snprintf, bounded at 260 bytes. The extension
  // the form showed is recorded before it is overwritten.
  return [typed, shown_ext](const char *, va_list args) -> int64_t {
    qstring *ext = va_arg(args, qstring *);
    char *view = va_arg(args, char *);
    qstring *view_args = va_arg(args, qstring *);
    char *diff = va_arg(args, char *);
    shown_ext->push_back(qstr(*ext));
    *ext = typed.ext;
    std::snprintf(view, 260, "%s", typed.view);
    *view_args = typed.view_args;
    std::snprintf(diff, 260, "%s", "/usr/bin/diff");
    return typed.result;
  };
}

TEST_F(FileAssocs, TheAddFormWarnsAboutATakenExtensionAndAMissingViewer)
{
  file_assoc_chooser_t chooser;
  chooser.list = {assoc("c", "/bin/c"), assoc("h", "/bin/h")};
  recording_ui_callback_t ui;
  std::vector<std::string> shown;
  ui.script_form(play_add({"c", "/bin/other", "", 1}, &shown));
  ui.script_form(play_add({"py", "", "", 1}, &shown));
  ui.script_form(play_add({"py", "/usr/bin/view", "-x", 1}, &shown));
  // insert_item(1) plays the three scripted forms in turn. The first is refused for a taken
  // extension and the second for an empty viewer; the third is inserted at row 1.
  const chooser_single_result_t added = chooser.insert_item(1);
  EXPECT_EQ(added.row, 1);
  EXPECT_EQ(added.code, chooser_rebuild);
  // The new record lands at the row asked for, pushing "h" down.
  EXPECT_EQ(exts(chooser.list), (std::vector<std::string> {"c", "py", "h"}));
  EXPECT_EQ(qstr(chooser.list[1].view), "/usr/bin/view");
  EXPECT_EQ(qstr(chooser.list[1].view_args), "-x");
  EXPECT_EQ(qstr(chooser.list[1].diff), "/usr/bin/diff");
  // The form came back with what was entered.
  EXPECT_EQ(shown, (std::vector<std::string> {"", "c", "py"}));
  const auto warnings = ui.requests_of(ui_code_message);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].text, "Extension \"c\" already has an association!");
  EXPECT_EQ(warnings[1].text, "Please specify a viewer application");
  const auto forms = ui.requests_of(ui_code_form_dialog);
  ASSERT_EQ(forms.size(), 3u);
  // The first form's text starts with its Add button line and its title.
  EXPECT_EQ(forms[0].text.rfind("BUTTON YES ~A~dd\nAdd file extension association\n\n", 0), 0u);

  // Outside the list it goes first; cancelling changes nothing.
  ui.script_form(play_add({"rs", "/bin/rs", "", 1}, &shown));
  // Row -1 is outside the list, so the record goes to the front, row 0.
  EXPECT_EQ(chooser.insert_item(-1).row, 0);
  EXPECT_EQ(exts(chooser.list).front(), "rs");
  ui.script_form(play_add({"go", "/bin/go", "", 0}, &shown));
  const chooser_single_result_t cancelled = chooser.insert_item(0);
  // The cancelled form reports row -1 and no change, and the list keeps its four records.
  EXPECT_EQ(cancelled.row, -1);
  EXPECT_EQ(cancelled.code, chooser_unchanged);
  EXPECT_EQ(chooser.list.size(), 4u);
}

TEST_F(FileAssocs, TheEditFormKeepsTheExtensionAndAcceptsAnEmptyViewer)
{
  file_assoc_chooser_t chooser;
  chooser.list = {assoc("c", "/bin/c"), assoc("h", "/bin/h", "-n")};
  recording_ui_callback_t ui;
  std::string shown_view;
  // The edit form has no extension field: its arguments start with the viewer buffer and the
  // viewer arguments.
  ui.script_form([&shown_view](const char *, va_list args) -> int64_t {
    char *view = va_arg(args, char *);
    qstring *view_args = va_arg(args, qstring *);
    shown_view = qstr(*view_args) + " " + view;
    // Emptying the viewer is accepted on edit, unlike on add.
    view[0] = '\0';
    *view_args = "--new";
    return 1;
  });
  const chooser_single_result_t edited = chooser.edit_items(1);
  EXPECT_EQ(edited.row, 1);
  EXPECT_EQ(edited.code, chooser_rebuild);
  // The form opened with the record's current viewer and arguments.
  EXPECT_EQ(shown_view, "-n /bin/h");
  EXPECT_EQ(qstr(chooser.list[1].ext), "h");
  EXPECT_EQ(qstr(chooser.list[1].view), "");
  EXPECT_EQ(qstr(chooser.list[1].view_args), "--new");
  const auto forms = ui.requests_of(ui_code_form_dialog);
  ASSERT_EQ(forms.size(), 1u);
  // The title names the extension being edited.
  EXPECT_EQ(forms[0].text.rfind("BUTTON YES ~S~ave\nEdit file extension 'h' association\n\n", 0), 0u);
  EXPECT_NE(forms[0].text.find("\"%l\" will be replaced by the filename"), std::string::npos);

  // Row 2 is past the end of the two-record list, so nothing changes.
  EXPECT_EQ(chooser.edit_items(2).code, chooser_unchanged);
  EXPECT_EQ(chooser.edit_items(-1).row, -1);
  ui.script_form([](const char *, va_list) -> int64_t { return 0; });
  // A form answered with 0 leaves the record as it was.
  EXPECT_EQ(chooser.edit_items(0).code, chooser_unchanged);
  EXPECT_EQ(qstr(chooser.list[0].view), "/bin/c");

  // A path the form cannot hold whole is not cut: the form is refused with a warning.
  chooser.list[0].diff = std::string(300, 'd').c_str();
  // The 300-byte diff path gets no form: the count stays at the two forms shown above, and the
  // stored path keeps its full length.
  EXPECT_EQ(chooser.edit_items(0).code, chooser_unchanged);
  EXPECT_EQ(ui.requests_of(ui_code_form_dialog).size(), 2u);
  EXPECT_EQ(chooser.list[0].diff.size(), 300u);
}

TEST_F(FileAssocs, TheEditFormTakesTheViewerPathTypedAsSoonAsItOpens)
{
  file_assoc_chooser_t chooser;
  chooser.list = {assoc("h", "")};
  modal_player_t player;
  // The player answers the real form when it opens, and the typed keys go to whichever field has
  // focus.
  player.on_next<ui_form_dialog_t>("the edit form", [](ui_form_dialog_t &dialog) {
    // The keys go to the viewer's path, the form's first field.
    type_at_focus(dialog, QStringLiteral("/usr/bin/typed"));
    // Return accepts the form with the typed path.
    press_key(dialog, Qt::Key_Return);
  });
  const chooser_single_result_t edited = chooser.edit_items(0);
  EXPECT_TRUE(player.done());
  EXPECT_EQ(edited.code, chooser_rebuild);
  EXPECT_EQ(qstr(chooser.list[0].view), "/usr/bin/typed");
}

TEST_F(FileAssocs, DeleteAnswersTheChangedRowClampedToTheList)
{
  file_assoc_chooser_t chooser;
  chooser.list = {assoc("a", "/a"), assoc("b", "/b"), assoc("c", "/c")};
  // Deleting the last of three rows answers row 1, the new last row.
  EXPECT_EQ(chooser.delete_items(2).row, 1);
  // Deleting row 0 answers 0, which now holds "b".
  EXPECT_EQ(chooser.delete_items(0).row, 0);
  EXPECT_EQ(exts(chooser.list), (std::vector<std::string> {"b"}));
  // A row past the end deletes nothing.
  EXPECT_EQ(chooser.delete_items(5).code, chooser_unchanged);
  const chooser_single_result_t last = chooser.delete_items(0);
  EXPECT_EQ(last.code, chooser_rebuild);
  // Emptying the list answers row -1, yet the chooser still asks for a rebuild.
  EXPECT_EQ(last.row, -1);
  EXPECT_EQ(chooser.item_count(), 0u);
}

TEST_F(FileAssocs, TheChooserCopiesTheApplicationsListOnce)
{
  app().file_assocs = {assoc("app", "/bin/app")};
  file_assoc_chooser_t chooser;
  // Without a connection, the constructor gives no defaults.
  EXPECT_TRUE(chooser.list.empty()); // no connection: no defaults
  EXPECT_EQ(chooser.widget_kind(), akui_kind_file_assocs);
  EXPECT_EQ(chooser.flags, 0x4A0702u);
  // The first prepare copies the application's list.
  ASSERT_TRUE(chooser.prepare());
  EXPECT_EQ(exts(chooser.list), (std::vector<std::string> {"app"}));
  chooser.list.clear();
  // A second prepare keeps the chooser's own list, cleared here, rather than copying again.
  ASSERT_TRUE(chooser.prepare());
  EXPECT_TRUE(chooser.list.empty());
}

// ---- A writer killed in the middle ---------------------------------------------------------------------------

file_assoc_list_t numbered_list(size_t count, const char *prefix)
{
  // The extensions are prefix followed by 0 to count-1, all with the same viewer.
  file_assoc_list_t list;
  for ( size_t i = 0; i < count; ++i )
    list.push_back(assoc((std::string(prefix) + std::to_string(i)).c_str(), "/bin/tool"));
  return list;
}

TEST_F(FileAssocs, AWriterKilledWhileSavingLeavesTheOldOrTheNewListWhole)
{
  const file_assoc_list_t first = numbered_list(3, "a");
  const file_assoc_list_t second = numbered_list(6, "b");
  // The stored list starts as the three-record one.
  save_file_assocs(first);
  // A fixed seed makes the kill delays repeat from one test run to the next.
  uint32_t seed = 0x9E3779B9;
  const int runs = seeded_runs(20);
  for ( int run = 0; run < runs; ++run )
  {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child saves the six-record and three-record lists in turn forever. It never leaves the
    // loop and ends only by SIGKILL, so nothing after the fork runs in it.
    if ( child == 0 )
    {
      for ( ;; )
      {
        save_file_assocs(second);
        save_file_assocs(first);
      }
    }
    // The delay is 2000 plus a value under 20000 microseconds, so the kill lands between 2 and 22
    // ms into the child's saving.
    usleep(useconds_t(2000 + next_random(&seed) % 20000));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    // Reaping the child before the load makes sure it has stopped writing.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    app().file_assocs.clear();
    // Wherever the kill lands, some list must be stored and load.
    ASSERT_TRUE(load_file_assocs()) << "run " << run;
    const std::vector<std::string> got = exts(app().file_assocs);
    // The load must give one of the two lists exactly, never a mix or a cut-off list.
    EXPECT_TRUE(got == exts(first) || got == exts(second)) << "run " << run << ": " << got.size() << " records";
    // Every record read must be whole: merge_args_manual is among the fields written for each
    // record.
    for ( const file_assoc_t &record : app().file_assocs )
      EXPECT_EQ(qstr(record.merge_args_manual), "manual %l");
  }
}

} // namespace
