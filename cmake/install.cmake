# Install rules and the Debian package. Only the program and its manual page
# are installed: druvo-mkboard and the tests stay in the build tree.
include(GNUInstallDirs)

install(TARGETS druvo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/druvo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(DRUVO_PACKAGE_MAINTAINER "DRUVO developers <druvo@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

# The values reach CPackConfig.cmake as written, quotes and all.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME druvo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${DRUVO_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "DRUVO looks through the message areas of a FidoNet-style bulletin board\n"
    "(FTSC *.MSG directories and Squish bases, as listed in AREAS.BBS) for new\n"
    "messages addressed to one user, prints a line for each, and can store a\n"
    "summary message \"Mail Received\" in a net area.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${DRUVO_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Depends field from the libraries that the binary links (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

include(CPack)
