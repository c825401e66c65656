# Checks that the libraries include each other only downwards, and that the folders of views/ form no cycle.
#   cmake -DSOURCE_DIR=<tree> -P include_layering.cmake
# Reads every #include "..." of the library sources under <tree> and fails, naming file, line and edge, on each
# include that points up the order. The order (platform is below everything):
#   core <- repo;  core <- ui <- forms <- views <- client;  core <- script;  client uses repo and script too.
# Inside views/: filter <- dirtree <- chooser.
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<source tree> -P include_layering.cmake")
endif()

# What each library may include besides itself.
set(below_platform "")
set(below_core platform)
set(below_repo platform core)
set(below_ui platform core)
set(below_forms platform core ui)
set(below_views platform core ui forms)
set(below_client platform core repo ui forms views script)
set(below_script platform core)
set(libraries platform core repo ui forms views client script)
# The folders of views/, lowest first: a folder may include those before it.
set(views_order filter dirtree chooser)
list(JOIN views_order " <- " views_chain)

# line_of(<content> <text> <out>): the line on which <text>, which starts with the newline before it, stands.
function(line_of content text out)
  string(FIND "${content}" "${text}" at)
  math(EXPR through "${at} + 1")
  string(SUBSTRING "${content}" 0 ${through} before)
  string(REGEX MATCHALL "\n" newlines "${before}")
  list(LENGTH newlines line)
  set(${out} ${line} PARENT_SCOPE)
endfunction()

# views_folder_of(<path> <out>): the folder of views/ that <path> lies in, or "" for none.
function(views_folder_of path out)
  set(folder "")
  if(path MATCHES "^views/([^/]+)/")
    set(folder ${CMAKE_MATCH_1})
  endif()
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

set(violations 0)
foreach(library IN LISTS libraries)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/${library}/*.h ${SOURCE_DIR}/${library}/*.hpp ${SOURCE_DIR}/${library}/*.cpp
       ${SOURCE_DIR}/${library}/*.c ${SOURCE_DIR}/${library}/*.inc)
  list(SORT sources)
  foreach(source IN LISTS sources)
    set(views_rank "")
    if(library STREQUAL "views")
      views_folder_of("${source}" views_folder)
      list(FIND views_order "${views_folder}" views_rank)
      if(views_rank EQUAL -1)
        message("${source}: its folder has no place in the order of the views folders (${views_chain})")
        math(EXPR violations "${violations} + 1")
        continue()
      endif()
    endif()
    # A leading newline lets every include line, the first one too, be found as "\n#include".
    file(READ ${SOURCE_DIR}/${source} content)
    string(PREPEND content "\n")
    string(REGEX MATCHALL "\n[ \t]*#[ \t]*include[ \t]*\"[^\"\n]*\"" includes "${content}")
    foreach(include IN LISTS includes)
      string(REGEX REPLACE ".*\"([^\"]*)\"$" "\\1" path "${include}")
      string(REGEX REPLACE "/.*" "" target "${path}")
      set(reason "")
      if(library STREQUAL "views" AND target STREQUAL "views")
        views_folder_of("${path}" target_folder)
        list(FIND views_order "${target_folder}" target_rank)
        if(target_rank EQUAL -1)
          set(reason "views/${target_folder} has no place in the order of the views folders (${views_chain})")
        elseif(target_rank GREATER views_rank)
          set(reason "views/${views_folder} -> views/${target_folder} goes up the order of the views folders")
        endif()
      elseif(target IN_LIST libraries AND NOT target STREQUAL library AND NOT target IN_LIST below_${library})
        set(reason "${library} -> ${target} goes up the layering")
      endif()
      if(reason)
        line_of("${content}" "${include}" line)
        message("${source}:${line}: includes \"${path}\": ${reason}")
        math(EXPR violations "${violations} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "${violations} include(s) break the layering (platform <- core <- repo; core <- ui <- forms <- "
                      "views <- client; core <- script; repo, script <- client; in views/: ${views_chain})")
endif()
