# The core suite, and beside it a program of its own for the tests that count the process's allocations: the
# operator new they replace serves the whole program, so no other test shares it.
akui_test_suite(core DEPS akui_core)
add_executable(test_core_allocations ${CMAKE_CURRENT_SOURCE_DIR}/core/allocations/float_text_allocations_test.cpp)
target_link_libraries(test_core_allocations PRIVATE akui_core akui_test_support GTest::gtest)
akui_test_program(test_core_allocations)
gtest_discover_tests(test_core_allocations DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 300)
