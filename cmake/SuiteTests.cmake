# moorline_add_suite_tests(target prefix [ENVIRONMENT var=value...])
# Registers one ctest test per GoogleTest suite of <target>, named <prefix>/<suite>: each suite
# runs in its own process (the cases of a suite share one). The suites are listed right after
# each link, by the executable itself, so a new case or suite needs no CMake change.
function(moorline_add_suite_tests target prefix)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "ENVIRONMENT")
  set(listed ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D "executable=$<TARGET_FILE:${target}>" -D "prefix=${prefix}"
            -D "environment=${arg_ENVIRONMENT}" -D "output=${listed}"
            -P ${PROJECT_SOURCE_DIR}/cmake/WriteSuiteTests.cmake
    BYPRODUCTS ${listed}
    VERBATIM)
  file(WRITE ${include_file}
    "if(EXISTS \"${listed}\")\n  include(\"${listed}\")\nelse()\n"
    "  add_test(${prefix}/NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
