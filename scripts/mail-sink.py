#!/usr/bin/python3
# A local mail sink for the demo: an SMTP server on a loopback port the kernel picks, which appends
# every message it accepts to an mbox file, so an assistance request sent from the app can be read
# there (`mail -f FILE`, `mutt -f FILE`, or any text editor). It prints "listening on 127.0.0.1:PORT"
# once it accepts connections and runs until it is stopped.
#
#   scripts/mail-sink.py MBOX
import asyncio
import mailbox
import sys

from aiosmtpd.smtp import SMTP


class MboxHandler:
    def __init__(self, path):
        self.path = path

    async def handle_DATA(self, server, session, envelope):
        box = mailbox.mbox(self.path)
        box.lock()
        try:
            box.add(mailbox.mboxMessage(envelope.original_content or envelope.content))
            box.flush()
        finally:
            box.unlock()
            box.close()
        print(f"mail-sink: a message from {envelope.mail_from} to {', '.join(envelope.rcpt_tos)}", flush=True)
        return "250 Message accepted for delivery"


def main():
    if len(sys.argv) != 2:
        print("usage: mail-sink.py MBOX", file=sys.stderr)
        return 2
    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    handler = MboxHandler(sys.argv[1])
    server = loop.run_until_complete(loop.create_server(lambda: SMTP(handler), host="127.0.0.1", port=0))
    host, port = server.sockets[0].getsockname()[:2]
    print(f"listening on {host}:{port}", flush=True)
    try:
        loop.run_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
