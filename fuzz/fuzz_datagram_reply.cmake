zel_fuzz(fuzz_datagram_reply
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_datagram_reply.cpp
  LINK zel_relay
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_datagram_reply)
