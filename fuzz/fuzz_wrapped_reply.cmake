zel_fuzz(fuzz_wrapped_reply
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_wrapped_reply.cpp
  LINK zellink_core
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_wrapped_reply)
