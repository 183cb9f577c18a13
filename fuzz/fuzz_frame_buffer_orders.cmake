zel_fuzz(fuzz_frame_buffer_orders
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_frame_buffer_orders.cpp
  LINK zel_screen_core
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_frame_buffer_orders)
