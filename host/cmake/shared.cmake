# What both programs link.

dorvik_library(dorvik_shared
  SOURCES
    src/shared/devices.cpp
    src/shared/instance.cpp
    src/shared/keyring.cpp
    src/shared/network.cpp
    src/shared/onboarding.cpp
    src/shared/secret_key.cpp
    src/shared/sibling.cpp
    src/shared/store.cpp
  PUBLIC dorvik_proto
  PRIVATE PkgConfig::secret)

dorvik_library(dorvik_annexb SOURCES src/shared/annexb.cpp PUBLIC dorvik_base)
dorvik_library(dorvik_av SOURCES src/shared/av.cpp PUBLIC dorvik_base PkgConfig::ffmpeg)
dorvik_library(dorvik_lan SOURCES src/shared/lan.cpp PUBLIC dorvik_base)

dorvik_library(dorvik_window_icon
  SOURCES src/shared/window_icon.cpp
  PUBLIC dorvik_base PkgConfig::gtk)
dorvik_embed(dorvik_window_icon dorvik::shared::embedded_icon
  ${PROJECT_SOURCE_DIR}/packaging/icons tessary.png)

dorvik_test_library(dorvik_test_keyring
  SOURCES tests/support/keyring.cpp
  PUBLIC dorvik_test_support)

dorvik_test(host_shared_test
  SOURCES tests/shared/instance_test.cpp tests/shared/secret_key_test.cpp tests/shared/store_test.cpp
  LIBRARIES dorvik_shared dorvik_test_keyring)
