zel_fuzz(fuzz_ft_icons
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/fuzz_ft_icons.cpp
  LINK zel_ftengine_core
  CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/fuzz_ft_icons)
