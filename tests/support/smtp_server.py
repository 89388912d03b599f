#!/usr/bin/python3
"""A small SMTP server for tests: listens on 127.0.0.1 on a free port, prints
the port on one line, and saves every message it accepts into a folder as
msg-<n>.txt: the lines "HELO: ", "FROM: ", "TO: " (recipients joined by a
comma), an empty line, then the message as received.

  smtp_server.py --dir FOLDER [--refuse-recipient ADDRESS] [--port N]
                 [--fault-file FILE]

A refused recipient is answered with 550, which fails the whole message for a
client that sends to it. With --fault-file, each session reads that file (when
it exists) for a fault to play: "refuse" answers MAIL with 554, "drop" closes
the connection after the first line of the message. Ends on SIGTERM."""

import argparse
import asyncio
import os
import signal

from aiosmtpd.smtp import SMTP, syntax


def read_fault(fault_file):
    if not fault_file:
        return ""
    try:
        with open(fault_file) as f:
            return f.read().strip()
    except OSError:
        return ""


class FaultySMTP(SMTP):
    def __init__(self, handler, fault_file, **kwargs):
        super().__init__(handler, **kwargs)
        self.fault_file = fault_file

    @syntax("DATA")
    async def smtp_DATA(self, arg):
        if read_fault(self.fault_file) == "drop" and self.envelope.rcpt_tos and not arg:
            await self.push("354 End data with <CR><LF>.<CR><LF>")
            await self._reader.readuntil(b"\r\n")
            self.transport.close()
            return
        await super().smtp_DATA(arg)


class Recorder:
    def __init__(self, folder, refused, fault_file):
        self.folder = folder
        self.refused = {a.lower() for a in refused}
        self.fault_file = fault_file
        self.count = 0

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if read_fault(self.fault_file) == "refuse":
            return "554 5.3.2 service refused"
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in self.refused:
            return "550 5.1.1 mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        name = os.path.join(self.folder, "msg-%04d.txt" % self.count)
        content = envelope.original_content or envelope.content
        if isinstance(content, str):
            content = content.encode("utf-8", "surrogateescape")
        header = "HELO: %s\nFROM: %s\nTO: %s\n\n" % (
            session.host_name, envelope.mail_from, ",".join(envelope.rcpt_tos))
        temp = name + ".part"
        with open(temp, "wb") as out:
            out.write(header.encode("utf-8", "surrogateescape"))
            out.write(content)
        os.rename(temp, name)
        return "250 Message accepted"


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--refuse-recipient", action="append", default=[])
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--fault-file")
    args = parser.parse_args()

    handler = Recorder(args.dir, args.refuse_recipient, args.fault_file)
    loop = asyncio.get_running_loop()
    server = await loop.create_server(
        lambda: FaultySMTP(handler, args.fault_file, hostname="testsmtp", decode_data=False),
        "127.0.0.1", args.port, reuse_address=True)
    print(server.sockets[0].getsockname()[1], flush=True)
    stop = loop.create_future()
    loop.add_signal_handler(signal.SIGTERM, stop.set_result, None)
    await stop
    server.close()


if __name__ == "__main__":
    asyncio.run(main())
