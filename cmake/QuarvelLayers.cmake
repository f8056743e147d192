# Layers: one static library per source folder, each linking only downward.

# Warnings of every target of ours; QUARVEL_WERROR turns them into errors (CI sets it).
add_library(quarvel_warnings INTERFACE)
target_compile_options(quarvel_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)
if(QUARVEL_WERROR)
  target_compile_options(quarvel_warnings INTERFACE -Werror)
endif()

# Unity builds of the layers: files of a folder compiled several to a unit, so that the headers they
# share (Qt's above all) are parsed once per unit rather than once per file. The test configuration
# sets it to save compile time on a cold CI; a change to one file then recompiles its whole unit, and
# a file that forgets an include its unit's earlier files made may still compile, so builds for
# editing and the Release build keep one unit per file (and catch that).
set(QUARVEL_UNITY OFF CACHE STRING "Layer sources compiled several to a unit: OFF, or the files per unit")
# The files that compile alone even then, each listed with the reason (cmake/unity-alone.txt).
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/unity-alone.txt quarvel_unity_alone REGEX "^[^#]")
list(TRANSFORM quarvel_unity_alone REPLACE "[ \t]*#.*$" "")
list(TRANSFORM quarvel_unity_alone PREPEND ${PROJECT_SOURCE_DIR}/)
if(QUARVEL_UNITY)
  foreach(source IN LISTS quarvel_unity_alone)
    if(NOT EXISTS ${source})
      message(FATAL_ERROR "cmake/unity-alone.txt names ${source}, which is gone: take it off the list")
    endif()
  endforeach()
endif()

# Qt's resource files each define the same names (qt_resource_data, ...), so two in one unit clash.
# They are added to a layer after it is made: this runs when the folder's CMakeLists is done.
function(quarvel_unity_resources_alone target)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    if(source MATCHES "/qrc_[^/]*\\.cpp$")
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# quarvel_add_layer(<target> <folder> [INCLUDE_ROOT <dir> | INCLUDE_NAME <name>] [EXCLUDE <names>...]
#                   [PUBLIC <libs>...] [PRIVATE <libs>...])
# Builds every .cpp below <folder> (new files are picked up without editing a list). Headers are
# included relative to INCLUDE_ROOT (default: the folder itself); with INCLUDE_NAME they are
# included as "<name>/<header>" through a link of that name in the build tree, for a library whose
# folder is not called after it. A folder without sources yet still makes a library, so that the
# layers above can name it.
function(quarvel_add_layer target folder)
  cmake_parse_arguments(L "" "INCLUDE_ROOT;INCLUDE_NAME" "PUBLIC;PRIVATE;EXCLUDE" ${ARGN})
  get_filename_component(folder ${folder} ABSOLUTE)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
  # An executable's own main file lives beside the layer it starts.
  foreach(name IN LISTS L_EXCLUDE)
    list(REMOVE_ITEM files ${folder}/${name})
  endforeach()
  set(sources ${files})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(NOT sources)
    set(placeholder ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${placeholder} "// ${target} has no sources yet.\n")
    set(sources ${placeholder})
  endif()
  add_library(${target} STATIC ${sources})
  # The moc step's rule depends only on the files it read last time, so a file added to the
  # folder would go unseen: when the folder's files change, its stamp goes and the step runs again.
  set(listing ${CMAKE_CURRENT_BINARY_DIR}/${target}_files.txt)
  string(REPLACE ";" "\n" listed "${files}\n")
  set(previous "")
  if(EXISTS ${listing})
    file(READ ${listing} previous)
  endif()
  if(NOT previous STREQUAL listed)
    file(WRITE ${listing} "${listed}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
  if(L_INCLUDE_NAME)
    set(L_INCLUDE_ROOT ${PROJECT_BINARY_DIR}/include)
    file(MAKE_DIRECTORY ${L_INCLUDE_ROOT})
    file(CREATE_LINK ${folder} ${L_INCLUDE_ROOT}/${L_INCLUDE_NAME} SYMBOLIC)
  endif()
  if(NOT L_INCLUDE_ROOT)
    set(L_INCLUDE_ROOT ${folder})
  endif()
  target_include_directories(${target} PUBLIC ${L_INCLUDE_ROOT})
  target_link_libraries(${target} PUBLIC ${L_PUBLIC} PRIVATE quarvel_warnings ${L_PRIVATE})
  if(QUARVEL_UNITY MATCHES "^[0-9]+$" AND QUARVEL_UNITY GREATER 1)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUARVEL_UNITY})
    cmake_language(EVAL CODE "cmake_language(DEFER CALL quarvel_unity_resources_alone [[${target}]])")
    foreach(source IN LISTS sources)
      if(source IN_LIST quarvel_unity_alone)
        set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
endfunction()
