# Shared CMake helpers.

# setup_gtest(NAME SOURCES src... [LIBS lib...]): a GoogleTest program registered with ctest.
# In the win32 tier ctest runs it through the emulator (wine); the test is named after the program.
function(setup_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(WIN32)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} gtest_main)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()

# setup_copy_output(TARGET): copies the built file to the stable output folder after each build.
function(setup_copy_output target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${SETUP_OUT_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}> ${SETUP_OUT_DIR}/)
endfunction()

# setup_shipped_code(TARGET [SPEED]): in the Windows build, the compile options of code that
# SETUP.exe carries: no exceptions, no RTTI and no unwind tables (the program links no C++
# library, and the engine leaves its job by longjmp), and optimised for size unless SPEED is
# given (the codec keeps the build type's optimisation for speed). The native build and the
# tests keep C++ as they like.
function(setup_shipped_code target)
  if(NOT WIN32)
    return()
  endif()
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables)
  if(NOT "SPEED" IN_LIST ARGN)
    target_compile_options(${target} PRIVATE -Os)
  endif()
endfunction()

# setup_wine_tests_skippable(): every test of the calling folder counts as skipped, not failed,
# when it exits with 77, as the Wine runners (scripts/wine_life.py) do on a machine that does not
# run 32-bit x86 programs. Called at the end of each folder of the win32 and e2e tiers.
function(setup_wine_tests_skippable)
  get_property(_tests DIRECTORY PROPERTY TESTS)
  if(_tests)
    set_tests_properties(${_tests} PROPERTIES SKIP_RETURN_CODE 77)
  endif()
endfunction()
