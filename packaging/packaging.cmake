# Installation and packages: cmake --install puts the program and its man
# page in place; on Linux a Debian package (cpack -G DEB) holds them and the
# copyright file and changelogs; on Windows a zip holds the program, the
# README and the licence. Every name and header takes the version from
# project().

# The release date of this version, from its entry in CHANGELOG.md, for the
# man page's header and the package's changelog: no version without one.
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md release_line
     REGEX "^## ${PROJECT_VERSION} - [0-9-]+$")
if(NOT release_line)
  message(FATAL_ERROR "CHANGELOG.md has no entry \"## ${PROJECT_VERSION} - DATE\"")
endif()
string(REGEX REPLACE ".* - " "" release_date "${release_line}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/man/codechart.1)

set(CPACK_PACKAGE_NAME codechart)
set(CPACK_PACKAGE_VENDOR "the codechart authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "chart of character codes, then the code of one key press as exit status")
set(CPACK_PACKAGE_DESCRIPTION
    "codechart writes the character codes 0 to 254 to standard output, one row
per code with the code as one raw byte, then waits for one key press on the
terminal (raw, no echo, no Enter) and exits with that key's code. Scripts use
it to ask for a single key. The terminal's settings are put back on every way
out of the wait, and the keyboard reports it asks for are taken back;
qterminal shows that take-back as a stray u, and a second key pressed in the
same instant as the first can reach the next program in the report form.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
# cpack installs what is built and builds nothing itself: after the README's
# build that is the program and its man page, never the test suite.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

if(WIN32)
  install(TARGETS codechart RUNTIME DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME codechart-${PROJECT_VERSION}-win32)
  include(CPack)
  return()
endif()

include(GNUInstallDirs)
# The package's Maintainer: whoever builds it, as Debian's tools take it
# from DEBFULLNAME and DEBEMAIL, else the project's own address.
if(DEFINED ENV{DEBEMAIL})
  set(maintainer_default "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  set(maintainer_default "the codechart authors <maintainers@users.noreply.c-seed-71031784.example>")
endif()
set(CODECHART_MAINTAINER "${maintainer_default}" CACHE STRING "The Debian package's Maintainer")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CODECHART_MAINTAINER}")

# The man page with the version in its header, compressed as Debian wants
# it (the most compression, no time stamp).
file(READ ${PROJECT_SOURCE_DIR}/man/codechart.1 man_page)
string(REGEX REPLACE "^\\.TH [^\n]*" ".TH CODECHART 1 ${release_date} \"codechart ${PROJECT_VERSION}\" \"User Commands\""
       man_page "${man_page}")
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/codechart.1 CONTENT "${man_page}")

# The package's changelog, which Debian wants beside its copyright file.
execute_process(COMMAND date -u -R -d "${release_date}"
                OUTPUT_VARIABLE release_date_rfc2822 OUTPUT_STRIP_TRAILING_WHITESPACE)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)

configure_file(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_BINARY_DIR}/CHANGELOG.md COPYONLY)

add_custom_command(OUTPUT codechart.1.gz changelog.gz CHANGELOG.md.gz
                   COMMAND gzip -9nkf codechart.1 changelog CHANGELOG.md
                   DEPENDS ${PROJECT_BINARY_DIR}/codechart.1 ${PROJECT_BINARY_DIR}/changelog
                           ${PROJECT_BINARY_DIR}/CHANGELOG.md
                   WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
add_custom_target(codechart_docs DEPENDS codechart.1.gz changelog.gz CHANGELOG.md.gz)
# Built with the program, so that installing after building only the
# program's target finds them.
add_dependencies(codechart codechart_docs)

install(TARGETS codechart RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/codechart.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# What only the package needs, in a component of its own that cmake
# --install leaves out.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/changelog.gz
              ${PROJECT_BINARY_DIR}/CHANGELOG.md.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT deb EXCLUDE_FROM_ALL)
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};codechart;ALL;/"
                                 "${PROJECT_BINARY_DIR};codechart;deb;/")

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # codechart_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The C library, and the version its symbols need, as dpkg-shlibdeps finds
# them in the program.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
