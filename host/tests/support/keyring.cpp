#include "host/tests/support/keyring.h"

#include <csignal>

namespace dorvik::test {
namespace {

/// Without service directories, so that the bus starts no keyring by itself.
std::string write_bus_config(const Path& dir) {
  write_text(dir / "bus.conf", fmt::format(R"(<busconfig>
  <listen>unix:dir={}</listen>
  <policy context="default">
    <allow own="*"/><allow send_destination="*"/><allow receive_sender="*"/>
  </policy>
</busconfig>)",
                                           dir.native()));
  return dir / "bus.conf";
}

std::string call_service(std::string_view method) {
  return shell(
      fmt::format("dbus-send --session --print-reply --dest=org.freedesktop.secrets "
                  "/org/freedesktop/secrets org.freedesktop.Secret.Service.{} 2>&1 || true",
                  method));
}

}  // namespace

Keyring::Keyring()
    : data_home_("XDG_DATA_HOME", home_.path()),
      runtime_dir_("XDG_RUNTIME_DIR", home_.path()),
      bus_({"dbus-daemon", "--print-address", "--config-file", write_bus_config(home_.path())}),
      bus_address_("DBUS_SESSION_BUS_ADDRESS", must(bus_.read_line())) {}

void Keyring::start() {
  daemon_.emplace(std::vector<std::string>{"gnome-keyring-daemon", "--foreground", "--unlock",
                                           "--components=secrets"});
  daemon_->write("password");
  daemon_->close_input();
  if (!eventually([] { return call_service("ReadAlias string:default").contains("login"); })) {
    throw std::runtime_error("the keyring did not start");
  }
}

void Keyring::lock() {
  call_service("Lock array:objpath:/org/freedesktop/secrets/collection/login");
}

void Keyring::freeze() { kill(daemon_->pid(), SIGSTOP); }

std::string Keyring::labels(std::string_view application) {
  return shell(
      fmt::format("secret-tool search --all application {} 2>/dev/null | sed -n 's/^label = //p'",
                  application));
}

}  // namespace dorvik::test
