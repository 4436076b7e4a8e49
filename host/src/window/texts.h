// The window's texts that depend on something: the language, the device that asks, the time left.
// Only the walk-through speaks Spanish.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/src/clock.h"
#include "base/src/format.h"

namespace dorvik::host::window {

enum class Lang { Es, En };

std::string_view to_text(Lang lang);

Lang language_from_locale(std::string_view locale);

/// By the first of LC_ALL, LC_MESSAGES and LANG that is not empty.
Lang pick_ui_language();

enum class Text {
  WelcomeTitle,
  WelcomeBody,
  CodeLine,
  Waiting,
  Close,
  ConnectedPill,
  ConnectedTitle,
  ConnectedBody,
  AllComputers,
  MainDisplay,
  NoAccount,
  GetStarted,
};

struct TextContext {
  Lang lang = Lang::En;
  std::string code;
  std::string device_name;
};

std::string localized_text(const TextContext& context, Text text);

struct PromptTexts {
  std::string headline;
  std::string detail;
  std::optional<std::string> warning;

  bool operator==(const PromptTexts&) const = default;
};

PromptTexts prompt_texts(std::string_view name, std::string_view fingerprint,
                         const std::optional<std::string>& code);

/// "123456" as "123 456".
std::string group_code_digits(std::string_view code);

/// As m:ss, rounded up. Nothing once the deadline has come.
std::optional<std::string> format_remaining(Instant deadline, Instant now);

}  // namespace dorvik::host::window
