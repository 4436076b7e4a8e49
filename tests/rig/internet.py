"""A public network with a relay on it, and homes that reach it through NATs."""

import json
import subprocess

from .process import Process

# The address that tests/CMakeLists.txt builds into relayed-host and relayed-app.
_RELAY_ADDRESS = "198.51.100.1"

_CERTIFICATE_PROFILE = f"""
cn = test relay
ip_address = {_RELAY_ADDRESS}
expiration_days = 1
tls_www_server
signing_key
"""

# Like a real router it takes nothing that it did not ask for. Otherwise a peer's early packet
# would claim the very port that hole punching needs.
_ROUTER_RULES = """
table ip router {{
  chain postrouting {{ type nat hook postrouting priority srcnat; oif eth0 masquerade {flags}; }}
  chain input {{ type filter hook input priority filter; iif eth0 ct state new drop; }}
  chain forward {{ type filter hook forward priority filter; iif eth0 ct state new drop; }}
}}"""


def _byte_count(network, direction):
    link = json.loads(network.run("ip", "-json", "-stats", "link", "show", "eth0"))[0]
    return link["stats64"][direction]["bytes"]


class Home:
    """One computer, `network`, behind a router. A strict one defeats hole punching."""

    def __init__(self, public_lan, lan, strict):
        self._router = public_lan.add_computer()
        gateway = lan.attach(self._router)
        self._router.run("sysctl", "-qw", "net.ipv4.ip_forward=1")
        self._router.run("nft", _ROUTER_RULES.format(flags="fully-random" if strict else ""))
        self.network = lan.add_computer()
        self.network.run("ip", "route", "add", "default", "via", gateway)

    def bytes_sent(self):
        return _byte_count(self._router, "tx")

    def cut_off_from(self, other):
        for direction in ("saddr", "daddr"):
            self._router.run("nft", f"add rule ip router forward ip {direction} "
                                    f"{other._router.address} drop")


class Internet:
    """Its relay runs from the start, and the programs of the rig's desktops trust it."""

    def __init__(self, rig):
        self._rig = rig
        self.relay_address = _RELAY_ADDRESS
        self._lan = rig.new_lan(_RELAY_ADDRESS.rpartition(".")[0])
        self._relay_network = self._lan.add_computer()
        self._homes = []
        self._key, self._certificate = rig.output / "relay.key", rig.output / "relay.pem"
        self._make_certificate()
        rig.env["SSL_CERT_FILE"] = str(self._certificate)
        self.start_relay()

    def _make_certificate(self):
        for step in (["--generate-privkey", "--key-type=ecdsa", f"--outfile={self._key}"],
                     ["--generate-self-signed", f"--load-privkey={self._key}",
                      "--template=/dev/stdin", f"--outfile={self._certificate}"]):
            subprocess.run(["certtool", *step], input=_CERTIFICATE_PROFILE, text=True, check=True,
                           capture_output=True)

    def start_relay(self):
        command = [self._rig.bin_dir / "dorvik-relay", "--listen", f"{_RELAY_ADDRESS}:443",
                   "--cert", self._certificate, "--key", self._key]
        self.relay = Process(command, self._relay_network, self._rig.env,
                             self._rig.new_log_path("internet", "dorvik-relay"))
        self.relay.log.wait_for("listening")

    def add_home(self, strict=False):
        lan = self._rig.new_lan(f"10.0.{len(self._homes) + 1}")
        self._homes.append(Home(self._lan, lan, strict))
        return self._homes[-1]

    def relayed_share(self, activity):
        """How much of what the homes send during `activity()` goes to the relay, from 0 to 1."""
        def counts():
            return (_byte_count(self._relay_network, "rx"),
                    sum(home.bytes_sent() for home in self._homes))

        before = counts()
        activity()
        relayed, sent = (now - then for now, then in zip(counts(), before))
        return relayed / sent

    def close(self):
        assert self.relay.running, f"the relay ended:\n{self.relay.log.tail()}"
        self.relay.kill()
