# Installation and the Windows package: cmake --install puts the program and
# its man page in place; on Windows a zip (cpack) holds the program, the
# README and the licence. The Debian package is built from debian/ with
# dpkg-buildpackage, the RPM package from packaging/rpm/ with rpmbuild. Every
# name and header takes the version from project().

# The release date of this version, from its entry in CHANGELOG.md, for the
# man page's header: no version without one.
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md release_line
     REGEX "^## ${PROJECT_VERSION} - [0-9-]+$")
if(NOT release_line)
  message(FATAL_ERROR "CHANGELOG.md has no entry \"## ${PROJECT_VERSION} - DATE\"")
endif()
string(REGEX REPLACE ".* - " "" release_date "${release_line}")

# The Debian package's version is this one: the newest entry of
# debian/changelog must be this version (a native package, no revision).
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/changelog debian_line LIMIT_COUNT 1)
string(REGEX MATCH "^codechart \\(([^)]*)\\)" debian_line "${debian_line}")
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "debian/changelog's newest entry is version \"${CMAKE_MATCH_1}\", "
                      "not the project's ${PROJECT_VERSION}")
endif()
# So is the RPM spec's, in its Version tag and its newest changelog entry.
set(rpm_spec ${PROJECT_SOURCE_DIR}/packaging/rpm/codechart.spec)
file(STRINGS ${rpm_spec} rpm_version REGEX "^Version: ")
string(REGEX REPLACE "^Version: +" "" rpm_version "${rpm_version}")
file(STRINGS ${rpm_spec} rpm_entry REGEX "^\\* " LIMIT_COUNT 1)
string(REGEX MATCH " - ([^ -]+)-[^ -]+$" rpm_entry "${rpm_entry}")
if(NOT rpm_version STREQUAL PROJECT_VERSION OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/rpm/codechart.spec has version \"${rpm_version}\" and its "
                      "newest changelog entry \"${CMAKE_MATCH_1}\", not the project's "
                      "${PROJECT_VERSION}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/debian/changelog
             ${rpm_spec} ${PROJECT_SOURCE_DIR}/man/codechart.1)

set(CPACK_PACKAGE_NAME codechart)
set(CPACK_PACKAGE_VENDOR "the codechart authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "chart of character codes, then the code of one key press as exit status")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
# cpack installs what is built and builds nothing itself: after the README's
# build that is the program, never the test suite.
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

# The man page with the version in its header (dh_installman takes it from
# here), and compressed as Debian wants it (the most compression, no time
# stamp) for cmake --install.
file(READ ${PROJECT_SOURCE_DIR}/man/codechart.1 man_page)
string(REGEX REPLACE "^\\.TH [^\n]*" ".TH CODECHART 1 ${release_date} \"codechart ${PROJECT_VERSION}\" \"User Commands\""
       man_page "${man_page}")
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/codechart.1 CONTENT "${man_page}")
add_custom_command(OUTPUT codechart.1.gz COMMAND gzip -9nkf codechart.1
                   DEPENDS ${PROJECT_BINARY_DIR}/codechart.1
                   WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
add_custom_target(codechart_docs DEPENDS codechart.1.gz)
# Built with the program, so that installing after building only the
# program's target finds it.
add_dependencies(codechart codechart_docs)

install(TARGETS codechart RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/codechart.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
