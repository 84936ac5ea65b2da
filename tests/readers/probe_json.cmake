# ovn-probe prints valid UTF-8 JSON for names, units and file names of raw
# bytes, and refuses --task values outside 1..5 (checked by Debian's python3).
if(OVN_SYSTEM_PYTHON AND TARGET ovn-probe)
  add_test(NAME readers_probe_json
    COMMAND ${OVN_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/readers/probe_json_check.py
      $<TARGET_FILE:ovn-probe> ${OVN_TEST_OUT}/readers/probe_json)
  set_tests_properties(readers_probe_json PROPERTIES LABELS "readers" TIMEOUT ${OVN_TEST_TIMEOUT})
endif()
