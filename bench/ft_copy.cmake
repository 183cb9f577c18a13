zel_bench(ft_copy_bench
  SOURCES ${CMAKE_SOURCE_DIR}/bench/ft_copy.cpp
  LINK zelcopy zel_refagent_ft)
