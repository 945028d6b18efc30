# Install rules and the Debian package. Installed: the program, stripped; its
# manual page, gzipped; the copyright and the changelog in its doc directory.
# druvo-mkboard and the tests stay in the build tree.
include(GNUInstallDirs)

set(DRUVO_PACKAGE_MAINTAINER "DRUVO developers <druvo@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

# The compressed files are made at build time, so that an install only copies.
set(druvo_gzip ${PROJECT_SOURCE_DIR}/cmake/gzip_file.cmake)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/druvo.1.gz
                   COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/druvo.1 -DOUT=${PROJECT_BINARY_DIR}/druvo.1.gz
                           -P ${druvo_gzip}
                   DEPENDS ${PROJECT_SOURCE_DIR}/druvo.1 ${druvo_gzip} VERBATIM)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
                   COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_BINARY_DIR}/changelog -DOUT=${PROJECT_BINARY_DIR}/changelog.gz
                           -P ${druvo_gzip}
                   DEPENDS ${PROJECT_BINARY_DIR}/changelog ${druvo_gzip} VERBATIM)
add_custom_target(druvo_docs ALL DEPENDS ${PROJECT_BINARY_DIR}/druvo.1.gz ${PROJECT_BINARY_DIR}/changelog.gz)

# Every file is of one component, so that cpack, which installs a component
# at a time, writes its manifest as install_manifest_druvo.txt and leaves the
# install_manifest.txt of a `cmake --install` as it was.
install(TARGETS druvo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT druvo)
# Stripped as Debian's own tools strip a program, whatever the build type:
# the debug information stays in the build tree.
if(CMAKE_STRIP)
  install(CODE "
    set(druvo_installed \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/druvo\")
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                            \"\${druvo_installed}\" RESULT_VARIABLE druvo_strip_status)
    if(NOT druvo_strip_status EQUAL 0)
      message(FATAL_ERROR \"strip \${druvo_installed}: \${druvo_strip_status}\")
    endif()" COMPONENT druvo)
else()
  message(WARNING "no strip tool: cmake --install will install druvo unstripped")
endif()
install(FILES ${PROJECT_BINARY_DIR}/druvo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT druvo)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${PROJECT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT druvo)

# The values reach CPackConfig.cmake as written, quotes and all.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME druvo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${DRUVO_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "DRUVO looks through the message areas of a FidoNet-style bulletin board\n"
    "(FTSC *.MSG directories, Squish and JAM bases, as AREAS.BBS or Husky's\n"
    "fidoconfig lists them) for new messages addressed to one user, prints a\n"
    "line for each, and can store a summary message \"Mail Received\" in a\n"
    "net area.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The one component, installed as such: the manifest is the component's.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};druvo;druvo;/")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${DRUVO_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Depends field from the libraries that the binary links (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

include(CPack)
