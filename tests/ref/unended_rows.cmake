# Acceptance of text files whose last row has no line end: ovn-probe reads
# real ATF recordings, and text tables made from them, without the final
# line end and cut inside the last row; numpy reads the same files
# (unended_rows_check.py; exit 77, skipped, when numpy is missing).
if(OVN_SYSTEM_PYTHON AND TARGET ovn-probe)
  add_test(NAME ref_unended_rows
    COMMAND ${OVN_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/unended_rows_check.py
      $<TARGET_FILE:ovn-probe> ${OVN_DATA_DIR} ${OVN_TEST_OUT}/ref/unended_rows)
  set_tests_properties(ref_unended_rows PROPERTIES LABELS "ref;readers" SKIP_RETURN_CODE 77)
endif()
