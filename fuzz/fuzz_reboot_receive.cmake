zel_fuzz(fuzz_reboot_receive
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_reboot_receive.cpp
  LINK zelrestart_rules
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_reboot_receive)
