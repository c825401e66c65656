# Checks that no library or tool source asks the C library's locale for an ASCII rule: the character classes and
# case maps of <cctype> and <cwctype> and the comparisons strcasecmp, strncasecmp, strcoll and strxfrm follow the
# user's LC_CTYPE (Qt sets it at start), as do Qt's locale-aware comparisons. core/ascii.h holds the ASCII rules.
#   cmake -DSOURCE_DIR=<tree> -P ascii_rules_check.cmake
# Fails naming file, line and function for each call; text after "//" is passed over.
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<source tree> -P ascii_rules_check.cmake")
endif()

set(folders platform core repo ui forms views client script tools)
set(names isalnum isalpha isblank iscntrl isdigit isgraph islower isprint ispunct isspace isupper isxdigit tolower
          toupper iswalnum iswalpha iswblank iswcntrl iswdigit iswgraph iswlower iswprint iswpunct iswspace iswupper
          iswxdigit towlower towupper strcasecmp strncasecmp strcoll strxfrm wcscoll wcsxfrm)
list(JOIN names "|" names)
# A call, or a reference through "::"; a member or a longer name that ends so (ascii_isalpha) is no match.
set(call "(^|[^A-Za-z0-9_.>:])(std::|::)?(${names})[ \t]*\\(")
set(reference "::(${names})([^A-Za-z0-9_]|$)")
set(qt_locale "localeAwareCompare|QCollator")

set(violations 0)
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.hpp
       ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.c ${SOURCE_DIR}/${folder}/*.inc)
  list(SORT sources)
  foreach(source IN LISTS sources)
    file(STRINGS ${SOURCE_DIR}/${source} lines)
    set(line_number 0)
    foreach(line IN LISTS lines)
      math(EXPR line_number "${line_number} + 1")
      string(REGEX REPLACE "//.*" "" code "${line}")
      set(found "")
      if(code MATCHES "${call}")
        set(found "${CMAKE_MATCH_3}")
      elseif(code MATCHES "${reference}")
        set(found "${CMAKE_MATCH_1}")
      elseif(code MATCHES "${qt_locale}")
        set(found "${CMAKE_MATCH_0}")
      endif()
      if(found)
        message("${source}:${line_number}: ${found} follows the user's locale (core/ascii.h has the ASCII rules)")
        math(EXPR violations "${violations} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "${violations} use(s) of the locale's character rules where the rule is ASCII")
endif()
