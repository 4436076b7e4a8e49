# The kinds of target that the components are made of.

# dorvik_library(<name> SOURCES ... [PUBLIC <libraries>] [PRIVATE <libraries>])
function(dorvik_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;PUBLIC;PRIVATE")
  add_library(${name} STATIC ${arg_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
endfunction()

# dorvik_program(<name> SOURCES ... LIBRARIES ... [DIRECTORY <under the build folder; bin>]
#                [SETTINGS <a dorvik_settings target>])
function(dorvik_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DIRECTORY;SETTINGS" "SOURCES;LIBRARIES")
  if(NOT arg_DIRECTORY)
    set(arg_DIRECTORY bin)
  endif()
  if(NOT arg_SETTINGS)
    set(arg_SETTINGS dorvik_settings)
  endif()
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} ${arg_SETTINGS})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${arg_DIRECTORY})
endfunction()

# dorvik_test_library(<name> ...): a dorvik_library that only tests and benchmarks link.
function(dorvik_test_library name)
  if(BUILD_TESTING)
    dorvik_library(${name} ${ARGN})
  endif()
endfunction()

# dorvik_test(<name> SOURCES ... LIBRARIES ...)
# A GoogleTest program. CTest runs each of its tests alone inside scripts/isolate, labelled <name>.
function(dorvik_test name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES")
  dorvik_program(${name} SOURCES ${arg_SOURCES} DIRECTORY test SETTINGS dorvik_test_settings
    LIBRARIES ${arg_LIBRARIES} dorvik_test_support GTest::gmock_main)
  target_compile_definitions(${name} PRIVATE DORVIK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # Optimising the tests themselves would double the build's time and find nothing.
  target_compile_options(${name} PRIVATE -O0 -U_FORTIFY_SOURCE)
  set_target_properties(${name} PROPERTIES
    CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/isolate)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${name})
endfunction()

# dorvik_embed(<target> <function> <base folder> <files under it>...)
# Compiles files into a target. It declares `std::span<const EmbeddedFile> <function>()` itself.
function(dorvik_embed target function base)
  string(MAKE_C_IDENTIFIER ${function} stem)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${stem}.cpp)
  list(TRANSFORM ARGN PREPEND ${base}/ OUTPUT_VARIABLE paths)
  add_custom_command(OUTPUT ${output} VERBATIM
    COMMAND ${CMAKE_COMMAND} -DFUNCTION=${function} -DBASE=${base} "-DFILES=${ARGN}"
            -DOUTPUT=${output} -P ${PROJECT_SOURCE_DIR}/cmake/Embed.cmake
    DEPENDS ${paths} ${PROJECT_SOURCE_DIR}/cmake/Embed.cmake)
  target_sources(${target} PRIVATE ${output})
endfunction()
