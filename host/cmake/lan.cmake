dorvik_library(dorvik_lan SOURCES src/shared/lan.cpp PUBLIC dorvik_base)

dorvik_library(dorvik_host_lan SOURCES src/lan.cpp PUBLIC dorvik_lan dorvik_mdns dorvik_proto)

dorvik_test(host_lan_test SOURCES tests/lan_test.cpp LIBRARIES dorvik_host_lan)
