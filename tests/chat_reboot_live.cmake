# The chat and reboot controls through their registered libraries, against
# the real zelrelay and the reference agent's user (Qt's offscreen platform).
if(TARGET chatter AND TARGET zelrestart AND TARGET zelrelay)
  zel_test(chat_live_test
    SOURCES chat_live_test.cpp
    LINK zel_components zellink zel_refagent zel_system zel_qt_test_main Qt6::Test
    LABELS integration
    TIMEOUT 300)
  add_dependencies(chat_live_test chatter zelregsvr zelrelay)

  # The acceptance time-out takes its 10 s; alone so the others need not wait.
  zel_test(chat_acceptance_test
    SOURCES chat_acceptance_test.cpp
    LINK zel_components zellink zel_refagent zel_qt_test_main Qt6::Test
    LABELS integration
    TIMEOUT 120)
  add_dependencies(chat_acceptance_test chatter zelregsvr zelrelay)

  zel_test(reboot_live_test
    SOURCES reboot_live_test.cpp
    LINK zel_components zellink zel_refagent zel_registry zel_qt_test_main Qt6::Test
    LABELS integration
    TIMEOUT 300)
  add_dependencies(reboot_live_test zelrestart zelregsvr zelrelay)
endif()
