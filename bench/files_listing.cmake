if(TARGET zelfiles_window)
  zel_bench(files_listing_bench
    SOURCES ${CMAKE_SOURCE_DIR}/bench/files_listing.cpp
    LINK zelfiles_window zel_refagent zel_refagent_ft_channel)
  if(TARGET zelrelay)
    add_dependencies(files_listing_bench zelrelay)
  endif()
endif()
