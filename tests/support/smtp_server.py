#!/usr/bin/python3
"""A small SMTP server for tests: listens on 127.0.0.1 on a free port, prints
the port on one line, and saves every message it accepts into a folder as
msg-<n>.txt: the lines "HELO: ", "FROM: ", "TO: " (recipients joined by a
comma), an empty line, then the message as received.

  smtp_server.py --dir FOLDER [--refuse-recipient ADDRESS]

A refused recipient is answered with 550, which fails the whole message for a
client that sends to it. Ends on SIGTERM."""

import argparse
import asyncio
import os
import signal

from aiosmtpd.smtp import SMTP


class Recorder:
    def __init__(self, folder, refused):
        self.folder = folder
        self.refused = {a.lower() for a in refused}
        self.count = 0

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
    args = parser.parse_args()

    handler = Recorder(args.dir, args.refuse_recipient)
    loop = asyncio.get_running_loop()
    server = await loop.create_server(
        lambda: SMTP(handler, hostname="testsmtp", decode_data=False),
        "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    stop = loop.create_future()
    loop.add_signal_handler(signal.SIGTERM, stop.set_result, None)
    await stop
    server.close()


if __name__ == "__main__":
    asyncio.run(main())
