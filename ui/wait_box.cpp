// The wait box: its requests, its stack of nested texts, its delayed showing and the throttled poll.
#include "ui/wait_box.h"

#include "core/error_state.h"
#include "core/printf_format.h"
#include "core/threads.h"
#include "ui/app_base.h"
#include "ui/layout_helpers.h"
#include "ui/message_box_header.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The delay before a delayed request appears, and the retry interval while another modal dialog
// stands in front of the box.
constexpr int SHOW_DELAY_MS = 500;

// The shown requests; the last one is on screen. GUI thread only.
std::vector<wait_box_entry_t> wait_box_stack;

// Matches only when the text starts with the whole prefix; a shorter text fails the comparison. A
// match moves the view past the prefix.
bool take_prefix(std::string_view &text, std::string_view prefix)
{
  if ( text.substr(0, prefix.size()) != prefix )
    return false;
  text.remove_prefix(prefix.size());
  return true;
}

// Formats in two passes. A copy of the va_list measures the length with no buffer, and a second
// copy writes into a buffer one byte longer for the terminator; the string is then cut to the
// count written, and a negative count gives an empty string. Each pass needs its own copy because
// using a va_list consumes it. For example, "%d files" with 12 measures 8, allocates 9 and keeps 8
// characters.
std::string format_text(const char *format, va_list va)
{
  va_list measure;
  va_copy(measure, va);
  const int length = buf_vprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string text(size_t(std::max(length, 0)) + 1, '\0');
  va_list copy;
  va_copy(copy, va);
  const int written = buf_vprintf(text.data(), ptrdiff_t(text.size()), format, copy);
  va_end(copy);
  text.resize(size_t(std::max(written, 0)));
  return text;
}

WaitDialog *dialog_of(app_t *app)
{
  return app != nullptr ? app->wait_dialog() : nullptr;
}

// Shows the innermost request, which is the stack's last entry. Does nothing without a dialog or
// with an empty stack.
void show_top_entry(app_t *app)
{
  if ( WaitDialog *dialog = dialog_of(app); dialog != nullptr && !wait_box_stack.empty() )
    dialog->show_entry(wait_box_stack.back());
}

void set_cancel_mark(bool cancelled)
{
  if ( WaitDialog *dialog = dialog_of(current_app()) )
    dialog->set_cancelled(cancelled);
}

struct show_request_t : exec_request_t
{
  // A text update (is_new false) becomes an entry that replaces the innermost one instead of
  // nesting a new level.
  show_request_t(const char *format, va_list va, bool is_new)
    : entry(make_wait_box_entry(format_text(format, va), !is_new))
  {
  }

  int32_t run() override
  {
    app_t *app = current_app();
    QTimer *timer = app->wait_box_timer();
    WaitDialog *dialog = dialog_of(app);
    // A new level clears any earlier cancel mark. A text update that arrives while no box is
    // pending or shown is dropped with 0, so it never makes a box appear.
    if ( !entry.replace )
      set_cancel_mark(false);
    else if ( !timer->isActive() && (dialog == nullptr || !dialog->isVisible()) )
      return 0;

    if ( entry.replace && !wait_box_stack.empty() )
      wait_box_stack.back() = entry;
    else
      wait_box_stack.push_back(entry);
    // With no timer running, a new delayed request starts the 500 ms wait and records its time for
    // on_timeout_show_wait_dialog. A request without delay, or an update to a box already shown,
    // appears at once. While the timer runs, a new level is only stacked, and the timeout shows
    // whatever is on top at that moment.
    if ( !timer->isActive() )
    {
      if ( !entry.replace && entry.delay )
      {
        app->wait_box_request_time = monotonic_ns();
        timer->start(SHOW_DELAY_MS);
      }
      else
      {
        show_top_entry(app);
      }
    }
    else if ( entry.replace )
    {
      app->process_events(20, true);
    }
    // 1 tells push_wait_dialog_request that the entry was stacked.
    return 1;
  }

  wait_box_entry_t entry;
};

struct hide_request_t : exec_request_t
{
  int32_t run() override
  {
    // The thread's error code is read first and restored last, so the steps of hiding leave it as
    // the caller had it.
    const int32_t saved = qerrno_get();
    app_t *app = current_app();
    // Each hide undoes one show, and the level below's text comes back. Emptying the stack stops a
    // pending timer, so a box still waiting never appears, and it accepts the dialog.
    if ( !wait_box_stack.empty() )
      wait_box_stack.pop_back();
    if ( !wait_box_stack.empty() )
    {
      show_top_entry(app);
    }
    else
    {
      app->wait_box_timer()->stop();
      if ( WaitDialog *dialog = dialog_of(app) )
        dialog->do_accept();
    }
    // The mark is cleared on every hide, so a cancel given at an inner level is not reported to
    // the outer one.
    set_cancel_mark(false);
    qerrno_set(saved);
    return 0;
  }
};

struct isvis_request_t : exec_request_t
{
  int32_t run() override
  {
    const WaitDialog *dialog = dialog_of(current_app());
    return dialog != nullptr && dialog->isVisible() ? 1 : 0;
  }
};

struct setbrk_request_t : exec_request_t
{
  int32_t run() override
  {
    set_cancel_mark(true);
    return 0;
  }
};

struct clrbrk_request_t : exec_request_t
{
  int32_t run() override
  {
    set_cancel_mark(false);
    return 0;
  }
};

struct wasbrk_request_t : exec_request_t
{
  // One static clock throttles polls made in tight loops. The first poll only starts it. After
  // that, events are processed only once enough time has passed: every 200 ms while the box is
  // visible, every 50 ms while a box is pending so that its timer can fire, and every second
  // otherwise. Polls 10 ms apart on a visible box therefore process events on about every
  // twentieth poll.
  int32_t run() override
  {
    // Throttles the event processing of polls made in tight loops; GUI thread only.
    static QElapsedTimer clock;
    app_t *app = current_app();
    WaitDialog *dialog = dialog_of(app);
    const auto visible = [dialog] { return dialog != nullptr && dialog->isVisible(); };
    if ( !clock.isValid() )
    {
      clock.start();
    }
    else
    {
      const qint64 elapsed = clock.elapsed();
      const bool pending = app->wait_box_timer()->isActive();
      if ( visible() && elapsed >= 200 )
      {
        dialog->repaint();
        app->process_events(100, false); // with user input: Cancel can be clicked
        clock.restart();
      }
      else if ( !visible() && pending && elapsed >= 50 )
      {
        app->process_events(100, true);
        clock.restart();
      }
      else if ( !visible() && !pending && elapsed >= 1000 )
      {
        app->process_events(200, true);
        clock.restart();
      }
    }
    // Visibility is read again after the event processing above, which may have hidden the box. A
    // cancel mark on a hidden box reports nothing.
    return visible() && dialog->cancelled() ? 1 : 0;
  }
};

} // namespace

// Parses the request text: any sequence of HIDECANCEL and NODELAY lines, then an optional "CANCEL
// label" line, then the shown text. For example, "NODELAY\nCANCEL Stop\nLoading" gives delay
// false, label "Stop" and text "\nLoading", with the newline staying in the text.
wait_box_entry_t make_wait_box_entry(std::string text, bool replace)
{
  wait_box_entry_t entry;
  entry.replace = replace;
  // The wait box shows no help: the marker line only goes.
  (void)extract_help_marker(text.data());
  // The marker call edits the buffer in place. Resetting the size to the C string's length drops
  // everything from the first NUL onward.
  text.resize(std::char_traits<char>::length(text.c_str()));
  text.erase(std::remove(text.begin(), text.end(), '\x03'), text.end());
  std::string_view rest(text);
  // The flag lines are taken in any order and may repeat. A flag line placed after the CANCEL line
  // is not recognised and stays in the text.
  for ( ;; )
  {
    if ( take_prefix(rest, "HIDECANCEL\n") )
      entry.show_cancel = false;
    else if ( take_prefix(rest, "NODELAY\n") )
      entry.delay = false;
    else
      break;
  }
  if ( take_prefix(rest, "CANCEL ") )
  {
    // min covers npos: a CANCEL line without a newline takes the whole rest as its label and
    // leaves an empty text.
    const size_t newline = std::min(rest.find('\n'), rest.size());
    entry.cancel_label.assign(rest.substr(0, newline));
    rest.remove_prefix(newline);
  }
  entry.text.assign(rest);
  return entry;
}

// ---- WaitDialog ------------------------------------------------------------------------------------------

WaitDialog::WaitDialog(app_t *app) : app_(app)
{
  const QString please_wait = tr("Please wait...");
  setWindowTitle(please_wait);
  if ( app_ != nullptr )
    setWindowIcon(app_->app_icon(1));
  // The box is at least as wide as its title plus 80 pixels.
  setMinimumWidth(QFontMetrics(font()).horizontalAdvance(please_wait) + 80);
  label_ = new ui_label_t(please_wait, this);
  button_ = new QPushButton(tr("Cancel"), this);
  button_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(label_, 0, Qt::AlignCenter);
  layout->addWidget(button_, 0, Qt::AlignCenter);
  layout->setSpacing(20);
  layout->setContentsMargins(40, 15, 40, 15);
  // A click only sets the cancel mark. The long operation sees it through is_long_op_cancelled.
  connect(button_, &QPushButton::clicked, this, &WaitDialog::do_cancel);
}

WaitDialog::~WaitDialog() = default;

// The button stays disabled while the mark is set, and is enabled again when a new level or a hide
// clears the mark.
void WaitDialog::set_cancelled(bool cancelled)
{
  cancelled_ = cancelled;
  button_->setEnabled(!cancelled);
}

void WaitDialog::do_cancel()
{
  set_cancelled(true);
}

void WaitDialog::do_accept()
{
  accept();
}

void WaitDialog::keyPressEvent(QKeyEvent *event)
{
  // Escape without modifiers goes through cancel_long_op, the same request path the other cancel
  // callers use. All other keys reach the base dialog.
  if ( event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier )
  {
    _base_app_mixin_t::cancel_long_op();
    event->accept();
    return;
  }
  ui_dialog_t::keyPressEvent(event);
}

void WaitDialog::closeEvent(QCloseEvent *event)
{
  // The window's close control is refused; the box goes away only when the last hide accepts it.
  event->ignore();
}

void WaitDialog::show_entry(const wait_box_entry_t &entry)
{
  // Read before the change below, to tell whether the button's visibility is changing.
  const bool button_was_visible = button_->isVisibleTo(this);
  if ( entry.show_cancel )
    button_->setText(QString::fromStdString(entry.cancel_label));
  button_->setVisible(entry.show_cancel);

  const QString text = QString::fromStdString(entry.text);
  const QFontMetrics metrics(font());
  int width = 10;
  // The width is that of the widest line, at least 10, rounded up to a whole number of '0' widths.
  // For example, 95 with a digit 7 wide becomes 98. The digit width is kept at 1 or more for the
  // modulo.
  for ( const QString &line : text.split('\n') )
    width = std::max(width, metrics.horizontalAdvance(line));
  const int digit = std::max(metrics.horizontalAdvance(QLatin1Char('0')), 1);
  if ( width % digit != 0 )
    width += digit - width % digit;
  label_->setText(text);
  // The layout takes in the new text now, so the size below (and the centring after it) honours the
  // height that the text and the button need rather than growing when the box is shown.
  layout()->activate();
  resize(width + 80, 80);

  if ( isVisible() )
  {
    // On a box already shown, only the text changes. With the button unchanged, the label is
    // repainted and events get a short processing; when the button appears or goes, the processing
    // is longer.
    if ( button_was_visible == entry.show_cancel )
    {
      label_->repaint();
      app_->process_events(20, true);
    }
    else
    {
      app_->process_events(50, true);
    }
    return;
  }
  // On first showing, the box is centred over the active window, made application-modal, stripped
  // of the context-help button, and then takes the focus.
  center_over_widget(this, app_->active_window());
  setWindowModality(Qt::ApplicationModal);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  show();
  activateWindow();
  setFocus(Qt::OtherFocusReason);
  app_->process_events(50, true);
}

// ---- The application's operations ----------------------------------------------------------------------

void app_t::create_app_wait_dialog()
{
  // A second call keeps the existing dialog.
  if ( wait_dialog_ == nullptr )
    wait_dialog_ = std::make_unique<WaitDialog>(this);
}

void app_t::delete_wait_dialog()
{
  wait_dialog_.reset();
}

// Another modal widget in front holds the box back for another 500 ms, unless it is a ui_dialog_t
// whose run started before the request. A dialog run that starts after the request keeps the box
// waiting; one already running lets it show.
void app_t::on_timeout_show_wait_dialog()
{
  QWidget *modal = QApplication::activeModalWidget();
  if ( modal != nullptr && modal != wait_dialog_.get() )
  {
    const auto *dialog = qobject_cast<ui_dialog_t *>(modal);
    if ( dialog == nullptr || dialog->exec_start_time() > wait_box_request_time )
    {
      wait_box_timer()->start(SHOW_DELAY_MS);
      return;
    }
  }
  show_top_entry(this);
}

// True when the request's run answered 1, meaning the entry was stacked. False for a dropped text
// update.
bool _base_app_mixin_t::push_wait_dialog_request(const char *format, va_list va, bool is_new)
{
  show_request_t request(format, va, is_new);
  return execute_request(&request, 0) > 0;
}

void _base_app_mixin_t::hide_wait_dialog()
{
  // Queueing may touch this thread's error code too.
  const int32_t saved = qerrno_get();
  hide_request_t request;
  (void)execute_request(&request, 0);
  qerrno_set(saved);
}

bool _base_app_mixin_t::is_wait_dialog_visible()
{
  isvis_request_t request;
  return execute_request(&request, 0) > 0;
}

void _base_app_mixin_t::cancel_long_op()
{
  // The mark is set through a request like every other wait-box operation, and the next show or
  // hide clears it.
  setbrk_request_t request;
  (void)execute_request(&request, 0);
}

void _base_app_mixin_t::clear_long_op_cancellation()
{
  clrbrk_request_t request;
  (void)execute_request(&request, 0);
}

bool _base_app_mixin_t::is_long_op_cancelled()
{
  // The paint mark belongs to the GUI thread; another thread's poll waits for the paint to end anyway.
  if ( const app_t *app = current_app(); app != nullptr && on_main_thread() && app->in_paint_event() )
    return false;
  // Outside a paint, the poll runs as a request. Its answer is nonzero only when the box is
  // visible and marked cancelled.
  wasbrk_request_t request;
  return execute_request(&request, 0) != 0;
}

bool dispatch_wait_box_message(int32_t kind, const char *format, va_list va)
{
  app_t *app = current_app();
  // The three wait kinds count as handled even without an application, which then does nothing.
  // Any other kind answers false.
  switch ( kind )
  {
    case msg_kind_wait_show:
    case msg_kind_wait_text:
      if ( app != nullptr )
        (void)app->push_wait_dialog_request(format, va, kind == msg_kind_wait_show);
      return true;
    case msg_kind_wait_hide:
      if ( app != nullptr )
        app->hide_wait_dialog();
      return true;
    default:
      return false;
  }
}
