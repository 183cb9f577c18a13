# Installation into a prefix: every deliverable lands in lib/zel with run
# paths of its own directory, the commands get links in bin/, the component
# libraries are registered as installed, and the installed programs run.
# The deliverables are declared by the subsystems, which come before tests/.
if(TARGET zelconsole AND TARGET zelquery AND TARGET zel_refagent)
  get_property(installed_targets GLOBAL PROPERTY ZEL_INSTALLED_TARGETS)
  get_property(component_files GLOBAL PROPERTY ZEL_COMPONENT_LIBRARIES)
  set(installed_files)
  foreach(target IN LISTS installed_targets)
    list(APPEND installed_files "$<TARGET_FILE_NAME:${target}>")
  endforeach()
  string(JOIN ":" installed_files ${installed_files})
  string(JOIN ":" component_files ${component_files})

  zel_test(install_test
    SOURCES install_test.cpp
    LINK zel_components zel_registry zel_refagent
    LABELS integration
    TIMEOUT 300)
  target_compile_definitions(install_test PRIVATE
    "ZEL_CMAKE_COMMAND=\"${CMAKE_COMMAND}\""
    "ZEL_BUILD_DIRECTORY=\"${CMAKE_BINARY_DIR}\""
    "ZEL_INSTALL_SUBDIRECTORY=\"${ZEL_INSTALL_DIR}\""
    "ZEL_INSTALLED_FILES=\"${installed_files}\""
    "ZEL_COMPONENT_FILES=\"${component_files}\"")
  add_dependencies(install_test ${installed_targets})
endif()
