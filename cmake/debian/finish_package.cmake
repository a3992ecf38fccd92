# Run by CPack once it has made the .deb (CPACK_POST_BUILD_SCRIPTS): makes it
# again with Debian's dpkg-deb, without the maintainer scripts CPack adds to
# run ldconfig (no library of the package is found through the loader's cache),
# with every file's time at SOURCE_DATE_EPOCH and the files in dpkg-deb's
# stable order, so that one commit gives one package wherever it is built.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_QUORVANE_SOURCE_DATE_EPOCH}")
endif()
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb --raw-extract "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  # Only CPack's own script, which does nothing but run ldconfig, is dropped: a
  # maintainer script of the package's own would be another matter.
  foreach(script postinst postrm)
    set(file "${tree}/DEBIAN/${script}")
    if(EXISTS "${file}")
      file(READ "${file}" text)
      if(NOT text MATCHES "^#!/bin/sh\n\nset -e\n\nif \\[ \"\\$1\" = \"[a-z]+\" \\]; then\n\tldconfig\nfi\n$")
        message(FATAL_ERROR "${script} is not CPack's ldconfig call alone:\n${text}")
      endif()
      file(REMOVE "${file}")
    endif()
  endforeach()
  file(REMOVE "${deb}")
  execute_process(COMMAND dpkg-deb --root-owner-group --build "${tree}" "${deb}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
