zel_fuzz(fuzz_recording_file
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_recording_file.cpp
  LINK zel_recording
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_recording_file)
