# The viewer's connect path end to end: the frame with the session-information
# and remote view controls from their registered libraries, the transport's
# dialogs, the real zelrelay and reference agents (Qt's offscreen platform).
if(TARGET zelconsole_core AND TARGET zelscreen AND TARGET zel_refagent_scene AND TARGET zellinkui)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  zel_test(viewer_connect_test
    SOURCES viewer_connect_test.cpp
    LINK zelconsole_core zel_refagent_scene zel_qt_test_main Qt6::Test
    LABELS integration
    TIMEOUT 600
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/remoteview/tests/lsan_qt.supp")
  add_dependencies(viewer_connect_test zelscreen zelstats zelregsvr zelrelay zellinkui)
endif()
