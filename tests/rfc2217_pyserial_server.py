#!/usr/bin/python3
"""An RFC 2217 access server made with pyserial's PortManager around a fake
serial port, for checking zorvena's network port against an implementation
of its own.

Prints "port N" once listening, serves one client and then prints what the
fake port was told, one event a line, and "end". Data bytes are echoed back;
0x10 drops CTS and 0x11 raises it again.
"""

import select
import socket
import sys

import serial.rfc2217


class FakePort:
    """The attributes PortManager reads and writes, each change logged."""

    def __init__(self, log):
        self._log = log
        self._values = {"baudrate": 9600, "bytesize": 8, "parity": "N", "stopbits": 1,
                        "dtr": None, "rts": None}
        self.xonxoff = False
        self.rtscts = False
        self.break_condition = False
        self.cts = True
        self.dsr = False
        self.ri = False
        self.cd = False

    def __getattr__(self, name):
        values = self.__dict__.get("_values", {})
        if name in values:
            return values[name]
        raise AttributeError(name)

    def __setattr__(self, name, value):
        if name in self.__dict__.get("_values", {}):
            self._values[name] = value
            self._log.append("%s %s" % (name, int(value) if isinstance(value, bool) else value))
        else:
            object.__setattr__(self, name, value)

    def reset_input_buffer(self):
        self._log.append("purge input")

    def reset_output_buffer(self):
        self._log.append("purge output")


class Connection:
    def __init__(self, sock):
        self.sock = sock

    def write(self, data):
        self.sock.sendall(data)


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(10)
    print("port %d" % listener.getsockname()[1], flush=True)
    client, _ = listener.accept()
    log = []
    port = FakePort(log)
    manager = serial.rfc2217.PortManager(port, Connection(client))
    while True:
        ready, _, _ = select.select([client], [], [], 0.02)
        if ready:
            data = client.recv(1024)
            if not data:
                break
            for byte in manager.filter(data):
                log.append("data %d" % byte[0])
                if byte == b"\x10":
                    port.cts = False
                elif byte == b"\x11":
                    port.cts = True
                client.sendall(b"".join(manager.escape(byte)))
        manager.check_modem_lines()
    for event in log:
        print(event)
    print("end", flush=True)


if __name__ == "__main__":
    sys.exit(main())
