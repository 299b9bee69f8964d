# Flags shared by every target of our own (never by imported ones).
function(velmora_setup_target target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(VELMORA_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
    # mingw-w64's GCC 12 at -O3 sees overlapping copies inside std::string's
    # operator+ where there are none (GCC bug 105329, mended in GCC 13).
    if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${target} PRIVATE -Wno-restrict)
    endif()
  endif()
endfunction()

# Nothing to wait for outside a Windows build.
if(NOT COMMAND velmora_runs_under_wine)
  function(velmora_runs_under_wine target)
  endfunction()
endif()
