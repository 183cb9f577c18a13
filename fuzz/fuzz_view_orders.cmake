zel_fuzz(fuzz_view_orders
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_view_orders.cpp
  LINK zel_screen_core
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_view_orders)
