# Input latency of remote control (key event in the screen window to key
# record at the reference agent, through zellink and zelrelay) while the
# agent's desktop is idle, plays its scene and floods the view, beside a
# plain loopback TCP round trip. Prints medians and 99th percentiles.
if(TARGET zel_screen_control AND TARGET zelrelay AND TARGET zel_refagent_scene)
  zel_bench(control_latency_bench SOURCES control_latency.cpp
    LINK zel_screen_control zel_refagent_scene)
  add_dependencies(control_latency_bench zelrelay)
endif()
