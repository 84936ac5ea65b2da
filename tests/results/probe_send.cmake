# The Send checks of ovn-probe, run with Debian's python: each script gets
# the probe, its input and an empty output folder of its own.
if(OVN_SYSTEM_PYTHON AND TARGET ovn-probe)
  function(ovn_probe_send_test name script input)
    add_test(NAME results_${name}
      COMMAND ${OVN_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/results/${script}
        $<TARGET_FILE:ovn-probe> ${input} ${OVN_TEST_OUT}/results/${name})
    set_tests_properties(results_${name} PROPERTIES LABELS "results"
                        TIMEOUT ${OVN_TEST_TIMEOUT} ${ARGN})
  endfunction()
  # Acceptance of Send: a real I-V recording sent three times to a workbook,
  # a CSV and a TXT table; openpyxl and pandas (or the csv module) read them
  # back (exit 77, skipped, without openpyxl).
  ovn_probe_send_test(probe_send probe_send_check.py ${OVN_DATA_DIR}/2020_03_02_0000.abf
                      SKIP_RETURN_CODE 77)
  # The mEPSC, spike-train, multi-unit and MEA tables the same way, against
  # values computed independently from what ovn-probe prints and from the
  # input files.
  ovn_probe_send_test(probe_send_tasks probe_send_tasks_check.py ${OVN_DATA_DIR}
                      SKIP_RETURN_CODE 77)
  # Ignored sections (--ignore) of a spike-time train and an MEA electrode:
  # spikes, intervals and rates against numpy.
  ovn_probe_send_test(probe_ignore probe_ignore_check.py ${OVN_DATA_DIR} SKIP_RETURN_CODE 77)
  # What send answers when it cannot send (a well or electrode the file
  # lacks, a range outside the recording, a folder it cannot enter or write
  # into), and --well counted from 1.
  ovn_probe_send_test(probe_send_refusals probe_send_refusals_check.py ${OVN_DATA_DIR})
  # Two Sends at the same moment (two ovn-probe processes, 20 rounds per
  # output), a recording whose name is not UTF-8, and a full disk.
  ovn_probe_send_test(probe_concurrent probe_concurrent_check.py
                      ${OVN_DATA_DIR}/2020_03_02_0000.abf TIMEOUT 300)
endif()
