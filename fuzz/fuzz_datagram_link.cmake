zel_fuzz(fuzz_datagram_link
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_datagram_link.cpp
  LINK zel_relay
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_datagram_link)
