# Runs the ASCII rules check on the small tree in violations/ and fails unless it reports exactly the uses planted
# there (calls with and without std::, a wide one, a reference through "::", a locale-aware Qt comparison, but no
# comment, member or ascii_ function), at the right lines, and fails itself.
#   cmake -P ascii_rules_self_check.cmake
cmake_minimum_required(VERSION 3.25)

set(tail "follows the user's locale (core/ascii.h has the ASCII rules)")
set(expected
    "core/planted.cpp:13: strcasecmp ${tail}"
    "core/planted.cpp:5: isalpha ${tail}"
    "tools/planted.cpp:3: towupper ${tail}"
    "views/filter/planted.cpp:3: tolower ${tail}"
    "views/filter/planted.cpp:7: localeAwareCompare ${tail}")

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_CURRENT_LIST_DIR}/violations
                        -P ${CMAKE_CURRENT_LIST_DIR}/ascii_rules_check.cmake
                RESULT_VARIABLE status ERROR_VARIABLE report)
if(status EQUAL 0)
  message(FATAL_ERROR "the ASCII rules check passed a tree with locale-dependent calls:\n${report}")
endif()

# The reported uses are the lines that name a file of the tree; the rest is CMake's closing error.
string(REPLACE "\n" ";" report_lines "${report}")
set(reported "")
foreach(line IN LISTS report_lines)
  if(line MATCHES "^(core|views|tools)/")
    list(APPEND reported "${line}")
  endif()
endforeach()
list(SORT reported)
if(NOT reported STREQUAL expected)
  list(JOIN expected "\n  " expected_text)
  list(JOIN reported "\n  " reported_text)
  message(FATAL_ERROR "the ASCII rules check reported\n  ${reported_text}\nwhere it should report\n  ${expected_text}")
endif()
