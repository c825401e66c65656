// The container of a form's type field.
#include "forms/inputs/type_editor_container.h"

#include "forms/text/type_editor.h"
#include "forms/type_control_value.h"

static_assert(sizeof(type_control_value_t) == 104, "the form language knows the type record as 104 bytes");

type_editor_container_t::type_editor_container_t(const QString &label, type_editor_t *editor)
{
  set_up(label, editor);
}

type_editor_t *type_editor_container_t::type_editor() const
{
  return qobject_cast<type_editor_t *>(content());
}

void type_editor_container_t::write(const type_control_value_t &record)
{
  type_editor_t *editor = type_editor();
  editor->set_type_reference(record.type_id, record.name.c_str(), record.second.c_str());
  // The declaration is converted with its explicit size, so its bytes count up to that size rather
  // than to a first NUL.
  const QString text = QString::fromUtf8(record.declaration.c_str(), int(record.declaration.size()));
  editor->refresh_layout(&text);
  // The mark is cleared after the layout refresh, so loading the record does not count as an edit.
  editor->set_modified(false);
}

void type_editor_container_t::read(type_control_value_t *record)
{
  type_editor_t *editor = type_editor();
  const QByteArray text = editor->toPlainText().toUtf8();
  // The editor's text is stored even when it fails to parse below.
  record->declaration = qstring(text.constData(), size_t(text.size()));
  type_reference_t parsed;
  if ( editor->parse_declaration(&parsed, record->parse_flags, record->messages) )
  {
    record->type_id = parsed.type_id;
    record->name = parsed.name;
    record->second = parsed.second;
  }
  else
  {
    // A failed parse leaves no stale type behind: identifier 0 and both texts empty.
    record->type_id = 0;
    record->name.clear();
    record->second.clear();
  }
  editor->set_modified(false);
}
