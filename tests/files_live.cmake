# The file-transfer browser library's exports against the reference agent
# through zellink and the real zelrelay proxy: shared connections, a lost
# link, batch lists (through the viewer's batch runner), remote execute and
# hostile agents.
if(TARGET zelfiles AND TARGET zelrelay AND TARGET zel_refagent_ft_channel AND TARGET zelconsole_rules)
  zel_test(files_live_test
    SOURCES files_live_test.cpp
    LINK zelfiles zellink zel_refagent_ft_channel zelconsole_rules
    LABELS integration
    TIMEOUT 300)
  add_dependencies(files_live_test zelrelay)
endif()
