#include <string_view>
#include <vector>

#include "app/src/app_main.h"
#include "base/src/os.h"
#include "proto/src/build_settings.h"

int main(int argc, char** argv) {
  dorvik::survive_broken_pipes();
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  if (arguments.size() == 1 && (arguments[0] == "--version" || arguments[0] == "-V")) {
    fmt::print("dorvik-app {}\n", dorvik::proto::kBuildSettings.version);
    return 0;
  }
  return dorvik::app::app_main(arguments);
}
