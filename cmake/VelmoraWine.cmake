# The Wine prefix the cross-built programs run in (CMAKE_CROSSCOMPILING_EMULATOR
# names it), made once before the first test program is run: programs that
# start together would each try to make it.
set(VELMORA_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine")
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(stamp "${CMAKE_BINARY_DIR}/wine-prefix.stamp")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND "${PROJECT_SOURCE_DIR}/cmake/wine-prefix.sh" "${VELMORA_WINE_PREFIX}" "${stamp}"
    COMMENT "Making the Wine prefix ${VELMORA_WINE_PREFIX}")
  add_custom_target(wine_prefix DEPENDS "${stamp}")
endif()

# Makes `target` wait for the prefix, when there is one to run it in.
function(velmora_runs_under_wine target)
  if(TARGET wine_prefix)
    add_dependencies(${target} wine_prefix)
  endif()
endfunction()
