if(TARGET zellaunch_rules AND TARGET zelconsole_rules)
  zel_fuzz(fuzz_launch_url
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_launch_url.cpp
    LINK zellaunch_rules zelconsole_rules
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_launch_url)
endif()
