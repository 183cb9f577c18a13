# ConnectToClient and the session messages against the real zelrelay and
# reference agents on 127/8 addresses other than 127.0.0.1, each agent on an
# address and a four-digit port found at run time.
if(TARGET zellink AND TARGET zelrelay AND TARGET zel_refagent)
  zel_test(connect_sequence_test
    SOURCES connect_sequence_test.cpp
    LINK zellink zel_refagent
    LABELS integration
    TIMEOUT 300)
  add_dependencies(connect_sequence_test zelrelay)
endif()
if(TARGET zellink AND TARGET zelrelay AND TARGET zel_refagent)
  zel_test(connect_permission_test
    SOURCES connect_permission_test.cpp
    LINK zellink zel_refagent zel_registry
    LABELS integration
    TIMEOUT 300)
  add_dependencies(connect_permission_test zelrelay)
endif()
