# The account and the update check: all that the app asks of the web.

dorvik_library(dorvik_account
  SOURCES
    src/account/backend.cpp
    src/account/records.cpp
    src/account/state.cpp
    src/account/workers.cpp
    src/https.cpp
    src/update.cpp
  PUBLIC dorvik_proto
  PRIVATE dorvik_account_store PkgConfig::curl)

dorvik_test(account_test
  SOURCES tests/account_test.cpp tests/https_test.cpp
  LIBRARIES dorvik_account dorvik_account_store dorvik_test_keyring)
