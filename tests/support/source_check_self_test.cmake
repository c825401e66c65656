# The self-test of a source check: the check run on a small tree of planted faults must fail and report exactly the
# expected lines. A check that passes everything would otherwise go unseen.

# Runs the check script (cmake -P, SOURCE_DIR the tree) and fails unless it fails and its report lines that begin
# with one of the tree's top folders (folders_regex, such as "core|views") are, sorted, the expected ones (ARGN).
# name says which check it is, planted what the tree holds, in the messages.
function(expect_source_check_report check_script tree folders_regex name planted)
  set(expected ${ARGN})
  list(SORT expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${check_script}
                  RESULT_VARIABLE status ERROR_VARIABLE report)
  if(status EQUAL 0)
    message(FATAL_ERROR "${name} passed a tree with ${planted}:\n${report}")
  endif()
  # The reported lines are those that name a file of the tree; the rest is CMake's closing error.
  string(REPLACE "\n" ";" report_lines "${report}")
  set(reported "")
  foreach(line IN LISTS report_lines)
    if(line MATCHES "^(${folders_regex})/")
      list(APPEND reported "${line}")
    endif()
  endforeach()
  list(SORT reported)
  if(NOT reported STREQUAL expected)
    list(JOIN expected "\n  " expected_text)
    list(JOIN reported "\n  " reported_text)
    message(FATAL_ERROR "${name} reported\n  ${reported_text}\nwhere it should report\n  ${expected_text}")
  endif()
endfunction()
