# Loads the assembled library movie with qvx-inspect: it must inflate with status 0, be
# of the expected version and hold its code in a do-action tag (code 12).
execute_process(COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 ${INSPECT} --header --tags ${MOVIE}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(WRITE ${OUT} "${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "The built-in library movie does not load (${rc}): ${err}\n${out}")
endif()
foreach(expected "\nversion: ${VERSION}\n" "\nstatus: 0\n" "\n *[0-9]+ +12 +[0-9]+  do action\n")
  if(NOT out MATCHES "${expected}")
    message(FATAL_ERROR "The built-in library movie does not match \"${expected}\":\n${out}")
  endif()
endforeach()
