# The configure step's check of the fetched fonts, run by CTest as a script:
#   cmake -DSOURCE_DIR=<tree> -DFONTS=<the good fonts> -DWORK=<scratch folder> -P fetched_fonts.cmake
# Each case runs the check on a folder of its own; the last configures a scratch build of the tree
# with an empty fonts folder, which must stop before the compilers are even looked for.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(check "${SOURCE_DIR}/cmake/QuarvelFetchedFonts.cmake")
set(failures 0)

# expect(<case> <0|1 for failure> <text the output must hold, or "">, then the command)
function(expect name fails text)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(said "${out}${err}")
  set(ok TRUE)
  if(fails AND rc EQUAL 0)
    set(ok FALSE)
  elseif(NOT fails AND NOT rc EQUAL 0)
    set(ok FALSE)
  endif()
  if(NOT text STREQUAL "")
    string(FIND "${said}" "${text}" at)
    if(at EQUAL -1)
      set(ok FALSE)
    endif()
  endif()
  if(NOT ok)
    message(SEND_ERROR "${name}: exit ${rc}, expected to find \"${text}\" in:\n${said}")
  endif()
endfunction()

function(fonts_folder name)
  set(dir "${WORK}/${name}")
  file(MAKE_DIRECTORY "${dir}")
  file(COPY "${FONTS}/fa-solid-900.ttf" "${FONTS}/RobotoMono-Regular.ttf" DESTINATION "${dir}")
  set(dir "${dir}" PARENT_SCOPE)
endfunction()

# The files as fetched pass.
fonts_folder(good)
expect("good fonts" 0 "" ${CMAKE_COMMAND} -DQUARVEL_FETCHED_FONTS=${dir} -P ${check})

# An empty folder names both files and the way out.
file(MAKE_DIRECTORY "${WORK}/empty")
expect("empty folder, icon font" 1 "fa-solid-900.ttf is missing"
       ${CMAKE_COMMAND} -DQUARVEL_FETCHED_FONTS=${WORK}/empty -P ${check})
expect("empty folder, advice" 1 "Run scripts/install-deps.sh"
       ${CMAKE_COMMAND} -DQUARVEL_FETCHED_FONTS=${WORK}/empty -P ${check})
expect("empty folder, monospaced face" 1 "RobotoMono-Regular.ttf is missing"
       ${CMAKE_COMMAND} -DQUARVEL_FETCHED_FONTS=${WORK}/empty -P ${check})

# A download cut short: the size tells.
fonts_folder(short)
file(WRITE "${dir}/fa-solid-900.ttf" "partial")
expect("truncated file" 1 "fa-solid-900.ttf has 7 bytes, not 202744"
       ${CMAKE_COMMAND} -DQUARVEL_FETCHED_FONTS=${dir} -P ${check})

# The right size with other bytes: only the checksum tells.
fonts_folder(changed)
file(SIZE "${dir}/RobotoMono-Regular.ttf" size)
string(REPEAT "x" ${size} bytes)
file(WRITE "${dir}/RobotoMono-Regular.ttf" "${bytes}")
expect("changed file" 1 "RobotoMono-Regular.ttf has the checksum"
       ${CMAKE_COMMAND} -DQUARVEL_FETCHED_FONTS=${dir} -P ${check})

# Configuring the tree itself with the empty folder stops with the same advice.
expect("configure" 1 "Run scripts/install-deps.sh"
       ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK}/build -G Ninja -DQUARVEL_FETCHED_FONTS=${WORK}/empty)
if(EXISTS "${WORK}/build/build.ninja" OR EXISTS "${WORK}/build/CMakeFiles/CMakeSystem.cmake")
  message(SEND_ERROR "configure: went on past the fonts check")
endif()
