# Key to screen change against a text-mode agent: a key event in the screen
# window until the agent's echo of it is drawn in the view, through the
# remote view control's polls, zellink and zelrelay, beside a loopback TCP
# round trip. Prints the median and the 99th percentile.
if(TARGET zel_screen_control AND TARGET zelrelay)
  zel_bench(textmode_latency_bench SOURCES textmode_latency.cpp
    LINK zel_screen_control zel_refagent)
  add_dependencies(textmode_latency_bench zelrelay)
endif()
