# Certificate security against the real zelrelay and a reference agent that
# demands it, with the certificate library beside zellink.
if(TARGET zellink AND TARGET zelrelay AND TARGET zel_refagent AND TARGET ksx)
  zel_test(certificate_session_test
    SOURCES certificate_session_test.cpp
    LINK zellink zel_refagent zel_ksx_core zel_registry
    LABELS integration
    TIMEOUT 300)
  add_dependencies(certificate_session_test zelrelay ksx)
endif()
