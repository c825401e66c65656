// The application's context menus: filling and showing a popup, with its captions and its one-off actions.
#include "ui/app_base.h"

#include "core/internal_error.h"
#include "ui/action_context.h"
#include "ui/popup_menu.h"
#include "ui/ui_action_registry.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>

#include <utility>

namespace {

// Gives each listed action of the menu the caption the map holds, and the map the action's own text.
void swap_captions(popup_menu_ctx_t *popup)
{
  for ( QAction *action : popup->menu->actions() )
  {
    const auto found = popup->captions.find(action);
    if ( found == popup->captions.end() )
      continue;
    const QString own = action->text();
    action->setText(found.value());
    found.value() = own;
  }
}

} // namespace

void app_t::populate_popup(popup_menu_ctx_t *, const void *, int) {}

void app_t::exec_popup(popup_menu_ctx_t *popup, const void *position, int kind)
{
  // The menu is the right-clicked view's: that view is the active one while the menu is built and shown (its
  // looks, the states and the context of the actions), whatever holds the focus; afterwards the focus rules again.
  // The popup before this one comes back however this one ends, an internal error thrown from it included: a
  // context that outlived its menu would name a view that may be gone.
  struct current_popup_scope_t
  {
    popup_menu_ctx_t *&current;
    popup_menu_ctx_t *const outer;
    ~current_popup_scope_t() { current = outer; }
  } scope {current_popup_, std::exchange(current_popup_, popup)};
  switch_active_core_widget(popup->owner);
  populate_popup(popup, position, kind);

  // Empty means nothing to pick: no visible item besides separators. Such a menu is left before its
  // position is even read.
  QMenu *menu = popup->menu.get();
  if ( menu != nullptr && !menu->isEmpty() )
  {
    QPoint at;
    if ( kind == POPUP_AT_EVENT )
      at = static_cast<const QContextMenuEvent *>(position)->globalPos();
    else if ( kind == POPUP_AT_POINT )
      at = *static_cast<const QPoint *>(position);
    else
      interr(INTERR_BAD_POPUP_POSITION_KIND);
    popup->position = at;
    menu->setObjectName(QLatin1String(popup_menu_object_name));
    swap_captions(popup);
    menu->exec(at);
    swap_captions(popup);
  }
  current_popup_ = scope.outer;
  if ( ui_action_context_provider_t *provider = get_action_context_provider(); provider != nullptr )
    switch_active_core_widget(provider->current_widget());
  // Also when nothing was shown: a generated action that was taken out again must not stay registered.
  for ( const qstring &name : popup->generated_names )
    (void)unregister_ui_action_by_name(name.c_str());
  popup->generated_names.clear();
}
