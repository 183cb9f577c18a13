# The special keys an operator sends while the remote view is still starting,
# through the real remote view control, zelrelay and the reference agent.
if(TARGET zelconsole_core AND TARGET zelscreen AND TARGET zel_refagent_scene)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  zel_test(view_keys_live_test
    SOURCES view_keys_live_test.cpp
    LINK zelconsole_core zel_refagent_scene zel_qt_test_main Qt6::Test
    LABELS integration
    TIMEOUT 300
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/remoteview/tests/lsan_qt.supp")
  add_dependencies(view_keys_live_test zelscreen zelstats zelregsvr zelrelay)
endif()
