# libFuzzer harnesses (tests/fuzz/*_fuzz.cpp), one executable each, and the
# seed builder; only with clang and OVN_BUILD_FUZZ on (scripts/fuzz sets up
# such a build). The whole build is then instrumented for coverage and runs
# under AddressSanitizer and UBSan, whose reports abort the input.
option(OVN_BUILD_FUZZ "Build the libFuzzer harnesses of tests/fuzz (clang only)" OFF)
if(OVN_BUILD_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(WARNING "OVN_BUILD_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++): no harnesses built")
  set(OVN_BUILD_FUZZ OFF)
endif()
if(OVN_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

function(ovn_fuzz_harnesses)
  file(GLOB harnesses CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/fuzz/*_fuzz.cpp")
  set(all)
  foreach(src ${harnesses})
    get_filename_component(name "${src}" NAME_WE)
    add_executable(${name} "${src}")
    target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/src" "${CMAKE_SOURCE_DIR}/tests")
    target_link_libraries(${name} PRIVATE ovn_settings ovn_analysis ovn_readers ovn_foundation)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    # The chains harness builds its recordings with the tests' fixture builders.
    target_compile_definitions(${name} PRIVATE OVN_TEST_OUT="${OVN_TEST_OUT}")
    list(APPEND all ${name})
  endforeach()
  add_executable(fuzz_make_seeds "${CMAKE_SOURCE_DIR}/tests/fuzz/seeds/make_seeds.cpp")
  target_include_directories(fuzz_make_seeds PRIVATE "${CMAKE_SOURCE_DIR}/src" "${CMAKE_SOURCE_DIR}/tests")
  target_link_libraries(fuzz_make_seeds PRIVATE ovn_settings ovn_readers ovn_foundation)
  # The fixture builders are test code and name the tests' output folder.
  target_compile_definitions(fuzz_make_seeds PRIVATE OVN_TEST_OUT="${OVN_TEST_OUT}")
  add_custom_target(fuzz_all DEPENDS ${all} fuzz_make_seeds)
endfunction()
