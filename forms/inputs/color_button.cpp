// The colour field.
#include "forms/inputs/color_button.h"

#include "forms/inputs/input_requests.h"
#include "ui/app_base.h"
#include "ui/layout_helpers.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {
// The caption shown while no colour is set on a button with allow_default; its width also sets
// that button's minimum width.
const char default_caption[] = "DEFAULT";
}

// A null caption leaves the button's own text alone; an empty but non-null one still calls
// setText.
ColorButton::ColorButton(const QString &caption, QWidget *parent, int flags) : QPushButton(parent), flags_(flags)
{
  if ( !caption.isNull() )
    setText(caption);
  // color_ starts invalid, so an allow_default button starts in the "no colour" state: the caption
  // is put aside and DEFAULT is shown until a valid colour arrives.
  if ( (flags_ & allow_default) != 0 )
  {
    // Wide enough for DEFAULT plus one line height plus 40 pixels, so the button does not shrink
    // when the caption is swapped.
    setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1String(default_caption)) + fontMetrics().height() + 40);
    saved_caption_ = text();
    setText(QLatin1String(default_caption));
  }
  connect(this, &QPushButton::clicked, this, &ColorButton::on_clicked);
}

void ColorButton::on_clicked()
{
  const QColorDialog::ColorDialogOptions options = (flags_ & alpha_channel) != 0 ? QColorDialog::ShowAlphaChannel
                                                                                 : QColorDialog::ColorDialogOptions();
  // An invalid result leaves the colour unchanged.
  const QColor chosen = get_color_guarded(color_, this, QString(), options);
  if ( chosen.isValid() )
    set_color(chosen);
}

void ColorButton::set_color(const QColor &color)
{
  if ( !color.isValid() && (flags_ & allow_default) == 0 )
    return;
  // An equal colour returns before the signal, so colorChanged fires only on a real change.
  if ( color == color_ )
    return;
  const bool was_valid = color_.isValid();
  color_ = color;
  // The caption swaps only when validity flips: red to blue keeps the caption; red to invalid
  // saves the current caption and shows DEFAULT; invalid to green restores the saved caption.
  if ( (flags_ & allow_default) != 0 && was_valid != color_.isValid() )
  {
    if ( color_.isValid() )
    {
      setText(saved_caption_);
    }
    else
    {
      saved_caption_ = text();
      setText(QLatin1String(default_caption));
    }
  }
  update();
  emit colorChanged(color_);
}

void ColorButton::paintEvent(QPaintEvent *)
{
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  option.features |= QStyleOptionButton::Flat;
  painter.setRenderHint(QPainter::Antialiasing);
  // The outline is an antialiased rounded rectangle inset from the widget's edges; it replaces the
  // button's usual frame.
  const QRectF swatch(1.5, 1.5, width() - 2, height() - 2);
  QPainterPath path;
  path.addRoundedRect(swatch, 2, 2);
  if ( color_.isValid() )
  {
    painter.fillPath(path, color_);
    // Only the red channel picks the text colour: (200, 0, 0) gets black text, and (100, 255, 255)
    // gets white.
    const QColor text = color_.red() >= 128 ? QColor(Qt::black) : QColor(Qt::white);
    // All three groups are set so the label keeps this contrast while the window is inactive or
    // the button is disabled.
    for ( const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled} )
      option.palette.setColor(group, QPalette::ButtonText, text);
  }
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QColor(64, 64, 64, 255));
  painter.drawPath(path);
  painter.drawControl(QStyle::CE_PushButtonLabel, option);
}

// The inner button always allows "no colour", so the reset button can clear it.
color_selector_t::color_selector_t(QWidget *parent, bool with_reset)
  : QWidget(parent), button_(new ColorButton(QString(), this, ColorButton::allow_default))
{
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(button_);
  if ( with_reset )
  {
    reset_ = new QPushButton(this);
    reset_->setFlat(true);
    reset_->setToolTip(QStringLiteral("Reset color"));
    if ( app_t *app = current_app() )
      reset_->setIcon(app->icon_by_id(203));
    QSizePolicy keep = reset_->sizePolicy();
    // The hidden reset button keeps its space, so the row does not shift when it appears.
    keep.setRetainSizeWhenHidden(true);
    reset_->setSizePolicy(keep);
    // It starts hidden because the colour starts invalid.
    reset_->hide();
    connect(reset_, &QPushButton::clicked, this, &color_selector_t::on_reset_button_clicked);
    layout->addWidget(reset_);
  }
  connect(button_, &ColorButton::colorChanged, this, &color_selector_t::on_color_button_colorChanged);
  // The selector takes no keys itself: the focus a label's mnemonic gives it goes to the colour button, where
  // Space opens the colour dialog.
  setFocusProxy(button_);
  QSizePolicy policy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  policy.setRetainSizeWhenHidden(true);
  setSizePolicy(policy);
}

// The reset button is visible exactly while a valid colour is set.
void color_selector_t::on_color_button_colorChanged(const QColor &color)
{
  if ( reset_ != nullptr )
    reset_->setVisible(color.isValid());
}

void color_selector_t::on_reset_button_clicked()
{
  // An invalid colour is accepted here because the button has allow_default; the resulting
  // colorChanged hides the reset button.
  button_->set_color(QColor());
}
