# Run by CPack on the staged tree before it packs it: the layout and the binaries Debian's
# rules ask of a package in section games. The programs go to /usr/games (they find their
# modules and files from there as from /usr/bin: ../lib/zephor, ../share/zephor), and the
# binaries lose the sections a stripped Debian binary does not carry (.comment, .note).
set(usr "${CPACK_TEMPORARY_DIRECTORY}/usr")
if(IS_DIRECTORY "${usr}/bin")
  file(RENAME "${usr}/bin" "${usr}/games")
endif()
file(GLOB binaries "${usr}/games/*" "${usr}/lib/zephor/*.so")
if(NOT binaries)
  message(FATAL_ERROR "no programs or modules in the staged tree ${CPACK_TEMPORARY_DIRECTORY}")
endif()
foreach(f ${binaries})
  execute_process(COMMAND strip --remove-section=.comment --remove-section=.note --strip-unneeded "${f}"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "strip ${f} failed")
  endif()
endforeach()
