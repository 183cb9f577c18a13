# Pasting a 10 MB picture and a 100 MB file from the agent's clipboard
# (remote view control, zelrelay, libzelboard.so, zelboard-host, xclip on
# Xvfb) beside a loopback TCP copy of the same bytes.
if(TARGET zel_screen_control AND TARGET zelrelay AND TARGET zel_refagent_clip AND TARGET zelboard)
  zel_bench(clipboard_paste_bench SOURCES clipboard_paste.cpp
    LINK zel_screen_control zel_refagent_clip zel_clipboard_sync zel_registry)
  add_dependencies(clipboard_paste_bench zelrelay zelboard zelboard-host)
endif()
