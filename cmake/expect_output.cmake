# cmake -DRUN="<program;args...>" -DEXPECTED="<text>" -P expect_output.cmake
# Runs the command and fails unless it ends with exit code 0 and prints exactly
# the expected text on its standard output.
execute_process(COMMAND ${RUN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc STREQUAL "0")
  message(FATAL_ERROR "exit code ${rc} (0 expected); it printed:\n${out}${err}")
endif()
if(NOT out STREQUAL EXPECTED)
  message(FATAL_ERROR "it printed:\n[${out}]\nnot:\n[${EXPECTED}]")
endif()
