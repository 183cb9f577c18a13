# The clipboards in step end to end: the remote view control, the
# real zelrelay and zelboard-host on an Xvfb display, the reference agent's
# clipboard, and xclip as the local program that copies and pastes.
if(TARGET zelconsole_core AND TARGET zelscreen AND TARGET zel_refagent_clip AND TARGET zelboard)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  zel_test(clipboard_live_test
    SOURCES clipboard_live_test.cpp
    LINK zelconsole_core zel_refagent_clip zel_refagent_scene zel_clipboard_sync zel_qt_test_main
         Qt6::Test
    LABELS integration
    TIMEOUT 300
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/remoteview/tests/lsan_qt.supp")
  add_dependencies(clipboard_live_test zelscreen zelstats zelregsvr zelrelay zelboard zelboard-host)
endif()
