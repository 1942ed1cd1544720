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
