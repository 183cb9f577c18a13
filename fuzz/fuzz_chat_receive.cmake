zel_fuzz(fuzz_chat_receive
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_chat_receive.cpp
  LINK zelchat_wire
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_chat_receive)
