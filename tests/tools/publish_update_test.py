#!/usr/bin/env python3
"""tools/publish_update.py on the stand-in programs of the update tests: a Quillbay build is
signed and its server folder written, help page included; a program of another product, a file
that is no program, a failed signing and a signer whose key the program does not pin write
nothing; an interrupt leaves no temporary file; signtool is given the store's thumbprint and never
a password. QB_STAND_IN and QB_STAND_IN_FOREIGN name the built stand-ins (Quillbay 1.10 and "Other
Tool" 1.10); the certificates are made for the test run."""

import os
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "..", "tools", "publish_update.py")
sys.path.insert(0, os.path.dirname(TOOL))
import publish_update  # noqa: E402


def run(*args):
    return subprocess.run([sys.executable, TOOL, *args], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True)


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def openssl_pin(cert):
    """The pin of a PEM certificate by openssl alone: SHA-256 of its DER SubjectPublicKeyInfo."""
    key = subprocess.run(["openssl", "x509", "-in", cert, "-pubkey", "-noout"], check=True,
                         stdout=subprocess.PIPE).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "DER"], input=key, check=True,
                         stdout=subprocess.PIPE).stdout
    return subprocess.run(["sha256sum"], input=der, check=True,
                          stdout=subprocess.PIPE).stdout.split()[0].decode()


def write_pins(path, *pins):
    """A list of pinned keys in the form of the program's update/update_config.h."""
    with open(path, "w") as f:
        f.write("// the keys\ninline constexpr const char* UpdateSignerKeys[] = {\n")
        for pin in pins:
            f.write('    "%s",  // a key\n' % pin)
        f.write("};\n")


def write_script(path, text):
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


def wait_for(condition, what):
    """Waits for an event; the limit only guards against a hang."""
    deadline = time.monotonic() + 30
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


class PublishUpdateTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.keys = tempfile.TemporaryDirectory()
        k = cls.keys.name
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256", "-days", "2",
                "-subj", "/CN=Publish Test Root", "-addext", "basicConstraints=critical,CA:TRUE",
                "-keyout", k + "/root.key", "-out", k + "/root.pem")
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-sha256", "-subj",
                "/CN=Quillbay Test Publisher", "-keyout", k + "/signer.key", "-out",
                k + "/signer.csr")
        with open(k + "/signer.ext", "w") as f:
            f.write("basicConstraints=critical,CA:FALSE\nextendedKeyUsage=codeSigning\n")
        openssl("x509", "-req", "-in", k + "/signer.csr", "-CA", k + "/root.pem", "-CAkey",
                k + "/root.key", "-CAcreateserial", "-days", "2", "-sha256", "-extfile",
                k + "/signer.ext", "-out", k + "/signer.pem")
        with open(k + "/chain.pem", "w") as chain:
            for name in ("signer.pem", "root.pem"):
                with open(os.path.join(k, name)) as part:
                    chain.write(part.read())
        cls.chain, cls.key, cls.root = k + "/chain.pem", k + "/signer.key", k + "/root.pem"
        # Someone else's self-signed code-signing certificate.
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256", "-days", "2",
                "-subj", "/CN=Somebody Else", "-addext", "extendedKeyUsage=codeSigning",
                "-keyout", k + "/else.key", "-out", k + "/else.pem")
        cls.pin = openssl_pin(k + "/signer.pem")
        cls.pins = k + "/pins.h"
        write_pins(cls.pins, "", cls.pin.upper())

    @classmethod
    def tearDownClass(cls):
        cls.keys.cleanup()

    def setUp(self):
        self.out = tempfile.TemporaryDirectory()
        self.files = os.path.join(self.out.name, "files")

    def tearDown(self):
        self.out.cleanup()

    def publish(self, program, key=None, chain=None, pins=None):
        return run("--cert", chain or self.chain, "--key", key or self.key, "--pins-from",
                   pins or self.pins, program, self.out.name)

    def holds_a_file_with(self, content):
        """True once a file in files/ holds content (a name alone may still be the tool's own)."""
        if not os.path.isdir(self.files):
            return False
        for name in os.listdir(self.files):
            try:
                with open(os.path.join(self.files, name), "rb") as f:
                    if f.read() == content:
                        return True
            except OSError:
                pass
        return False

    def assert_nothing_published(self):
        self.assertEqual(os.listdir(self.files) if os.path.isdir(self.files) else [], [])
        self.assertFalse(os.path.exists(os.path.join(self.out.name, "sw")))

    def test_a_quillbay_build_is_signed_and_its_server_folder_written(self):
        result = self.publish(os.environ["QB_STAND_IN"])
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(self.files, "quillbay.ver"), "rb") as f:
            self.assertEqual(f.read(), b"1.10\r\n")
        new_file = os.path.join(self.files, "quillbay.new")
        self.assertEqual(publish_update.read_version(new_file), ("Quillbay", (1, 1, 0, 0)))
        verified = subprocess.run(["osslsigncode", "verify", "-CAfile", self.root, "-in",
                                   new_file], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  text=True)
        self.assertEqual(verified.returncode, 0, verified.stdout)
        self.assertEqual(sorted(os.listdir(self.files)), ["quillbay.new", "quillbay.ver"])
        # The help page, where the program's Help button looks for it, beside files/.
        with open(os.path.join(self.out.name, "sw", "quillbay.htm"), "rb") as page, \
                open(os.path.join(HERE, "..", "..", "docs", "help", "quillbay.htm"), "rb") as source:
            self.assertEqual(page.read(), source.read())

    def test_files_that_are_no_quillbay_build_are_refused_and_nothing_is_written(self):
        not_a_program = os.path.join(self.out.name, "notes.exe")
        with open(not_a_program, "wb") as f:
            f.write(b"MZ" + b"\0" * 200)
        cases = [
            ("another product", os.environ["QB_STAND_IN_FOREIGN"], None, "Other Tool"),
            ("no program", not_a_program, None, "not a Windows program"),
            ("signing fails", os.environ["QB_STAND_IN"], self.chain, "osslsigncode failed"),
        ]
        for what, program, key, message in cases:
            with self.subTest(what):
                result = self.publish(program, key)
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr)
                self.assert_nothing_published()

    def test_a_signer_whose_key_the_program_does_not_pin_is_refused(self):
        k = self.keys.name
        other_pins = os.path.join(self.out.name, "other.h")
        write_pins(other_pins, openssl_pin(k + "/else.pem"), "")
        empty_pins = os.path.join(self.out.name, "empty.h")
        write_pins(empty_pins, "", "")
        cases = [
            ("a self-signed \"Somebody Else\"", k + "/else.pem", k + "/else.key", self.pins),
            ("the publisher, not pinned", self.chain, self.key, other_pins),
            ("no key pinned", self.chain, self.key, empty_pins),
        ]
        for what, chain, key, pins in cases:
            with self.subTest(what):
                result = self.publish(os.environ["QB_STAND_IN"], key, chain, pins)
                self.assertEqual(result.returncode, 1)
                self.assertIn("is not one that the program pins", result.stderr)
                self.assert_nothing_published()

    def test_the_program_pins_its_keys_in_its_config(self):
        # The build's own list, beside the program, is the default. A test build pins no key
        # (unless its folder was configured with one), so nothing it would refuse is published.
        build = os.path.dirname(os.environ["QB_STAND_IN"])
        pins = publish_update.pinned_keys(os.path.join(build, publish_update.BUILD_SETTINGS))
        self.assertLessEqual(len(pins), 2)
        if pins:
            return
        result = run("--cert", self.chain, "--key", self.key, os.environ["QB_STAND_IN"],
                     self.out.name)
        self.assertEqual(result.returncode, 1)
        self.assertIn("is not one that the program pins", result.stderr)
        self.assert_nothing_published()
        self.assertEqual(publish_update.pinned_keys(self.pins), [self.pin])
        broken = os.path.join(self.out.name, "broken.h")
        write_pins(broken, "1234")
        with self.assertRaises(publish_update.PublishError):
            publish_update.pinned_keys(broken)

    def test_the_printed_pin_is_the_sha256_of_the_subject_public_key_info(self):
        k = self.keys.name
        for cert in ("signer.pem", "root.pem", "else.pem"):
            result = run("--print-pin", os.path.join(k, cert))
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stdout.strip(), openssl_pin(os.path.join(k, cert)))
        der = os.path.join(self.out.name, "signer.cer")
        openssl("x509", "-in", k + "/signer.pem", "-outform", "DER", "-out", der)
        self.assertEqual(run("--print-pin", der).stdout.strip(), self.pin)

    def test_a_new_publication_replaces_both_files_whole(self):
        os.makedirs(self.files)
        for name, text in (("quillbay.new", b"the old program"), ("quillbay.ver", b"1.09\r\n")):
            with open(os.path.join(self.files, name), "wb") as f:
                f.write(text)
        result = self.publish(os.environ["QB_STAND_IN"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(self.files)), ["quillbay.new", "quillbay.ver"])
        with open(os.path.join(self.files, "quillbay.ver"), "rb") as f:
            self.assertEqual(f.read(), b"1.10\r\n")

    def test_a_version_file_that_cannot_be_replaced_leaves_no_temporary_file(self):
        os.makedirs(os.path.join(self.files, "quillbay.ver"))  # a folder in its place
        result = self.publish(os.environ["QB_STAND_IN"])
        self.assertEqual(result.returncode, 1)
        self.assertEqual(sorted(os.listdir(self.files)), ["quillbay.new", "quillbay.ver"])
        self.assertEqual(os.listdir(os.path.join(self.files, "quillbay.ver")), [])

    # A signer that has begun writing its output and then hangs: the tool is interrupted there.
    def test_an_interrupt_while_signing_leaves_no_temporary_file(self):
        fake = tempfile.TemporaryDirectory()
        self.addCleanup(fake.cleanup)
        write_script(os.path.join(fake.name, "osslsigncode"),
                     'for a; do [ "$prev" = -out ] && out=$a; prev=$a; done\n'
                     'echo partial > "$out"\nexec sleep 60\n')
        env = dict(os.environ, PATH=fake.name + os.pathsep + os.environ["PATH"])
        for stop in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal.Signals(stop).name):
                tool = subprocess.Popen(
                    [sys.executable, TOOL, "--cert", self.chain, "--key", self.key,
                     "--pins-from", self.pins, os.environ["QB_STAND_IN"], self.out.name],
                    env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                wait_for(lambda: self.holds_a_file_with(b"partial\n"), "the signer's output")
                tool.send_signal(stop)
                tool.communicate(timeout=30)
                self.assertNotEqual(tool.returncode, 0)
                self.assert_nothing_published()

    # signtool on Windows: here a stand-in that records its command line and signs in place with
    # osslsigncode, as signtool would with the store's certificate.
    def test_signtool_signs_from_the_store_by_thumbprint_and_never_gets_a_password(self):
        fake = tempfile.TemporaryDirectory()
        self.addCleanup(fake.cleanup)
        log = os.path.join(fake.name, "arguments")
        write_script(os.path.join(fake.name, "signtool"),
                     'printf "%%s\\n" "$@" > "%s"\n'
                     'for last; do :; done\n'
                     'osslsigncode sign -h sha256 -certs "%s" -key "%s" -in "$last" '
                     '-out "$last.signed" >/dev/null && mv "$last.signed" "$last"\n'
                     % (log, self.chain, self.key))
        env = dict(os.environ, PATH=fake.name + os.pathsep + os.environ["PATH"])
        password = os.path.join(fake.name, "password")
        with open(password, "w") as f:
            f.write("secret\n")

        def signtool(*args):
            return subprocess.run([sys.executable, TOOL, "--signer", "signtool", "--pins-from",
                                   self.pins, *args, os.environ["QB_STAND_IN"], self.out.name],
                                  env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  text=True)

        thumbprint = "0123456789abcdef0123456789abcdef01234567"
        result = signtool("--thumbprint", thumbprint, "--timestamp", "http://ts.example")
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(log) as f:
            arguments = f.read().split("\n")[:-1]
        self.assertEqual(arguments[:3], ["sign", "/sha1", thumbprint])
        self.assertIn("/tr", arguments)
        self.assertNotIn("/p", arguments)
        self.assertEqual(publish_update.read_version(os.path.join(self.files, "quillbay.new")),
                         ("Quillbay", (1, 1, 0, 0)))
        os.remove(log)

        for args in (["--thumbprint", thumbprint, "--password-file", password],
                     ["--pkcs12", "signer.pfx", "--password-file", password]):
            with self.subTest(" ".join(args)):
                result = signtool(*args)
                self.assertEqual(result.returncode, 1)
                self.assertIn("certificate store", result.stderr)
                self.assertFalse(os.path.exists(log), "signtool was run")

    def test_the_version_number_is_the_major_part_and_three_decimal_digits(self):
        cases = [((1, 1, 0, 0), "1.10"), ((1, 0, 9, 0), "1.09"), ((1, 0, 8, 5), "1.085"),
                 ((2, 0, 0, 0), "2.00"), ((12, 3, 4, 5), "12.345")]
        for version, text in cases:
            self.assertEqual(publish_update.version_text(version), text)
        with self.assertRaises(publish_update.PublishError):
            publish_update.version_text((1, 0, 10, 0))


if __name__ == "__main__":
    unittest.main()
