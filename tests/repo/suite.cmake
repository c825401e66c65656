# The repository suite runs its connection tests against the project's own test server.
akui_test_suite(repo DEPS akui_repo akui_test_server)

# The client that the sync-kill test starts in a fresh process and lets die in the middle of a sync.
add_executable(sync_kill_client ${CMAKE_CURRENT_LIST_DIR}/helpers/sync_kill_client.cpp)
target_link_libraries(sync_kill_client PRIVATE akui_repo)
set_target_properties(sync_kill_client PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
add_dependencies(test_repo sync_kill_client)

# Programs installed in a folder of their own, where no disassembler is and where a test puts the global ignore
# file it needs: the launch that cannot find the disassembler, and the Local files view beside the file commands.
foreach(helper lone_merge_launch ignore_views)
  add_executable(${helper} ${CMAKE_CURRENT_LIST_DIR}/helpers/${helper}.cpp)
  target_link_libraries(${helper} PRIVATE akui_repo)
  set_target_properties(${helper} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin/bare_install)
  add_dependencies(test_repo ${helper})
endforeach()
