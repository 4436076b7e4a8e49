# The way of a picture from the session to the screen.

# Decoding, and all else that needs no window.
dorvik_library(dorvik_app_decode
  SOURCES
    src/decode/bench.cpp
    src/decode/decoder.cpp
    src/surface/decode_thread.cpp
    src/surface/frame_slot.cpp
    src/surface/geometry.cpp
    src/surface/latency.cpp
    src/surface/packet_queue.cpp
  PUBLIC dorvik_av dorvik_viewer
  PRIVATE dorvik_annexb)

# The area under the page, drawn with GL or on the processor.
dorvik_library(dorvik_app_surface
  SOURCES
    src/surface/image_painter.cpp
    src/surface/painter.cpp
    src/surface/picture_changes.cpp
    src/surface/video_surface.cpp
  PUBLIC dorvik_app_decode PkgConfig::gtk
  PRIVATE PkgConfig::epoxy)

dorvik_test_library(dorvik_test_video
  SOURCES tests/support/video.cpp
  PRIVATE dorvik_annexb dorvik_av dorvik_host_media dorvik_test_support)

dorvik_test(app_picture_test
  SOURCES
    tests/decode_thread_test.cpp
    tests/decoder_test.cpp
    tests/latency_test.cpp
    tests/surface_test.cpp
  LIBRARIES dorvik_app_surface dorvik_test_video PkgConfig::epoxy)
