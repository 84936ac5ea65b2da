# Acceptance of Send: ovn-probe sends a real I-V recording three times to a
# workbook, a CSV and a TXT table; openpyxl and pandas (or the csv module)
# read them back (exit 77, skipped, without openpyxl).
if(OVN_SYSTEM_PYTHON AND TARGET ovn-probe)
  add_test(NAME results_probe_send
    COMMAND ${OVN_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/results/probe_send_check.py
      $<TARGET_FILE:ovn-probe> ${OVN_DATA_DIR}/2020_03_02_0000.abf
      ${OVN_TEST_OUT}/results/probe_send)
  set_tests_properties(results_probe_send PROPERTIES LABELS "results" SKIP_RETURN_CODE 77)
endif()
# The mEPSC, spike-train, multi-unit and MEA tables the same way, against values
# computed independently from what ovn-probe prints and from the input files.
if(OVN_SYSTEM_PYTHON AND TARGET ovn-probe)
  add_test(NAME results_probe_send_tasks
    COMMAND ${OVN_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/results/probe_send_tasks_check.py
      $<TARGET_FILE:ovn-probe> ${OVN_DATA_DIR} ${OVN_TEST_OUT}/results/probe_send_tasks)
  set_tests_properties(results_probe_send_tasks PROPERTIES LABELS "results" SKIP_RETURN_CODE 77)
endif()
# Two Sends at the same moment (two ovn-probe processes, 20 rounds per
# output), a recording whose name is not UTF-8, and a full disk.
if(OVN_SYSTEM_PYTHON AND TARGET ovn-probe)
  add_test(NAME results_probe_concurrent
    COMMAND ${OVN_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/results/probe_concurrent_check.py
      $<TARGET_FILE:ovn-probe> ${OVN_DATA_DIR}/2020_03_02_0000.abf
      ${OVN_TEST_OUT}/results/probe_concurrent)
  set_tests_properties(results_probe_concurrent PROPERTIES LABELS "results" TIMEOUT 300)
endif()
