# Runs one end-to-end case of the built program: CASE/args (one argument per line), optional
# CASE/stdin, expected CASE/stdout, CASE/stderr (exact, if present) and CASE/exit. The program runs
# with the case directory as its working directory.
file(STRINGS ${CASE}/args args)
set(input_option)
if(EXISTS ${CASE}/stdin)
  set(input_option INPUT_FILE ${CASE}/stdin)
endif()
execute_process(COMMAND ${VARNOX} ${args}
  WORKING_DIRECTORY ${CASE}
  ${input_option}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
file(READ ${CASE}/stdout expected_out)
file(READ ${CASE}/exit expected_status)
string(STRIP "${expected_status}" expected_status)
set(problems)
if(NOT out STREQUAL expected_out)
  file(WRITE ${CASE}.actual-stdout "${out}")
  list(APPEND problems "stdout differs (see ${CASE}.actual-stdout)")
endif()
if(NOT status STREQUAL expected_status)
  list(APPEND problems "exit status ${status}, expected ${expected_status}")
endif()
if(EXISTS ${CASE}/stderr)
  file(READ ${CASE}/stderr expected_err)
  if(NOT err STREQUAL expected_err)
    list(APPEND problems "stderr is '${err}', expected '${expected_err}'")
  endif()
elseif(EXISTS ${CASE}/stderr_contains)
  file(READ ${CASE}/stderr_contains pattern)
  string(STRIP "${pattern}" pattern)
  string(FIND "${err}" "${pattern}" at)
  if(at EQUAL -1)
    list(APPEND problems "stderr '${err}' lacks '${pattern}'")
  endif()
endif()
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
