# The viewer's remote execute bar in the real frame, with the real
# session-information control, libzelfiles.so, the proxy and the reference
# agent's remote-execute channel.
if(ZEL_BUILD_TESTS AND TARGET zelconsole_core AND TARGET zelfiles AND TARGET zel_qt_test_main)
  find_package(Qt6 REQUIRED COMPONENTS Test Widgets)
  zel_test(execute_bar_live_test
    SOURCES execute_bar_live_test.cpp
    LINK zelconsole_core zel_refagent zel_refagent_ft_channel zel_qt_test_main Qt6::Test
    LABELS integration
    TIMEOUT 300)
  add_dependencies(execute_bar_live_test zelstats zelfiles zelregsvr zelrelay)
endif()
