zel_fuzz(fuzz_clip_messages
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/fuzz_clip_messages.cpp
  LINK zel_clipboard_sync
  CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/fuzz_clip_messages)
