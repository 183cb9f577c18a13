zel_fuzz(fuzz_gdi_draw
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_gdi_draw.cpp
  LINK zel_gdi
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_gdi_draw)
