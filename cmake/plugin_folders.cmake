# Where `cmake --install` puts each plug-in format: the folder its hosts search
# on each system, the system's for a package, or a folder in the build tree for
# a Windows cross build, to copy onto the Windows machine.
#
# quorvane_plugin_folder(VAR LIB_FOLDER WINDOWS_ENV WINDOWS_FOLDER USER_FOLDER DOC):
# a package puts the plug-in in <prefix>/lib/LIB_FOLDER (the Windows archive in
# its top folder); a Windows build in $ENV{WINDOWS_ENV}/WINDOWS_FOLDER; any other
# build in the user's USER_FOLDER. VAR is a cache setting the user may change.
function(quorvane_plugin_folder var lib_folder windows_env windows_folder user_folder doc)
  if(QUORVANE_PACKAGE AND WIN32)
    set(folder ".")
  elseif(QUORVANE_PACKAGE)
    set(folder "${CMAKE_INSTALL_PREFIX}/lib/${lib_folder}")
  elseif(WIN32 AND DEFINED ENV{${windows_env}})
    set(folder "$ENV{${windows_env}}/${windows_folder}")
  elseif(WIN32)
    set(folder "${CMAKE_BINARY_DIR}/${windows_folder}")
  else()
    set(folder "$ENV{HOME}/${user_folder}")
  endif()
  set(${var} "${folder}" CACHE PATH "${doc}")
endfunction()
