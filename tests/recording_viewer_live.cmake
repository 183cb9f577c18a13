# Session recording from the viewer's Record command and its automatic
# recording, against the real zelrelay and the reference agent's desktop.
if(TARGET zelconsole_core AND TARGET zelscreen AND TARGET zel_refagent_scene)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  zel_test(recording_viewer_live_test
    SOURCES recording_viewer_live_test.cpp
    LINK zelconsole_core zel_recording zel_refagent_scene zel_screen_core zel_qt_test_main Qt6::Test
    LABELS integration
    TIMEOUT 240
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/remoteview/tests/lsan_qt.supp")
  add_dependencies(recording_viewer_live_test zelscreen zelstats zelregsvr zelrelay)
endif()
