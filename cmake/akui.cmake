# Helpers that keep every library, test suite and benchmark declared the same way.

# The core's headers that nearly every source of the libraries above the platform layer includes. Named through
# the include path, not by absolute path, so that the precompiled header is the same in every checkout and the
# compiler cache serves a fresh clone.
set(AKUI_CORE_PCH_HEADERS
    <cstdint> <cstring> <memory> <string> <string_view> <vector>
    <core/qstring.h> <core/qvector.h> <core/error_state.h> <core/internal_error.h>)

# Qt's headers that the user interface's sources include most (Core, Gui, Widgets): every translation unit that
# uses Qt Widgets otherwise spends seconds reading them. Precompiled for every Qt-using library. (Not for the test
# programs: their batches read Qt once per sixteen files, and loading the large precompiled header costs more.)
set(AKUI_QT_PCH_HEADERS
    <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QPointer> <QtCore/QTimer>
    <QtGui/QColor> <QtGui/QKeyEvent> <QtGui/QPainter>
    <QtWidgets/QApplication> <QtWidgets/QWidget> <QtWidgets/QAction> <QtWidgets/QMenu> <QtWidgets/QPushButton>
    <QtWidgets/QLineEdit> <QtWidgets/QComboBox> <QtWidgets/QCheckBox> <QtWidgets/QLabel> <QtWidgets/QDialog>
    <QtWidgets/QDialogButtonBox> <QtWidgets/QBoxLayout> <QtWidgets/QHeaderView> <QtWidgets/QSplitter>)

# akui_precompile_headers(<target> <header>...)
# Precompiles the headers for every source of the target (each source compiles as if it included them
# first). Libraries add the core's common headers (AKUI_CORE_PCH_HEADERS), and those that use Qt
# Qt's (AKUI_QT_PCH_HEADERS); test programs add GoogleTest's. Off with
# -DAKUI_PCH=OFF, the way to check that every source includes what it uses.
function(akui_precompile_headers target)
  if(AKUI_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      # g++ 12 reports inlined std::string copies as out of bounds once <string> is precompiled: false positives.
      target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
    endif()
  endif()
endfunction()

# akui_qt_pch_headers(<variable> <dependency>...)
# Sets the variable to the Qt headers worth precompiling for a target with these direct dependencies: none
# without Qt, Qt's common ones with Qt.
function(akui_qt_pch_headers variable)
  set(headers)
  foreach(dep ${ARGN})
    if(dep MATCHES "^Qt5::")
      set(headers ${AKUI_QT_PCH_HEADERS})
    endif()
  endforeach()
  set(${variable} ${headers} PARENT_SCOPE)
endfunction()

# akui_library(<folder> [DEPS <targets>...])
# One static library akui_<folder> from every source file of the folder (subfolders included).
# Headers are included as "<folder>/<file>.h" from the project root.
function(akui_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/${folder}/*.c ${PROJECT_SOURCE_DIR}/${folder}/*.h)
  add_library(akui_${folder} STATIC ${sources})
  target_include_directories(akui_${folder} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(akui_${folder} PUBLIC ${ARG_DEPS} Threads::Threads)
  if(NOT folder STREQUAL "platform") # below the core: it may not include it
    akui_qt_pch_headers(qt_headers ${ARG_DEPS})
    akui_precompile_headers(akui_${folder} ${AKUI_CORE_PCH_HEADERS} ${qt_headers})
  endif()
endfunction()

# akui_test_program(<target>)
# Builds a test program for a short build rather than fast code: its sources compile together, up to
# AKUI_TEST_BATCH_SIZE to a translation unit (so a test file's file-local names must differ from those of the
# other files of its program), without optimisation in every tree, and it links with lld. A test spends its time in
# the libraries, which keep their optimisation; -O0 halves the cost of compiling a batch (-O1 took twice as long,
# and under the sanitizers longer still). Sixteen files to a batch instead of eight cut the test programs' compile
# time by a third.
set(AKUI_TEST_BATCH_SIZE 16 CACHE STRING "Test sources compiled together in one translation unit (1: each alone)")
function(akui_test_program target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  if(AKUI_TEST_BATCH_SIZE GREATER 1)
    akui_batch_sources(${target})
  endif()
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O0>)
  target_link_options(${target} PRIVATE -fuse-ld=lld)
endfunction()

# akui_batch_sources(<target>)
# Compiles the target's C++ sources in batches of AKUI_TEST_BATCH_SIZE, each batch one generated file that
# includes its sources by their path from the project root. (CMake's own unity build names them by absolute
# path, so the compiler cache could not serve a checkout at another path.) A batch file is rewritten only when
# its list changes. The batched sources leave the target's list (they may be compiled alone in another program).
function(akui_batch_sources target)
  get_target_property(sources ${target} SOURCES)
  set(kept)
  set(batch_files)
  set(batch "")
  set(count 0)
  set(index 0)
  list(LENGTH sources remaining)
  foreach(source ${sources})
    math(EXPR remaining "${remaining} - 1")
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
    set(moc_include)
    if(path MATCHES "\\.cpp$")
      file(STRINGS ${path} moc_include REGEX "^#include \"[^\"]*\\.moc\"")
    endif()
    if(path MATCHES "\\.cpp$" AND NOT relative MATCHES "^\\.\\.")
      string(APPEND batch "#include \"${relative}\"\n")
      math(EXPR count "${count} + 1")
      # moc reads only the files a target lists: the header beside a batched source stays listed in its place,
      # and a source that includes its own moc output stays listed as a file not to compile.
      string(REGEX REPLACE "\\.cpp$" ".h" header ${path})
      if(EXISTS ${header})
        list(APPEND kept ${header})
      endif()
      if(moc_include)
        set_source_files_properties(${path} PROPERTIES HEADER_FILE_ONLY ON)
        list(APPEND kept ${path})
      endif()
    else()
      list(APPEND kept ${source})
    endif()
    if(count GREATER 0 AND (count EQUAL AKUI_TEST_BATCH_SIZE OR remaining EQUAL 0))
      set(batch_file ${PROJECT_BINARY_DIR}/batches/${target}_${index}.cpp)
      file(CONFIGURE OUTPUT ${batch_file} CONTENT "${batch}")
      list(APPEND batch_files ${batch_file})
      set(batch "")
      set(count 0)
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${batch_files})
endfunction()

# akui_test_suite(<folder> [DEPS <targets>...])
# One GoogleTest executable test_<folder> from tests/<folder>/*.cpp; every test case becomes a CTest test (under
# the sanitizers, a shard of the suite does).
# The shared test main gives each test process a private HOME, XDG_CONFIG_HOME and TMPDIR.
function(akui_test_suite folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  add_executable(test_${folder} ${sources})
  target_link_libraries(test_${folder} PRIVATE ${ARG_DEPS} akui_test_support GTest::gtest GTest::gmock)
  akui_test_program(test_${folder})
  akui_precompile_headers(test_${folder} <gtest/gtest.h> ${AKUI_CORE_PCH_HEADERS})
  # Test suites whose name ends in "OnDisplay" show real windows: they run together on a private Xvfb display
  # (tests/support/with_xvfb) as the one CTest test <folder>_on_display, and never on the offscreen platform.
  if(AKUI_SANITIZE AND NOT folder STREQUAL "client")
    # Under the sanitizers a process takes about a second to start and to be checked for leaks at its end: the
    # suite runs as four shards of many tests each instead of one process per test. (The client suite keeps one
    # process per test: some of its views' tests rely on a fresh process.)
    foreach(shard RANGE 3)
      add_test(NAME ${folder}_shard_${shard} COMMAND $<TARGET_FILE:test_${folder}> --gtest_filter=-*OnDisplay.*)
      set_tests_properties(${folder}_shard_${shard} PROPERTIES TIMEOUT 600 ENVIRONMENT
                           "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=4;GTEST_SHARD_INDEX=${shard}")
    endforeach()
  else()
    gtest_discover_tests(test_${folder}
      DISCOVERY_MODE PRE_TEST
      TEST_FILTER "-*OnDisplay.*"
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
  endif()
  add_test(NAME ${folder}_on_display
           COMMAND ${PROJECT_SOURCE_DIR}/tests/support/with_xvfb $<TARGET_FILE:test_${folder}>
                   --gtest_filter=*OnDisplay.*)
  # Each runs many windowed tests in one process: started before the short tests.
  set_tests_properties(${folder}_on_display PROPERTIES TIMEOUT 600 COST 100)
endfunction()

# akui_benchmark(<name> SOURCES <files>... [DEPS <targets>...])
# A Google Benchmark executable; built with the project, run by hand.
function(akui_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
endfunction()
