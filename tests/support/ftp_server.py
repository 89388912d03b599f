#!/usr/bin/python3
"""FTP server for tests: pyftpdlib on 127.0.0.1, on a port the system picks.

Prints "PORT <number>" on standard output once it listens, then serves until
it is terminated. With --tls-cert it offers explicit TLS (AUTH TLS) with the
certificate and key in that PEM file, made there (self-signed, for
127.0.0.1) when the file does not exist yet, and prints "KEY <pin>" first:
the base64 SHA-256 of the certificate's public key.

With --fault-file, every command first reads that file (when it exists) for a
fault to play, one line "<kind> <COMMAND> [seconds]":
  drop STOR 0.3   carry out the command, then close the control connection
                  after the given time (0 when left out), as a server that
                  goes away during an upload or a listing
  hang LIST       never answer the command, as a server that stops answering
Deleting the file ends the fault for the next command.
"""
import argparse
import base64
import hashlib
import os
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def make_certificate(path):
    from OpenSSL import crypto
    key = crypto.PKey()
    key.generate_key(crypto.TYPE_RSA, 2048)
    cert = crypto.X509()
    cert.set_version(2)
    cert.get_subject().CN = "127.0.0.1"
    cert.get_subject().O = "Test server"
    cert.set_serial_number(int.from_bytes(os.urandom(8), "big"))
    cert.gmtime_adj_notBefore(-60)
    cert.gmtime_adj_notAfter(24 * 3600)
    cert.set_issuer(cert.get_subject())
    cert.set_pubkey(key)
    cert.sign(key, "sha256")
    with open(path, "wb") as out:
        out.write(crypto.dump_privatekey(crypto.FILETYPE_PEM, key))
        out.write(crypto.dump_certificate(crypto.FILETYPE_PEM, cert))


def public_key_pin(path):
    from OpenSSL import crypto
    with open(path, "rb") as f:
        cert = crypto.load_certificate(crypto.FILETYPE_PEM, f.read())
    spki = crypto.dump_publickey(crypto.FILETYPE_ASN1, cert.get_pubkey())
    return base64.b64encode(hashlib.sha256(spki).digest()).decode()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--home", required=True)
    parser.add_argument("--user", default="tester")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--anonymous-home")
    parser.add_argument("--space-kb", type=int,
                        help="append '<n> kBytes available' to transfer replies")
    parser.add_argument("--throttle", type=int,
                        help="data connection speed limit in bytes per second")
    parser.add_argument("--close-after-login", type=float,
                        help="close each session this many seconds after its login (421)")
    parser.add_argument("--tls-cert",
                        help="offer TLS with this PEM file of key and certificate (made when missing)")
    parser.add_argument("--tls-required", action="store_true",
                        help="refuse the login and data connections without TLS")
    parser.add_argument("--fault-file",
                        help="a file naming a fault to play (see above)")
    args = parser.parse_args()

    base = FTPHandler
    tls_dtp = None
    if args.tls_cert:
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
        if not os.path.exists(args.tls_cert):
            make_certificate(args.tls_cert)
        base = TLS_FTPHandler

        class TlsDataHandler(TLS_DTPHandler):
            # A client may start the data connection's handshake before it
            # sends the transfer command; the plain handler would take the
            # early bytes for a closed connection and drop it.
            def readable(self):
                if self._ssl_accepting:
                    return True
                return super().readable()

        tls_dtp = TlsDataHandler

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.home, perm="elradfmwMT")
    if args.anonymous_home:
        authorizer.add_anonymous(args.anonymous_home, perm="elradfmw")

    space_kb = args.space_kb
    close_after_login = args.close_after_login
    fault_file = args.fault_file

    def current_fault(cmd):
        """(kind, seconds) of the fault for this command, or None."""
        if not fault_file:
            return None
        try:
            with open(fault_file) as f:
                words = f.read().split()
        except OSError:
            return None
        if len(words) < 2 or words[1].upper() != cmd:
            return None
        return words[0], float(words[2]) if len(words) > 2 else 0.0

    class Handler(base):
        def respond(self, resp, logfun=None):
            if space_kb is not None and resp.startswith("226"):
                resp = "%s %d kBytes available" % (resp, space_kb)
            if logfun is None:
                super().respond(resp)
            else:
                super().respond(resp, logfun)

        def pre_process_command(self, line, cmd, arg):
            fault = current_fault(cmd)
            if fault is None:
                return super().pre_process_command(line, cmd, arg)
            kind, seconds = fault
            if kind == "hang":
                return None
            super().pre_process_command(line, cmd, arg)
            if seconds > 0:
                self.ioloop.call_later(seconds, self._drop)
            else:
                self._drop()
            return None

        def _drop(self):
            if self.connected:
                self.close()

        def on_login(self, username):
            if close_after_login:
                self.ioloop.call_later(close_after_login, self._close_session)

        def _close_session(self):
            if self.connected:
                self.respond("421 Session closed by the server.")
                self.close_when_done()

    Handler.authorizer = authorizer
    Handler.banner = "test server ready"
    Handler.passive_ports = None
    Handler.auth_failed_timeout = 0.1
    if args.tls_cert:
        Handler.certfile = args.tls_cert
        Handler.keyfile = args.tls_cert
        Handler.tls_control_required = args.tls_required
        Handler.tls_data_required = args.tls_required
        Handler.dtp_handler = tls_dtp
    if args.throttle:
        dtp = ThrottledDTPHandler
        dtp.read_limit = args.throttle
        dtp.write_limit = args.throttle
        Handler.dtp_handler = dtp

    server = FTPServer(("127.0.0.1", 0), Handler)
    server.max_cons = 64
    # Ends with the test that started it, even when that test dies without
    # stopping it: an orphan is handed to another parent.
    parent = os.getppid()

    def end_with_parent():
        while os.getppid() == parent:
            time.sleep(0.5)
        os._exit(0)

    threading.Thread(target=end_with_parent, daemon=True).start()
    port = server.socket.getsockname()[1]
    if args.tls_cert:
        sys.stdout.write("KEY %s\n" % public_key_pin(args.tls_cert))
    sys.stdout.write("PORT %d\n" % port)
    sys.stdout.flush()
    # No fixed poll time-out: scheduled work (replies after a data transfer)
    # then runs as soon as it is due.
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
