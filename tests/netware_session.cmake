# NetWare security against the real zelrelay and a reference agent, with the
# stand-in NetWare client libraries as zellink's companions.
if(TARGET zellink AND TARGET zelrelay AND TARGET zel_refagent AND TARGET netware_standin_calwin32)
  zel_test(netware_session_test
    SOURCES netware_session_test.cpp
    LINK zellink zel_refagent
    LABELS integration
    TIMEOUT 300)
  target_compile_definitions(netware_session_test PRIVATE
    NETWARE_STANDIN_DIRECTORY="${CMAKE_BINARY_DIR}/test-companions/netware")
  add_dependencies(netware_session_test zelrelay netware_standin_calwin32 netware_standin_netwin32)
endif()
