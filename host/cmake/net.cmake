# The way of a viewer from the network to its session.

# The connection layer: the endpoint, the limits on strangers, and one viewer's connection.
dorvik_library(dorvik_host_net
  SOURCES
    src/net/accept.cpp
    src/net/admission_limits.cpp
    src/net/endpoint.cpp
    src/net/net_error.cpp
    src/net/peer_connection.cpp
    src/net/rate_controller.cpp
    src/net/shared_connection.cpp
  PUBLIC dorvik_proto dorvik_transport)

# Admission, pairing and the sessions. Knows nothing of X: the desktop is handed in.
dorvik_library(dorvik_host_session
  SOURCES
    src/pair_gate.cpp
    src/session/accept_loop.cpp
    src/session/admitted.cpp
    src/session/device_name.cpp
    src/session/displays.cpp
    src/session/hub.cpp
    src/session/pairing.cpp
    src/session/session.cpp
    src/window_event.cpp
  PUBLIC dorvik_host_net dorvik_host_video dorvik_lan dorvik_shared)

# The advertisement on the local network.
dorvik_library(dorvik_host_lan SOURCES src/lan.cpp PUBLIC dorvik_lan dorvik_mdns dorvik_proto)

# Puts the sessions together with this computer's files, screen and network.
dorvik_library(dorvik_host_startup
  SOURCES src/network_startup.cpp src/this_computer.cpp
  PUBLIC dorvik_host_lan dorvik_host_media dorvik_host_session)

# A real host inside the test's process, and a peer that follows a script.
dorvik_test_library(dorvik_test_host
  SOURCES tests/support/scripted_peer.cpp tests/support/test_host.cpp tests/support/test_hub.cpp
  PUBLIC dorvik_host_session dorvik_test_support)

dorvik_test(host_session_test
  SOURCES
    tests/lan_test.cpp
    tests/net/admission_limits_test.cpp
    tests/net/connection_quic_test.cpp
    tests/net/rate_controller_test.cpp
    tests/network_startup_test.cpp
    tests/session/device_name_test.cpp
    tests/session/pair_gate_test.cpp
    tests/session/session_quic_test.cpp
    tests/session/session_test.cpp
  LIBRARIES dorvik_host_startup dorvik_test_host dorvik_test_relay)
