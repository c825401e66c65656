// The text area, its margins and the line-number margin.
#include "forms/text/text_area.h"

#include "ui/app_base.h"
#include "ui/font_domains.h"
#include "ui/popup_menu.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QSignalBlocker>
#include <QSyntaxHighlighter>
#include <QTextBlock>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

// One descriptor per text category, in the same order as category_names; category i colours
// highlighter style i + 1.
constexpr style_property_desc_t text_area_styles[text_area_category_count] = {
  {"keyword1-fg", "Keyword 1", 0xFFFF0000}, {"keyword2-fg", "Keyword 2", 0xFF800080},
  {"keyword3-fg", "Keyword 3", 0xFF0000FF}, {"string-fg", "String", 0xFF00008B},
  {"comment-fg", "Comment", 0xFF006400},    {"preprocessor-fg", "Preprocessor", 0xFFFF0000},
  {"number-fg", "Number", 0xFF8B8B00},
};

// The categories as style entries name them ("qproperty-<category>-<attribute>: ...").
constexpr const char *category_names[text_area_category_count] = {
  "keyword1", "keyword2", "keyword3", "string", "comment", "preprocessor", "number",
};

constexpr style_property_desc_t margin_styles[] = {
  {"header-color", "Header color", 0xFF696969},
};

// The category of a style entry: the first whose name begins with the entry's text up to its first '-'
// (after an optional "qproperty-"); past the last category when none.
size_t entry_category(const qstring &entry)
{
  // Example: "qproperty-string-fg" loses its prefix, its head is "string" and the result is 3; an
  // entry without '-' uses its whole text as head.
  std::string_view text = entry.view();
  constexpr std::string_view prefix = "qproperty-";
  if ( text.substr(0, prefix.size()) == prefix )
    text.remove_prefix(prefix.size());
  const std::string_view head = text.substr(0, text.find('-'));
  // The match is a prefix match of the category name: the head "keyword" is category 0, and an
  // empty head (text beginning with '-') also matches category 0.
  for ( size_t i = 0; i < text_area_category_count; ++i )
    if ( std::string_view(category_names[i]).substr(0, head.size()) == head )
      return i;
  return text_area_category_count;
}

bool is_dialog_accept_key(const QKeyEvent *e)
{
  // The keypad bit is masked, so Ctrl with the keypad's Enter accepts the dialog as well.
  const Qt::KeyboardModifiers m = e->modifiers() & ~Qt::KeypadModifier;
  return (m == Qt::ControlModifier && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter))
         || (m == Qt::AltModifier && e->key() == Qt::Key_K);
}

bool is_tab_or_backtab(int key)
{
  return key == Qt::Key_Tab || key == Qt::Key_Backtab;
}

} // namespace

// ---- Margins ----------------------------------------------------------------------------------------------

text_area_margin_widget_t::text_area_margin_widget_t(text_area_t *editor, const QString &name)
  : QWidget(editor), stylable_widget_mixin_t(margin_styles, std::size(margin_styles), staticMetaObject.className()),
    editor_(editor), name_(name)
{
  // A change in the number of blocks can change a line-number margin's width, so the margins are
  // summed again.
  connect(editor, &QPlainTextEdit::blockCountChanged, editor, &text_area_t::sync_viewport_margins);
  // Scrolls or repaints the margin together with the text it stands beside.
  connect(editor, &QPlainTextEdit::updateRequest, this, &text_area_margin_widget_t::on_updateRequest);
}

void text_area_margin_widget_t::set_show_header(bool show)
{
  // Only bit 0 of flags_ (the header bit) changes; the other bits are kept.
  flags_ = uint8_t((flags_ & ~1) | (show ? 1 : 0));
}

qreal text_area_margin_widget_t::widest_block_text(const QFontMetricsF &metrics, int count) const
{
  // Measures every block's label, so its cost grows with the count; line_number_margin_t replaces
  // this with a few candidates.
  qreal widest = 0;
  for ( int block = 0; block < count; ++block )
    widest = std::max(widest, metrics.horizontalAdvance(block_text(block)));
  return widest;
}

QSize text_area_margin_widget_t::sizeHint() const
{
  const QFontMetricsF metrics(editor_->font());
  // At least one block is measured, so an empty document still gets a width.
  qreal widest = widest_block_text(metrics, std::max(editor_->blockCount(), 1));
  if ( show_header() && !name_.isEmpty() )
    widest = std::max(widest, metrics.horizontalAdvance(name_));
  // The margin's width is the widest label plus 4 pixels; its height comes from the layout.
  return {int(std::ceil(widest)) + 4, 0};
}

void text_area_margin_widget_t::on_updateRequest(const QRect &rect, int dy)
{
  // A nonzero dy is a scroll of the text, which the margin follows; otherwise only the rows of the
  // changed rectangle are repainted, across the margin's full width.
  if ( dy != 0 )
    scroll(0, dy);
  else
    update(0, rect.y(), width(), rect.height());
}

bool text_area_margin_widget_t::event(QEvent *e)
{
  // Showing or hiding a margin is announced, so the editor sums the viewport margins again.
  if ( e->type() == QEvent::Show )
    emit visibility_changed(true);
  else if ( e->type() == QEvent::Hide )
    emit visibility_changed(false);
  return QWidget::event(e);
}

void text_area_margin_widget_t::paintEvent(QPaintEvent *e)
{
  QPainter painter(this);
  painter.setFont(editor_->font());
  const QRect area = e->rect();
  painter.setPen(palette().color(QPalette::Mid));
  // A separator line in the margin's last pixel column; the labels stop 2 pixels short of it.
  painter.drawLine(width() - 1, area.top(), width() - 1, area.bottom());
  const int line_height = QFontMetrics(editor_->font()).height();
  for ( QTextBlock block = editor_->first_visible_block(); block.isValid(); block = block.next() )
  {
    const QRectF r = editor_->block_rect(block);
    // Blocks come in document order, so the first one below the painted area ends the loop.
    if ( r.top() > area.bottom() )
      break;
    if ( !block.isVisible() || r.bottom() < area.top() )
      continue;
    const int top = int(std::round(r.top()));
    // When the header is shown, the first block shows the margin's name centred instead of its own
    // label.
    if ( block.blockNumber() == 0 && show_header() )
    {
      painter.setPen(header_color());
      painter.drawText(QRect(0, top, width() - 2, line_height), Qt::AlignCenter, name_);
    }
    else
    {
      painter.setPen(palette().color(QPalette::WindowText));
      painter.drawText(QRect(0, top, width() - 2, line_height), Qt::AlignRight, block_text(block.blockNumber()));
    }
  }
}

// The widest number up to `count` is among few candidates: for each shorter length, the widest leading digit
// followed by the widest digits; for count's own length, count itself, and count's digits up to some
// position, then a smaller digit there and the widest digits after it. Widths of digit strings add up, so
// the widest candidate is the widest number; only the candidates are measured.
qreal line_number_margin_t::widest_block_text(const QFontMetricsF &metrics, int count) const
{
  // The ten digit widths are measured once; every candidate is built from them.
  qreal digit_width[10];
  for ( int d = 0; d < 10; ++d )
    digit_width[d] = metrics.horizontalAdvance(QChar('0' + d));
  // Widest digit in [from, below); on a tie the lowest digit wins.
  const auto widest_digit = [&](int from, int below) {
    int best = from;
    for ( int d = from; d < below; ++d )
      if ( digit_width[d] > digit_width[best] )
        best = d;
    return QChar('0' + best);
  };
  const QString top = QString::number(count);
  const int length = int(top.size());
  qreal widest = metrics.horizontalAdvance(top);
  // For each shorter length n: a leading digit from 1 to 9, then n − 1 widest digits.
  for ( int n = 1; n < length; ++n )
    widest = std::max(widest, metrics.horizontalAdvance(widest_digit(1, 10) + QString(n - 1, widest_digit(0, 10))));
  // Example count 305: besides "305" itself, p = 0 tries the widest of 1 to 2 followed by two
  // widest digits, p = 1 is skipped since no digit is below 0, and p = 2 tries "30" followed by
  // the widest of 0 to 4.
  for ( int p = 0; p < length; ++p )
  {
    const int first = p == 0 ? 1 : 0;
    const int digit = top[p].digitValue();
    // A digit no greater than the smallest allowed one (1 in front, 0 elsewhere) leaves no smaller
    // digit to try.
    if ( digit <= first )
      continue;
    const QString candidate = top.left(p) + widest_digit(first, digit) + QString(length - p - 1, widest_digit(0, 10));
    widest = std::max(widest, metrics.horizontalAdvance(candidate));
  }
  return widest;
}

// ---- The editor --------------------------------------------------------------------------------------------

text_area_t::text_area_t(QWidget *parent, bool line_numbers)
  : QPlainTextEdit(parent),
    stylable_widget_mixin_t(text_area_styles, text_area_category_count, staticMetaObject.className())
{
  // Four spaces is the default indent; set_indent_width also sets the tab stop.
  set_indent_width(4);
  // Every text change, including one set by code, raises the modified mark.
  connect(this, &QPlainTextEdit::textChanged, this, &text_area_t::changedText);
  // contentsChange reports format-only changes as well, with nothing removed or added;
  // contentsChanged ignores those.
  connect(document(), &QTextDocument::contentsChange, this, &text_area_t::contentsChanged);
  apply_domain_font(this);
  if ( line_numbers )
    add_margin(new line_number_margin_t(this));
}

text_area_t::~text_area_t()
{
  // The margins and the highlighter go while the document still exists; nothing of it is reported any more.
  disconnect(this, &QPlainTextEdit::updateRequest, nullptr, nullptr);
  // Each document connection to this area is cut before the highlighter goes, so its last changes
  // reach no slot.
  disconnect(document(), nullptr, this, nullptr);
  const QSignalBlocker quiet(this);
  // The highlighter is destroyed here with signals blocked, while the document it colours still
  // exists.
  highlighter_.reset();
}

void text_area_t::set_indent_width(int n)
{
  // A negative width becomes 0; width 0 turns Tab into a focus move and turns off the indenting
  // backspace.
  indent_width_ = std::max(n, 0);
  // A full indent of spaces; insert_indent takes its tail for a partial step.
  indent_text_ = QString(indent_width_, QChar(' '));
  update_tab_stop();
}

void text_area_t::update_tab_stop()
{
  // The tab stop is the width of one indent's spaces in the current font; FontChange recomputes
  // it.
  setTabStopDistance(QFontMetricsF(font()).horizontalAdvance(QString(indent_width_, QChar(' '))));
}

void text_area_t::set_highlighter(std::unique_ptr<QSyntaxHighlighter> highlighter)
{
  // Attaching a highlighter colours the document again; blocking signals keeps that from reading
  // as an edit.
  const QSignalBlocker quiet(this);
  highlighter_ = std::move(highlighter);
  if ( highlighter_ == nullptr )
    return;
  // Only this program's highlighter takes the category looks; any other is just put on the
  // document.
  if ( auto *ours = qobject_cast<QtSyntaxHighlighter *>(highlighter_.get()) )
  {
    if ( ours->document() != document() )
      ours->setDocument(document());
    ours->set_categories(highlight_categories());
  }
  else
  {
    highlighter_->setDocument(document());
  }
}

highlight_categories_t text_area_t::highlight_categories() const
{
  // The entries start as opaque black and plain; the loop below overwrites styles 1 to 7.
  highlight_categories_t out;
  // Plain text keeps the editor's own text colour.
  out[HL_PLAIN] = {QColor(), false, false};
  for ( size_t i = 0; i < text_area_category_count; ++i )
    out[i + 1] = {color_property(uint32_t(i), true), weight_[i] != 0, italic_[i] != 0};
  return out;
}

void text_area_t::refresh_highlighting()
{
  // Colouring changes no text: the document's change signals must not read as an edit.
  const QSignalBlocker quiet(this);
  if ( auto *ours = qobject_cast<QtSyntaxHighlighter *>(highlighter_.get()) )
    ours->set_categories(highlight_categories());
  else if ( highlighter_ != nullptr )
    highlighter_->rehighlight();
}

int text_area_t::category_weight(size_t category) const
{
  // A category out of range reads as 0 (not bold, not italic).
  return category < text_area_category_count ? weight_[category] : 0;
}

int text_area_t::category_italic(size_t category) const
{
  return category < text_area_category_count ? italic_[category] : 0;
}

void text_area_t::set_category_weight(size_t category, int weight)
{
  // Any nonzero weight is stored as 1, so entries compare as 0 or 1.
  if ( category < text_area_category_count )
    weight_[category] = weight != 0 ? 1 : 0;
}

void text_area_t::set_category_italic(size_t category, int italic)
{
  if ( category < text_area_category_count )
    italic_[category] = italic != 0 ? 1 : 0;
}

void text_area_t::collect_style_entries(qvector<qstring> *entries, const stylable_widget_mixin_t &reference) const
{
  // Colours come first; weights and italics are added only where they differ from the reference,
  // and a reference that is not a text area counts as all 0.
  collect_color_entries(entries, reference);
  const auto *other = dynamic_cast<const text_area_t *>(&reference);
  for ( size_t i = 0; i < text_area_category_count; ++i )
  {
    const int weight = other != nullptr ? other->weight_[i] : 0;
    const int italic = other != nullptr ? other->italic_[i] : 0;
    if ( weight_[i] != weight )
      append_qproperty_entry(&qstrvec_push_empty(entries), (std::string(category_names[i]) + "_weight").c_str(),
                             weight_[i], qproperty_prefix | qproperty_hyphenate);
    if ( italic_[i] != italic )
      append_qproperty_entry(&qstrvec_push_empty(entries), (std::string(category_names[i]) + "_italic").c_str(),
                             italic_[i], qproperty_prefix | qproperty_hyphenate);
  }
  // The stable sort groups entries by category and keeps each group's order; entries of no
  // category go last.
  std::stable_sort(entries->begin(), entries->end(),
                   [](const qstring &a, const qstring &b) { return entry_category(a) < entry_category(b); });
}

void text_area_t::add_margin(text_area_margin_widget_t *margin)
{
  // The container is made with the first margin; its trailing stretch keeps margins packed to the
  // left.
  if ( margin_container_ == nullptr )
  {
    margin_container_ = new QWidget(this);
    margin_container_->setAutoFillBackground(false);
    margin_layout_ = new QHBoxLayout(margin_container_);
    margin_layout_->setSpacing(0);
    margin_layout_->setContentsMargins(0, 0, 0, 0);
    margin_layout_->addStretch();
    margin_container_->show();
  }
  // Each new margin goes just before the stretch, to the right of those already added.
  margin_layout_->insertWidget(margin_layout_->count() - 1, margin);
  // Shown now rather than by the layout's queued call, so that the sum below counts it; a margin hidden on
  // purpose stays hidden.
  if ( !(margin->isHidden() && margin->testAttribute(Qt::WA_WState_ExplicitShowHide)) )
    margin->show();
  connect(margin, &text_area_margin_widget_t::visibility_changed, this, &text_area_t::sync_viewport_margins);
  sync_viewport_margins();
}

int text_area_t::sync_viewport_margins()
{
  int sum = 0;
  // Sums the widths of all margins visible within this area; each margin's minimum width is pinned
  // to its hint so the layout does not squeeze it.
  for ( text_area_margin_widget_t *margin : findChildren<text_area_margin_widget_t *>() )
  {
    if ( !margin->isVisibleTo(this) )
      continue;
    const int width = margin->sizeHint().width();
    margin->setMinimumWidth(width);
    sum += width;
  }
  const QMargins margins = viewportMargins();
  // The viewport's left margin is set only when the sum differs from it; the other three sides are
  // kept.
  if ( margins.left() != sum )
    setViewportMargins(sum, margins.top(), margins.right(), margins.bottom());
  if ( margin_container_ != nullptr )
  {
    const QRect contents = contentsRect();
    // The container covers the left strip of the contents rectangle, exactly as wide as the sum.
    margin_container_->setGeometry(contents.left(), contents.top(), sum, contents.height());
  }
  return sum;
}

void text_area_t::changedText()
{
  // The mark is cleared only through set_modified, never here.
  modified_ = true;
}

void text_area_t::contentsChanged(int /*pos*/, int removed, int added)
{
  // Only real text changes are reported; format-only changes from highlighting are not.
  if ( removed != 0 || added != 0 )
    emit textModified();
}

QTextBlock text_area_t::first_visible_block() const
{
  return firstVisibleBlock();
}

QRectF text_area_t::block_rect(const QTextBlock &block) const
{
  // Block geometry is in document coordinates; the content offset moves it into the viewport
  // coordinates the margins paint with.
  return blockBoundingGeometry(block).translated(contentOffset());
}

bool text_area_t::event(QEvent *e)
{
  switch ( e->type() )
  {
    // A newly shown area or a new style can change the category looks, so colouring is redone.
    case QEvent::Show:
    case QEvent::StyleChange:
      refresh_highlighting();
      break;
    // A font change alters both the tab stop width and the margins' widths.
    case QEvent::FontChange:
      update_tab_stop();
      sync_viewport_margins();
      break;
    default:
      break;
  }
  return QPlainTextEdit::event(e);
}

void text_area_t::resizeEvent(QResizeEvent *e)
{
  // The base class resizes first, so the margins follow its new contents rectangle.
  QPlainTextEdit::resizeEvent(e);
  sync_viewport_margins();
}

void text_area_t::contextMenuEvent(QContextMenuEvent *e)
{
  // Through the application, so that the widget, its form and the permanent entries add theirs.
  app_t *app = current_app();
  // Without an application there is no menu at all.
  if ( app == nullptr )
    return;
  popup_menu_ctx_t popup(this);
  popup.add_standard_actions(std::unique_ptr<QMenu>(createStandardContextMenu(e->pos())));
  app->exec_popup(&popup, e, POPUP_AT_EVENT);
}

void text_area_t::insert_indent()
{
  QTextCursor cursor = textCursor();
  // With a selection Tab inserts nothing, though the key is still consumed.
  if ( cursor.hasSelection() )
    return;
  const int column = cursor.position() - cursor.block().position();
  // Pads to the next indent column: width 4 at column 6 gives rest 2, so two spaces are inserted
  // and the cursor reaches column 8; callers use this only when the width is nonzero.
  const int rest = column % indent_width_;
  cursor.insertText(indent_text_.right(indent_width_ - rest));
  setTextCursor(cursor);
  ensureCursorVisible();
}

bool text_area_t::auto_indent_key(QKeyEvent *e)
{
  const int key = e->key();
  QTextCursor cursor = textCursor();
  // A read-only area leaves the keys to the plain editor, which changes nothing.
  if ( !auto_indent_ || isReadOnly() || cursor.hasSelection()
       || !(key == Qt::Key_Return || (key == Qt::Key_Backspace && indent_width_ != 0)) )
    return false;
  // The change is one edit block, so a single undo reverts it.
  cursor.beginEditBlock();
  const QString line = cursor.block().text();
  const int column = cursor.position() - cursor.block().position();
  if ( key == Qt::Key_Return )
  {
    int indentation = 0;
    while ( indentation < line.size() && line[indentation].isSpace() )
      ++indentation;
    // A line of whitespace alone keeps only its spaces: "\t  " gives a new line of two spaces.
    if ( indentation == line.size() )
      indentation = int(line.count(QChar(' ')));
    cursor.insertText(QStringLiteral("\n") + line.left(indentation));
  }
  else
  {
    int spaces = 0;
    // Counts the run of spaces just left of the cursor.
    while ( spaces < column && line[column - spaces - 1] == QChar(' ') )
      ++spaces;
    int remove = 1;
    if ( spaces != 0 )
    {
      const int rest = column % indent_width_;
      // Width 4: column 6 with 2 spaces removes 2, back to column 4; column 6 with 1 space removes
      // 1; column 8 with 8 spaces removes 4; column 8 with 2 spaces removes 2; no spaces removes
      // one character.
      remove = rest != 0 ? (spaces < rest ? 1 : rest) : std::min(spaces, indent_width_);
    }
    for ( int i = 0; i < remove; ++i )
      cursor.deletePreviousChar();
  }
  cursor.endEditBlock();
  setTextCursor(cursor);
  ensureCursorVisible();
  e->accept();
  return true;
}

void text_area_t::keyPressEvent(QKeyEvent *e)
{
  // The dialog's accept keys are checked before any editing key, even in a read-only area.
  if ( is_dialog_accept_key(e) )
  {
    e->accept();
    emit dialog_accepted();
    return;
  }
  const int key = e->key();
  const Qt::KeyboardModifiers m = e->modifiers();
  // With indent width 0 a Tab moves the focus; otherwise the base editor gets the key.
  const auto focus_or_base = [&](bool next) {
    if ( indent_width_ == 0 )
    {
      e->accept();
      emit request_focus_next_prev_child(next);
    }
    else
    {
      QPlainTextEdit::keyPressEvent(e);
    }
  };
  // Ctrl+Shift+Tab goes backwards like Shift+Tab.
  if ( m == (Qt::ShiftModifier | Qt::ControlModifier) )
  {
    if ( is_tab_or_backtab(key) )
      focus_or_base(false);
    else
      QPlainTextEdit::keyPressEvent(e);
    return;
  }
  // Shift+Return still gets automatic indentation; other shifted keys go to the base editor.
  if ( m == Qt::ShiftModifier )
  {
    if ( is_tab_or_backtab(key) )
      focus_or_base(false);
    else if ( key != Qt::Key_Return || !auto_indent_key(e) )
      QPlainTextEdit::keyPressEvent(e);
    return;
  }
  // Ctrl+Tab always moves the focus forward, even when Tab indents.
  if ( m == Qt::ControlModifier && key == Qt::Key_Tab )
  {
    e->accept();
    emit request_focus_next_prev_child(true);
    return;
  }
  // Any other modifier combination is left to the base editor.
  if ( m != Qt::NoModifier )
  {
    QPlainTextEdit::keyPressEvent(e);
    return;
  }
  if ( key == Qt::Key_Tab )
  {
    e->accept();
    if ( indent_width_ == 0 )
      emit request_focus_next_prev_child(true);
    else
      insert_indent();
    return;
  }
  // Return and Backspace try automatic indentation first; any other key, or a refused one, goes to
  // the base editor.
  if ( !auto_indent_key(e) )
    QPlainTextEdit::keyPressEvent(e);
}

// ---- Highlighter attachment -----------------------------------------------------------------------------------

void attach_highlighter(text_area_t *area, language_record_t *record)
{
  auto *current = qobject_cast<QtSyntaxHighlighter *>(area->highlighter());
  // The same record already attached keeps its highlighter, and the document is not coloured
  // again.
  if ( current != nullptr && current->record() == record )
    return;
  // A new highlighter replaces the current one, which set_highlighter destroys.
  area->set_highlighter(std::make_unique<QtSyntaxHighlighter>(area->document(), record));
}
