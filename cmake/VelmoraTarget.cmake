# Flags shared by every target of our own (never by imported ones).
function(velmora_setup_target target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(VELMORA_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()

# Nothing to wait for outside a Windows build.
if(NOT COMMAND velmora_runs_under_wine)
  function(velmora_runs_under_wine target)
  endfunction()
endif()
