# The nm to list symbols with, for the symbol checks run with cmake -P: the one
# given as NM, else any on the path. Sets nm_program, empty if there is none.
set(nm_program "${NM}")
if(NOT nm_program OR NOT EXISTS "${nm_program}")
  unset(nm_program)
  find_program(nm_program nm)
endif()
