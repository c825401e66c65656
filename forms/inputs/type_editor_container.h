// The box around a form's type field: a labelled group box holding a type editor.
#pragma once

#include "forms/inputs/field_widgets.h"

class type_editor_t;
struct type_control_value_t;

// A type field's container. Promise: content() is its type editor for the container's whole life.
class type_editor_container_t : public labeled_group_box_t
{
  Q_OBJECT

public:
  // The label (in "~x~" markup, may be empty) above the editor, which the container owns from then on.
  type_editor_container_t(const QString &label, type_editor_t *editor);
  [[nodiscard]] type_editor_t *type_editor() const;

  // Puts the record's type and declaration into the editor.
  void write(const type_control_value_t &record);
  // Takes the editor's text into the record and parses it with the record's flags: the parsed type's
  // identifier, name and second text, or type_id 0 (and the parser's messages) when it does not parse.
  void read(type_control_value_t *record);
};
