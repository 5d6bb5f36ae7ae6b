"""What the benchmark scripts share: free loopback ports and an environment
in which net-snmp's tools print numeric names and read no configuration."""

import os
import socket


def free_port(kind):
    with socket.socket(socket.AF_INET, kind) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def free_udp_port():
    return free_port(socket.SOCK_DGRAM)


def free_tcp_port():
    return free_port(socket.SOCK_STREAM)


def tool_environment():
    # Numeric names only (no MIB files parsed), and no user snmp.conf that
    # changes the tools' behaviour.
    return dict(os.environ, MIBS="", MIBDIRS="", SNMPCONFPATH="/nonexistent")
