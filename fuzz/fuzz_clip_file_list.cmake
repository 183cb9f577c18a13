zel_fuzz(fuzz_clip_file_list
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/fuzz_clip_file_list.cpp
  LINK zel_clipwire
  CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/fuzz_clip_file_list)
