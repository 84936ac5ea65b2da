# ovn-probe analyse --load-settings prints each key once, and the settings
# file's values are taken as read (Debian's python3).
if(OVN_SYSTEM_PYTHON AND TARGET ovn-probe)
  add_test(NAME settings_probe_keys
    COMMAND ${OVN_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/settings/probe_settings_check.py
      $<TARGET_FILE:ovn-probe> ${OVN_DATA_DIR} ${OVN_TEST_OUT}/settings/probe_keys)
  set_tests_properties(settings_probe_keys PROPERTIES LABELS "settings" TIMEOUT ${OVN_TEST_TIMEOUT})
endif()
