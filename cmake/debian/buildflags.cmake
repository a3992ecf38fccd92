# Debian's build flags for a package build on Linux, from dpkg-buildflags, as a
# Debian package's own build would take them: fortified C library calls, the
# stack protector, read-only relocations bound at load (hardening=+all), and
# file names recorded relative to the checkout and the build folder, so that
# the package's binaries do not depend on where it was built.
#
# Only the optimisation level stays the project's (its build type's): every
# other flag leaves the arithmetic as it is, and -ffp-contract=off still holds.
# The flags come before the build type's, so its -O3 is the one that counts.

# The target's architecture, so that a cross build gets that system's flags.
if(CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE)
  execute_process(COMMAND dpkg-architecture -qDEB_HOST_ARCH -t "${CMAKE_LIBRARY_ARCHITECTURE}"
                  OUTPUT_VARIABLE _deb_host_arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
else()
  execute_process(COMMAND dpkg-architecture -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE _deb_host_arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT _deb_host_arch)
  message(FATAL_ERROR "A package build takes Debian's build flags: dpkg-architecture and dpkg-buildflags "
                      "(dpkg-dev) are missing; scripts/install-deps installs them")
endif()

# Run in the checkout, which dpkg-buildflags takes for the package's source tree
# in its -ffile-prefix-map.
function(_quorvane_debian_flag name out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${_deb_host_arch}
            DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get ${name}
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-buildflags --get ${name} failed")
  endif()
  string(REGEX REPLACE "(^| )-O[0-9s]*( |$)" " " value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

_quorvane_debian_flag(CPPFLAGS _debian_cppflags)
_quorvane_debian_flag(CFLAGS _debian_cflags)
_quorvane_debian_flag(CXXFLAGS _debian_cxxflags)
_quorvane_debian_flag(LDFLAGS _debian_ldflags)

# A build folder inside the checkout would otherwise be recorded by its name
# below the checkout; GCC takes the last matching map first.
set(_build_map "-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")

set(CMAKE_C_FLAGS "${CMAKE_C_FLAGS} ${_debian_cppflags} ${_debian_cflags} ${_build_map}")
set(CMAKE_CXX_FLAGS "${CMAKE_CXX_FLAGS} ${_debian_cppflags} ${_debian_cxxflags} ${_build_map}")
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS "${CMAKE_${kind}_LINKER_FLAGS} ${_debian_ldflags}")
endforeach()
message(STATUS "Debian build flags for ${_deb_host_arch}: ${_debian_cppflags} ${_debian_cxxflags} ${_debian_ldflags}")
