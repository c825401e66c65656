// Lists of the core's strings as standard strings, so that tests compare and print them directly, and made from
// literal texts.
#pragma once

#include "core/qstring.h"
#include "core/qvector.h"

#include <initializer_list>
#include <string>
#include <vector>

// The texts of list, in order (NUL bytes inside a text kept).
inline std::vector<std::string> to_strings(const qvector<qstring> &list)
{
  std::vector<std::string> out;
  for ( const qstring &s : list )
    out.emplace_back(s.view());
  return out;
}

// The core's strings of texts, in order: the path lists that requests take.
inline qvector<qstring> paths(std::initializer_list<const char *> texts)
{
  qvector<qstring> out;
  for ( const char *text : texts )
    out.push_back(text);
  return out;
}
