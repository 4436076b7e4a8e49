// dorvik-app from its command line to its event loop.
#pragma once

#include <span>
#include <string_view>

namespace dorvik::app {

/// Takes the arguments after the program's name, and gives the exit status of a start that ends
/// early. Once the window has opened it does not return: the event loop's end is the process's.
int app_main(std::span<const std::string_view> arguments);

}  // namespace dorvik::app
