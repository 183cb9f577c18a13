zel_fuzz(fuzz_text_poll_reply
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_text_poll_reply.cpp
  LINK zel_screen_core
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_text_poll_reply)
