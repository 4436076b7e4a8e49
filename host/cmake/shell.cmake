# The program itself and its window.

dorvik_library(dorvik_host_window
  SOURCES
    src/window/forget_all.cpp
    src/window/frame.cpp
    src/window/onboarding.cpp
    src/window/onboarding_flow.cpp
    src/window/onboarding_pages.cpp
    src/window/pairing_view.cpp
    src/window/prompt_view.cpp
    src/window/qr_matrix.cpp
    src/window/texts.cpp
    src/window/widgets.cpp
    src/window/window.cpp
  PUBLIC dorvik_host_session dorvik_shared PkgConfig::gtk
  PRIVATE dorvik_window_icon PkgConfig::qrencode)
dorvik_embed(dorvik_host_window dorvik::host::window::embedded_style
  ${CMAKE_CURRENT_SOURCE_DIR}/src/window style.css)

dorvik_library(dorvik_host
  SOURCES
    src/shell/headless.cpp
    src/shell/host_main.cpp
    src/shell/logging.cpp
    src/shell/network_thread.cpp
    src/shell/options.cpp
  PUBLIC dorvik_host_startup
  PRIVATE dorvik_host_media dorvik_host_window)

dorvik_program(dorvik-host SOURCES src/main.cpp LIBRARIES dorvik_host)

dorvik_test(host_shell_test
  SOURCES tests/shell/headless_test.cpp tests/shell/onboarding_flow_test.cpp tests/shell/options_test.cpp
    tests/shell/window_test.cpp
  LIBRARIES dorvik_host dorvik_host_window)
