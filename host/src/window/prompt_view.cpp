#include "host/src/window/prompt_view.h"

#include "host/src/window/texts.h"

namespace dorvik::host::window {
namespace {

constexpr auto kTimeToRead = 1s;
constexpr int kCharactersWide = 36;
/// Enough for the longest name in any ordinary script.
constexpr int kHeadlineLines = 4;

}  // namespace

PromptView prompt_view(const PairingPrompt& prompt, GtkWidget* countdown,
                       const std::function<void(PairingDecision)>& on_answer) {
  const auto [headline, detail, warning] =
      prompt_texts(prompt.name, prompt.fingerprint, prompt.code);
  GtkWidget* allow = button("_Allow", [on_answer, shown_at = Clock::now()] {
    if (Clock::now() - shown_at >= kTimeToRead) on_answer(PairingDecision::Allow);
  });
  GtkWidget* deny = button("_Deny", [on_answer] { on_answer(PairingDecision::Deny); });
  GtkWidget* content =
      column(8, {
                    confined(wrapping_label(headline, kCharactersWide), kHeadlineLines),
                    plain_label(detail),
                    warning ? wrapping_label(*warning, kCharactersWide) : nullptr,
                    countdown,
                    button_pair_row(allow, deny),
                });
  return {content, deny};
}

}  // namespace dorvik::host::window
