if(TARGET zelfiles)
  zel_bench(files_batch_bench
    SOURCES ${CMAKE_SOURCE_DIR}/bench/files_batch.cpp
    LINK zelfiles zellink zel_refagent_ft_channel)
  if(TARGET zelrelay)
    add_dependencies(files_batch_bench zelrelay)
  endif()
endif()
