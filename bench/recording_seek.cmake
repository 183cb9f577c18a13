zel_bench(recording_seek_bench
  SOURCES ${CMAKE_SOURCE_DIR}/bench/recording_seek.cpp
  LINK zel_recording zel_refagent_scene)
