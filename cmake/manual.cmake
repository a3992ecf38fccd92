# quorvane-render's manual page, quorvane-render.1, written at build time by
# Debian's help2man from the tool's own --help and --version, so that the page
# says what the built tool says; installed compressed into man1. A package
# build needs it; other builds make it where help2man is installed.
if(NOT TARGET quorvane-render)
  return()
endif()
find_program(QUORVANE_HELP2MAN help2man)
if(NOT QUORVANE_HELP2MAN OR (CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR))
  if(QUORVANE_PACKAGE)
    message(FATAL_ERROR "The package's manual page needs help2man (scripts/install-deps installs it) "
                        "and, in a cross build, CMAKE_CROSSCOMPILING_EMULATOR to run the tool")
  endif()
  message(STATUS "No help2man: quorvane-render's manual page is not made")
  return()
endif()

# help2man runs the program it is given; a cross build's tool runs under the
# emulator, through a script of the same name.
set(_manual_dir "${CMAKE_BINARY_DIR}/manual")
if(CMAKE_CROSSCOMPILING)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " _emulator)
  file(GENERATE OUTPUT "${_manual_dir}/emulated/quorvane-render"
       CONTENT "#!/bin/sh\nexec ${_emulator} \"$<TARGET_FILE:quorvane-render>\" \"$@\"\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(_tool "${_manual_dir}/emulated/quorvane-render")
else()
  set(_tool "$<TARGET_FILE:quorvane-render>")
endif()

# The page's date: the package's time where one is set, so that it is the same
# wherever the package is built.
set(_date_env)
if(DEFINED QUORVANE_SOURCE_DATE_EPOCH)
  set(_date_env SOURCE_DATE_EPOCH=${QUORVANE_SOURCE_DATE_EPOCH})
endif()
add_custom_command(OUTPUT "${_manual_dir}/quorvane-render.1.gz"
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 ${_date_env}
          "${QUORVANE_HELP2MAN}" --no-info --section=1
          "--name=render sound files through the Quorvane reverb"
          --output=${_manual_dir}/quorvane-render.1 "${_tool}"
  COMMAND gzip -9nf "${_manual_dir}/quorvane-render.1"
  DEPENDS quorvane-render
  COMMENT "Writing quorvane-render's manual page from its --help"
  VERBATIM)
add_custom_target(quorvane_render_manual ALL DEPENDS "${_manual_dir}/quorvane-render.1.gz")
install(FILES "${_manual_dir}/quorvane-render.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
