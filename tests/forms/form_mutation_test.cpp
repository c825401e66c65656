// A seeded mutation loop over the program's own form texts, read through the counted argument cursor: every
// mutated text either builds or is refused, without reading past the arguments or holding on to memory.
#include "forms/form_widget.h"

#include "repo/connect_form.h"
#include "tests/forms/form_test_support.h"
#include "tests/support/heap_in_use.h"
#include "tests/support/seeded_random.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Returns 0 without touching the actions; the rich fixture hands it to both of its button fields.
int handler(int, form_actions_t &)
{
  return 0;
}

// The variables one text edits, and the typed list that hands them to the form.
struct form_fixture_t
{
  // The unmutated form text; each run mutates a copy, so this stays the text the first loop
  // checked.
  std::string text;
  // Builds the argument list from this same fixture, so every pointer in it refers to the
  // fixture's own members; the fixtures sit in a vector that is never resized after setup, so
  // those pointers stay valid across runs.
  std::vector<form_arg_t> (*arguments)(form_fixture_t &);
  qstring strings[8];
  // Non-zero starting values give the number, mask and int fields something to show and write
  // back.
  int64_t numbers[4] = {1, -2, 0x10, 0};
  uint16_t masks[3] = {1, 2, 0};
  int32_t ints[2] = {0, 0x00FF00};
  char path[260] = "/tmp";
  char buffer[32] = "abc";
  qvector<qstring> items {"a", "b"};
};

// The order must match the order in which connect_form_text takes its arguments, which the
// unmutated compile at the start of the test checks; strings[0] is handed out both as caller data
// and as a string field.
std::vector<form_arg_t> connect_arguments(form_fixture_t &f)
{
  return {arg_callback(&connect_form_callback),
          arg_data(&f.strings[0]),
          arg_string(&f.strings[1]),
          arg_string(&f.strings[2]),
          arg_string(&f.strings[0]),
          arg_mask(&f.masks[0]),
          arg_string(&f.strings[3]),
          arg_string(&f.strings[4]),
          arg_string(&f.strings[5])};
}

// Eleven arguments in the order the rich text's dynamic label, fields, check-box group, list and
// two buttons take them.
std::vector<form_arg_t> rich_arguments(form_fixture_t &f)
{
  return {
    arg_string(&f.strings[6]), arg_string(&f.strings[0]), arg_number(&f.numbers[0]), arg_buffer(f.path, sizeof(f.path)),
    arg_mask(&f.masks[1]),     arg_list(&f.items),        arg_int(&f.ints[0]),       arg_int(&f.ints[1]),
    arg_string(&f.strings[1]), arg_handler(&handler),     arg_handler(&handler)};
}

// Six arguments for the layout text, whose fields sit around tab markers, a radio group and a
// vertical separator.
std::vector<form_arg_t> layout_arguments(form_fixture_t &f)
{
  return {arg_string(&f.strings[0]), arg_buffer(f.buffer, sizeof(f.buffer)),
          arg_number(&f.numbers[1]), arg_mask(&f.masks[2]),
          arg_string(&f.strings[1]), arg_number(&f.numbers[2])};
}

// The characters an edit inserts or writes in; the sizeof minus one below drops the terminating
// NUL, so it is never picked.
constexpr char syntax_bytes[] = "<>:|%\\#~-=*/ \n+0123456789qpDNHYcCrRBbKFfAhE@$";

// Every choice (edit count, position, character, kind) comes from the same state, so one seed
// replays the same sequence of mutated texts.
std::string mutate(const std::string &text, uint32_t *state)
{
  std::string out = text;
  // next_random % 3 is 0 to 2, so each call makes one to three edits.
  const int edits = 1 + int(next_random(state) % 3);
  // Stops early once an erase empties the text, because every later step takes a value modulo
  // out.size().
  for ( int e = 0; e < edits && !out.empty(); ++e )
  {
    const size_t at = next_random(state) % out.size();
    const char byte = syntax_bytes[next_random(state) % (sizeof(syntax_bytes) - 1)];
    switch ( next_random(state) % 5 )
    {
      case 0:
        out[at] = byte;
        break;
      case 1:
        out.insert(out.begin() + long(at), byte);
        break;
      case 2:
        // Removes one to four characters; std::string::erase clamps the count at the end, so at =
        // size - 1 with a count of 4 removes only the last one.
        out.erase(at, 1 + next_random(state) % 4);
        break;
      case 3:
        // Duplicates up to twelve characters in place starting at at; substr also clamps at the
        // end, so fewer are copied near it.
        out.insert(at, out.substr(at, 1 + next_random(state) % 12));
        break;
      default:
        // Writes any byte value, including ones outside syntax_bytes and bytes that do not form
        // valid UTF-8.
        out[at] = char(next_random(state) & 0xFF);
        break;
    }
  }
  return out;
}

TEST(form_mutation, mutated_program_texts_build_or_are_refused_cleanly)
{
  std::vector<form_fixture_t> fixtures(3);
  fixtures[0].text = connect_form_text;
  fixtures[0].arguments = &connect_arguments;
  fixtures[1].text = "STARTITEM 2\nAUTOSYNC\nBUTTON NO ~N~o\n@0:5[]\nRich\n%q\n<~N~ame:q1:20:20::>\n<Num:N2:+8:8::>\n"
                     "<~P~ath:F3::30::>\n<#t#Grp#tip#~A~:c4>\n<~B~:c5>7>\n<List:b6::10::>\n<Col:K8::::>\n"
                     "<Sec:p9::10::>\n<~G~o:B10::> <~S~top:k11::>";
  fixtures[1].arguments = &rich_arguments;
  fixtures[2].text = "Layout\n  <Top:q::10::> |  label\n<Buf:A:32:10::>\n<=:~O~ne>3>\n<D:D::5::>\n<X:R>\n<Y:R>>\n"
                     "<=:Two>\n<Tail:q::5::><|><Right:n::5::>";
  fixtures[2].arguments = &layout_arguments;

  recording_ui_callback_t ui;
  for ( form_fixture_t &fixture : fixtures )
  {
    form_widget_t form;
    form_args_t args(fixture.arguments(fixture));
    // Each unmutated text must build first, so a later refusal comes from the mutation and not
    // from an argument list that does not fit the text.
    ASSERT_TRUE(compile_form(&form, fixture.text.c_str(), args)) << fixture.text;
  }
  // A fixed start state makes the whole sequence of runs repeatable.
  uint32_t state = 0x2545F491;
  const int runs = seeded_runs(3000);
  size_t built = 0;
  size_t heap_after_warmup = 0;
  for ( int run = 0; run < runs; ++run )
  {
    // Cycles the fixtures: run 0 connect, run 1 rich, run 2 layout, run 3 connect again.
    form_fixture_t &fixture = fixtures[size_t(run) % fixtures.size()];
    const std::string text = mutate(fixture.text, &state);
    {
      // The form lives only in this inner scope, so it is destroyed before the heap is read at the
      // end of the run.
      auto form = std::make_unique<form_widget_t>();
      form_args_t args(fixture.arguments(fixture));
      // A built form also runs its ready callback and writes its values back, so the mutated text
      // is exercised beyond construction.
      if ( compile_form(form.get(), text.c_str(), args) )
      {
        ++built;
        (void)form->call_form_callback(form_code_ready);
        (void)form->sync_all_values();
      }
      else
      {
        // A refusal must leave no partly built controls in the form.
        EXPECT_TRUE(form->controls().empty()) << text;
      }
    }
    // Empties the recorded warnings every run, so they do not pile up over thousands of runs and
    // count as held memory.
    ui.clear();
    // The baseline is taken after a quarter of the runs, so allocations made once early on are not
    // counted as growth.
    if ( run == runs / 4 )
      heap_after_warmup = heap_in_use();
  }
  // With 3000 runs, more than 150 mutated texts must build.
  EXPECT_GT(built, size_t(runs / 20)) << "the loop reaches the builder, not only the reader";
  // 8u << 20 allows 8 MiB above the baseline.
  EXPECT_LT(heap_in_use(), heap_after_warmup + (8u << 20)) << "memory stays bounded";
}

} // namespace
