# Messages through zellink and the proxy's datagram view link at 0 %, 2 % and
# 10 % loss (25 % reordering, 5 ms each way), beside the TCP view link.
if(TARGET zellink AND TARGET zelrelay AND TARGET zel_refagent)
  zel_bench(datagram_link_bench SOURCES datagram_link.cpp LINK zellink zel_refagent zel_shared)
  add_dependencies(datagram_link_bench zelrelay)
endif()
