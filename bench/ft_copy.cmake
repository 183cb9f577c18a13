zel_bench(ft_copy_bench
  SOURCES ${CMAKE_SOURCE_DIR}/bench/ft_copy.cpp
  LINK zelcopy zel_refagent_ft_channel zellink)
if(TARGET zelrelay)
  add_dependencies(ft_copy_bench zelrelay)
endif()
