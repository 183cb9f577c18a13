# Helpers that every subsystem uses to declare its targets.

# Where installation puts the deliverables: every program and library in one
# directory (as in the build's bin/), so that each finds its companions beside
# itself; the operator's commands get a link in bin/.
set(ZEL_INSTALL_DIR "lib/zel")

# zel_library(name [SHARED|STATIC] [INSTALL] SOURCES ... [LINK ...])
# INSTALL: a deliverable shared library, installed into ZEL_INSTALL_DIR.
function(zel_library name)
  cmake_parse_arguments(ARG "SHARED;STATIC;INSTALL" "" "SOURCES;LINK;PUBLIC_LINK" ${ARGN})
  set(kind STATIC)
  if(ARG_SHARED)
    set(kind SHARED)
  endif()
  add_library(${name} ${kind} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE zel_warnings ${ARG_LINK} PUBLIC ${ARG_PUBLIC_LINK})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
  if(kind STREQUAL "SHARED")
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
  endif()
  if(ARG_INSTALL)
    zel_install_target(${name})
  endif()
endfunction()

# zel_program(name [INSTALL] [COMMAND] SOURCES ... [LINK ...])
# INSTALL: a deliverable program, installed into ZEL_INSTALL_DIR; COMMAND: one
# the operator runs, which also gets a link in bin/.
function(zel_program name)
  cmake_parse_arguments(ARG "INSTALL;COMMAND" "" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE zel_warnings ${ARG_LINK})
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}")
  if(ARG_INSTALL OR ARG_COMMAND)
    zel_install_target(${name})
  endif()
  if(ARG_COMMAND)
    zel_install_command_link(${name})
  endif()
endfunction()

# Installs a program or shared library into ZEL_INSTALL_DIR and lists it in
# the global property ZEL_INSTALLED_TARGETS (which the installation test reads).
function(zel_install_target name)
  install(TARGETS ${name} RUNTIME DESTINATION "${ZEL_INSTALL_DIR}"
                          LIBRARY DESTINATION "${ZEL_INSTALL_DIR}")
  set_property(GLOBAL APPEND PROPERTY ZEL_INSTALLED_TARGETS ${name})
endfunction()

# A link bin/<program> -> ../lib/zel/<program>. The programs find their
# companions from their own file, which the kernel resolves through the link.
function(zel_install_command_link program)
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${program}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(CREATE_LINK \"../${ZEL_INSTALL_DIR}/${program}\" \"\${link}\" SYMBOLIC)
    message(STATUS \"Installing: \${link} -> ../${ZEL_INSTALL_DIR}/${program}\")")
endfunction()

# zel_catalogues(FILES ...): language catalogues ("<LLL><suffix>.cat") of a
# module, copied beside the module in the build and installed beside it.
function(zel_catalogues)
  cmake_parse_arguments(ARG "" "" "FILES" ${ARGN})
  foreach(file IN LISTS ARG_FILES)
    get_filename_component(source "${file}" ABSOLUTE)
    get_filename_component(file_name "${file}" NAME)
    configure_file("${source}" "${ZEL_OUTPUT_DIR}/${file_name}" COPYONLY)
    install(FILES "${source}" DESTINATION "${ZEL_INSTALL_DIR}")
  endforeach()
endfunction()

# zel_test(name SOURCES ... [LINK ...] [LABELS ...] [TIMEOUT s] [ENVIRONMENT VAR=value ...]
#          [RUN_SERIAL])
# A GoogleTest program registered with ctest. Each test gets its own
# kernel-object namespace and registry so that tests run side by side, and
# ends the proxies left in its namespace when its tests have run. No test
# reaches the machine's keyboard filter service (ZELKBD_SOCKET names none).
# With ZEL_BUILD_TESTS off the program is still declared (so a folder may add
# properties to it) but is neither built by default nor registered.
function(zel_test name)
  cmake_parse_arguments(ARG "RUN_SERIAL" "TIMEOUT" "SOURCES;LINK;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT ZEL_BUILD_TESTS)
    add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  else()
    add_executable(${name} ${ARG_SOURCES})
  endif()
  target_link_libraries(${name} PRIVATE zel_warnings GTest::gtest GTest::gtest_main
                                        zel_test_cleanup ${ARG_LINK})
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}")
  if(NOT ZEL_BUILD_TESTS)
    return()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  # The namespace names the build tree too, so two checkouts can run the same
  # test at once without meeting each other's proxy.
  string(MD5 tree_hash "${CMAKE_BINARY_DIR}")
  string(SUBSTRING "${tree_hash}" 0 8 tree_hash)
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    LABELS "${ARG_LABELS}"
    ENVIRONMENT "ZEL_NAMESPACE=ctest-${tree_hash}-${name};ZEL_REGISTRY_DIR=${CMAKE_BINARY_DIR}/test-registry/${name};QT_QPA_PLATFORM=offscreen;ZELKBD_SOCKET=${CMAKE_BINARY_DIR}/no-keyboard-filter")
  if(ARG_ENVIRONMENT)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT ${ARG_ENVIRONMENT})
  endif()
  if(ARG_RUN_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

# zel_fuzz(name SOURCES ... [LINK ...] [CORPUS dir])
# With ZEL_FUZZ the target is a libFuzzer program. Otherwise it is linked with a
# small driver that replays the checked-in corpus, and ctest runs it so every
# seed stays a regression test.
function(zel_fuzz name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE zel_warnings ${ARG_LINK})
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}")
  if(ZEL_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${name} PRIVATE zel_fuzz_replay)
  endif()
  if(ZEL_BUILD_TESTS AND ARG_CORPUS)
    add_test(NAME ${name}_corpus COMMAND ${name} "${ARG_CORPUS}")
    set_tests_properties(${name}_corpus PROPERTIES TIMEOUT 300 LABELS fuzz)
  endif()
endfunction()

# zel_bench(name SOURCES ... [LINK ...]): a benchmark program, never run by ctest.
# With ZEL_BUILD_BENCH off it is declared but not built by default.
function(zel_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  if(ZEL_BUILD_BENCH)
    add_executable(${name} ${ARG_SOURCES})
  else()
    add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  endif()
  target_link_libraries(${name} PRIVATE zel_warnings ${ARG_LINK})
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}")
endfunction()
