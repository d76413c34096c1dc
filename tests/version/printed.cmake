cmake_minimum_required(VERSION 3.25)
# Each program of PROGRAMS prints "<its name> <the build's version>" for
# --version and exits 0.
file(STRINGS "${VERSION_FILE}" version LIMIT_COUNT 1)
foreach(program IN LISTS PROGRAMS)
  get_filename_component(name "${program}" NAME)
  execute_process(COMMAND "${program}" --version
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc
                  TIMEOUT 30)
  if(NOT rc STREQUAL "0")
    message(SEND_ERROR "${name} --version exited with '${rc}': ${err}")
  elseif(NOT out STREQUAL "${name} ${version}\n")
    message(SEND_ERROR "${name} --version printed '${out}', expected '${name} ${version}'")
  endif()
endforeach()
