// The compiler's code: constants, slots, the drop peephole, statements, items and calls, compared with assembly.
#include "script/compiler/zxl_compiler.h"
#include "script/compiler/zxl_grammar.h"

#include "tests/script/compiler_fixture.h"

#include "core/token_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

namespace {

class compiler_code_test : public zxl_compiler_test
{
};

// The code of `f` compiled from the text equals the assembly.
void expect_code(const std::string &source, const std::string &assembly)
{
  // Filled by compile_text only on failure, and streamed next to the source.
  std::string error;
  ASSERT_TRUE(compile_text(source, &error)) << source << "\n" << error;
  // Comparing hex strings makes a mismatch show both byte sequences in full.
  EXPECT_EQ(hex(code_of("f")), hex(assembled(assembly))) << source;
}

TEST_F(compiler_code_test, integer_constants_take_the_smallest_push)
{
  // Each bound is tried on both sides. 15 still fits the short push and 16 takes a byte, 127 and
  // 128 cross into 16 bits, 32767 and 32768 cross into 32 bits, and 2147483647 and 2147483648
  // cross into 64 bits. A literal -1 is not folded: it is 1 followed by NEG.
  const std::pair<const char *, const char *> cases[] = {
    {"15", "PUSH_SMALL 15"},
    {"16", "PUSH_INT8 16"},
    {"-1", "PUSH_SMALL 1; NEG"},
    {"127", "PUSH_INT8 127"},
    {"128", "PUSH_INT16 128"},
    {"32767", "PUSH_INT16 32767"},
    {"32768", "PUSH_INT32 32768"},
    {"2147483648", "PUSH_INT64 2147483648"},
    {"2147483647", "PUSH_INT32 2147483647"},
  };
  for ( const auto &[value, push] : cases )
    expect_code(std::string("static f(){ return ") + value + "; }", std::string("RESERVE 0; ") + push + "; RET");
}

// Answers names "m<digits>" with minus the number: a host's constants.
class number_resolver_t : public zxl_name_resolver_t
{
public:
  // Names are assumed to be "m" followed by digits, and any other name gets -1.
  int64_t resolve(const char *name) override { return name[0] == 'm' ? -std::stoll(name + 1) : -1; }
};

TEST_F(compiler_code_test, constants_of_the_name_resolver_take_the_signed_forms)
{
  number_resolver_t resolver;
  qstring error;
  // The resolved values, -2, -129, -32769 and -2147483649, each just cross a signed bound. So the
  // pushes step from 8 bits to 16, 32 and 64, each with a negative operand rather than a NEG.
  ASSERT_TRUE(zxl_compile_text("static f(){ return m2 + m129 + m32769 + m2147483649; }", &error, &resolver, false))
    << error.c_str();
  EXPECT_EQ(hex(code_of("f")), hex(assembled("RESERVE 0; PUSH_INT8 -2; PUSH_INT16 -129; ADD; PUSH_INT32 -32769;"
                                             "ADD; PUSH_INT64 -2147483649; ADD; RET")));
  // Without a resolver the name is unknown.
  std::string text;
  // compile_text passes no resolver, so the same kind of name fails.
  EXPECT_FALSE(compile_text("static f(){ return m5; }", &text));
  EXPECT_EQ(text, "0: Unknown name, or not a variable: m5");
}

TEST_F(compiler_code_test, locals_past_15_and_255_take_the_byte_and_word_forms)
{
  std::string source = "static f(){ auto v0";
  // Declares v0 through v256, 257 locals in all, which is the RESERVE count expected.
  for ( int i = 1; i <= 256; ++i )
    source += ", v" + std::to_string(i);
  source += "; v15 = v16 = v256 = 1; return v15 = 2; }";
  // The chain is evaluated from right to left. v256, index 256, takes the word form, v16 the byte
  // form and v15 the short form. The outermost store's value is discarded, so it becomes
  // POP_LOCAL_S. In return v15 = 2 the value is kept, so STORE_LOCAL_S stays.
  expect_code(source, "RESERVE 257; PUSH_SMALL 1; STORE_LOCAL_W 256; STORE_LOCAL_B 16; POP_LOCAL_S 15;"
                      "PUSH_SMALL 2; STORE_LOCAL_S 15; RET");
}

TEST_F(compiler_code_test, dropped_values_fold_into_the_instruction_that_made_them)
{
  // g is compiled first, so it is function 0 and f's call of it appears as CALL_FUNC_S 0.
  ASSERT_TRUE(compile_text("static g(){ return 0; }"));
  expect_code("static f(){ auto a; a = 1; }", "RESERVE 1; PUSH_SMALL 1; POP_LOCAL_S 0; PUSH_SMALL 0; RET");
  // Reading a local and then dropping it leaves no code at all. The PUSH_SMALL 0 and RET that end
  // every case are the implicit return value.
  expect_code("static f(){ auto a; a; }", "RESERVE 1; PUSH_SMALL 0; RET");
  expect_code("static f(a){ a; a = 3; }", "RESERVE 0; PUSH_SMALL 3; POP_ARG_S 0; PUSH_SMALL 0; RET");
  // A call's result cannot be folded into the call, so an explicit POP follows.
  expect_code("static f(){ g(); }", "RESERVE 0; MARK; CALL_FUNC_S 0; POP; PUSH_SMALL 0; RET");
  expect_code("static f(){ auto a, b; a = b = 1; }",
              "RESERVE 2; PUSH_SMALL 1; STORE_LOCAL_S 1; POP_LOCAL_S 0; PUSH_SMALL 0; RET");
  // The global x sits in slot 0, so the store takes the byte-form POP_GLOBAL_B.
  expect_code("extern x; static f(){ x = 1; }", "RESERVE 0; PUSH_SMALL 1; POP_GLOBAL_B 0; PUSH_SMALL 0; RET");
  expect_code("static f(o){ o.m = 1; }",
              "RESERVE 0; PUSH_SMALL 1; PUSH_ARG_S 0; PUSH_STR \"m\"; SET_ATTR_POP; PUSH_SMALL 0; RET");
}

TEST_F(compiler_code_test, if_statements_with_empty_branches)
{
  // The condition alone is left, and a local's name as the condition leaves nothing at all.
  expect_code("static f(){ auto a; if (a) ; }", "RESERVE 1; PUSH_SMALL 0; RET");
  // A constant condition is not removed: it is pushed and popped.
  expect_code("static f(){ if (1) ; }", "RESERVE 0; PUSH_SMALL 1; POP; PUSH_SMALL 0; RET");
  // An empty else part ends in a jump of offset 0.
  expect_code("static f(){ auto a; if (a) a = 1; else ; }",
              "RESERVE 1; PUSH_LOCAL_S 0; JMP_FALSE end; PUSH_SMALL 1; POP_LOCAL_S 0; JMP end; end: PUSH_SMALL 0;"
              "RET");
  expect_code("static f(){ auto a; if (a) a = 1; else a = 2; }",
              "RESERVE 1; PUSH_LOCAL_S 0; JMP_FALSE other; PUSH_SMALL 1; POP_LOCAL_S 0; JMP end;"
              "other: PUSH_SMALL 2; POP_LOCAL_S 0; end: PUSH_SMALL 0; RET");
}

TEST_F(compiler_code_test, loops)
{
  expect_code("static f(){ auto i; while (i) i = 0; }",
              "RESERVE 1; top: PUSH_LOCAL_S 0; JMP_FALSE end; PUSH_SMALL 0; POP_LOCAL_S 0; JMP top;"
              "end: PUSH_SMALL 0; RET");
  // continue in do-while goes to the body's first statement, not to the condition.
  expect_code("static f(){ auto i; do { i = 1; continue; } while (i); }",
              "RESERVE 1; top: PUSH_SMALL 1; POP_LOCAL_S 0; JMP top; PUSH_LOCAL_S 0; JMP_TRUE top;"
              "PUSH_SMALL 0; RET");
  // The step is placed between the condition and the body. After the condition, control jumps past
  // the step to the body, and the body jumps back to the step, which returns to the condition.
  // break is the JMP end inside the body. The INC_LOCAL_B result of i++ is dropped with POP.
  expect_code("static f(){ auto i; for (i = 0; i < 3; i++) break; }",
              "RESERVE 1; PUSH_SMALL 0; POP_LOCAL_S 0; cond: PUSH_LOCAL_S 0; PUSH_SMALL 3; LT; JMP_FALSE end;"
              "JMP body; step: PUSH_LOCAL_S 0; INC_LOCAL_B 0; POP; JMP cond; body: JMP end; JMP step;"
              "end: PUSH_SMALL 0; RET");
  // All three parts empty: an endless loop.
  expect_code("static f(){ auto a; for (;;) a = 1; }",
              "RESERVE 1; JMP body; body: PUSH_SMALL 1; POP_LOCAL_S 0; JMP body; PUSH_SMALL 0; RET");
}

TEST_F(compiler_code_test, try_catch_and_the_implicit_return_after_a_patched_jump)
{
  ASSERT_TRUE(compile_text("static g(){ return 0; }"));
  // The try body ends with JMP end over the handler. Because that jump is patched to point past
  // the handler, f still needs the implicit return at end.
  expect_code("static f(){ auto e; try { g(); } catch (e) { return 1; } }",
              "RESERVE 1; start: MARK; CALL_FUNC_S 0; POP; JMP end; handler: PUSH_SMALL 1; RET; end: PUSH_SMALL 0;"
              "RET");
  const zxl_function_t *f = zxl_function_at(zxl_compiled_function_index("f"));
  zxl_handler_t handler;
  // The handler's range runs from pc 3, the start label, to 11. The caught value goes to local
  // slot 0, which is e.
  ASSERT_TRUE(zxl_find_handler(*f, 3, &handler));
  EXPECT_EQ(handler.start, 3u);
  EXPECT_EQ(handler.end, 11u);
  EXPECT_EQ(handler.slot_kind, uint32_t(ZXL_SLOT_LOCAL));
  EXPECT_EQ(handler.slot_index, 0u);
}

TEST_F(compiler_code_test, items_calls_and_references)
{
  // The target x is pushed by reference, as local 0 followed by REF_LOCAL, so that SET_ITEM can
  // change the variable itself. In x.m[i] the attribute's value is pushed instead. The value v is
  // pushed before the target in both forms.
  expect_code("static f(){ auto x, i, v; x[i] = v; }",
              "RESERVE 3; PUSH_LOCAL_S 2; PUSH_SMALL 0; REF_LOCAL; PUSH_LOCAL_S 1; SET_ITEM; POP; PUSH_SMALL 0; RET");
  expect_code("static f(){ auto x, i, v; x.m[i] = v; }",
              "RESERVE 3; PUSH_LOCAL_S 2; PUSH_LOCAL_S 0; PUSH_STR \"m\"; GET_ATTR; PUSH_LOCAL_S 1; SET_ITEM; POP;"
              "PUSH_SMALL 0; RET");
  // Postfix pushes the old value before INC_LOCAL_B; prefix increments first and then pushes.
  expect_code("static f(){ auto a; return a++; }", "RESERVE 1; PUSH_LOCAL_S 0; INC_LOCAL_B 0; RET");
  expect_code("static f(){ auto a; return ++a; }", "RESERVE 1; INC_LOCAL_B 0; PUSH_LOCAL_S 0; RET");
  expect_code("static f(){ auto obj, a, b; obj.m(a, b); }",
              "RESERVE 3; MARK; PUSH_LOCAL_S 1; PUSH_LOCAL_S 2; PUSH_LOCAL_S 0; PUSH_STR \"m\"; CALL_METHOD; POP;"
              "PUSH_SMALL 0; RET");
  expect_code("static f(){ auto a, b; return long(a + b); }",
              "RESERVE 2; PUSH_LOCAL_S 0; PUSH_LOCAL_S 1; ADD; TO_LONG; RET");
  // long() after a NEG adds no TO_LONG, while after an ADD it does.
  expect_code("static f(){ auto a; return long(-a); }", "RESERVE 1; PUSH_LOCAL_S 0; NEG; RET");
  expect_code("static f(){ return \"ab\" \"cd\"; }", "RESERVE 0; PUSH_STR \"ab\"; PUSH_STR \"cd\"; ADD; RET");
  expect_code("static f(){ auto a; return &a; }", "RESERVE 1; PUSH_SMALL 0; REF_LOCAL; RET");
  // An omitted upper bound is pushed as 2147483647 and an omitted lower bound as 0.
  expect_code("static f(s){ return s[1:][:2]; }",
              "RESERVE 0; PUSH_ARG_S 0; PUSH_SMALL 1; PUSH_INT32 2147483647; GET_SLICE; PUSH_SMALL 0; PUSH_SMALL 2;"
              "GET_SLICE; RET");
  expect_code("static f(){ return [\"k\", 1]; }",
              "RESERVE 0; MARK; MARK; PUSH_STR \"k\"; CALL_NATIVE_S 1; PUSH_SMALL 1; CALL_NATIVE_S 2; RET");
}

TEST_F(compiler_code_test, calls_of_functions_defined_before_and_after)
{
  // g precedes f, so it is called by index. h is not compiled yet when f is, so it is looked up by
  // name when the call runs, through FUNC_REF and CALL_VALUE.
  ASSERT_TRUE(compile_text("static g(x){ return x; } static f(){ return g(1) + h(2); } static h(y){ return y; }"));
  EXPECT_EQ(hex(code_of("f")), hex(assembled("RESERVE 0; MARK; PUSH_SMALL 1; CALL_FUNC_S 0; MARK; PUSH_SMALL 2;"
                                             "PUSH_STR \"h\"; FUNC_REF; CALL_VALUE; ADD; RET")));
}

TEST_F(compiler_code_test, constructors_call_the_parents_constructor)
{
  // A derived constructor begins with the parent's constructor called with "this"; its result stays on
  // the stack until the constructor returns "this". A compiled constructor of the parent itself is called
  // directly; else the constructor is looked up when the call runs.
  ASSERT_TRUE(compile_text("class B { B(){} } class M : B {} class D : M { D(){} } class E : D { E() : D() {} }"));
  // A constructor returns this, which is argument 0.
  EXPECT_EQ(hex(code_of("B.B")), hex(assembled("RESERVE 0; PUSH_ARG_S 0; RET")));
  // D's parent M has no constructor of its own, so D uses CALL_CONSTRUCTOR with M's class index.
  // E's parent D does have a compiled constructor, so E calls D.D by its function index.
  EXPECT_EQ(hex(code_of("D.D")), hex(assembled("RESERVE 0; MARK; PUSH_ARG_S 0; CALL_CONSTRUCTOR "
                                               + std::to_string(zxl_find_class("M")->index) + "; PUSH_ARG_S 0; RET")));
  EXPECT_EQ(hex(code_of("E.E")),
            hex(assembled("RESERVE 0; MARK; PUSH_ARG_S 0; CALL_FUNC_S "
                          + std::to_string(zxl_compiled_function_index("D.D")) + "; PUSH_ARG_S 0; RET")));
  ASSERT_TRUE(compile_text("class P {} class Q : P { Q(){} }"));
  EXPECT_EQ(hex(code_of("Q.Q")), hex(assembled("RESERVE 0; MARK; PUSH_ARG_S 0; CALL_CONSTRUCTOR "
                                               + std::to_string(zxl_find_class("P")->index) + "; PUSH_ARG_S 0; RET")));
  // Initializer arguments need a constructor up the parents that takes them. The refused call names its callee:
  // the constructor it reaches, or else the parent's constructor method, as a call of a missing one would.
  const std::pair<const char *, const char *> refused[] = {
    {"class R : P { R() : P(1) {} }", "0: Wrong number of arguments for 'P.P'"},
    {"class N : P {} class S : N { S() : N(1, 2) {} }", "0: Wrong number of arguments for 'N.N'"},
    {"class T : M { T() : M(1) {} }", "0: Wrong number of arguments for 'B.B'"},
  };
  for ( const auto &[source, text] : refused )
  {
    std::string error;
    EXPECT_FALSE(compile_text(source, &error)) << source;
    EXPECT_EQ(qerrno_get(), 56) << source;
    EXPECT_EQ(error, text) << source;
  }
  // Builds objects of E and Q to check that the chains of parent constructors run without error.
  ASSERT_TRUE(compile_text("static make(){ auto e = E(), q = Q(); return 1; }"));
  const zxl_outcome_t made = zxl_run_by_name("make");
  EXPECT_EQ(made.value, "LONG 1") << made.error;
}

// The parent's constructor is found when a derived constructor runs: one compiled later, when the parent is opened
// again, is called; while no class up the parents has one, nothing is.
TEST_F(compiler_code_test, a_parent_given_a_constructor_later_is_constructed)
{
  // Appends s to the global log, separated by commas, so the log records which constructors ran
  // and in what order.
  ASSERT_TRUE(compile_text("extern log; static note(s){ log = log == \"\" ? s : log + \",\" + s; }"));
  ASSERT_TRUE(compile_text("class Q {} class R : Q { R(){ note(\"R\"); } }"));
  ASSERT_TRUE(compile_text("static make_r(){ log = \"\"; R(); return log; }"));
  EXPECT_EQ(zxl_run_by_name("make_r").value, "STRING R") << "nothing up the parents to call";
  // Reopening Q with a constructor changes the next make_r run without recompiling R, because R
  // finds its parent's constructor when it runs.
  ASSERT_TRUE(compile_text("class Q { Q(){ note(\"Q\"); } }"));
  EXPECT_EQ(zxl_run_by_name("make_r").value, "STRING Q,R");

  ASSERT_TRUE(compile_text("class G { G(){ note(\"G\"); } } class P : G {} class C : P { C(){ note(\"C\"); } }"
                           "static make_c(){ log = \"\"; C(); return log; }"));
  // P has no constructor yet, so the lookup continues up to G.
  EXPECT_EQ(zxl_run_by_name("make_c").value, "STRING G,C");
  ASSERT_TRUE(compile_text("class P { P(){ note(\"P\"); } }"));
  EXPECT_EQ(zxl_run_by_name("make_c").value, "STRING G,P,C");
}

// Each table of a compiled function rises strictly in pc and lies inside its code.
void expect_positions_in_order(const char *name)
{
  // ASSERT_NE returns from this helper only, so the test itself continues after a missing
  // function.
  const zxl_function_t *f = zxl_function_at(zxl_compiled_function_index(name));
  ASSERT_NE(f, nullptr) << name;
  for ( size_t i = 0; i < f->line_table.size(); ++i )
  {
    EXPECT_LT(f->line_table[i].pc, f->code_length) << name << ": line entry " << i;
    if ( i > 0 )
    {
      EXPECT_GT(f->line_table[i].pc, f->line_table[i - 1].pc) << name << ": line entry " << i;
    }
  }
  for ( size_t i = 0; i < f->file_table.size(); ++i )
  {
    EXPECT_LT(f->file_table[i].pc, f->code_length) << name << ": file entry " << i;
    if ( i > 0 )
    {
      EXPECT_GT(f->file_table[i].pc, f->file_table[i - 1].pc) << name << ": file entry " << i;
    }
  }
}

// Code compiled, then moved (call arguments, indexes) or taken back (an empty branch, a dropped value) keeps the
// lines it was written on: a runtime error names the line of the failing instruction.
TEST_F(compiler_code_test, runtime_errors_name_the_line_of_the_failing_instruction)
{
  struct case_t
  {
    const char *what;
    const char *source;
    int line;
  };
  const case_t cases[] = {
    {"a call's argument", "static h(a, b){ return a + b; }\nstatic f(){\n  return h(1,\n    2 / 0);\n}\n", 4},
    {"after a call over two lines",
     "static h(a, b){ return a + b; }\nstatic f(){\n  auto z = 0;\n  return h(1,\n    2) / z;\n}\n", 5},
    {"a method's argument", "static f(){\n  auto o = 0;\n  return o.m(1,\n    2 / 0);\n}\n", 4},
    {"an index", "static f(){\n  auto s = \"abc\";\n  return s[\n    1 / 0];\n}\n", 4},
    {"after an empty then-branch", "static f(){\n auto a = 0;\n if (a)\n  ;\n a = 1 / a;\n}\n", 5},
    {"after an empty block", "static f(){\n auto a = 0;\n if (a) { }\n a = 1 / a;\n}\n", 4},
    {"after an empty else", "static f(){\n auto a = 0;\n if (a) a = 1;\n else\n  ;\n a = 1 / a;\n}\n", 6},
  };
  // TMPDIR is used when it is set, and /tmp otherwise. The file is overwritten for every case.
  const std::string path = std::string(std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp")
                           + "/lines.zxl";
  for ( const case_t &c : cases )
  {
    SCOPED_TRACE(c.what);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is compiled.
    std::ofstream(path) << c.source;
    qstring error;
    // ZXL_COMPILE_RESET_MACROS is passed on each compile.
    ASSERT_TRUE(zxl_compile_source_file(path.c_str(), &error, ZXL_COMPILE_RESET_MACROS)) << error.c_str();
    const zxl_outcome_t out = zxl_run_by_name("f");
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.error, "Runtime error on " + path + ":" + std::to_string(c.line) + ": Division by zero");
    expect_positions_in_order("f");
  }

  // The exception caught names the same line.
  std::ofstream(path) << "static h(a, b){ return a + b; }\n"
                         "static f(){\n"
                         "  auto e;\n"
                         "  try {\n"
                         "    h(1,\n"
                         "      2 / 0);\n"
                         "  } catch (e) {\n"
                         "    return e.line;\n"
                         "  }\n"
                         "}\n";
  qstring error;
  ASSERT_TRUE(zxl_compile_source_file(path.c_str(), &error, ZXL_COMPILE_RESET_MACROS)) << error.c_str();
  EXPECT_EQ(zxl_run_by_name("f").value, "LONG 6");
  expect_positions_in_order("f");
  std::remove(path.c_str());
}

TEST_F(compiler_code_test, keywords_are_those_of_the_reader)
{
  const std::pair<int, const char *> keywords[] = {
    {zxl_kw::INT64, "__int64"},
    {zxl_kw::DO, "do"},
    {zxl_kw::IF, "if"},
    {zxl_kw::FOR, "for"},
    {zxl_kw::NEW, "new"},
    {zxl_kw::TRY, "try"},
    {zxl_kw::AUTO, "auto"},
    {zxl_kw::CHAR, "char"},
    {zxl_kw::ELSE, "else"},
    {zxl_kw::LONG, "long"},
    {zxl_kw::THIS, "this"},
    {zxl_kw::VOID, "void"},
    {zxl_kw::BREAK, "break"},
    {zxl_kw::CATCH, "catch"},
    {zxl_kw::CLASS, "class"},
    {zxl_kw::FLOAT, "float"},
    {zxl_kw::THROW, "throw"},
    {zxl_kw::WHILE, "while"},
    {zxl_kw::EXTERN, "extern"},
    {zxl_kw::RETURN, "return"},
    {zxl_kw::SIZEOF, "sizeof"},
    {zxl_kw::STATIC, "static"},
    {zxl_kw::CONTINUE, "continue"},
  };
  for ( const auto &[kind, text] : keywords )
    EXPECT_STREQ(default_type_keywords[kind - TOKEN_FIRST_KEYWORD], text);
}

TEST_F(compiler_code_test, rule_tables_are_well_formed)
{
  // Every continuation stays inside its rule, every sub-rule exists, every action is one of the 115, and
  // every action is used somewhere.
  bool used[ZXL_ACTION_COUNT] = {};
  // Each rule is an array of entries whose length is in zxl_rule_sizes.
  for ( int r = 0; r < ZXL_RULE_COUNT; ++r )
  {
    const grammar_rule_entry_t *rule = zxl_rules[r];
    const int size = zxl_rule_sizes[r];
    ASSERT_GT(size, 0);
    for ( int i = 0; i < size; ++i )
    {
      const grammar_rule_entry_t &e = rule[i];
      // End-marker entries are not checked for next, sub-rule or action.
      if ( e.token == GRAMMAR_END_MARKER )
        continue;
      // next is either GRAMMAR_MATCHED or an index within the same rule.
      EXPECT_TRUE(e.next == GRAMMAR_MATCHED || e.next < size) << "rule " << r << " entry " << i;
      EXPECT_TRUE(e.sub_rule == GRAMMAR_NO_RULE || (e.sub_rule >= 0 && e.sub_rule < ZXL_RULE_COUNT));
      if ( e.action != GRAMMAR_NO_ACTION )
      {
        ASSERT_LT(e.action, ZXL_ACTION_COUNT) << "rule " << r << " entry " << i;
        // Records every action that is referred to, so the loop after the rules can require all
        // ZXL_ACTION_COUNT of them to be used.
        used[e.action] = true;
      }
    }
    // A choice always ends: the last entry is an end marker, an "otherwise" or a step that finishes.
    const grammar_rule_entry_t &last = rule[size - 1];
    EXPECT_TRUE(last.token == GRAMMAR_END_MARKER || last.token == GRAMMAR_NO_TOKEN) << "rule " << r;
  }
  for ( int a = 0; a < ZXL_ACTION_COUNT; ++a )
    EXPECT_TRUE(used[a]) << "action " << a;
}

} // namespace
