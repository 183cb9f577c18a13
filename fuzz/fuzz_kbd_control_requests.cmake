zel_fuzz(fuzz_kbd_control_requests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_kbd_control_requests.cpp
  LINK zel_kbd_core
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_kbd_control_requests)
