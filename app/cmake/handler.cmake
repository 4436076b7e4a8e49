# All that the app decides, which needs no window.

dorvik_library(dorvik_app
  SOURCES
    src/desktop.cpp
    src/fixture/player.cpp
    src/fixture/samples.cpp
    src/handler/app_state.cpp
    src/handler/connection.cpp
    src/handler/host_list.cpp
    src/handler/invites.cpp
    src/instance.cpp
    src/options.cpp
    src/page/assets.cpp
    src/page/frames.cpp
    src/page/messages.cpp
    src/page/pairing_link.cpp
    src/page/policy.cpp
    src/page/request.cpp
    src/page/session_messages.cpp
    src/window/rendering.cpp
    src/workers/host_program.cpp
    src/workers/session_routing.cpp
    src/workers/session_thread.cpp
  PUBLIC dorvik_account dorvik_app_decode dorvik_shared dorvik_viewer)

set(web_client ${PROJECT_SOURCE_DIR}/web-client)
file(GLOB_RECURSE web_assets CONFIGURE_DEPENDS RELATIVE ${web_client}/app ${web_client}/app/*)
dorvik_embed(dorvik_app dorvik::app::web_assets ${web_client}/app ${web_assets})
dorvik_embed(dorvik_app dorvik::app::embedded_fixture_script ${web_client} fixture.js)

dorvik_test(app_test
  SOURCES tests/handler_test.cpp tests/page_test.cpp tests/start_up_test.cpp tests/workers_test.cpp
  LIBRARIES dorvik_app)
