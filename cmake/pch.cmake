# Precompiled headers for the test executables (OVN_PCH, off by default; CI
# turns it on). A test source spends most of its compile time reading
# GoogleTest, Qt and standard library headers; with OVN_PCH each kind of
# test executable reads them once. The sources still include what they use,
# so a build without it (the default) finds a missing include. The code
# under test never uses them: GCC 12 then warns of its own library code
# inlined into ours, which an optimised -Werror build would not survive.
#
# The Qt-free test executables share one precompiled header (ovn_pch_tests,
# built with the same flags); test_app and test_platform (position-
# independent, Qt's own definitions) precompile their own.
option(OVN_PCH "Precompile the GoogleTest, Qt and standard headers of the tests" OFF)

set(OVN_PCH_STD
  <algorithm> <array> <cerrno> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib>
  <cstring> <filesystem> <fstream> <functional> <limits> <map> <memory> <random> <span>
  <sstream> <string> <string_view> <system_error> <utility> <vector>)
set(OVN_PCH_TEST <gtest/gtest.h> "${CMAKE_SOURCE_DIR}/tests/support/test_paths.h")
set(OVN_PCH_QT <QApplication> <QAction> <QComboBox> <QLabel> <QLineEdit> <QMenu>
  <QPushButton>)

# The object library that precompiles the header the Qt-free tests share
# (one empty source, the flags of a test source).
function(ovn_pch_tests_holder)
  if(NOT OVN_PCH)
    return()
  endif()
  set(src "${CMAKE_CURRENT_BINARY_DIR}/ovn_pch_tests.cpp")
  if(NOT EXISTS "${src}")
    file(WRITE "${src}" "// Holds the precompiled header the Qt-free tests share.\n")
  endif()
  add_library(ovn_pch_tests OBJECT "${src}")
  target_link_libraries(ovn_pch_tests PRIVATE GTest::gtest GTest::gmock)
  ovn_test_flags(ovn_pch_tests)
  target_precompile_headers(ovn_pch_tests PRIVATE ${OVN_PCH_STD} ${OVN_PCH_TEST})
endfunction()

# A test executable's precompiled header; extra arguments are Qt headers
# (its own then, with those of OVN_PCH_QT).
# GCC 12 loses track of which precompiled code is the standard library's and
# then warns of out-of-bounds copies inside std::string inlined into test
# helpers (-Warray-bounds, -Wstringop-overflow, at -O1 and above), which it
# keeps quiet about without a precompiled header: precompiled tests leave
# those two warnings out, builds without OVN_PCH keep them.
function(ovn_pch target)
  if(NOT OVN_PCH)
    return()
  endif()
  target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
  if(ARGN)
    target_precompile_headers(${target} PRIVATE ${OVN_PCH_STD} ${OVN_PCH_TEST} ${OVN_PCH_QT} ${ARGN})
  else()
    target_precompile_headers(${target} REUSE_FROM ovn_pch_tests)
  endif()
endfunction()
