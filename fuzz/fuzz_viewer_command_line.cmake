if(TARGET zelconsole_rules)
  zel_fuzz(fuzz_viewer_command_line
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_viewer_command_line.cpp
    LINK zelconsole_rules
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_viewer_command_line)
endif()
