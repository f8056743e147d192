# The engine of the script post-processors, compiled from the source that duktape-dev ships.
# Debian's library is built without the executor's interrupt check, so a script stuck in a loop
# could never be stopped. Our build counts bytecode instructions and every 16 K of them asks the
# host whether to stop: the heap's user data points at a hook whose first member is the function
# asked (posts/PostScriptLimits.h). The engine's own interval, 256 K, let a script that throws in
# a tight loop (an error object per few instructions) run 1.5 s of CPU between two checks; at
# 16 K a check still costs under a thousandth of the time. Native calls (a getter, a forEach
# callback) nest on the C stack: a script recursing through them overflowed the stack of the
# sanitizer build before Debian's limit of 1000 levels; posts nest a few, so the limit is 200.
# A name a function reads from the global scope (a post's settings and helpers, ~30 a move) went
# through a has-property check and then a full property read of the global object; our engine reads
# an own plain data property of the global object in one lookup, as it reads a local, and leaves
# accessors, Proxies, exotic objects and with-blocks to the general path.
# Everything else is Debian's.
set(_duk_source /usr/share/duktape)
foreach(_duk_file duktape.c duktape.h duk_config.h)
  if(NOT EXISTS ${_duk_source}/${_duk_file})
    message(FATAL_ERROR "${_duk_source}/${_duk_file} is missing: install duktape-dev")
  endif()
endforeach()

# Replaces the text 'from' by 'to' in the text of the named variable; a text missing from this
# version of the engine stops the configure rather than building an engine without the edit.
# (One edit a call: C text holds semicolons, which a list of edits would split.)
function(quarvel_duktape_edit _duk_text_var _duk_file _duk_from _duk_to)
  string(FIND "${${_duk_text_var}}" "${_duk_from}" _duk_at)
  if(_duk_at EQUAL -1)
    message(FATAL_ERROR "${_duk_file} has no text '${_duk_from}': the engine's build cannot be adapted")
  endif()
  string(REPLACE "${_duk_from}" "${_duk_to}" _duk_text "${${_duk_text_var}}")
  set(${_duk_text_var} "${_duk_text}" PARENT_SCOPE)
endfunction()

set(_duk_out ${PROJECT_BINARY_DIR}/duktape)
file(READ ${_duk_source}/duk_config.h _duk_config)
quarvel_duktape_edit(_duk_config duk_config.h
  "#undef DUK_USE_INTERRUPT_COUNTER\n" "#define DUK_USE_INTERRUPT_COUNTER\n")
quarvel_duktape_edit(_duk_config duk_config.h
  "#undef DUK_USE_EXEC_TIMEOUT_CHECK\n" "#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) \\\n  ((udata) != NULL && (*(int (**)(void *)) (udata))(udata) != 0)\n")
quarvel_duktape_edit(_duk_config duk_config.h
  "#define DUK_USE_NATIVE_CALL_RECLIMIT 1000\n" "#define DUK_USE_NATIVE_CALL_RECLIMIT 200\n")
# Written only when it changes, so a new configure does not rebuild the engine.
file(WRITE ${_duk_out}/duk_config.h.new "${_duk_config}")
configure_file(${_duk_out}/duk_config.h.new ${_duk_out}/duk_config.h COPYONLY)
# Beside the configuration, so that their quoted includes find ours and not Debian's.
configure_file(${_duk_source}/duktape.h ${_duk_out}/duktape.h COPYONLY)
file(READ ${_duk_source}/duktape.c _duk_engine)
set(_duk_global_from "\t\t\ttarget = ((duk_hobjenv *) env)->target;\n\t\t\tDUK_ASSERT(target != NULL);\n")
set(_duk_global_to "${_duk_global_from}\
\t\t\tif (!((duk_hobjenv *) env)->has_this && !DUK_HOBJECT_HAS_EXOTIC_BEHAVIOR(target)) {\n\
\t\t\t\ttv = duk_hobject_find_entry_tval_ptr_and_attrs(thr->heap, target, name, &attrs);\n\
\t\t\t\tif (tv != NULL) {\n\
\t\t\t\t\tout->value = tv;\n\
\t\t\t\t\tout->attrs = attrs;\n\
\t\t\t\t\tout->env = env;\n\
\t\t\t\t\tout->holder = target;\n\
\t\t\t\t\tout->has_this = 0;\n\
\t\t\t\t\treturn 1;\n\
\t\t\t\t}\n\
\t\t\t}\n")
quarvel_duktape_edit(_duk_engine duktape.c
  "#define DUK_HTHREAD_INTCTR_DEFAULT (256L * 1024L)" "#define DUK_HTHREAD_INTCTR_DEFAULT (16L * 1024L)")
quarvel_duktape_edit(_duk_engine duktape.c "${_duk_global_from}" "${_duk_global_to}")
file(WRITE ${_duk_out}/duktape.c.new "${_duk_engine}")
configure_file(${_duk_out}/duktape.c.new ${_duk_out}/duktape.c COPYONLY)

add_library(quarvel_duktape STATIC ${_duk_out}/duktape.c)
target_include_directories(quarvel_duktape SYSTEM PUBLIC ${_duk_out})
target_link_libraries(quarvel_duktape PRIVATE m)
set_target_properties(quarvel_duktape PROPERTIES C_STANDARD 99 C_EXTENSIONS ON)
