// The box around a form's text field: a labelled group box holding a text area set up from the field's record,
// with the cursor's line and column below it.
#pragma once

#include "core/qstring.h"
#include "forms/inputs/field_widgets.h"

class text_area_t;
class ui_label_t;
struct text_control_value_t;

// A text field's container. Promise: content() is its text area for the container's whole life, and the status
// label below it shows the cursor's place once the cursor moved.
class text_area_container_t : public labeled_group_box_t
{
  Q_OBJECT

public:
  // The label (in "~x~" markup, may be empty) above a new, empty text area, with a line-number margin when
  // asked; below it the status label "Line:0\tColumn:0".
  text_area_container_t(const QString &label, bool line_numbers);
  [[nodiscard]] text_area_t *text_area() const;
  [[nodiscard]] ui_label_t *status_label() const { return status_; }

  // Writes the record into the area: the options of its flags (font, modified mark), then its text when that
  // is not empty.
  void write(const text_control_value_t &record);
  // Reads the area into the record: its plain text, its indent width as the tab width, and flags rebuilt from
  // the area (read only, automatic indentation, tab width, font, modified); the modified mark is cleared. While
  // the area shows what the last written text showed, the record gets that text's bytes exactly (CR LF, a lone
  // CR, HTML or bytes that are not UTF-8 do not come back as they show).
  void read(text_control_value_t *record);

public slots:
  // Shows the cursor's line and column, both from 1, as "Line:%d\tColumn:%d".
  void cursor_changed();

private:
  ui_label_t *status_; // a child
  qstring written_;    // the last text written into the area
  QString shown_;      // what the area showed of it
};
