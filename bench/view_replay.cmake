zel_bench(view_replay_bench
  SOURCES ${CMAKE_SOURCE_DIR}/bench/view_replay.cpp
  LINK zel_refagent_scene zel_screen_core)
