# The platform suite, with the program its keyring test runs as a second and third process beside it.
akui_test_suite(platform DEPS akui_platform)
add_executable(keyring_writer ${CMAKE_CURRENT_SOURCE_DIR}/platform/keyring_writer/keyring_writer.cpp)
target_link_libraries(keyring_writer PRIVATE akui_platform)
set_target_properties(keyring_writer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
add_dependencies(test_platform keyring_writer)
