# Acceptance of Send across task switches: the window test sends an mEPSC,
# a voltage-clamp and an I-V row, switching tasks between them; openpyxl
# reads the workbooks back (task_workbooks_check.py; exit 77, skipped, when
# openpyxl is missing). A second run under de_DE.UTF-8 (a decimal comma) must
# write the same cells and widths.
if(OVN_SYSTEM_PYTHON AND TARGET test_app)
  add_test(NAME ref_task_workbooks
    COMMAND ${OVN_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/task_workbooks_check.py
      $<TARGET_FILE:test_app> ${OVN_TEST_OUT}/ref/task_workbooks)
  set_tests_properties(ref_task_workbooks PROPERTIES LABELS "ref;app;qt" SKIP_RETURN_CODE 77
                       RUN_SERIAL ON TIMEOUT ${OVN_TEST_TIMEOUT})
endif()
