# Screen latency of remote control (the agent's order to the screen window's
# paint of it, through zelrelay, zellink and the session loop) while the
# agent's desktop is idle, plays its scene or keeps the view drawing fills,
# text or lines, beside the toolkit's own update-to-paint and a loopback TCP
# round trip. Prints medians and 99th percentiles.
if(TARGET zel_screen_control AND TARGET zelrelay AND TARGET zel_refagent_scene)
  zel_bench(screen_latency_bench SOURCES screen_latency.cpp
    LINK zel_screen_control zel_refagent_scene zel_shared zel_kernel)
  add_dependencies(screen_latency_bench zelrelay)
endif()
