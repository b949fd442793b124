# What `cmake --install` puts in place, and `make package` packs:
#   bin/demo-sb, bin/demo-gus      the programs
#   lib/zephor/*.so                every module the programs load at run time (the recorder,
#                                  the window), looked for in <exe dir>/../lib/zephor
#   share/zephor/                  the show's files, found from <exe dir>/../share/zephor
#   share/man/man6/, share/applications/, share/icons/   manual pages, menu entries, icon
#   share/doc/zephor/              our licence, the libraries' notices, the changelog
# The package moves bin/ to games/ (see ZephorDebStage.cmake).
include(GNUInstallDirs)
# Installing (and packing) needs only what is installed built, not the tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(ZEPHOR_DIST_DIR ${CMAKE_BINARY_DIR}/dist)
file(MAKE_DIRECTORY ${ZEPHOR_DIST_DIR})

install(TARGETS demo-sb demo-gus RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The MODULE targets anywhere under src/, so a new module is installed without a line here.
function(zephor_module_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  set(found "")
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "MODULE_LIBRARY")
      list(APPEND found ${t})
    endif()
  endforeach()
  foreach(d ${subdirs})
    zephor_module_targets(${d} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
zephor_module_targets(${CMAKE_SOURCE_DIR}/src ZEPHOR_MODULES)
# Not lib/<multiarch>: the programs look for their modules in lib/zephor on every system.
install(TARGETS ${ZEPHOR_MODULES} LIBRARY DESTINATION lib/zephor)

get_property(ZEPHOR_DATA_FILES GLOBAL PROPERTY ZEPHOR_DATA_FILES)
install(FILES ${ZEPHOR_DATA_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/zephor)

# One manual page and one menu entry per program, from one source each.
string(TIMESTAMP MANUAL_DATE "%Y-%m-%d" UTC)
set(man_pages "")
foreach(PROGRAM demo-sb demo-gus)
  string(TOUPPER ${PROGRAM} PROGRAM_UPPER)
  if(PROGRAM STREQUAL "demo-sb")
    set(OTHER_PROGRAM demo-gus)
    set(CARD_SHORT "Sound Blaster")
    set(CARD_LONG "on a Sound Blaster 16 (or the model --sbtype names)")
    set(EDITION_DESCRIPTION "plays a 4-channel MOD with its own loader, sequencer and software mixer and sends the sound to a Sound Blaster through its own driver.")
  else()
    set(OTHER_PROGRAM demo-sb)
    set(CARD_SHORT "Gravis UltraSound")
    set(CARD_LONG "on a Gravis UltraSound")
    set(EDITION_DESCRIPTION "plays an 8-channel module on a Gravis UltraSound through a linked sound engine.")
  endif()
  configure_file(${CMAKE_SOURCE_DIR}/dist/zephor.6.in ${ZEPHOR_DIST_DIR}/${PROGRAM}.6 @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/dist/zephor.desktop.in ${ZEPHOR_DIST_DIR}/zephor-${PROGRAM}.desktop @ONLY)
  add_custom_command(
    OUTPUT ${ZEPHOR_DIST_DIR}/${PROGRAM}.6.gz
    COMMAND sh -c "gzip -9n < ${PROGRAM}.6 > ${PROGRAM}.6.gz"
    DEPENDS ${ZEPHOR_DIST_DIR}/${PROGRAM}.6
    WORKING_DIRECTORY ${ZEPHOR_DIST_DIR}
    VERBATIM)
  list(APPEND man_pages ${ZEPHOR_DIST_DIR}/${PROGRAM}.6.gz)
  install(FILES ${ZEPHOR_DIST_DIR}/zephor-${PROGRAM}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${ZEPHOR_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)

# The licences that go with the binaries, and the changelog Debian's tools look for.
add_custom_command(
  OUTPUT ${ZEPHOR_DIST_DIR}/changelog.gz
  COMMAND sh -c "gzip -9n < ${CMAKE_SOURCE_DIR}/dist/changelog > changelog.gz"
  DEPENDS ${CMAKE_SOURCE_DIR}/dist/changelog
  WORKING_DIRECTORY ${ZEPHOR_DIST_DIR}
  VERBATIM)
add_custom_target(changelog ALL DEPENDS ${ZEPHOR_DIST_DIR}/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/THIRD-PARTY.md ${CMAKE_SOURCE_DIR}/dist/copyright
              ${ZEPHOR_DIST_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# lintian's findings that are known and right as they are, each with its reason.
install(FILES ${CMAKE_SOURCE_DIR}/dist/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME zephor)

# Everything the installation holds, without the tests: what `make install` builds first.
add_custom_target(installable DEPENDS demo-sb demo-gus ${ZEPHOR_MODULES} data icon man_pages changelog)

# An installed tree and the unpacked package each run the show from another directory.
add_test(NAME install.runs_from_any_directory
         COMMAND ${CMAKE_SOURCE_DIR}/tests/install/install_test.sh ${CMAKE_BINARY_DIR})
add_test(NAME install.debian_package
         COMMAND ${CMAKE_SOURCE_DIR}/tests/install/package_test.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION} ${CMAKE_BUILD_TYPE})
set_tests_properties(install.runs_from_any_directory install.debian_package PROPERTIES TIMEOUT 300)

# The Debian package (`make package`): the same files under /usr, its dependencies read
# from the libraries the programs and modules link (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zephor)
set(CPACK_PACKAGE_VENDOR "the Tarnwick Collective")
set(CPACK_PACKAGE_CONTACT "ZEPHOR developers <zephor@tarnwick-collective.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "four-minute VGA demo with tracker music")
# The long description; CPack puts the summary above it as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "ZEPHOR is a demo by the Tarnwick Collective: a picture show, a starfield, a
ring tunnel and pages of greetings, all to a tracker song of its own. Its two
programs, demo-sb (Sound Blaster) and demo-gus (Gravis UltraSound), run a DOS
program's logic on a small virtual PC, in a window or headless.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Section games, as the man pages' section 6 and the menu's Game category say: the programs
# in /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/ZephorDebStage.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/ZephorDebFinish.cmake)
include(CPack)
