#!/usr/bin/python3
"""Drives zorvena-sim with pyserial's RFC 2217 client, as a check that the
simulator speaks the protocol to an implementation of someone else.

usage: rfc2217_pyserial_client.py PORT BAUD

Prints "cts 0|1", then restarts the board in boot mode through DTR and RTS
and sends 0x00 bytes at BAUD as the bit-rate adjustment does, printing
"answer XX" for the first byte that comes back or "no answer".
"""

import sys
import time

import serial


def main():
    port, baud = sys.argv[1], int(sys.argv[2])
    link = serial.serial_for_url("rfc2217://127.0.0.1:%s" % port, baudrate=baud, timeout=0)
    print("cts %d" % int(link.cts), flush=True)
    # Reset held, boot mode selected while it is held, then released.
    link.dtr = False
    time.sleep(0.002)
    link.rts = False
    time.sleep(0.05)
    link.dtr = True
    time.sleep(0.15)
    answer = b""
    for _ in range(50):
        link.write(b"\x00")
        time.sleep(10.0 / baud + 0.003)
        answer = link.read(1)
        if answer:
            break
    print("answer %02X" % answer[0] if answer else "no answer", flush=True)
    link.close()


if __name__ == "__main__":
    sys.exit(main())
