#include "host/src/this_computer.h"

#include <string_view>
#include <utility>

#include "base/src/log.h"
#include "base/src/text.h"

namespace dorvik::host {
namespace {

const Logger kLog("dorvik_host::linux_main");

constexpr std::string_view kGenericName = "Linux PC";

constexpr std::pair<std::string_view, EncoderKind> kShortEncoderNames[] = {
    {"nvenc", EncoderKind::Nvenc}, {"vaapi", EncoderKind::Vaapi}, {"x264", EncoderKind::X264}};

std::string text_or_empty(const Path& file) {
  const auto bytes = read_file(file);
  return bytes && is_utf8(chars_of(*bytes)) ? std::string(chars_of(*bytes)) : "";
}

std::string_view version_id(std::string_view os_release) {
  constexpr std::string_view kKey = "VERSION_ID=";
  for (std::string_view line : split(os_release, '\n')) {
    if (!line.starts_with(kKey)) continue;
    line.remove_prefix(kKey.size());
    if (line.ends_with('\r')) line.remove_suffix(1);
    while (line.starts_with('"')) line.remove_prefix(1);
    while (line.ends_with('"')) line.remove_suffix(1);
    return line;
  }
  return "";
}

}  // namespace

std::string read_host_name(const Path& file) {
  const std::string text = text_or_empty(file);
  const std::string_view name = trim(text);
  return std::string(name.empty() ? kGenericName : name);
}

proto::HostInfo read_os_version(const Path& file) {
  const std::string os_release = text_or_empty(file);
  const auto parts = split(version_id(os_release), '.');
  const auto number = [&parts](std::size_t index) -> std::uint16_t {
    return index < parts.size() ? parse_unsigned<std::uint16_t>(parts[index]).value_or(0) : 0;
  };
  return {.model_name = std::string(kGenericName),
          .os_major = number(0),
          .os_minor = number(1),
          .os_patch = number(2),
          // The protocol has no value for Linux; this one makes viewers offer a PC's keys.
          .os = proto::HostOs::Windows};
}

std::vector<EncoderKind> encoder_from_env() {
  if (const auto name = env_text("DORVIK_ENCODER")) {
    for (const auto& [short_name, kind] : kShortEncoderNames) {
      if (*name == short_name || *name == to_text(kind)) return {kind};
    }
    kLog.warn("DORVIK_ENCODER is not nvenc, vaapi or x264; ignoring it", field("name", *name));
  }
  return {kEncoderKinds.begin(), kEncoderKinds.end()};
}

}  // namespace dorvik::host
