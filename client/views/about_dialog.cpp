// The About box and the program's version text.
#include "client/views/about_dialog.h"

#include "client/app/akui_app.h"
#include "client/app/arkive_with_events.h"
#include "ui/app_base.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cstring>

namespace {

#ifndef AKUI_FILE_VERSION
#error "AKUI_FILE_VERSION: the program's file version, compiled in by the build"
#endif

constexpr char product_line[] = "<b>ZUK Kollab - Collaborative reverse-engineering work</b>";
constexpr char platform_words[] = " Linux x86-64 (64-bit address size)";
constexpr char notice[] = "Copyright &copy; Quorvin. All rights reserved.";
// The label built from this opens the anchor in the browser only because its open-external-links
// flag is set below; otherwise a click would only emit linkActivated.
constexpr char site_link[] = "<b><a href=\"https://www.zuk-kollab.example/\">www.zuk-kollab.example</a></b>";
// Horizontal and vertical centre.
constexpr Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignVCenter;

// Each label has no parent until a layout places it in the dialog, which then owns it. Rich text
// is forced rather than detected, so any text from outside must be escaped before it gets here.
QLabel *rich_label(const QString &text)
{
  auto *label = new QLabel(text);
  label->setAlignment(centred);
  label->setTextFormat(Qt::RichText);
  return label;
}

} // namespace

qstring file_version_text(const char *raw_version)
{
  if ( raw_version == nullptr )
    return "?";
  std::string text(raw_version);
  const size_t dot = text.rfind('.');
  if ( dot == std::string::npos )
    return "?";
  if ( text.size() - dot - 1 <= 3 )
    text[dot] = '0';
  else
    text.erase(dot, 1);
  return qstring(text.data(), text.size());
}

// The result is never empty: a dot is replaced or erased, and other inputs give "?". The empty
// member therefore marks only the unread state, and the reader runs at most once per cache.
const qstring &file_version_cache_t::get(const std::function<const char *()> &read_raw_version)
{
  if ( text_.empty() )
    text_ = file_version_text(read_raw_version());
  return text_;
}

const qstring &read_file_version_string()
{
  // A function-local static is initialised once, even under concurrent first calls, so the
  // returned reference stays valid for the whole process.
  static file_version_cache_t cache;
  return cache.get([] { return AKUI_FILE_VERSION; });
}

// Widgets and layouts are made with new and no parent; the final layout set on the dialog
// reparents all of them, so the dialog frees them.
about_dialog_t::about_dialog_t(QWidget *parent) : ui_dialog_t(parent)
{
  setWindowTitle(QStringLiteral("About"));
  auto *group = new QGroupBox;
  auto *group_layout = new QVBoxLayout(group);
  auto *row = new QHBoxLayout;
  group_layout->addLayout(row);

  auto *icon = new QLabel;
  if ( app_t *app = current_app() )
  {
    const QIcon large = app->icon_by_name("/large.png");
    const QList<QSize> sizes = large.availableSizes();
    // With no application, or an icon without sizes, the icon label stays empty but still takes
    // its place in the row.
    if ( !sizes.isEmpty() )
      icon->setPixmap(large.pixmap(sizes.first()));
  }
  row->addWidget(icon, 0, Qt::AlignHCenter);

  auto *texts = new QVBoxLayout;
  row->addLayout(texts, 1);
  texts->addWidget(rich_label(QString::fromUtf8(product_line)));
  // When no version could be read, the line reads "Version ?" followed by the platform words.
  const std::string version = std::string("Version ") + read_file_version_string().c_str() + platform_words;
  texts->addWidget(rich_label(QString::fromUtf8(version.c_str())));
  // The server's title comes from outside: escaped, so that it shows as text in the rich-text label.
  if ( const akui_app_t *app = akui_app(); app != nullptr && app->facade.is_usable() )
    if ( const qstring &server = app->server_info.identity.title; !server.empty() )
    {
      const QString escaped = QString::fromUtf8(server.c_str(), int(server.size())).toHtmlEscaped();
      QLabel *label = rich_label(QStringLiteral("<b>%1</b>").arg(escaped));
      label->setObjectName(QStringLiteral("server"));
      texts->addWidget(label);
    }
  QLabel *copyright = rich_label(QString::fromUtf8(notice));
  copyright->setObjectName(QStringLiteral("copyright"));
  texts->addWidget(copyright);

  QLabel *link = rich_label(QString::fromUtf8(site_link));
  link->setOpenExternalLinks(true);
  group_layout->addWidget(link);

  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  buttons->setCenterButtons(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  // With the close and help buttons gone from the title bar, Ok is the visible way to leave the
  // box.
  setWindowFlags(windowFlags() & ~(Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint));
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(buttons);
}

int run_about_action(ui_action_activation_ctx_t *)
{
  app_t *app = current_app();
  // The dialog lives on the stack. exec blocks until it closes, its result is ignored, and the
  // action reports 1 either way.
  about_dialog_t dialog(app != nullptr ? app->active_window() : nullptr);
  (void)dialog.exec();
  return 1;
}
