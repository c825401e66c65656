# The CTest test headers_alone: builds the target headers_alone, one translation unit per header of the libraries
# that includes only that header, with the client's include folders, definitions and options (which take in every
# library) and no precompiled header, since that would hide a header that forgets an include. Not part of the
# default build: scripts/test builds it beside everything else, and the test then only finds it up to date; the
# compiler cache makes a second check of unchanged headers cheap.
set(headers)
foreach(library platform core repo ui forms views client script)
  file(GLOB_RECURSE library_headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
       ${PROJECT_SOURCE_DIR}/${library}/*.h)
  list(APPEND headers ${library_headers})
endforeach()
if(NOT AKUI_TEST_HOOKS) # the probe channel and its Qt module are only in test builds
  list(REMOVE_ITEM headers client/app/window_probe.h)
endif()

set(sources)
foreach(header ${headers})
  set(source ${CMAKE_CURRENT_BINARY_DIR}/headers_alone/${header}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "#include \"${header}\"\n")
  list(APPEND sources ${source})
endforeach()
add_library(headers_alone OBJECT EXCLUDE_FROM_ALL ${sources})
target_link_libraries(headers_alone PRIVATE akui_client)
# Only whether each header compiles matters: no optimisation and no debug information, which halve its cost.
target_compile_options(headers_alone PRIVATE -O0 -g0)

# Two translation units at a time: the test then takes two of CTest's slots.
add_test(NAME headers_alone
         COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target headers_alone -j 2)
# Where the build left it undone, it takes minutes from an empty compiler cache: started among the first.
set_tests_properties(headers_alone PROPERTIES PROCESSORS 2 TIMEOUT 900 COST 500)
