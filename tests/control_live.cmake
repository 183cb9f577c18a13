# Remote control end to end: the viewer's frame with the remote view control
# from its registered library, the real zelrelay and the reference agent's
# desktop with its typing line (Qt's offscreen platform).
if(TARGET zelconsole_core AND TARGET zelscreen AND TARGET zel_refagent_scene)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  zel_test(control_live_test
    SOURCES control_live_test.cpp
    LINK zelconsole_core zel_refagent_scene zel_screen_core zel_qt_test_main Qt6::Test
    LABELS integration
    TIMEOUT 180
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/remoteview/tests/lsan_qt.supp")
  add_dependencies(control_live_test zelscreen zelstats zelregsvr zelrelay)
endif()
