# Acceptance of the exports: ovn-probe writes the spike-time file of a real
# plate list, trace exports of real recordings and the I-V trace list;
# numpy, pandas and openpyxl read them back (exports_check.py; exit 77,
# skipped, when a package is missing).
if(OVN_SYSTEM_PYTHON AND TARGET ovn-probe)
  add_test(NAME ref_exports
    COMMAND ${OVN_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/exports_check.py
      $<TARGET_FILE:ovn-probe> ${OVN_DATA_DIR} ${OVN_TEST_OUT}/ref/exports)
  set_tests_properties(ref_exports PROPERTIES LABELS "ref;results" SKIP_RETURN_CODE 77)
endif()
