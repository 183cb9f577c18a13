zel_fuzz(fuzz_view_body
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_view_body.cpp
  LINK zel_relay
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_view_body)
