zel_fuzz(fuzz_signed_block
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_signed_block.cpp
  LINK zellink_core
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_signed_block)
