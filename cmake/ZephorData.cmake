# zephor_generate(TOOL <target> OUTPUTS <file names in the data dir> [ARGS ...] [DEPENDS ...])
# Runs a generator at build time; it writes its files into ZEPHOR_DATA_DIR, and the
# `data` target (part of `all`) collects every generated file.
add_custom_target(data ALL)

function(zephor_generate)
  cmake_parse_arguments(G "" "TOOL" "OUTPUTS;ARGS;DEPENDS" ${ARGN})
  set(outs "")
  foreach(o ${G_OUTPUTS})
    list(APPEND outs ${ZEPHOR_DATA_DIR}/${o})
  endforeach()
  add_custom_command(
    OUTPUT ${outs}
    COMMAND $<TARGET_FILE:${G_TOOL}> ${ZEPHOR_DATA_DIR} ${G_ARGS}
    DEPENDS ${G_TOOL} ${G_DEPENDS}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    COMMENT "Generating ${G_OUTPUTS}"
    VERBATIM)
  add_custom_target(data_${G_TOOL} DEPENDS ${outs})
  # Installed into share/zephor (cmake/ZephorInstall.cmake).
  set_property(GLOBAL APPEND PROPERTY ZEPHOR_DATA_FILES ${outs})
  add_dependencies(data data_${G_TOOL})
endfunction()
