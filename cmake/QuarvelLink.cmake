# Static libraries drop object files that nothing references, but the start-up self-tests and
# the operation registries register themselves from static initialisers.  Executables therefore
# link our own libraries whole.
function(quarvel_link_whole target)
  foreach(lib IN LISTS ARGN)
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
  endforeach()
endfunction()
