# Keyboard capture through the keyboard filter service, end to end: the
# viewer's frame with the remote view control from its registered library,
# the filter's endpoint on simulated keyboards, the real zelrelay and the
# reference agent.
if(TARGET zelconsole_core AND TARGET zelscreen AND TARGET zel_refagent_scene)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  zel_test(kbd_capture_live_test
    SOURCES kbd_capture_live_test.cpp
    LINK zelconsole_core zel_refagent_scene zel_kbd_service zel_qt_test_main Qt6::Test
    LABELS integration
    TIMEOUT 300
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/remoteview/tests/lsan_qt.supp")
  add_dependencies(kbd_capture_live_test zelscreen zelstats zelregsvr zelrelay)
endif()
