# Test files compiled several to a unit: most of a test file's compile time is spent on the headers
# it includes, which a unit of sixteen files reads once. A generated unit includes the headers of all
# its files first (in order, each once), then each file inside a namespace of its own, so that
# their helpers and `using` directives do not meet, and #undefs the macros the file defined.
# Thirty-two to a unit was measured no faster (four folders, cold, cache off: 178.7 -> 176.2 s of
# CPU): past sixteen, generating the files' own code is the cost, not the headers. A shared
# precompiled header of Qt and doctest was slower still (26.2 -> 30.8 s for one unit).
#
# Two uses: tests/ and bench/ include this file for the scan and their units, and the build runs it as
#   cmake -DQVBATCH_MANIFEST=<target manifest> -P QuarvelTestBatch.cmake
# to write a target's units from the test files as they are now, each only when its text changed.
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# qvbatch_scan(<file> <kind> <includes> <macros> <tokens>): what a test file needs to be batched.
# <kind> is "batch", or "alone" for a file that cannot live inside a namespace, or would leak into
# the file after it: Qt's meta-object macros and .moc includes, an include under #if or after a
# #define, explicit specialisations (template <>), a named namespace opened at the top level
# (doctest's or std's or one a header declared), stream operators and StringMakers (found only in
# the type's namespace), extern "C", main, #pragma, #undef and TEST_SUITE_BEGIN.
# <includes> lists the file's includes in order: a quoted include found beside the file as an
# absolute path, any other as written with its brackets or quotes. <macros> are the macros the file
# #defines; <tokens> the QUARVEL_* names the file and the headers beside it mention (which of the
# target's definitions its unit needs).
function(qvbatch_scan file kind_var includes_var macros_var tokens_var)
  file(READ "${file}" text)
  get_filename_component(dir "${file}" DIRECTORY)
  set(kind batch)
  if(text MATCHES "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_DECLARE_METATYPE|\\.moc\"|template[ \t]*<>|operator[ \t]*<<|StringMaker|TYPE_TO_STRING|extern[ \t]+\"C\"|int[ \t]+main[ \t]*\\(|TEST_SUITE_BEGIN")
    set(kind alone)
  elseif(text MATCHES "(^|\n)namespace[ \t]+[A-Za-z_][A-Za-z0-9_:]*[ \t\r\n]*{")
    set(kind alone)
  elseif(text MATCHES "(^|\n)[ \t]*namespace[ \t]+(doctest|std)[^A-Za-z0-9_]")
    set(kind alone)
  endif()
  set(includes "")
  set(macros "")
  set(depth 0)
  string(REGEX MATCHALL "(^|\n)[ \t]*#[a-z]+[^\n]*" lines "${text}")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line MATCHES "^#if")
      math(EXPR depth "${depth} + 1")
    elseif(line MATCHES "^#endif")
      math(EXPR depth "${depth} - 1")
    elseif(line MATCHES "^#include[ \t]*([<\"][^>\"]+[>\"])")
      set(include "${CMAKE_MATCH_1}")
      if(depth GREATER 0 OR macros)
        set(kind alone)
      endif()
      if(include MATCHES "^\"(.+)\"$" AND EXISTS "${dir}/${CMAKE_MATCH_1}")
        get_filename_component(include "${dir}/${CMAKE_MATCH_1}" ABSOLUTE)
      endif()
      list(APPEND includes "${include}")
    elseif(line MATCHES "^#define[ \t]+([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND macros ${CMAKE_MATCH_1})
    elseif(line MATCHES "^#(pragma|undef)[ \t]")
      set(kind alone)
    endif()
  endforeach()
  # The names this file's unit needs defined: the file's and those of the headers beside it.
  set(tokens "")
  set(pending "${file}")
  set(seen "")
  while(pending)
    list(POP_FRONT pending source)
    list(APPEND seen "${source}")
    file(READ "${source}" source_text)
    string(REGEX MATCHALL "QUARVEL_[A-Z0-9_]+" found "${source_text}")
    list(APPEND tokens ${found})
    get_filename_component(source_dir "${source}" DIRECTORY)
    string(REGEX MATCHALL "#include[ \t]*\"[^\"]+\"" local "${source_text}")
    foreach(include IN LISTS local)
      string(REGEX REPLACE "^#include[ \t]*\"(.+)\"$" "\\1" name "${include}")
      get_filename_component(header "${source_dir}/${name}" ABSOLUTE)
      if(EXISTS "${header}" AND NOT header IN_LIST seen AND NOT header IN_LIST pending)
        list(APPEND pending "${header}")
      endif()
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES tokens)
  list(SORT tokens)
  set(${kind_var} ${kind} PARENT_SCOPE)
  set(${includes_var} "${includes}" PARENT_SCOPE)
  set(${macros_var} "${macros}" PARENT_SCOPE)
  set(${tokens_var} "${tokens}" PARENT_SCOPE)
endfunction()

# The manifest records what the configure step decided from each file (batched or alone, and the
# names it mentions); a file that changed either since fails the build once and asks CMake to
# read the test files again through the stamp.
function(qvbatch_signature file var)
  qvbatch_scan("${file}" kind includes macros tokens)
  string(REPLACE ";" "," tokens "${tokens}")
  set(${var} "${kind}:${tokens}" PARENT_SCOPE)
endfunction()

# qvbatch_write_unit(<unit> <files>...): the unit's text, written only when it changed, so that an
# unchanged unit is not compiled again (the build's custom commands restat their outputs).
function(qvbatch_write_unit unit)
  get_filename_component(unit_dir "${unit}" DIRECTORY)
  set(head "// Generated by cmake/QuarvelTestBatch.cmake from the test files below; do not edit.\n")
  set(body "")
  set(seen "")
  foreach(file IN LISTS ARGN)
    qvbatch_scan("${file}" kind includes macros tokens)
    foreach(include IN LISTS includes)
      if(include IN_LIST seen)
        continue()
      endif()
      list(APPEND seen "${include}")
      if(include MATCHES "^[<\"]")
        string(APPEND head "#include ${include}\n")
      else()
        # Relative to the unit, so that the unit's text is the same in every checkout and the
        # compiler cache serves them all.
        file(RELATIVE_PATH relative "${unit_dir}" "${include}")
        string(APPEND head "#include \"${relative}\"\n")
      endif()
    endforeach()
    get_filename_component(stem "${file}" NAME_WE)
    string(MAKE_C_IDENTIFIER "${stem}" stem)
    file(RELATIVE_PATH relative "${unit_dir}" "${file}")
    string(APPEND body "\nnamespace qvbatch_${stem} {\n#include \"${relative}\"\n} // namespace qvbatch_${stem}\n")
    foreach(macro IN LISTS macros)
      string(APPEND body "#undef ${macro}\n")
    endforeach()
  endforeach()
  qvbatch_write_if_changed("${unit}" "${head}${body}")
endfunction()

function(qvbatch_write_if_changed path text)
  set(old "")
  if(EXISTS "${path}")
    file(READ "${path}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${path}" "${text}")
  endif()
endfunction()

# qvbatch_add_units(<name> <size> <alone var> <units var> <files>...): the files that can be batched
# spread evenly over as few units of at most <size> files as they fill, which the target ${name}_units
# writes at build time; <alone var> receives the files that compile on their own, <units var> the
# units and the record of the check (a source that is not compiled). Every file is checked before
# the target compiles, so that a file whose kind or definitions changed never compiles as configured.
function(qvbatch_add_units name size alone_var units_var)
  set(alone "")
  set(batched "")
  set(signatures "")
  foreach(file IN LISTS ARGN)
    qvbatch_scan(${file} kind includes macros tokens)
    string(REPLACE ";" "," joined "${tokens}")
    list(APPEND signatures "${kind}:${joined}")
    set_property(SOURCE ${file} PROPERTY QVBATCH_TOKENS ${tokens})
    if(kind STREQUAL "batch" AND size GREATER 1)
      list(APPEND batched ${file})
    else()
      list(APPEND alone ${file})
    endif()
  endforeach()
  list(LENGTH batched count)
  set(units "")
  set(manifest_units "")
  if(count EQUAL 1)
    list(APPEND alone ${batched})
  elseif(count GREATER 1)
    math(EXPR unit_count "(${count} + ${size} - 1) / ${size}")
    math(EXPR last "${unit_count} - 1")
    foreach(k RANGE ${last})
      set(unit ${quarvel_batch_dir}/${name}_${k}.cpp)
      set(members "")
      set(unit_tokens "")
      set(i 0)
      foreach(file IN LISTS batched)
        math(EXPR owner "${i} * ${unit_count} / ${count}")
        if(owner EQUAL k)
          list(APPEND members ${file})
          get_property(tokens SOURCE ${file} PROPERTY QVBATCH_TOKENS)
          list(APPEND unit_tokens ${tokens})
        endif()
        math(EXPR i "${i} + 1")
      endforeach()
      set_property(SOURCE ${unit} PROPERTY QVBATCH_TOKENS ${unit_tokens})
      set_property(SOURCE ${unit} PROPERTY SKIP_AUTOGEN ON)
      list(APPEND units ${unit})
      string(APPEND manifest_units "set(QVB_UNIT_${k} \"${members}\")\n")
    endforeach()
  endif()
  set(scanned ${quarvel_batch_dir}/${name}.scanned)
  set(manifest ${quarvel_batch_dir}/${name}.cmake)
  qvbatch_write_if_changed(${manifest} "set(QVB_STAMP \"${quarvel_batch_stamp}\")
set(QVB_SCANNED \"${scanned}\")
set(QVB_FILES \"${ARGN}\")
set(QVB_SIGNATURES \"${signatures}\")
set(QVB_UNITS \"${units}\")
${manifest_units}")
  add_custom_command(OUTPUT ${scanned} ${units}
    COMMAND ${CMAKE_COMMAND} -DQVBATCH_MANIFEST=${manifest} -P ${PROJECT_SOURCE_DIR}/cmake/QuarvelTestBatch.cmake
    DEPENDS ${manifest} ${PROJECT_SOURCE_DIR}/cmake/QuarvelTestBatch.cmake ${ARGN}
    COMMENT "Compile units of ${name}")
  set_source_files_properties(${scanned} PROPERTIES HEADER_FILE_ONLY ON)
  # A command shared by two targets waits only for what both wait for: through this target, which
  # waits for nothing, the units are written at once rather than after every library they link.
  add_custom_target(${name}_units DEPENDS ${scanned} ${units})
  set(${alone_var} "${alone}" PARENT_SCOPE)
  set(${units_var} ${units} ${scanned} PARENT_SCOPE)
endfunction()

# quarvel_test_definitions(<target> NAME=VALUE...): each definition only on the target's units whose
# files (or the headers beside them) mention NAME (the units of test and benchmark targets alike). These are absolute paths: on every unit they
# would make the whole target miss the compiler cache in any other checkout.
function(quarvel_test_definitions target)
  get_property(units TARGET ${target} PROPERTY QVBATCH_SOURCES)
  foreach(definition IN LISTS ARGN)
    string(REGEX MATCH "^[A-Za-z_][A-Za-z0-9_]*" defined "${definition}")
    foreach(unit IN LISTS units)
      get_property(tokens SOURCE ${unit} PROPERTY QVBATCH_TOKENS)
      if(defined IN_LIST tokens)
        set_property(SOURCE ${unit} APPEND PROPERTY COMPILE_DEFINITIONS "${definition}")
      endif()
    endforeach()
  endforeach()
endfunction()

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(QUARVEL_TEST_BATCH ON CACHE STRING "Test files compiled in one unit: ON (16), OFF, or a number")
  if(QUARVEL_TEST_BATCH MATCHES "^[0-9]+$")
    set(quarvel_test_batch ${QUARVEL_TEST_BATCH})
  elseif(QUARVEL_TEST_BATCH)
    set(quarvel_test_batch 16)
  else()
    set(quarvel_test_batch 1)
  endif()
  # A file that no longer compiles as configured touches this stamp, and CMake runs again.
  set(quarvel_batch_dir ${CMAKE_CURRENT_BINARY_DIR}/qvbatch)
  set(quarvel_batch_stamp ${quarvel_batch_dir}/rescan.stamp)
  file(MAKE_DIRECTORY ${quarvel_batch_dir})
  if(NOT EXISTS ${quarvel_batch_stamp})
    file(TOUCH ${quarvel_batch_stamp})
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${quarvel_batch_stamp})
endif()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED QVBATCH_MANIFEST)
  include("${QVBATCH_MANIFEST}")
  set(recorded_signatures "${QVB_SIGNATURES}")
  foreach(file IN LISTS QVB_FILES)
    qvbatch_signature("${file}" signature)
    list(POP_FRONT recorded_signatures recorded)
    if(NOT signature STREQUAL recorded)
      file(TOUCH "${QVB_STAMP}")
      message(FATAL_ERROR "${file} now compiles differently (${recorded} -> ${signature}): "
                          "build again, CMake reads the test files anew.")
    endif()
  endforeach()
  set(index 0)
  foreach(unit IN LISTS QVB_UNITS)
    qvbatch_write_unit("${unit}" ${QVB_UNIT_${index}})
    math(EXPR index "${index} + 1")
  endforeach()
  # The build waits on this file before compiling the target's other test files.
  qvbatch_write_if_changed("${QVB_SCANNED}" "${QVB_SIGNATURES}\n")
endif()
