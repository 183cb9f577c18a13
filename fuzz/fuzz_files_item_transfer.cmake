zel_fuzz(fuzz_files_item_transfer
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/fuzz_files_item_transfer.cpp
  LINK zelfiles_items
  CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/fuzz_files_item_transfer)
