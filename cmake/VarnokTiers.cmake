# The front end's two window-free tiers take their sources from lists kept in each
# folder: <folder>/headless.cmake calls vg_headless_sources(<file or pattern>...) and
# <folder>/logic.cmake calls vg_logic_sources(<file or pattern>...), with names relative
# to that folder.

# vg_tier_sources(<list variable> <list file> <file or pattern>...): appends the files of
# the folder being read (_vg_folder) that match each pattern to <list variable>. A
# pattern that matches nothing is an error, named after the folder's list file.
macro(vg_tier_sources _vg_tier_list _vg_tier_file)
  foreach(_pattern ${ARGN})
    file(GLOB _found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${_vg_folder}/${_pattern})
    if(NOT _found)
      message(FATAL_ERROR "${_vg_folder}/${_vg_tier_file}: nothing matches ${_pattern}")
    endif()
    list(APPEND ${_vg_tier_list} ${_found})
  endforeach()
endmacro()

macro(vg_headless_sources)
  vg_tier_sources(VG_HEADLESS_SOURCES headless.cmake ${ARGN})
endmacro()

macro(vg_logic_sources)
  vg_tier_sources(VG_LOGIC_SOURCES logic.cmake ${ARGN})
endmacro()

# vg_read_tier_lists(<list file>): reads <list file> of every front-end folder that has one.
macro(vg_read_tier_lists _vg_tier_file)
  foreach(_vg_folder IN LISTS VG_FRONTEND_FOLDERS)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${_vg_folder}/${_vg_tier_file})
      include(${CMAKE_SOURCE_DIR}/${_vg_folder}/${_vg_tier_file})
    endif()
  endforeach()
endmacro()
