# The way of a picture from the session to the screen.

# Decoding, and all else that needs no window.
dorvik_library(dorvik_app_decode
  SOURCES
    src/surface/geometry.cpp
  PUBLIC dorvik_av dorvik_viewer
  PRIVATE dorvik_annexb)

# The GL area.
add_library(dorvik_app_surface INTERFACE)
target_link_libraries(dorvik_app_surface INTERFACE dorvik_app_decode PkgConfig::gtk)
