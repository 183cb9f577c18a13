# Keyboard capture on Wayland without the keyboard filter service, end to
# end: the viewer on a headless sway (which offers the shortcuts inhibitor),
# the real zelrelay and the reference agent.
find_program(ZEL_SWAY sway)
if(TARGET zelconsole_core AND TARGET zelscreen AND TARGET zel_refagent_scene
   AND ZEL_WAYLAND_SHORTCUTS_INHIBIT AND ZEL_SWAY)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  zel_test(kbd_wayland_live_test
    SOURCES kbd_wayland_live_test.cpp
    LINK zelconsole_core zel_refagent_scene Qt6::Test
    LABELS integration
    TIMEOUT 300
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan_qt_wayland.supp")
  add_dependencies(kbd_wayland_live_test zelscreen zelstats zelregsvr zelrelay)
endif()
