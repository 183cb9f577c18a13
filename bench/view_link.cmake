# 32 KB messages through zellink and the proxy's view link in both
# directions against raw loopback TCP; the proxy's memory while a tool stops
# reading.
if(TARGET zellink AND TARGET zelrelay AND TARGET zel_refagent)
  zel_bench(view_link_bench SOURCES view_link.cpp LINK zellink zel_refagent zel_shared zel_kernel)
  add_dependencies(view_link_bench zelrelay)
endif()
