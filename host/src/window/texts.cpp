#include "host/src/window/texts.h"

#include <utility>

#include "base/src/os.h"
#include "base/src/text.h"

namespace dorvik::host::window {
namespace {

struct Wording {
  std::string_view english;
  std::string_view spanish;

  std::string_view in(Lang lang) const { return lang == Lang::Es ? spanish : english; }
};

constexpr Wording kThisComputer = {"this computer", "este equipo"};

Wording wording_of(Text text) {
  switch (text) {
    case Text::WelcomeTitle:
      return {"Use {this} from your phone or tablet", "Usa {this} desde tu móvil o tableta"};
    case Text::WelcomeBody:
      return {"Free on your network, no account. Open Tessary on your phone or tablet and scan:",
              "Gratis en tu red, sin cuenta. Abre Tessary en el móvil o la tableta y escanea:"};
    case Text::CodeLine:
      return {"Code: {code}", "Código: {code}"};
    case Text::Waiting:
      return {"Waiting for a device…", "Esperando un dispositivo…"};
    case Text::Close:
      return {"Close", "Cerrar"};
    case Text::ConnectedPill:
      return {"Connected", "Conectado"};
    case Text::ConnectedTitle:
      return {"{device_name} is connected", "{device_name} está conectado"};
    case Text::ConnectedBody:
      return {"You can now use {this} free at home, forever.",
              "En casa ya puedes usar {this} gratis, para siempre."};
    case Text::AllComputers:
      return {"All your computers on your network", "Todos tus ordenadores en tu red"};
    case Text::MainDisplay:
      return {"The main display, with touch, keyboard and mouse",
              "La pantalla principal, con tacto, teclado y ratón"};
    case Text::NoAccount:
      return {"No account and no card", "Sin cuenta y sin tarjeta"};
    case Text::GetStarted:
      return {"Get started", "Empezar"};
  }
  std::unreachable();
}

}  // namespace

std::string_view to_text(Lang lang) { return lang == Lang::Es ? "Es" : "En"; }

Lang language_from_locale(std::string_view locale) {
  const std::string name = to_ascii_lower(trim(locale));
  return name == "es" || name.starts_with("es-") || name.starts_with("es_") ? Lang::Es : Lang::En;
}

Lang pick_ui_language() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const auto locale = env_text(variable);
    if (locale && !locale->empty()) return language_from_locale(*locale);
  }
  return Lang::En;
}

std::string localized_text(const TextContext& context, Text text) {
  return fmt::format(fmt::runtime(wording_of(text).in(context.lang)),
                     fmt::arg("this", kThisComputer.in(context.lang)),
                     fmt::arg("code", context.code), fmt::arg("device_name", context.device_name));
}

PromptTexts prompt_texts(std::string_view name, std::string_view fingerprint,
                         const std::optional<std::string>& code) {
  if (!code) {
    return {.headline = fmt::format("Allow “{}” to control this computer?", name),
            .detail = fmt::format("Device {}", fingerprint)};
  }
  return {.headline = fmt::format("“{}” wants to connect to this computer", name),
          .detail = fmt::format("Code {}", group_code_digits(*code)),
          .warning =
              "Allow only if the device you pressed Pair on shows the same code. Allowing lets it "
              "see and control this computer. If you didn’t just press Pair on another device, "
              "click Deny."};
}

std::string group_code_digits(std::string_view code) {
  const std::string_view head = first_characters(code, 3);
  if (head == code) return std::string(code);
  return fmt::format("{} {}", head, code.substr(head.size()));
}

std::optional<std::string> format_remaining(Instant deadline, Instant now) {
  if (now >= deadline) return std::nullopt;
  const auto left = std::chrono::ceil<std::chrono::seconds>(
      std::chrono::floor<std::chrono::milliseconds>(deadline - now));
  return fmt::format("{}:{:02}", left / 1min, (left % 1min).count());
}

}  // namespace dorvik::host::window
