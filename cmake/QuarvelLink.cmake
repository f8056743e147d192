# Static libraries drop object files that nothing references, but the start-up self-tests and
# the operation registries register themselves from static initialisers.  Executables therefore
# take every object of our own libraries: each archive once inside --whole-archive, ahead of the
# ordinary link line (the layers also pull each other in below, and an archive named twice inside
# --whole-archive would define everything twice).
function(quarvel_link_whole target)
  set(libs ${ARGN})
  list(REMOVE_DUPLICATES libs)
  set(files)
  foreach(lib IN LISTS libs)
    target_link_libraries(${target} PRIVATE ${lib})
    list(APPEND files "$<TARGET_FILE:${lib}>")
  endforeach()
  target_link_options(${target} PRIVATE "LINKER:--whole-archive" ${files} "LINKER:--no-whole-archive")
endfunction()
