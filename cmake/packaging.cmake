# The packages, through CPack, with the project's one version: a Debian package
# of the plug-ins and quorvane-render on Linux, a ZIP of the plug-ins on Windows.
# Included with -DQUORVANE_PACKAGE=ON, which also puts the plug-ins into the
# system's folders (top-level CMakeLists.txt); `cpack` in that build makes them.
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR tallowmere)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
# Who answers for the package, as Debian's Maintainer field: chosen when the
# package build is configured (-DQUORVANE_PACKAGE_MAINTAINER="Name <address>");
# the default is a placeholder that reaches no one.
set(QUORVANE_PACKAGE_MAINTAINER "tallowmere <packages@tallowmere.invalid>" CACHE STRING
    "The package's maintainer, as Name <address>")
set(CPACK_PACKAGE_CONTACT "${QUORVANE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo reverb plug-in for VST3, VST 2.4, LV2 and CLAP hosts")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")

if(WIN32)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "Quorvane-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR}")
  install(FILES README.md LICENSE DESTINATION .)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_PACKAGE_NAME quorvane)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # quorvane_<version>_<arch>.deb
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The summary above is the synopsis; this is the text below it.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quorvane is a stereo reverb with six controls: Regen, Derez, Filter, EarlyRF,
Predlay and Dry/Wet. This package holds the LV2 plug-in, the VST3 plug-in, the
VST 2.4 plug-in, the CLAP plug-in and quorvane-render, which runs sound files
through the reverb from the command line.")
  # The dependencies are those of the binaries, as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # A cross build packages for its target, not for the machine that builds.
  if(CMAKE_CROSSCOMPILING)
    execute_process(COMMAND dpkg-architecture -qDEB_HOST_ARCH -t "${CMAKE_LIBRARY_ARCHITECTURE}"
                    OUTPUT_VARIABLE _deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(_deb_arch)
      set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${_deb_arch}")
    endif()
  endif()

  # Debian's documentation folder: the README, the copyright file with the
  # licence, and the changelog, compressed without a time stamp.
  set(_doc "${CMAKE_INSTALL_DATAROOTDIR}/doc/quorvane")
  file(STRINGS "${PROJECT_SOURCE_DIR}/cmake/debian/changelog" _latest LIMIT_COUNT 1)
  if(NOT _latest MATCHES "^quorvane \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "cmake/debian/changelog does not start with version ${PROJECT_VERSION}")
  endif()
  file(READ "${PROJECT_SOURCE_DIR}/LICENSE" _licence)
  string(FIND "${_licence}" "Permission is hereby granted" _start)
  string(SUBSTRING "${_licence}" ${_start} -1 _licence)
  string(STRIP "${_licence}" _licence)
  string(REGEX REPLACE "\n\n" "\n.\n" _licence "${_licence}")
  string(REPLACE "\n" "\n " EXPAT_TEXT " ${_licence}")
  configure_file(cmake/debian/copyright.in "${CMAKE_BINARY_DIR}/debian/copyright" @ONLY)
  add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/debian/changelog.gz"
    COMMAND gzip -9nc "${PROJECT_SOURCE_DIR}/cmake/debian/changelog" > "${CMAKE_BINARY_DIR}/debian/changelog.gz"
    DEPENDS "${PROJECT_SOURCE_DIR}/cmake/debian/changelog")
  add_custom_target(quorvane_debian_changelog ALL DEPENDS "${CMAKE_BINARY_DIR}/debian/changelog.gz")
  install(FILES README.md "${CMAKE_BINARY_DIR}/debian/copyright" "${CMAKE_BINARY_DIR}/debian/changelog.gz"
          DESTINATION "${_doc}")

  # The time every file of the package carries, and the manual page's date: the
  # last commit's (the changelog's latest entry outside a git checkout), unless
  # the caller sets SOURCE_DATE_EPOCH, as Debian's own builds do.
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(QUORVANE_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
  else()
    execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                    OUTPUT_VARIABLE QUORVANE_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT QUORVANE_SOURCE_DATE_EPOCH)
      execute_process(COMMAND dpkg-parsechangelog -l "${PROJECT_SOURCE_DIR}/cmake/debian/changelog" -STimestamp
                      OUTPUT_VARIABLE QUORVANE_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
  endif()
  if(NOT QUORVANE_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "No time for the package's files: SOURCE_DATE_EPOCH is '${QUORVANE_SOURCE_DATE_EPOCH}'")
  endif()
  set(CPACK_QUORVANE_SOURCE_DATE_EPOCH "${QUORVANE_SOURCE_DATE_EPOCH}")

  # Stripped as Debian's dh_strip strips: symbols, and the compiler's .comment
  # and .note sections, which no program reads. Every ELF file installed so far;
  # this rule is the last of the install.
  install(CODE "
    foreach(_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
      set(_file \"\$ENV{DESTDIR}\${_file}\")
      file(READ \"\${_file}\" _magic LIMIT 4 HEX)
      if(_magic STREQUAL \"7f454c46\")
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                                --strip-unneeded \"\${_file}\" COMMAND_ERROR_IS_FATAL ANY)
      endif()
    endforeach()")
  # CPack runs ldconfig after installing any shared object below /usr/lib; the
  # plug-ins and the drawing module are loaded by path, and Debian asks for no
  # ldconfig in maintainer scripts. cmake/debian/finish_package.cmake makes the
  # package again without them, with Debian's own dpkg-deb.
  set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/debian/finish_package.cmake")
endif()

include(CPack)
