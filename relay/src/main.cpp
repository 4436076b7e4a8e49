// dorvik-relay. It keeps nothing, so the default action of any signal is a clean way to stop it.
#include <vector>

#include "base/src/log.h"
#include "base/src/runtime.h"
#include "relay/src/options.h"

namespace dorvik::relay {
namespace {

const Logger kLog("dorvik_relay");

Result<> run(const std::vector<std::string_view>& arguments) {
  const auto options = parse_options(arguments);
  if (!options) return fail("{} (usage: {})", options.error(), kUsage);

  const auto filter = LogFilter::parse(env_text("DORVIK_LOG").value_or("info"));
  install_logger(filter.value_or(*LogFilter::parse("info")), write_to_stderr);
  survive_broken_pipes();
  raise_descriptor_limit();

  auto runtime = Runtime::create();
  if (!runtime) return fail(runtime);
  const auto listener = start_server(runtime->executor(), *options);
  if (!listener) return fail(listener);
  kLog.info("listening", field("address", listener->address()));
  runtime->block_on(sleep_until(kNever));
  return {};
}

}  // namespace
}  // namespace dorvik::relay

int main(int argc, char** argv) {
  const auto outcome = dorvik::relay::run({argv + std::min(argc, 1), argv + argc});
  if (!outcome) dorvik::write_to_stderr(fmt::format("dorvik-relay: {}\n", outcome.error()));
  return outcome ? 0 : 1;
}
