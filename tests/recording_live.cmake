# A session recorded from the reference agent through zelrelay, played back.
if(TARGET zel_recording AND TARGET zelrelay AND TARGET zel_refagent_scene)
  zel_test(recording_live_test
    SOURCES recording_live_test.cpp
    LINK zel_recording zel_screen_window zel_refagent_scene zellink
    LABELS integration
    TIMEOUT 180
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/remoteview/tests/lsan_qt.supp")
  add_dependencies(recording_live_test zelrelay)
endif()
