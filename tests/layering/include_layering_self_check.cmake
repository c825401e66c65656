# Runs the layering check on the small tree in violations/ and fails unless it reports exactly the edges planted
# there (each kind of upward edge, an unplaced views folder, a commented-out and an angle-bracket include that must
# be passed over), at the right lines, and fails itself. A check that passes everything would otherwise go unseen.
#   cmake -P include_layering_self_check.cmake
cmake_minimum_required(VERSION 3.25)

set(up "goes up the layering")
set(up_views "goes up the order of the views folders")
set(unplaced "has no place in the order of the views folders (filter <- dirtree <- chooser)")
set(expected
    "core/reaches_ui.cpp:5: includes \"ui/app_base.h\": core -> ui ${up}"
    "platform/reaches_core.h:3: includes \"core/qstring.h\": platform -> core ${up}"
    "repo/reaches_views.cpp:2: includes \"ui/app_base.h\": repo -> ui ${up}"
    "repo/reaches_views.cpp:3: includes \"views/filter/row_filter.h\": repo -> views ${up}"
    "script/reaches_client.h:2: includes \"client/app/main_window.h\": script -> client ${up}"
    "views/chooser/reaches_stray.cpp:3: includes \"views/stray/unplaced.h\": views/stray ${unplaced}"
    "views/filter/up.cpp:1: includes \"client/app/main_window.h\": views -> client ${up}"
    "views/filter/up.cpp:3: includes \"views/dirtree/dirtree_entry.h\": views/filter -> views/dirtree ${up_views}"
    "views/stray/unplaced.h: its folder ${unplaced}")

include(${CMAKE_CURRENT_LIST_DIR}/../support/source_check_self_test.cmake)
expect_source_check_report(${CMAKE_CURRENT_LIST_DIR}/include_layering.cmake ${CMAKE_CURRENT_LIST_DIR}/violations
                           "platform|core|repo|ui|forms|views|client|script" "the layering check"
                           "upward includes" ${expected})
