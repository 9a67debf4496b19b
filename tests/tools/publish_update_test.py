#!/usr/bin/env python3
"""tools/publish_update.py on the stand-in programs of the update tests: a Quillbay build is
signed and its server folder written, help page included; a program of another product, a file
that is no program and a failed signing write nothing. QB_STAND_IN and QB_STAND_IN_FOREIGN name
the built stand-ins (Quillbay 1.10 and "Other Tool" 1.10); the certificates are made for the test
run."""

import os
import subprocess
import sys
import tempfile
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
                chain.write(open(os.path.join(k, name)).read())
        cls.chain, cls.key, cls.root = k + "/chain.pem", k + "/signer.key", k + "/root.pem"

    @classmethod
    def tearDownClass(cls):
        cls.keys.cleanup()

    def setUp(self):
        self.out = tempfile.TemporaryDirectory()
        self.files = os.path.join(self.out.name, "files")

    def tearDown(self):
        self.out.cleanup()

    def publish(self, program, key=None):
        return run("--cert", self.chain, "--key", key or self.key, program, self.out.name)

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
                self.assertEqual(os.listdir(self.files) if os.path.isdir(self.files) else [], [])
                self.assertFalse(os.path.exists(os.path.join(self.out.name, "sw")))

    def test_the_version_number_is_the_major_part_and_three_decimal_digits(self):
        cases = [((1, 1, 0, 0), "1.10"), ((1, 0, 9, 0), "1.09"), ((1, 0, 8, 5), "1.085"),
                 ((2, 0, 0, 0), "2.00"), ((12, 3, 4, 5), "12.345")]
        for version, text in cases:
            self.assertEqual(publish_update.version_text(version), text)
        with self.assertRaises(publish_update.PublishError):
            publish_update.version_text((1, 0, 10, 0))


if __name__ == "__main__":
    unittest.main()
