zel_fuzz(fuzz_files_receive_walk
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/fuzz_files_receive_walk.cpp
  LINK zelfiles_walk
  CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/fuzz_files_receive_walk)
