# The remote view against the real zelrelay and the reference agent's scene,
# in the screen window (Qt's offscreen platform).
if(TARGET zel_screen_window AND TARGET zelrelay AND TARGET zel_refagent_scene)
  zel_test(view_live_test
    SOURCES view_live_test.cpp
    LINK zel_screen_window zel_refagent_scene zellink
    LABELS integration
    TIMEOUT 120
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/remoteview/tests/lsan_qt.supp")
  add_dependencies(view_live_test zelrelay)
endif()
