# The core-service path end to end: zellink loads the real libzelgate.so
# beside itself, which asks the test core service over HTTPS with NTLM; the
# session then runs with the issued key through the real proxy.
if(TARGET zellink AND TARGET zelrelay AND TARGET zel_refagent AND TARGET zel_test_core_service
   AND TARGET zelgate AND TARGET zelagent AND TARGET zelquery)
  zel_test(core_service_live_test
    SOURCES core_service_live_test.cpp
    LINK zellink zel_refagent zel_registry zel_test_core_service
    LABELS integration
    TIMEOUT 300
    # No bundle file of trust anchors to read (see coreclient/tests).
    ENVIRONMENT "SSL_CERT_FILE=")
  target_compile_definitions(core_service_live_test PRIVATE
    NTLM_LEAK_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/fuzz/fuzz_nt_exchange.lsan")
  add_dependencies(core_service_live_test zelrelay zelgate zelcoreservice zelagent zelquery)
endif()
