// The type editor: validity after every edit, hidden margins, focus moves, its keywords, and the line table
// that a type service fills.
#include "forms/text/type_editor.h"

#include "forms/text/type_editor_highlighter.h"
#include "tests/forms/editor_host.h"
#include "tests/ui/app/screenshots.h"
#include "tests/ui/app/test_app.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A type editor between two line edits.
class type_host_t : public editor_host_t<type_editor_t>
{
public:
  // The arguments are parent, type id, name, second, text and options, as the TypeReference test
  // shows. Here the id and options are 0 and there are no names.
  explicit type_host_t(const QString &text = {})
    : editor_host_t(new type_editor_t(nullptr, 0, nullptr, nullptr, text, 0))
  {
  }
};

// The style of every character of a block, read from the formats it holds (-1 plain).
std::vector<int> styles_of(const type_editor_t &editor, const QTextBlock &block)
{
  // A block's length includes its separator, so one less gives one entry per character. Each entry
  // stays -1 until a format range covers it.
  std::vector<int> out(size_t(block.length() - 1), -1);
  for ( const QTextLayout::FormatRange &r : block.layout()->formats() )
  {
    int style = -1;
    // Keyword 1 and preprocessor share a colour; declarations have no directives.
    for ( uint32_t i = 0; i < text_area_category_count && style < 0; ++i )
      if ( r.format.foreground().color() == editor.color_property(i, true) )
        style = int(i) + 1;
    for ( int i = r.start; i < r.start + r.length; ++i )
      out[size_t(i)] = style;
  }
  return out;
}

// The style of the word of a line starting at `start`, when all its characters share it; -2 otherwise.
int word_style(const std::vector<int> &styles, size_t start, size_t length)
{
  // A word whose first character is comment-coloured and whose second is plain returns -2, so a
  // partly coloured word fails its check. The caller must keep start + length inside the line.
  for ( size_t i = start; i < start + length; ++i )
    if ( styles[i] != styles[start] )
      return -2;
  return styles[start];
}

TEST(TypeEditor, EveryEditIsInvalidAndTheMarginsStayHidden)
{
  type_host_t host("struct a { int b; };");
  type_editor_t &editor = *host.editor;
  QSignalSpy validity(&editor, &type_editor_t::validity_updated);
  editor.setFocus();
  // Three typed characters and one Backspace are four edits. With no type service set, each one
  // reports validity_updated(false).
  QTest::keyClicks(&editor, " x;");
  QTest::keyClick(&editor, Qt::Key_Backspace);
  ASSERT_EQ(validity.count(), 4);
  for ( const QList<QVariant> &call : validity )
    EXPECT_FALSE(call.at(0).toBool());
  EXPECT_FALSE(editor.offsets_margin()->isVisible());
  EXPECT_FALSE(editor.sizes_margin()->isVisible());
  // The hidden margins take no room: the viewport sits flush with the contents rectangle.
  EXPECT_EQ(editor.viewport()->geometry().left(), editor.contentsRect().left());
  EXPECT_TRUE(editor.line_table().empty());
  EXPECT_TRUE(editor.is_modified());

  qvector<qstring> messages;
  type_reference_t out;
  // Without a service, parsing fails and leaves exactly one message.
  EXPECT_FALSE(editor.parse_declaration(&out, 0, &messages));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Parse error");
  // Width 0 is what makes Tab move the focus in the next test. This editor also has no line-number
  // margin.
  EXPECT_EQ(editor.indent_width(), 0);
  EXPECT_EQ(editor.findChild<line_number_margin_t *>(), nullptr);
}

TEST(TypeEditor, TabMovesTheFocus)
{
  type_host_t host;
  host.editor->setFocus();
  QTest::keyClick(host.editor, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), host.after);
  host.editor->setFocus();
  QTest::keyClick(host.editor, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), host.before);
  // Neither key inserts anything into the text.
  EXPECT_EQ(host.editor->toPlainText(), "");
}

TEST(TypeEditor, KeywordsColourAsDeclarations)
{
  // The declaration language's record holds the highlighter, which is cast down through its base
  // class.
  const auto *highlighter = static_cast<const type_editor_highlighter_t *>(
    static_cast<const syntax_highlighter_t *>(type_declaration_language().highlighter));
  ASSERT_NE(highlighter, nullptr);
  const qvector<keyword_group_t> &groups = highlighter->keyword_groups();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].key, HL_KEYWORD1);
  // 125 words in the first group and 2 in the second: the 127 that the last loop counts.
  EXPECT_EQ(groups[0].words.size(), 125u);
  EXPECT_EQ(groups[1].key, HL_KEYWORD2);
  ASSERT_EQ(groups[1].words.size(), 2u);
  EXPECT_STREQ(groups[1].words[0], "unsigned");
  EXPECT_STREQ(groups[1].words[1], "const");

  type_host_t host("struct s /* a\nb */ { __int64 x; _DWORD y; // z\n"
                   "unsigned const char *p; Struct q; \"str\" '#' 12; };");
  type_editor_t &editor = *host.editor;
  const QTextBlock first = editor.document()->begin();
  const QTextBlock second = first.next();
  const QTextBlock third = second.next();
  const std::vector<int> a = styles_of(editor, first);
  const std::vector<int> b = styles_of(editor, second);
  const std::vector<int> c = styles_of(editor, third);
  EXPECT_EQ(word_style(a, 0, 6), HL_KEYWORD1);
  EXPECT_EQ(word_style(a, 7, 1), -1);
  EXPECT_EQ(word_style(a, 9, 4), HL_COMMENT);
  EXPECT_EQ(word_style(b, 0, 4), HL_COMMENT) << "the block comment goes on";
  // In the second line "__int64" starts at 7, "_DWORD" at 18 and "// z" at 28.
  EXPECT_EQ(word_style(b, 7, 7), HL_KEYWORD1);
  EXPECT_EQ(word_style(b, 18, 6), HL_KEYWORD1);
  EXPECT_EQ(word_style(b, 28, 4), HL_COMMENT);
  // In the third line: "unsigned" at 0, "const" at 9, "char" at 15, "Struct" at 24, the quoted
  // string at 34, the quoted character at 40 and "12" at 44.
  EXPECT_EQ(word_style(c, 0, 8), HL_KEYWORD2);
  EXPECT_EQ(word_style(c, 9, 5), HL_KEYWORD2);
  EXPECT_EQ(word_style(c, 15, 4), HL_KEYWORD1);
  EXPECT_EQ(word_style(c, 24, 6), -1) << "case matters";
  EXPECT_EQ(word_style(c, 34, 5), -1) << "no strings in declarations";
  EXPECT_EQ(word_style(c, 40, 3), -1) << "no directives either";
  EXPECT_EQ(word_style(c, 44, 2), HL_NUMBER);
  EXPECT_FALSE(save_screenshot(host, "declaration").isEmpty());

  // Every keyword, one a line, in its group's style.
  QString words;
  for ( const keyword_group_t &group : groups )
    for ( const char *word : group.words )
      words += QString::fromUtf8(word) + "\n";
  editor.setPlainText(words);
  size_t seen = 0;
  // The words text ends with a newline, so the last block is empty with length 1 and the loop
  // stops there. The first 125 lines hold group 1's words.
  for ( QTextBlock block = editor.document()->begin(); block.isValid() && block.length() > 1; block = block.next() )
  {
    const int expected = seen < groups[0].words.size() ? HL_KEYWORD1 : HL_KEYWORD2;
    EXPECT_EQ(word_style(styles_of(editor, block), 0, size_t(block.length() - 1)), expected)
      << block.text().toStdString();
    ++seen;
  }
  EXPECT_EQ(seen, 127u);
}

TEST(TypeEditor, RecordUseFollowsTheEditors)
{
  language_record_t &language = type_declaration_language();
  // The record is shared with other editors, so the counts are checked relative to the starting
  // value.
  const uint32_t before = language.busy.load();
  {
    type_editor_t one(nullptr, 0, nullptr, nullptr, "int a;", 0);
    type_editor_t two(nullptr, 0, nullptr, nullptr, "int b;", 0);
    // Each live editor counts once, and destroying them releases both.
    EXPECT_EQ(language.busy.load(), before + 2);
  }
  EXPECT_EQ(language.busy.load(), before);
}

TEST(TypeEditor, TypeReference)
{
  type_editor_t given(nullptr, 0x1234, "name", "second", "", 7);
  EXPECT_EQ(given.type_reference().type_id, 0x1234u);
  EXPECT_EQ(given.type_reference().name, "name");
  EXPECT_EQ(given.type_reference().second, "second");
  EXPECT_EQ(given.options(), 7u);
  // A null second name becomes empty.
  given.set_type_reference(0x99, "other", nullptr);
  EXPECT_EQ(given.type_reference().name, "other");
  EXPECT_EQ(given.type_reference().second, "");
  // Type id 0 clears both names, whatever strings are passed.
  given.set_type_reference(0, "ignored", "ignored");
  EXPECT_EQ(given.type_reference().name, "");
  EXPECT_EQ(given.type_reference().second, "");
}

TEST(TypeEditor, LineMarkers)
{
  struct row_t
  {
    std::string comment;
    int line;
    const char *rest;
  };
  // After the marker byte comes a decimal line number; the rest is what follows the number, and
  // "4.a note" keeps only " note". With no marker, or no digit after it, the text is left alone
  // and the result is 0. A number too large gives 0, but its digits are still removed.
  const row_t rows[] = {
    {"\x05"
     "3",
     3, ""},
    {"\x05"
     "12 field",
     12, " field"},
    {"\x05"
     "4.a note",
     4, " note"},
    {"\x05"
     "4.",
     4, ""},
    {"\x05"
     "x",
     0,
     "\x05"
     "x"},
    {"plain", 0, "plain"},
    {"\x05", 0, "\x05"},
    {"\x05"
     "99999999999999999999 big",
     0, " big"},
  };
  for ( const row_t &row : rows )
  {
    qstring comment(row.comment);
    EXPECT_EQ(parse_line_marker(&comment), row.line) << row.comment;
    EXPECT_EQ(comment, row.rest) << row.comment;
  }
}

// A service that parses every text as a structure of three members on lines 2 and 3.
class fake_type_service_t : public type_service_t
{
public:
  bool parse_declaration(type_reference_t *out, const char *text, int flags) override
  {
    // Every text and the last flags are kept for the checks, and parsing always succeeds.
    texts.emplace_back(text);
    last_flags = flags;
    out->name = "parsed";
    out->second = "more";
    return true;
  }
  bool layout_type(type_layout_t *out, const type_reference_t &) override
  {
    out->is_struct = true;
    out->size_bits = 128;
    out->members = {{0, 32,
                     qstring("\x05"
                             "2 first")},
                    {32, 16,
                     qstring("\x05"
                             "3")},
                    {48, 16,
                     qstring("\x05"
                             "3")},
                    {64, 8,
                     qstring("\x05"
                             "9")}};
    return true;
  }
  std::vector<std::string> texts;
  int last_flags = 0;
};

TEST(TypeEditor, AServiceFillsTheLineTableAndShowsTheMargins)
{
  fake_type_service_t service;
  // The service is set before the host is built and cleared after typing, so every edit in between
  // is parsed through it.
  set_type_service(&service);
  type_host_t host;
  type_editor_t &editor = *host.editor;
  QSignalSpy validity(&editor, &type_editor_t::validity_updated);
  editor.setFocus();
  QTest::keyClicks(&editor, "struct s {");
  QTest::keyClick(&editor, Qt::Key_Return);
  QTest::keyClicks(&editor, "int a;");
  QTest::keyClick(&editor, Qt::Key_Return);
  QTest::keyClicks(&editor, "short b, c;");
  QTest::keyClick(&editor, Qt::Key_Return);
  QTest::keyClicks(&editor, "}   ");
  set_type_service(nullptr);

  ASSERT_FALSE(validity.isEmpty());
  EXPECT_TRUE(validity.last().at(0).toBool());
  // The last text the service received ends in "};", although the editor's last block reads "}
  // ".
  EXPECT_EQ(service.texts.back(), "struct s {\nint a;\nshort b, c;\n};");
  EXPECT_EQ(service.last_flags, 0x805);
  EXPECT_EQ(editor.type_reference().name, "parsed");
  // The line table has one entry per block.
  ASSERT_EQ(editor.line_table().size(), 4u);
  EXPECT_EQ(editor.offsets_margin()->block_text(0), "");
  // The margins show byte values as four hex digits. The member at bit 0 with 32 bits gives 0000
  // and 0004, and block 2 starts at bit 32, so 0004. Its size 0010 is 128 bits, 16 bytes: the
  // whole structure. Block 3 "}   " has no ';', which makes block 2 the last line with one.
  EXPECT_EQ(editor.offsets_margin()->block_text(1), "0000");
  EXPECT_EQ(editor.sizes_margin()->block_text(1), "0004");
  EXPECT_EQ(editor.offsets_margin()->block_text(2), "0004");
  EXPECT_EQ(editor.sizes_margin()->block_text(2), "0010") << "the last line with ';' holds the whole size";
  EXPECT_EQ(editor.sizes_margin()->block_text(3), "");
  EXPECT_EQ(editor.sizes_margin()->block_text(7), "");
  EXPECT_TRUE(editor.offsets_margin()->isVisible());
  EXPECT_TRUE(editor.sizes_margin()->show_header());
  const int margins = editor.offsets_margin()->sizeHint().width() + editor.sizes_margin()->sizeHint().width();
  // Both margins are visible, and the viewport's left margin is the sum of their widths.
  EXPECT_EQ(editor.viewport()->geometry().left() - editor.contentsRect().left(), margins);
  save_screenshot(host, "laid-out");

  // Without the service the next edit hides them again.
  QTest::keyClick(&editor, Qt::Key_Backspace);
  // After the Backspace, refresh_layout is called with no service set. The last validity is false,
  // the offsets margin hides, and the text gets its room back.
  editor.refresh_layout(nullptr);
  EXPECT_FALSE(validity.last().at(0).toBool());
  EXPECT_FALSE(editor.offsets_margin()->isVisible());
  EXPECT_EQ(editor.viewport()->geometry().left(), editor.contentsRect().left());
}

// A service that lays out every text as a type that is not a structure ("int a;", 32 bits).
class scalar_type_service_t : public type_service_t
{
public:
  bool parse_declaration(type_reference_t *out, const char *, int) override
  {
    out->name = "a";
    return true;
  }
  bool layout_type(type_layout_t *out, const type_reference_t &) override
  {
    // Not a structure, and no members are given.
    out->is_struct = false;
    out->size_bits = 32;
    return true;
  }
};

TEST(TypeEditor, ANonStructureGivesNoLineItsSize)
{
  scalar_type_service_t service;
  set_type_service(&service);
  type_host_t host;
  type_editor_t &editor = *host.editor;
  editor.setFocus();
  QTest::keyClicks(&editor, "int a;");
  set_type_service(nullptr);

  ASSERT_EQ(editor.line_table().size(), 1u);
  // -1 in both fields means no value, and the sizes margin shows "" for it.
  EXPECT_EQ(editor.line_table()[0].offset, -1);
  EXPECT_EQ(editor.line_table()[0].size, -1) << "only a structure's last line with ';' holds the whole size";
  EXPECT_EQ(editor.sizes_margin()->block_text(0), "");
  // The sizes margin is shown because the layout succeeded, but its header stays off because the
  // type is not a structure.
  EXPECT_TRUE(editor.sizes_margin()->isVisible()) << "the layout succeeded";
  EXPECT_FALSE(editor.sizes_margin()->show_header()) << "not a structure";
}

} // namespace
