# Warning flags shared by every target of the project.
function(pc_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  # clang (the fuzz tree) also flags named constants kept beside their table but not yet used.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE -Wno-unused-const-variable)
  endif()
  if(PC_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
