// Dialog base: remembered geometry, modal-run time, imported actions, focus restore after a modal run.
#include "ui/dialog_base.h"

#include "core/internal_error.h"
#include "ui/app_base.h"
#include "ui/ui_action.h"
#include "ui/ui_action_registry.h"

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QPointer>

#include <chrono>
#include <string>

namespace {

// The flag bit of ui_dialog_exec_ctl_t that makes it watch the focus widget; no other bit is
// tested here.
constexpr int32_t EXEC_CTL_REMEMBER_FOCUS = 1;
// Internal error raised by the exec control's destructor when its monitor reports the watched
// focus widget as destroyed.
constexpr int32_t INTERR_REFOCUS_DESTROYED = 40345;

} // namespace

// Uses steady_clock, so the value never goes backwards when the wall clock is changed; its epoch
// is arbitrary, so only differences between two readings mean anything.
int64_t monotonic_ns()
{
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
    .count();
}

// ---- ui_dialog_t ---------------------------------------------------------------------------------------

ui_dialog_t::ui_dialog_t(QWidget *parent, Qt::WindowFlags flags)
  : QDialog(parent != nullptr && parent->isVisible() ? parent : nullptr, flags)
{
}

ui_dialog_t::~ui_dialog_t() = default;

bool ui_dialog_t::accepts_imported_action(ui_action_t * /*action*/) const
{
  return false;
}

void ui_dialog_t::geometry_key(qstring *out) const
{
  const QByteArray title = windowTitle().toUtf8();
  out->append(title.constData(), size_t(title.size()));
}

int ui_dialog_t::exec()
{
  qstring key_text;
  geometry_key(&key_text);
  app_t *app = current_app();
  // Without a key, an application, or the application's consent, the run only records its start
  // time; nothing is restored or remembered.
  if ( key_text.empty() || app == nullptr || !app->keeps_dialog_geometry(this) )
  {
    exec_start_time_ = monotonic_ns();
    return QDialog::exec();
  }
  // The key is built with an explicit length, so a title holding NUL bytes is kept whole.
  const std::string key(key_text.c_str(), key_text.size());
  if ( const QByteArray *stored = app->dialog_geometry(key) )
    restoreGeometry(*stored);
  exec_start_time_ = monotonic_ns();
  // The QPointer turns null if the dialog is deleted during the nested event loop that
  // QDialog::exec runs.
  const QPointer<ui_dialog_t> alive(this);
  const int result = QDialog::exec();
  // Whatever ran meanwhile may have deleted the dialog or its parent, or ended the application: then there is
  // nothing to remember, or nobody to remember it.
  app = current_app();
  if ( alive == nullptr || app == nullptr )
    return result;
  // Stored under the same key that was looked up before the run, so the next run of a dialog with
  // this title starts where this one ended.
  app->remember_dialog_geometry(key, saveGeometry());
  return result;
}

void ui_dialog_t::import_actions() const
{
  class my_visitor_t : public action_visitor_t
  {
  public:
    // Called for every registered action; an action without a QAction, or one the dialog refuses,
    // is skipped, and each visit returns 0.
    my_visitor_t(const ui_dialog_t *dialog, QWidget *window) : dialog_(dialog), window_(window) {}
    int visit(ui_action_t *action) override
    {
      if ( action->qaction() != nullptr && dialog_->accepts_imported_action(action) )
        window_->addAction(action->qaction());
      return 0;
    }

  private:
    const ui_dialog_t *dialog_;
    QWidget *window_;
  };
  my_visitor_t visitor(this, window());
  (void)visit_ui_actions(&visitor);
}

// ---- ui_dialog_exec_ctl_t ------------------------------------------------------------------------------

ui_dialog_exec_ctl_t::ui_dialog_exec_ctl_t(int32_t flags) : flags_(flags)
{
  if ( (flags_ & EXEC_CTL_REMEMBER_FOCUS) == 0 )
    return;
  QWidget *focus = QApplication::focusWidget();
  // With no Qt focus widget, the application's focused core widget is watched instead; with no
  // application, null is watched.
  if ( focus == nullptr )
    if ( app_t *app = current_app() )
      focus = app->focused_core_widget();
  focus_.watch_object(focus);
}

ui_dialog_exec_ctl_t::~ui_dialog_exec_ctl_t()
{
  QWidget *widget = focus_.watched_as<QWidget>();
  if ( widget == nullptr )
    return;
  widget->setFocus(Qt::OtherFocusReason);
  if ( focus_.was_destroyed() )
    interr(INTERR_REFOCUS_DESTROYED);
  widget->activateWindow();
}

ui_dialog_exec_ctl_t *ui_widget_factory_t::new_dialog_exec_ctl(int32_t flags)
{
  return new ui_dialog_exec_ctl_t(flags);
}

// ---- ui_label_t ----------------------------------------------------------------------------------------

ui_label_t::ui_label_t(QWidget *parent) : QLabel(parent)
{
  // Plain text keeps markup in the label's text from being rendered as rich text.
  setTextFormat(Qt::PlainText);
}

ui_label_t::ui_label_t(const QString &text, QWidget *parent) : QLabel(parent)
{
  setTextFormat(Qt::PlainText);
  setText(text);
}
