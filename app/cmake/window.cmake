# The window, and the start-up that opens it.

dorvik_library(dorvik_app_window
  SOURCES
    src/app_main.cpp
    src/window/app_window.cpp
    src/window/see_through.cpp
    src/window/toolkit.cpp
    src/window/web_view.cpp
  PUBLIC dorvik_app dorvik_app_surface
  PRIVATE dorvik_annexb dorvik_window_icon PkgConfig::webkit)

dorvik_program(dorvik-app SOURCES src/main.cpp LIBRARIES dorvik_app_window)

dorvik_test(app_web_view_test SOURCES tests/web_view_test.cpp LIBRARIES dorvik_app_window)
