// Form descriptions and typed texts in hostile shapes: each is compiled into a form widget (or read into its
// variable) on the GUI thread under the watchdog, and either builds or is refused, never hangs.
#include "forms/form_values.h"
#include "forms/form_widget.h"

#include "tests/forms/form_test_support.h"
#include "tests/ui/gui_watchdog.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

// Concatenates piece times times, so a count of zero or less gives an empty string;
// hostile_repeat("%/", 1 << 19) gives 1 << 20 bytes, the megabyte of percent signs below.
std::string hostile_repeat(const std::string &piece, int times)
{
  std::string out;
  for ( int i = 0; i < times; ++i )
    out += piece;
  return out;
}

// The variables a hostile form may bind: as many strings and masks as the widest case asks for.
struct hostile_form_variables_t
{
  // Four thousand strings leave room above the 3,000 that the widest case binds; the arrays live
  // inside the object, so every pointer handed out below stays valid for as long as the object
  // does.
  std::array<qstring, 4000> strings;
  // The braces zero every mask, so a fresh object starts with all check boxes clear.
  std::array<uint16_t, 2000> masks {};

  // Points one argument at each of the first count strings, in order; a count above the array's
  // size is capped, so 5,000 would give 4,000 arguments.
  std::vector<form_arg_t> strings_args(size_t count)
  {
    std::vector<form_arg_t> out;
    for ( size_t i = 0; i < count && i < strings.size(); ++i )
      out.push_back(arg_string(&strings[i]));
    return out;
  }
  // Works as strings_args does, for the masks, capped at 2,000.
  std::vector<form_arg_t> masks_args(size_t count)
  {
    std::vector<form_arg_t> out;
    for ( size_t i = 0; i < count && i < masks.size(); ++i )
      out.push_back(arg_mask(&masks[i]));
    return out;
  }
};

TEST(form_robustness, hostile_descriptions_build_or_are_refused_in_bounded_time)
{
  // Made on the heap because of its size; one object serves every case, so a value a case writes
  // is still there for the next.
  auto variables = std::make_unique<hostile_form_variables_t>();
  struct case_t
  {
    const char *name;
    std::string text;
    size_t strings; // string arguments given
    size_t masks;   // check-box masks given
    // Whether compile_form should accept the text; the two refused cases, the label wider than any
    // form and the run of percent signs, are given no argument.
    bool builds;
  };
  // Each case gives as many variables as its text binds: one string per "<A:q::5::>" field and one
  // mask per group closed by ">>", so a thousand closed groups take a thousand masks, while 999
  // boxes closed by one last "<Z:C>>" take one.
  const case_t cases[] = {
    {"three thousand fields", "T\n" + hostile_repeat("<A:q::5::>\n", 3000), 3000, 0, true},
    {"three thousand fields on one line", "T\n" + hostile_repeat("<A:q::5::>", 3000), 3000, 0, true},
    {"a thousand groups", "T\n" + hostile_repeat("<A:C>>\n", 1000), 0, 1000, true},
    {"one group of a thousand boxes", "T\n" + hostile_repeat("<A:C>\n", 999) + "<Z:C>>\n", 0, 1, true},
    {"three hundred tabs", "T\n" + hostile_repeat("<=:Tab>\n<A:q::5::>\n", 300), 300, 0, true},
    {"two hundred splitters", "T\n" + hostile_repeat("<A:q::5::>\n<->\n", 200), 200, 0, true},
    {"a megabyte label (wider than the widest form)", "T\n" + std::string(1 << 20, 'x'), 0, 0, false},
    {"a megabyte of hints", "T\n<" + hostile_repeat("#", 1 << 20) + "A:q::5::>", 1, 0, true},
    {"a hundred thousand empty lines", "T\n" + std::string(100000, '\n') + "<A:q::5::>", 1, 0, true},
    {"a megabyte of percent signs", "T\n" + hostile_repeat("%/", 1 << 19), 0, 0, false},
    {"columns at the limit", "T\n<A:q::30000::><B:q::30000::>", 2, 0, true},
  };
  for ( const case_t &c : cases )
  {
    // Strings come first, then masks; no case asks for both, so this order never puts one kind
    // where the other is expected.
    std::vector<form_arg_t> given = variables->strings_args(c.strings);
    for ( const form_arg_t &mask : variables->masks_args(c.masks) )
      given.push_back(mask);
    // Sixty seconds bound each case on its own; the lambda runs on the GUI thread and reads c and
    // given by reference.
    run_on_gui_thread_with_watchdog(c.name, std::chrono::seconds(60), [&] {
      // Lives for the whole compile so the UI requests it makes, such as a refusal's warnings, go
      // to a recorder; nothing here reads them.
      recording_ui_callback_t ui;
      auto form = std::make_unique<form_widget_t>();
      // A fresh copy of the arguments for each compile, so every case consumes them from the first
      // one.
      form_args_t args(given);
      const bool built = compile_form(form.get(), c.text.c_str(), args);
      EXPECT_EQ(built, c.builds) << c.name;
      // A built form must sync every value with its variables; a refused one must leave no
      // controls behind rather than a half-built form.
      if ( built )
        EXPECT_TRUE(form->sync_all_values()) << c.name;
      else
        EXPECT_TRUE(form->controls().empty()) << c.name;
    });
  }
}

TEST(form_robustness, hostile_typed_texts_read_or_are_refused_in_bounded_time)
{
  const std::string digits(1 << 20, '7');
  struct case_t
  {
    const char *name;
    char type;
    std::string text;
    bool reads;
  };
  const case_t cases[] = {
    {"a megabyte of decimal digits", 'D', digits, false},
    {"a megabyte of hexadecimal digits", 'N', digits, false},
    {"a megabyte of binary digits", 'Y', std::string(1 << 20, '1'), false},
    {"a megabyte of blanks", 'D', std::string(1 << 20, ' '), false},
    {"a megabyte of plus signs", 'D', std::string(1 << 20, '+') + "1", false},
    {"a megabyte literal", 'H', "'" + std::string(1 << 20, 'a') + "'", false},
    {"a megabyte address", '$', digits, true},
    {"a megabyte string", 'q', digits, true},
  };
  for ( const case_t &c : cases )
    run_with_watchdog(c.name, std::chrono::seconds(20), [&] {
      form_field_info_t field;
      field.flags = 1;
      const QString text = QString::fromStdString(c.text);
      if ( c.type == 'q' )
      {
        qstring value;
        EXPECT_EQ(text_to_value(&value, sizeof(value), text, c.type, true, field), c.reads) << c.name;
      }
      else
      {
        int64_t value = 0;
        EXPECT_EQ(text_to_value(&value, sizeof(value), text, c.type, true, field), c.reads) << c.name;
      }
    });
}

} // namespace
