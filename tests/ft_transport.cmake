# The file-transfer engine over the real session transport: zellink, the
# zelrelay proxy and the reference agent's view link, channel 3.
if(TARGET zellink AND TARGET zelrelay AND TARGET zelcopy AND TARGET zel_refagent_ft_channel)
  zel_test(ft_transport_test
    SOURCES ft_transport_test.cpp
    LINK zelcopy zellink zel_refagent_ft_channel
    LABELS integration
    TIMEOUT 300
    # The datagram case runs under injected loss with shortened retransmission
    # timings: alone, so that other tests do not starve it of CPU.
    RUN_SERIAL)
  add_dependencies(ft_transport_test zelrelay)
endif()
