# What an operator fixes at build time. The defaults lie under a reserved domain, so that a build
# nobody configured sends nothing to a stranger.

set(DORVIK_SITE_HOST "tessary.example" CACHE STRING
    "Host of the web site, the update manifest and the downloads")
set(DORVIK_AUTH_URL "https://account-auth-api.tessary.example" CACHE STRING
    "Base address of the auth service")
set(DORVIK_AUTH_KEY "sb_publishable_placeholder-set-DORVIK_AUTH_KEY" CACHE STRING
    "Publishable API key of the auth service")
set(DORVIK_ACCOUNT_URL "https://id.tessary.example" CACHE STRING
    "Base address of the account service")
set(DORVIK_RELAY_URLS "https://relay.tessary.example" CACHE STRING
    "https URLs of the relay servers, separated by commas; empty for none")

# dorvik_settings(<name> <relay urls>)
# Compiles the settings into an object that only executables link, so that the tests can link the
# programs a second time with a relay of their own.
function(dorvik_settings name relay_urls)
  configure_file(${PROJECT_SOURCE_DIR}/proto/src/build_settings.cpp.in ${name}.cpp @ONLY)
  add_library(${name} OBJECT ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

dorvik_settings(dorvik_settings "${DORVIK_RELAY_URLS}")
if(BUILD_TESTING)
  dorvik_settings(dorvik_test_settings "")
endif()
