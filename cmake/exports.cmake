# Shared objects that hosts or the render tool load by name: only the entry the
# loader looks up is exported, so that nothing of ours collides with a host's
# own symbols or another plug-in's copy of the same code.
#
# quorvane_export_only(TARGET MAP): hidden visibility for TARGET's code, and
# the GNU linker version script MAP naming the symbols it exports.
function(quorvane_export_only target map)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS "${map}")
  target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
  # A sanitized module takes the sanitizer runtime from the program that loads it.
  if(NOT QUORVANE_SANITIZE)
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  endif()
endfunction()
