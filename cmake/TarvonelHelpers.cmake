# Adds every immediate subfolder of the current folder that has a CMakeLists.txt,
# so each area owns its own build file.
function(tarvonel_add_subfolders)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# tarvonel_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>]
#                   [ENVIRONMENT <VAR=value...>] [FIXTURES <fixtures...>]
#                   [RESOURCE_LOCK <resources...>])
# A GoogleTest executable whose cases each become a ctest test.
function(tarvonel_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENVIRONMENT;FIXTURES;RESOURCE_LOCK" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  set(props "")
  if(T_LABELS)
    string(REPLACE ";" "\\;" labels "${T_LABELS}")
    list(APPEND props LABELS "${labels}")
  endif()
  if(T_FIXTURES)
    string(REPLACE ";" "\\;" fixtures "${T_FIXTURES}")
    list(APPEND props FIXTURES_REQUIRED "${fixtures}")
  endif()
  if(T_RESOURCE_LOCK)
    string(REPLACE ";" "\\;" locks "${T_RESOURCE_LOCK}")
    list(APPEND props RESOURCE_LOCK "${locks}")
  endif()
  # Test properties with several values lose all but the first on their way
  # through test discovery, so the environment is given by running the test
  # program (for discovery and for each case) under env.
  if(T_ENVIRONMENT)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "env;${T_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ${props})
endfunction()

# tarvonel_add_bench(<name> SOURCES <files...> LIBS <targets...>)
function(tarvonel_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()

# tarvonel_add_module(<name> SOURCES <files...> LIBS <targets...>)
# A module tarvonel-<name>.so, opened by the host on first use (core/modules.h),
# built beside the plug-in and installed with it.
function(tarvonel_add_module name)
  cmake_parse_arguments(M "" "" "SOURCES;LIBS" ${ARGN})
  set(target tarvonel_module_${name})
  add_library(${target} MODULE ${M_SOURCES})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME tarvonel-${name})
  target_link_libraries(${target} PRIVATE ${M_LIBS})
  # Only the libraries its code uses: a module built from a backend needs
  # one of them, not all the backend's.
  target_link_options(${target} PRIVATE ${TARVONEL_NO_UNDEFINED} -Wl,--as-needed)
  set_property(GLOBAL APPEND PROPERTY TARVONEL_MODULES ${target})
endfunction()
