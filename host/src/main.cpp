#include <string_view>
#include <vector>

#include "host/src/shell/host_main.h"

int main(int count, char** words) {
  const std::vector<std::string_view> arguments(words + 1, words + count);
  return dorvik::host::host_entry(arguments);
}
