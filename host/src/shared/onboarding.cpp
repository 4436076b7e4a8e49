#include "host/src/shared/onboarding.h"

#include "base/src/json.h"
#include "base/src/log.h"
#include "host/src/shared/devices.h"
#include "host/src/shared/store.h"

namespace dorvik::shared {
namespace {

const Logger kLog("dorvik_host::store");

constexpr auto kProgressFile = "onboarding.json";

Result<Funnel> read_funnel(const Json& json) {
  JsonRecord record(json, "struct Funnel");
  const auto counts = record.finish(record.required<Json>("counts"));
  if (!counts) return fail(counts);
  if (!counts->is_object()) return wrong_json_type(*counts, "a map");
  Funnel funnel;
  for (const auto& [key, value] : counts->items()) {
    const auto count = json_as<std::uint64_t>(value);
    if (!count) return fail(count);
    funnel.counts[key] = *count;
  }
  return funnel;
}

Progress default_progress(const Path& dir) {
  return {.first_run_done = !load_approved_devices(dir).devices().empty()};
}

}  // namespace

std::string serialize_progress(const Progress& progress) {
  return json_text({
      {"first_run_done", progress.first_run_done},
      {"dismissed", progress.dismissed},
      {"funnel", {{"counts", progress.funnel.counts}}},
  });
}

Result<Progress> parse_progress(std::string_view text) {
  const auto json = parse_json(text);
  if (!json) return fail(json);
  JsonRecord record(*json, "struct Progress");
  auto progress = record.finish(Progress{
      .first_run_done = record.defaulted<bool>("first_run_done"),
      .dismissed = record.defaulted<bool>("dismissed"),
  });
  if (!progress || !json->contains("funnel")) return progress;
  auto funnel = read_funnel(json->at("funnel"));
  if (!funnel) return fail(funnel);
  progress->funnel = std::move(*funnel);
  return progress;
}

Progress load_onboarding_progress(const Path& dir) {
  const auto contents = read_file_if_exists(dir / kProgressFile);
  if (contents && !*contents) return default_progress(dir);
  auto progress = contents ? parse_progress(chars_of(**contents)) : fail(contents);
  if (progress) return std::move(*progress);
  kLog.error("onboarding progress unreadable, starting fresh: {}", progress.error());
  return default_progress(dir);
}

Result<> write_onboarding_progress(const Path& dir, const Progress& progress) {
  return write_atomically(dir / kProgressFile, bytes_of(serialize_progress(progress)));
}

}  // namespace dorvik::shared
