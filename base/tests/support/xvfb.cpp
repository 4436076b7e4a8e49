#include "base/tests/support/xvfb.h"

#include <csignal>

namespace dorvik::test {
namespace {

std::vector<std::string> xvfb_command(const std::string& screen,
                                      const std::vector<std::string>& options) {
  // With -displayfd it takes a free display, and prints the number once it accepts clients.
  std::vector<std::string> command{"Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", screen};
  command.insert(command.end(), options.begin(), options.end());
  return command;
}

}  // namespace

Xvfb::Xvfb(const std::string& screen, const std::vector<std::string>& options)
    : server_(xvfb_command(screen, options)), display_("DISPLAY", ":" + must(server_.read_line())) {
  survive_broken_pipes();
}

void Xvfb::resize(unsigned width, unsigned height) {
  shell(fmt::format(
      "xrandr | grep -q ' {0}x{1} ' || "
      "{{ xrandr --newmode {0}x{1} 0 {0} 0 0 0 {1} 0 0 0 && xrandr --addmode screen {0}x{1}; }} && "
      "xrandr -s {0}x{1}",
      width, height));
}

void Xvfb::kill() {
  ::kill(server_.pid(), SIGKILL);
  server_.wait();
}

}  // namespace dorvik::test
