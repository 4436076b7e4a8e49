# The connection layer: what the video sender needs too.
dorvik_library(dorvik_host_net
  SOURCES
    src/net/rate_controller.cpp
  PUBLIC dorvik_proto)

# Admission, the sessions and the network's start-up.
dorvik_library(dorvik_host_session
  SOURCES
    src/window_event.cpp
  PUBLIC dorvik_host_net)
