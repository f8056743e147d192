# The icon font and the monospaced face come from npm (scripts/install-deps.sh), not from Debian.
# Without them the program builds but draws every icon as a box, so configuring stops instead.
# Also runs as a script: cmake -DQUARVEL_FETCHED_FONTS=<folder> -P cmake/QuarvelFetchedFonts.cmake
set(QUARVEL_FETCHED_FONTS_LIST ${CMAKE_CURRENT_LIST_DIR}/../scripts/fetched-fonts.txt)

# Stops with what is wrong with each file of folder that scripts/fetched-fonts.txt names.
function(quarvel_check_fetched_fonts folder)
  file(STRINGS ${QUARVEL_FETCHED_FONTS_LIST} lines REGEX "^[^#]")
  set(problems)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    list(GET fields 0 name)
    list(GET fields 1 size)
    list(GET fields 2 sum)
    set(file "${folder}/${name}")
    if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
      list(APPEND problems "${name} is missing")
      continue()
    endif()
    file(SIZE "${file}" actual_size)
    if(NOT actual_size EQUAL size)
      list(APPEND problems "${name} has ${actual_size} bytes, not ${size}")
      continue()
    endif()
    file(SHA256 "${file}" actual_sum)
    if(NOT actual_sum STREQUAL sum)
      list(APPEND problems "${name} has the checksum ${actual_sum}, not ${sum}")
    endif()
  endforeach()
  if(problems)
    list(JOIN problems "\n  " listed)
    message(FATAL_ERROR "The fonts in ${folder} are not the ones the program needs:\n  ${listed}\n"
                        "Run scripts/install-deps.sh, then configure again.")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  quarvel_check_fetched_fonts("${QUARVEL_FETCHED_FONTS}")
endif()
