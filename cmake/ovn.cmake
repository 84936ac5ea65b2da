# One static library per source folder, built from every .cpp in it; a
# nested folder names its target with '_' for '/' (analysis/iv -> ovn_analysis_iv).
# A folder without sources yet becomes an interface library, so that
# dependants can name it already.
function(ovn_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp")
  string(REPLACE "/" "_" target "ovn_${folder}")
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# A build that runs only some tests (CI's ThreadSanitizer build) names them
# with OVN_TEST_SOURCES_MATCHING, a regular expression: a test executable
# is then built from the sources whose text matches it and the sources that
# define no test (helpers the tests share), and a folder with no match
# builds none.
set(OVN_TEST_SOURCES_MATCHING "" CACHE STRING
    "Build each test executable only from the sources that match this regular expression")
function(ovn_sources_matching out regex)
  set(kept)
  set(any_test FALSE)
  foreach(src ${${out}})
    file(READ "${src}" text)
    if(text MATCHES "${regex}")
      list(APPEND kept "${src}")
      set(any_test TRUE)
    elseif(NOT text MATCHES "(^|\n)[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(")
      list(APPEND kept "${src}")
    endif()
  endforeach()
  if(NOT any_test)
    set(kept)
  endif()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

set(OVN_TEST_FLAGS "" CACHE STRING "Further compiler flags for the test sources only")

# The flags of every test source (set apart for the precompiled header the
# tests share, which must be built with the same).
function(ovn_test_flags target)
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/src" "${CMAKE_SOURCE_DIR}/tests")
  # Test sources are mostly GoogleTest's macros, which GCC is slow to optimise
  # and to describe for the debugger: in optimised builds they are compiled
  # at -O1 with line tables only (backtraces keep file and line). The code
  # under test keeps the build's own flags; without contraction the
  # optimisation level does not change a floating-point result.
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1>
                                           $<$<CONFIG:RelWithDebInfo>:-g1>)
  # Further flags of the test sources alone (OVN_TEST_FLAGS; CI's sanitizer
  # builds compile them at -O0, which instruments them as fully in a third
  # of the time).
  separate_arguments(extra UNIX_COMMAND "${OVN_TEST_FLAGS}")
  target_compile_options(${target} PRIVATE ${extra})
endfunction()

# One GoogleTest executable per test folder, labelled by folder.
# Tests find the real recordings through OVN_DATA_DIR and write pictures
# and other output for people to look at into OVN_TEST_OUT.
function(ovn_test folder)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp")
  if(OVN_TEST_SOURCES_MATCHING)
    ovn_sources_matching(srcs "${OVN_TEST_SOURCES_MATCHING}")
  endif()
  if(NOT srcs)
    return()
  endif()
  string(REPLACE "/" "_" target "test_${folder}")
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} ovn_test_support ovn_test_paths
                        GTest::gtest GTest::gmock GTest::gtest_main)
  # Every test source sees the test folders (with OVN_PCH the tests'
  # precompiled header includes them).
  if(NOT OVN_PCH)
    target_compile_options(${target} PRIVATE -include "${CMAKE_SOURCE_DIR}/tests/support/test_paths.h")
  endif()
  ovn_test_flags(${target})
  if(NOT "qt" IN_LIST ARG_LABELS)
    ovn_pch(${target})
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT ${OVN_TEST_TIMEOUT}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  # The labels are set apart: gtest_discover_tests passes its properties on
  # as one list, so a value holding ";" (two labels) would be split into
  # names and values of their own and shift every property after it. A file
  # CTest reads after the discovered tests labels them all at once.
  string(REPLACE "/" "_" label "${folder}")
  set(labels ${label} ${ARG_LABELS})
  set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake")
  file(WRITE "${labels_file}"
       "if(${target}_TESTS)\n"
       "  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${labels}\")\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
endfunction()
