# The remote files window against the reference agent's file-transfer
# server through zellink and the real zelrelay proxy: the tree, list,
# columns and sorting, copy jobs both ways with conflicts, cancel, drag and
# drop with text/uri-list, delete and rename.
if(ZEL_BUILD_TESTS AND TARGET zelfiles_window AND TARGET zel_refagent_ft_channel AND TARGET zel_qt_test_main)
  find_package(Qt6 REQUIRED COMPONENTS Test Widgets)
  zel_test(files_window_live_test
    SOURCES files_window_live_test.cpp
    LINK zelfiles_window zel_refagent zel_refagent_ft_channel zel_qt_test_main Qt6::Test
    LABELS integration
    TIMEOUT 300)
  add_dependencies(files_window_live_test zelrelay)
endif()
