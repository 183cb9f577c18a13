# A text-mode agent polled through the real remote view control, zelrelay
# and the reference agent's text-mode agent; keys typed into the view.
if(TARGET zelconsole_core AND TARGET zelscreen)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  zel_test(textmode_live_test
    SOURCES textmode_live_test.cpp
    LINK zelconsole_core zel_refagent zel_qt_test_main Qt6::Test
    LABELS integration
    TIMEOUT 300
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/remoteview/tests/lsan_qt.supp")
  add_dependencies(textmode_live_test zelscreen zelstats zelregsvr zelrelay)
endif()
