# The command lines of the tools, run as the operator runs them: --help,
# --version, errors that name the bad argument, and zelview's ends.
if(TARGET zelquery AND TARGET zelview AND TARGET zelagent AND TARGET zel_refagent)
  find_package(Qt6 REQUIRED COMPONENTS Gui)
  zel_test(tool_command_lines_test
    SOURCES tool_command_lines_test.cpp
    LINK zel_refagent zel_refagent_scene zel_options zellink Qt6::Gui
    LABELS integration
    TIMEOUT 180
    ENVIRONMENT
      "QT_QPA_PLATFORM=offscreen"
      "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/remoteview/tests/lsan_qt.supp")
  add_dependencies(tool_command_lines_test zelquery zelview zelagent zelreg zelregsvr zelrelay)
endif()
