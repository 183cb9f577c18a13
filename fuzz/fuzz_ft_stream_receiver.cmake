zel_fuzz(fuzz_ft_stream_receiver
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/fuzz_ft_stream_receiver.cpp
  LINK zel_ftengine_core
  CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/fuzz_ft_stream_receiver)
