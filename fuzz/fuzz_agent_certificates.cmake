zel_fuzz(fuzz_agent_certificates
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_agent_certificates.cpp
  LINK zel_refagent zel_ksx_core
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_agent_certificates)
