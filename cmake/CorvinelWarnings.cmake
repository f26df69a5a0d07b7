# corvinel_warnings(<target>...)
# The warnings every target of the project is built with, chosen by compiler.
# With CORVINEL_WERROR on, each of them fails the build, so that CI stops a
# new one.
function(corvinel_warnings)
  foreach(target IN LISTS ARGN)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
      target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wconversion -Wshadow)
      if(CORVINEL_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
      endif()
    elseif(CMAKE_CXX_COMPILER_ID STREQUAL "MSVC")
      target_compile_options(${target} PRIVATE /W4)
      if(CORVINEL_WERROR)
        target_compile_options(${target} PRIVATE /WX)
      endif()
    endif()
  endforeach()
endfunction()
