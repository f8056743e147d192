# Runs the program's self-test runner with --list-test-cases and --count and fails unless every
# built-in case is listed and the count is exact: a case whose object file the linker dropped
# would otherwise vanish without a word. Called by CTest with -DPROGRAM=<quarvel>.
cmake_policy(SET CMP0007 NEW)
# The start-up log line comes from another thread and can land inside the runner's lines.
set(log_line "\\[[0-9:]+\\] \\[ I \\] \\[thread [0-9]+\\] Quarvel Start\n?")
set(expected_cases
  "ArenaAllocator"
  "Binary file compressed round trip test"
  "DataStream"
  "Testing Expression::isRegularNumber"
  "Testing Expressions"
  "endsWith"
  "separateIntoLines"
  "RichTrace::Image"
  "RichTrace::IPoint"
  "RichTrace::FindStartPoint"
  "RichTrace::Trace"
  "RichTrace::TraceAll"
  "RichTrace::TraceAll with min area"
  "Testing Parameters"
  "geometry readers: self-test six kinds")
execute_process(COMMAND ${PROGRAM} --list-test-cases --no-colors OUTPUT_VARIABLE listed RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "--list-test-cases ended with ${code}")
endif()
string(REGEX REPLACE "${log_line}" "" listed "${listed}")
string(REPLACE "\n" ";" lines "${listed}")
foreach(name IN LISTS expected_cases)
  list(FIND lines "${name}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "self-test case not linked: ${name}\n${listed}")
  endif()
endforeach()
list(LENGTH expected_cases want)
execute_process(COMMAND ${PROGRAM} --count --no-colors OUTPUT_VARIABLE counted RESULT_VARIABLE code)
string(REGEX REPLACE "${log_line}" "" counted "${counted}")
if(NOT code EQUAL 0 OR NOT counted MATCHES "unskipped test cases passing the current filters:[ \n]*${want}[^0-9]")
  message(FATAL_ERROR "expected ${want} self-test cases:\n${counted}")
endif()
message(STATUS "all ${want} self-test cases linked")
