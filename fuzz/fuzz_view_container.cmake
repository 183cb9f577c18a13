zel_fuzz(fuzz_view_container
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_view_container.cpp
  LINK zel_screen_core
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_view_container)
