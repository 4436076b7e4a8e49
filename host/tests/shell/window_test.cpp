// The window's rules that need no display. tests/test_host_window.py has the window itself.

#include "base/tests/support/support.h"
#include "host/src/window/qr_matrix.h"
#include "host/src/window/texts.h"

namespace dorvik::host::window {
namespace {

TEST(Language, IsDecidedByTheFirstLocaleVariableThatIsNotEmpty) {
  const struct {
    std::optional<std::string> all, messages, lang;
    Lang picked;
  } cases[] = {
      {{}, {}, {}, Lang::En},
      {{}, {}, "es_ES.UTF-8", Lang::Es},
      {"C", {}, "es_ES.UTF-8", Lang::En},
      {{}, "ES-mx", "en_GB", Lang::Es},
      {"", "", " es ", Lang::Es},
      {" ", {}, "es", Lang::En},
      {"\xff", {}, "es", Lang::Es},
      {{}, {}, "es.UTF-8", Lang::En},
      {{}, {}, "est", Lang::En},
  };
  for (const auto& [all, messages, lang, picked] : cases) {
    const test::ScopedEnv set[] = {{"LC_ALL", all}, {"LC_MESSAGES", messages}, {"LANG", lang}};
    EXPECT_EQ(pick_ui_language(), picked) << testing::PrintToString(std::tie(all, messages, lang));
  }
}

TEST(Texts, TakeADeviceNameAsItIs) {
  EXPECT_EQ(localized_text({Lang::Es, "1", "{code} {this} {"}, Text::ConnectedTitle),
            "{code} {this} { está conectado");
}

TEST(Countdown, RoundsUpAndEndsAtTheDeadline) {
  const struct {
    Duration left;
    std::optional<std::string> shown;
  } cases[] = {{180s, "3:00"},  {179'200ms, "3:00"}, {178'900ms, "2:59"}, {8s, "0:08"},
               {400ms, "0:01"}, {0s, std::nullopt},  {-1s, std::nullopt}};
  const Instant now = Clock::now();
  for (const auto& [left, shown] : cases) EXPECT_EQ(format_remaining(now + left, now), shown);
}

TEST(QrMatrix, HasAQuietZoneAndRefusesWhatCannotFit) {
  const QrMatrix smallest = test::must(invite_qr_matrix("dorvik:"));
  EXPECT_EQ(smallest.side, 21 + 8);
  EXPECT_FALSE(smallest.is_dark(3, 4) || smallest.is_dark(4, 3) || smallest.is_dark(4, 25));
  EXPECT_TRUE(smallest.is_dark(4, 4) && smallest.is_dark(4, 24) && smallest.is_dark(24, 4));

  // The largest code holds 2,331 bytes at error-correction level M.
  EXPECT_TRUE(invite_qr_matrix(std::string(2331, 'a')));
  EXPECT_FALSE(invite_qr_matrix(std::string(2332, 'a')));
}

}  // namespace
}  // namespace dorvik::host::window
