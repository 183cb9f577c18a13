# Session information over UDP: zellink, the real zelrelay and an agent that
# answers only datagrams.
if(TARGET zellink AND TARGET zelrelay AND TARGET zel_refagent)
  zel_test(datagram_session_info_test
    SOURCES datagram_session_info_test.cpp
    LINK zellink zel_refagent
    LABELS integration
    TIMEOUT 120)
  add_dependencies(datagram_session_info_test zelrelay)
endif()
