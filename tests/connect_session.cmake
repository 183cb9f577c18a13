# ConnectToClient and the session messages against the real zelrelay and
# reference agents on 127/8 addresses other than 127.0.0.1, each agent on an
# address and a four-digit port found at run time.
if(TARGET zellink AND TARGET zelrelay AND TARGET zel_refagent)
  zel_test(connect_sequence_test
    SOURCES connect_sequence_test.cpp
    LINK zellink zel_refagent
    LABELS integration
    TIMEOUT 300)
  add_dependencies(connect_sequence_test zelrelay)
endif()
if(TARGET zellink AND TARGET zelrelay AND TARGET zel_refagent)
  zel_test(connect_permission_test
    SOURCES connect_permission_test.cpp
    LINK zellink zel_refagent zel_registry
    LABELS integration
    TIMEOUT 300)
  add_dependencies(connect_permission_test zelrelay)
endif()
# A stand-in for the core service client library, in a directory of its own
# so that it never takes the place of the real one beside zellink.
if(TARGET zellink AND TARGET zelrelay AND TARGET zel_refagent)
  add_library(fake_core_service SHARED fake_core_service.cpp)
  target_link_libraries(fake_core_service PRIVATE zel_warnings zel_texts)
  target_include_directories(fake_core_service PRIVATE "${CMAKE_SOURCE_DIR}")
  set_target_properties(fake_core_service PROPERTIES
    OUTPUT_NAME zelgate
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/test-companions/fake-core"
    CXX_VISIBILITY_PRESET hidden)
  zel_test(connect_credentials_test
    SOURCES connect_credentials_test.cpp
    LINK zellink zel_refagent zel_registry
    LABELS integration
    TIMEOUT 300)
  target_compile_definitions(connect_credentials_test PRIVATE
    FAKE_CORE_DIRECTORY="${CMAKE_BINARY_DIR}/test-companions/fake-core")
  add_dependencies(connect_credentials_test zelrelay fake_core_service)
endif()
if(TARGET zellink AND TARGET zelrelay AND TARGET zel_refagent)
  zel_test(connect_code_test
    SOURCES connect_code_test.cpp
    LINK zellink zel_refagent
    LABELS integration
    TIMEOUT 300)
  add_dependencies(connect_code_test zelrelay)
endif()
if(TARGET zellink AND TARGET zelrelay AND TARGET zel_refagent)
  zel_test(connect_messages_test
    SOURCES connect_messages_test.cpp
    LINK zellink zel_refagent
    LABELS integration
    TIMEOUT 300)
  add_dependencies(connect_messages_test zelrelay)
endif()
# The dialogs with Qt's offscreen platform.
find_package(Qt6 COMPONENTS Widgets)
if(Qt6Widgets_FOUND AND TARGET zellink AND TARGET zelrelay AND TARGET zel_refagent AND TARGET zellinkui)
  zel_test(connect_dialogs_test
    SOURCES connect_dialogs_test.cpp
    LINK zellink zel_refagent zel_registry zel_system Qt6::Widgets
    LABELS integration
    TIMEOUT 300)
  target_compile_definitions(connect_dialogs_test PRIVATE
    FAKE_CORE_DIRECTORY="${CMAKE_BINARY_DIR}/test-companions/fake-core")
  add_dependencies(connect_dialogs_test zelrelay zellinkui fake_core_service)
endif()
if(Qt6Widgets_FOUND AND TARGET zellink AND TARGET zellinkui)
  # A copy of zellink and its dialog library without the proxy program.
  zel_test(start_failure_ui_test
    SOURCES start_failure_ui_test.cpp
    LINK zel_system Qt6::Widgets ${CMAKE_DL_LIBS})
  target_compile_definitions(start_failure_ui_test PRIVATE
    ZELLINK_FILE="$<TARGET_FILE:zellink>" ZELLINKUI_FILE="$<TARGET_FILE:zellinkui>")
  add_dependencies(start_failure_ui_test zellink zellinkui)
endif()
