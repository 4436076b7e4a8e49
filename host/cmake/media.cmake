# The way of a picture from the screen to the connection, and of input back to the screen.

dorvik_library(dorvik_annexb SOURCES src/shared/annexb.cpp PUBLIC dorvik_base)
dorvik_library(dorvik_av SOURCES src/shared/av.cpp PUBLIC dorvik_base PkgConfig::ffmpeg)

# Streams, their queue and their sender. Knows nothing of X or of encoders.
dorvik_library(dorvik_host_video
  SOURCES src/video/capture_job.cpp src/video/queue.cpp
  PUBLIC dorvik_proto)

# The X server: the display list, the capture loop with its encoders, and the input thread.
add_library(dorvik_host_media INTERFACE)
target_link_libraries(dorvik_host_media INTERFACE dorvik_host_video)
