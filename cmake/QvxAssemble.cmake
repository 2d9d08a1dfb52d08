# qvx_assemble_movie(<target> SOURCE <file> OUTPUT <cpp> SYMBOL <name> [VERSION <v>] [COMPRESSED]):
# at build time qvx-asm assembles the action source into a one-frame movie (its code in
# a do-action tag) and writes it as a C++ array linked into <target>:
#   extern const unsigned char <name>[];  extern const unsigned int <name>Size;
# An assembly error fails the build.
function(qvx_assemble_movie target)
  cmake_parse_arguments(Q "COMPRESSED" "SOURCE;OUTPUT;SYMBOL;VERSION" "" ${ARGN})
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
  add_custom_command(OUTPUT ${Q_OUTPUT}
    COMMAND qvx-asm --movie ${Q_SOURCE} -o ${Q_OUTPUT} --version ${Q_VERSION} ${extra} --cpp ${Q_SYMBOL}
    DEPENDS qvx-asm ${Q_SOURCE}
    COMMENT "Assembling ${Q_SOURCE}"
    VERBATIM)
  # The custom target lets a target of any folder depend on the generated file.
  add_custom_target(${Q_SYMBOL}_assembled DEPENDS ${Q_OUTPUT})
  add_dependencies(${target} ${Q_SYMBOL}_assembled)
  target_sources(${target} PRIVATE ${Q_OUTPUT})
endfunction()
