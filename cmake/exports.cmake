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

# quorvane_plugin_exports(TARGET): a plug-in's exports on every system: on
# Windows the folder's exports.def, with the compiler's runtime linked in so
# that the DLL needs nothing beside it; elsewhere the folder's exports.map.
function(quorvane_plugin_exports target)
  get_target_property(folder ${target} SOURCE_DIR)
  if(WIN32)
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    target_sources(${target} PRIVATE ${folder}/exports.def)
    target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++ -static)
  else()
    quorvane_export_only(${target} ${folder}/exports.map)
  endif()
endfunction()
