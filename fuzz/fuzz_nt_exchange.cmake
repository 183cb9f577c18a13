zel_fuzz(fuzz_nt_exchange
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_nt_exchange.cpp
  LINK zel_relay
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_nt_exchange)
