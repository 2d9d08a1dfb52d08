# qvx_assemble_movie(<target> SOURCE <file>... OUTPUT <cpp> SYMBOL <name> [VERSION <v>]
#                    [COMPRESSED] [CHECK <script>]):
# at build time qvx-asm assembles the action sources into a one-frame movie (each file's
# code in its own do-action tag, in order) and writes it as a C++ array linked into <target>:
#   extern const unsigned char <name>[];  extern const unsigned int <name>Size;
# An assembly error fails the build. With CHECK the movie is first written beside the
# output (<cpp>.qvx) and the CMake script runs on it with INSPECT, MOVIE, OUT (its
# report, <cpp>.check.txt) and VERSION set: a failed check fails the build too.
function(qvx_assemble_movie target)
  cmake_parse_arguments(Q "COMPRESSED" "OUTPUT;SYMBOL;VERSION;CHECK" "SOURCE" ${ARGN})
  if(NOT Q_SOURCE OR NOT Q_OUTPUT OR NOT Q_SYMBOL)
    message(FATAL_ERROR "qvx_assemble_movie needs SOURCE, OUTPUT and SYMBOL")
  endif()
  if(NOT Q_VERSION)
    set(Q_VERSION 6)
  endif()
  set(extra "")
  if(Q_COMPRESSED)
    set(extra --compressed)
  endif()
  set(asm ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:qvx-asm> --movie ${Q_SOURCE}
          --version ${Q_VERSION} ${extra})
  set(outputs ${Q_OUTPUT})
  set(check_commands "")
  set(check_depends "")
  if(Q_CHECK)
    set(movie ${Q_OUTPUT}.qvx)
    list(APPEND outputs ${movie} ${Q_OUTPUT}.check.txt)
    set(check_commands
      COMMAND ${asm} -o ${movie}
      COMMAND ${CMAKE_COMMAND} -DINSPECT=$<TARGET_FILE:qvx-inspect> -DMOVIE=${movie} -DOUT=${Q_OUTPUT}.check.txt
              -DVERSION=${Q_VERSION} -P ${Q_CHECK})
    set(check_depends qvx-inspect ${Q_CHECK})
  endif()
  add_custom_command(OUTPUT ${outputs}
    ${check_commands}
    COMMAND ${asm} -o ${Q_OUTPUT} --cpp ${Q_SYMBOL}
    DEPENDS qvx-asm ${Q_SOURCE} ${check_depends}
    COMMENT "Assembling ${Q_SYMBOL}"
    VERBATIM)
  # The custom target lets a target of any folder depend on the generated file.
  add_custom_target(${Q_SYMBOL}_assembled DEPENDS ${Q_OUTPUT})
  add_dependencies(${target} ${Q_SYMBOL}_assembled)
  target_sources(${target} PRIVATE ${Q_OUTPUT})
endfunction()
