"""Network namespaces as computers, and bridges as the local networks between them."""

import ctypes
import itertools
import os
import subprocess
from contextlib import contextmanager

_CLONE_NEWNET = 0x40000000
_libc = ctypes.CDLL(None, use_errno=True)


def _check(result):
    if result != 0:
        reason = os.strerror(ctypes.get_errno())
        raise OSError(f"cannot change the network namespace ({reason}): use scripts/isolate")


def _open_current():
    return os.open("/proc/thread-self/ns/net", os.O_RDONLY)


@contextmanager
def _returning_afterwards():
    before = _open_current()
    try:
        yield
    finally:
        _libc.setns(before, _CLONE_NEWNET)
        os.close(before)


class Network:
    """One computer's network stack. It has only loopback until a `Lan` attaches it."""

    def __init__(self):
        with _returning_afterwards():
            _check(_libc.unshare(_CLONE_NEWNET))
            self._namespace = _open_current()
        # The IPv4 address of each interface, in the order of attaching: eth0, eth1, ...
        self.addresses = {}
        self.run("ip", "link", "set", "lo", "up")

    @property
    def address(self):
        return self.addresses["eth0"]

    @property
    def path(self):
        """Names the namespace to `ip ... netns` and `nsenter --net`."""
        return f"/proc/{os.getpid()}/fd/{self._namespace}"

    @contextmanager
    def entered(self):
        """Sockets, threads and processes that this thread makes meanwhile belong here."""
        with _returning_afterwards():
            _check(_libc.setns(self._namespace, _CLONE_NEWNET))
            yield

    def run(self, *command, input=None):
        """Runs a tool that must succeed, such as ip, tc or nft, and returns its output."""
        with self.entered():
            return subprocess.run(command, input=input, stdout=subprocess.PIPE, text=True,
                                  check=True).stdout

    def close(self):
        os.close(self._namespace)


class Lan:
    """A switch with a /24 of its own, such as "192.168.7". It carries multicast too."""

    def __init__(self, prefix, new_network):
        self._prefix = prefix
        self._new_network = new_network
        self._ports = itertools.count(1)
        # The name of the switch's port for each address that this LAN gave out.
        self.ports = {}
        self.switch = new_network()
        self.switch.run("ip", "link", "add", "switch", "up", "type", "bridge",
                         "mcast_snooping", "0")

    def attach(self, network):
        """Gives `network` an interface with this LAN's next address, from .1 on, and returns it."""
        port = next(self._ports)
        interface, address = f"eth{len(network.addresses)}", f"{self._prefix}.{port}"
        self.switch.run("ip", "link", "add", f"port{port}", "up", "master", "switch",
                         "type", "veth", "peer", "name", interface, "netns", network.path)
        # Without this, the IPv6 link-local address would turn up a second into the test.
        network.run("sysctl", "-qw", f"net.ipv6.conf.{interface}.accept_dad=0")
        network.run("ip", "address", "add", f"{address}/24", "dev", interface)
        # The system hands a run of equal packets to an interface whole, and a network card puts
        # them on the wire one by one. So does this one, so that a loss on the way takes a packet.
        network.run("ip", "link", "set", interface, "gso_max_segs", "1")
        network.run("ip", "link", "set", interface, "up")
        network.addresses[interface] = address
        self.ports[address] = f"port{port}"
        return address

    def detach(self, network, address):
        """Takes away the interface that `attach` gave `network` last, which has that address."""
        interface = f"eth{len(network.addresses) - 1}"
        assert network.addresses[interface] == address, f"{address} is not the last interface's"
        # Either end of a veth pair takes the other with it.
        self.switch.run("ip", "link", "del", self.ports.pop(address))
        del network.addresses[interface]

    def add_computer(self):
        """A new `Network` attached to this LAN alone."""
        network = self._new_network()
        self.attach(network)
        return network
