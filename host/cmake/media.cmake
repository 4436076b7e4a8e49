# The way of a picture from the screen to the connection, and of input back to the screen.

# Streams, their queue and their sender. Knows nothing of X or of encoders.
dorvik_library(dorvik_host_video
  SOURCES
    src/video/capture_job.cpp
    src/video/frame_sender.cpp
    src/video/queue.cpp
    src/video/sent_frames.cpp
    src/video/stream.cpp
    src/video/stream_handle.cpp
  PUBLIC dorvik_host_net)

# The X server: the display list, the capture loop with its encoders, and the input thread.
dorvik_library(dorvik_host_media
  SOURCES
    src/avcodec/benchmark.cpp
    src/avcodec/converter.cpp
    src/avcodec/encoder.cpp
    src/capture_linux/capture_loop.cpp
    src/capture_linux/handover.cpp
    src/capture_linux/pacer.cpp
    src/capture_linux/stale_parts.cpp
    src/capture_linux/stats.cpp
    src/inject/input_queue.cpp
    src/inject/input_thread.cpp
    src/inject/scancodes.cpp
    src/inject/tracker.cpp
    src/x11/display.cpp
    src/x11/injector.cpp
    src/x11/keymap.cpp
    src/x11/screen_capture.cpp
  PUBLIC dorvik_host_video
  PRIVATE dorvik_annexb dorvik_av PkgConfig::xcb)

dorvik_test(host_media_test
  SOURCES
    tests/media/annexb_test.cpp
    tests/media/capture_test.cpp
    tests/media/encoder_test.cpp
    tests/media/input_queue_test.cpp
    tests/media/input_test.cpp
    tests/media/pacing_test.cpp
    tests/media/repeats_test.cpp
    tests/media/sent_frames_test.cpp
    tests/media/stream_test.cpp
    tests/media/tracker_test.cpp
  LIBRARIES dorvik_annexb dorvik_av dorvik_host_media dorvik_test_transport PkgConfig::xcb)
