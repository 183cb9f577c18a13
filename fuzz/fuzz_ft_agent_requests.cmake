zel_fuzz(fuzz_ft_agent_requests
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/fuzz_ft_agent_requests.cpp
  LINK zel_refagent_ft
  CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/fuzz_ft_agent_requests)
