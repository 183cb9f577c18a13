zel_fuzz(fuzz_clip_dib
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/fuzz_clip_dib.cpp
  LINK zel_clipboard_host_core
  CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/fuzz_clip_dib)
