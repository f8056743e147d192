# The engine of the script post-processors, compiled from the source that duktape-dev ships.
# Debian's library is built without the executor's interrupt check, so a script stuck in a loop
# could never be stopped. Our build counts bytecode instructions and every 16 K of them asks the
# host whether to stop: the heap's user data points at a hook whose first member is the function
# asked (posts/PostScriptLimits.h). The engine's own interval, 256 K, let a script that throws in
# a tight loop (an error object per few instructions) run 1.5 s of CPU between two checks; at
# 16 K a check still costs under a thousandth of the time. Native calls (a getter, a forEach
# callback) nest on the C stack: a script recursing through them overflowed the stack of the
# sanitizer build before Debian's limit of 1000 levels; posts nest a few, so the limit is 200.
# Everything else is Debian's.
set(_duk_source /usr/share/duktape)
foreach(_duk_file duktape.c duktape.h duk_config.h)
  if(NOT EXISTS ${_duk_source}/${_duk_file})
    message(FATAL_ERROR "${_duk_source}/${_duk_file} is missing: install duktape-dev")
  endif()
endforeach()

set(_duk_out ${PROJECT_BINARY_DIR}/duktape)
file(READ ${_duk_source}/duk_config.h _duk_config)
set(_duk_edits
  "#undef DUK_USE_INTERRUPT_COUNTER|#define DUK_USE_INTERRUPT_COUNTER"
  "#undef DUK_USE_EXEC_TIMEOUT_CHECK|#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) \\\n  ((udata) != NULL && (*(int (**)(void *)) (udata))(udata) != 0)"
  "#define DUK_USE_NATIVE_CALL_RECLIMIT 1000|#define DUK_USE_NATIVE_CALL_RECLIMIT 200")
foreach(_duk_edit IN LISTS _duk_edits)
  string(REPLACE "|" ";" _duk_pair "${_duk_edit}")
  list(GET _duk_pair 0 _duk_from)
  list(GET _duk_pair 1 _duk_to)
  string(FIND "${_duk_config}" "${_duk_from}" _duk_at)
  if(_duk_at EQUAL -1)
    message(FATAL_ERROR "duk_config.h has no line '${_duk_from}': the engine's build cannot be adapted")
  endif()
  string(REPLACE "${_duk_from}\n" "${_duk_to}\n" _duk_config "${_duk_config}")
endforeach()
# Written only when it changes, so a new configure does not rebuild the engine.
file(WRITE ${_duk_out}/duk_config.h.new "${_duk_config}")
configure_file(${_duk_out}/duk_config.h.new ${_duk_out}/duk_config.h COPYONLY)
# Beside the configuration, so that their quoted includes find ours and not Debian's.
configure_file(${_duk_source}/duktape.h ${_duk_out}/duktape.h COPYONLY)
file(READ ${_duk_source}/duktape.c _duk_engine)
set(_duk_from "#define DUK_HTHREAD_INTCTR_DEFAULT (256L * 1024L)")
string(FIND "${_duk_engine}" "${_duk_from}" _duk_at)
if(_duk_at EQUAL -1)
  message(FATAL_ERROR "duktape.c has no line '${_duk_from}': the engine's build cannot be adapted")
endif()
string(REPLACE "${_duk_from}" "#define DUK_HTHREAD_INTCTR_DEFAULT (16L * 1024L)" _duk_engine "${_duk_engine}")
file(WRITE ${_duk_out}/duktape.c.new "${_duk_engine}")
configure_file(${_duk_out}/duktape.c.new ${_duk_out}/duktape.c COPYONLY)

add_library(quarvel_duktape STATIC ${_duk_out}/duktape.c)
target_include_directories(quarvel_duktape SYSTEM PUBLIC ${_duk_out})
target_link_libraries(quarvel_duktape PRIVATE m)
set_target_properties(quarvel_duktape PROPERTIES C_STANDARD 99 C_EXTENSIONS ON)
