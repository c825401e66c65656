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

include(${CMAKE_CURRENT_LIST_DIR}/../support/source_check_self_test.cmake)
expect_source_check_report(${CMAKE_CURRENT_LIST_DIR}/ascii_rules_check.cmake ${CMAKE_CURRENT_LIST_DIR}/violations
                           "core|views|tools" "the ASCII rules check" "locale-dependent calls" ${expected})
