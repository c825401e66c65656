// The value record of a form's type field ('e'): the declaration the caller binds and the type it reads back as.
#pragma once

#include "core/qstring.h"
#include "core/qvector.h"

#include <cstdint>

// One type field's value. Writing it puts the declaration into the editor for the type named by type_id, name
// and second; reading it takes the editor's text as the declaration and parses it with parse_flags: a parse
// gives the type's identifier, name and second text, a failure leaves type_id 0 and appends the parser's
// messages to *messages when given. Promise: record_size stays 104, the size the form language knows.
struct type_control_value_t
{
  uint64_t record_size = 104;
  uint64_t type_id = 0; // the edited (or parsed) type; 0 for none
  qstring name;
  qstring second;
  qstring declaration;                  // the declaration text (UTF-8)
  int32_t parse_flags = 0;              // the type service's parse flags (4 is added unless 8 is set)
  uint32_t options = 0;                 // the type editor's options
  qvector<qstring> *messages = nullptr; // not owned; may be null
};
