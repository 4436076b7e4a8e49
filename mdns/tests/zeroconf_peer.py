"""An independent mDNS peer for the tests. It runs until its input ends.

    zeroconf_peer.py browse                  prints each service that comes or goes
    zeroconf_peer.py register NAME ADDRESS   advertises one, and says goodbye at the end
"""

import sys

from zeroconf import IPVersion, ServiceBrowser, ServiceInfo, ServiceStateChange, Zeroconf

TYPE = "_test._udp.local."


def report(zeroconf, service_type, name, state_change):
    if state_change is ServiceStateChange.Removed:
        print("removed", name, flush=True)
    elif state_change is ServiceStateChange.Added:
        info = zeroconf.get_service_info(service_type, name, timeout=20_000)
        addresses = info.parsed_addresses(IPVersion.V4Only)
        print("added", name, info.server, info.port, *addresses, info.text, flush=True)


def main(role, *arguments):
    zeroconf = Zeroconf()
    if role == "browse":
        ServiceBrowser(zeroconf, TYPE, handlers=[report])
    else:
        name, address = arguments
        zeroconf.register_service(
            ServiceInfo(TYPE, f"{name}.{TYPE}", port=7000, parsed_addresses=[address],
                        properties={"from": "python"}, server="python.local."))
        print("registered", flush=True)
    sys.stdin.read()
    zeroconf.close()


if __name__ == "__main__":
    main(*sys.argv[1:])
