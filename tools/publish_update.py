#!/usr/bin/env python3
"""Publishes an update of Quillbay: signs a built quillbay.exe with a code-signing certificate,
reads the version from its version resource, and writes the folder to put on the update web
server:

    OUTPUT/files/quillbay.new   the signed program
    OUTPUT/files/quillbay.ver   its version number, the first thing in the file ("1.10")
    OUTPUT/sw/quillbay.htm      the help page that the program's Help button opens

The program only installs a file signed by its publisher with one of the keys it pins
(UpdateSignerKeys in the source that its build generated, release_settings/release_settings.cpp
in the build folder), whose version resource names the product
"Quillbay" with a file version newer than its own. So the tool refuses any other file before it
signs anything, and refuses a signature whose signer key the program does not pin. The file
version is the version number's major part followed by its three decimal digits: "1.10" is
FILEVERSION 1,1,0,0 and "1.09" is 1,0,9,0.

Each file is written under a temporary name in OUTPUT/files and renamed into place, quillbay.new
first and quillbay.ver last, so the folder never offers a version whose file is not whole and in
place. Temporary files are removed on every exit, an interrupt included.

Signing uses osslsigncode (Linux) or signtool (Windows), found on the PATH:

    publish_update.py --thumbprint SHA1 [--timestamp URL] EXE OUTPUT             (signtool)
    publish_update.py --pkcs12 signer.pfx [--password-file FILE] EXE OUTPUT      (osslsigncode)
    publish_update.py --cert chain.pem --key key.pem [--password-file FILE] EXE OUTPUT
    publish_update.py --print-pin CERT      prints the pin of a certificate (PEM or DER)

With signtool the certificate and its key stay in the Windows certificate store and are named by
the certificate's SHA-1 thumbprint (signtool /sha1); the key's password, if any, is asked for by
the system, never passed on a command line. signtool takes a .pfx password only on its command
line, where other programs can read it, so the tool refuses --password-file with signtool. With
osslsigncode the password is read from the file by osslsigncode itself (-readpass).
"""

import argparse
import base64
import hashlib
import os
import re
import secrets
import shutil
import signal
import struct
import subprocess
import sys

PRODUCT = "Quillbay"
SERVER_NAME = "quillbay"
HELP_PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs", "help",
                         "quillbay.htm")
# Where a build keeps the values it was made with, its pinned keys among them, relative to the
# build folder that holds quillbay.exe (cmake/release_settings.cmake).
BUILD_SETTINGS = os.path.join("release_settings", "release_settings.cpp")
RT_VERSION = 16
FIXED_INFO_SIGNATURE = 0xFEEF04BD


class PublishError(Exception):
    pass


# ---- the version resource of a PE file ---------------------------------------------------------

def _u16(data, at):
    return struct.unpack_from("<H", data, at)[0]


def _u32(data, at):
    return struct.unpack_from("<I", data, at)[0]


def _pe_layout(data):
    """The sections (virtual address, virtual size, raw offset, raw size) and the data directories
    (address, size) of a PE image."""
    if len(data) < 0x40 or data[:2] != b"MZ":
        raise PublishError("not a Windows program (no MZ header)")
    pe = _u32(data, 0x3C)
    if data[pe:pe + 4] != b"PE\0\0":
        raise PublishError("not a Windows program (no PE header)")
    sections = _u16(data, pe + 6)
    optional_size = _u16(data, pe + 20)
    optional = pe + 24
    magic = _u16(data, optional)
    directories_at = {0x10B: optional + 96, 0x20B: optional + 112}.get(magic)
    if directories_at is None:
        raise PublishError("unknown PE optional header")
    count = _u32(data, directories_at - 4)
    directories = [struct.unpack_from("<II", data, directories_at + 8 * i) for i in range(count)]
    table = optional + optional_size
    layout = []
    for i in range(sections):
        vsize, vaddr, rsize, roffset = struct.unpack_from("<IIII", data, table + 40 * i + 8)
        layout.append((vaddr, max(vsize, rsize), roffset, rsize))
    return layout, directories


def _offset_of(layout, rva):
    for vaddr, vsize, roffset, rsize in layout:
        if vaddr <= rva < vaddr + vsize and rva - vaddr < rsize:
            return roffset + rva - vaddr
    raise PublishError("resource data outside the file")


def _first_entry(data, directory, wanted_id=None):
    """(is_directory, offset from the resource root) of the first entry of a resource directory,
    or of its entry with wanted_id."""
    named, numbered = _u16(data, directory + 12), _u16(data, directory + 14)
    for i in range(named + numbered):
        name, target = struct.unpack_from("<II", data, directory + 16 + 8 * i)
        if wanted_id is None or (not name & 0x80000000 and name == wanted_id):
            return bool(target & 0x80000000), target & 0x7FFFFFFF
    raise PublishError("the program has no version resource")


def _version_block(data):
    layout, directories = _pe_layout(data)
    if len(directories) <= 2 or directories[2][0] == 0:
        raise PublishError("the program has no resources")
    root = _offset_of(layout, directories[2][0])
    _, offset = _first_entry(data, root, RT_VERSION)  # the version resources
    _, offset = _first_entry(data, root + offset)  # the first of them
    _, offset = _first_entry(data, root + offset)  # its first language: the data entry
    rva, size = struct.unpack_from("<II", data, root + offset)
    start = _offset_of(layout, rva)
    return data[start:start + size]


def _version_nodes(block, at, end):
    """The (key, value bytes, value length, children start, node end) of the version nodes in
    block[at:end]."""
    while at + 6 <= end:
        length, value_length, kind = struct.unpack_from("<HHH", block, at)
        if length == 0:
            break
        node_end = at + length
        key_end = at + 6
        while block[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = block[at + 6:key_end].decode("utf-16-le")
        value_at = (key_end + 2 + 3) & ~3
        value_bytes = value_length * 2 if kind == 1 else value_length
        children_at = (value_at + value_bytes + 3) & ~3
        yield key, block[value_at:value_at + value_bytes], children_at, node_end
        at = (node_end + 3) & ~3


def read_version(path):
    """(product name, file version as four numbers) of the program file at path."""
    with open(path, "rb") as f:
        data = f.read()
    try:
        block = _version_block(data)
        nodes = list(_version_nodes(block, 0, len(block)))
    except struct.error as error:
        raise PublishError("damaged PE file: %s" % error)
    if not nodes or nodes[0][0] != "VS_VERSION_INFO":
        raise PublishError("damaged version resource")
    _, fixed, children_at, end = nodes[0]
    if len(fixed) < 52 or _u32(fixed, 0) != FIXED_INFO_SIGNATURE:
        raise PublishError("the version resource has no file version")
    ms, ls = _u32(fixed, 8), _u32(fixed, 12)
    version = (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    product = None
    for key, _, tables_at, tables_end in _version_nodes(block, children_at, end):
        if key != "StringFileInfo":
            continue
        for _, _, strings_at, strings_end in _version_nodes(block, tables_at, tables_end):
            for name, value, _, _ in _version_nodes(block, strings_at, strings_end):
                if name == "ProductName" and product is None:
                    product = value.decode("utf-16-le").rstrip("\0")
    return product, version


def version_text(version):
    """The version number that the update check compares: 1,1,0,0 is "1.10"."""
    major, tenths, hundredths, thousandths = version
    if max(tenths, hundredths, thousandths) > 9:
        raise PublishError("file version %d.%d.%d.%d: the last three parts must be single digits"
                           % version)
    text = "%d.%d%d" % (major, tenths, hundredths)
    return text + ("%d" % thousandths if thousandths else "")


# ---- the signer's key ----------------------------------------------------------------------------

def _der(data, at, tag=None):
    """(tag, content start, end) of the DER element at data[at]; its tag must be tag if given."""
    if at + 2 > len(data) or (tag is not None and data[at] != tag):
        raise PublishError("damaged certificate or signature")
    length, next_at = data[at + 1], at + 2
    if length & 0x80:
        octets = length & 0x7F
        if not 0 < octets <= 4 or next_at + octets > len(data):
            raise PublishError("damaged certificate or signature")
        length = int.from_bytes(data[next_at:next_at + octets], "big")
        next_at += octets
    if next_at + length > len(data):
        raise PublishError("damaged certificate or signature")
    return data[at], next_at, next_at + length


def _children(data, start, end):
    """The (tag, start, content start, end) of each DER element in data[start:end]."""
    at = start
    while at < end:
        tag, content, element_end = _der(data, at)
        yield tag, at, content, element_end
        at = element_end


SEQUENCE, SET, CONTEXT_0 = 0x30, 0x31, 0xA0


def _certificate_fields(cert):
    """issuer, serial number and SubjectPublicKeyInfo (each as its DER bytes) of a certificate."""
    _, content, end = _der(cert, 0, SEQUENCE)
    _, tbs, tbs_end = _der(cert, content, SEQUENCE)
    fields = [cert[at:element_end] for tag, at, _, element_end in _children(cert, tbs, tbs_end)]
    if fields and fields[0][0] == CONTEXT_0:
        fields = fields[1:]  # the version
    if len(fields) < 6:
        raise PublishError("damaged certificate")
    return fields[2], fields[0], fields[5]


def key_pin(cert):
    """The pin of a DER certificate as the program computes it: the SHA-256 of its DER
    SubjectPublicKeyInfo in lower-case hexadecimal."""
    return hashlib.sha256(_certificate_fields(cert)[2]).hexdigest()


def read_certificate(path):
    """The DER bytes of the (first) certificate in a PEM or DER file."""
    with open(path, "rb") as f:
        data = f.read()
    pem = re.search(rb"-----BEGIN CERTIFICATE-----(.*?)-----END CERTIFICATE-----", data, re.S)
    return base64.b64decode(b"".join(pem.group(1).split())) if pem else data


def signer_certificate(data):
    """The DER certificate that made the first signature of a signed PE file: the certificate of
    the signature's bag whose issuer and serial number the first SignerInfo names."""
    _, directories = _pe_layout(data)
    if len(directories) <= 4 or directories[4][1] < 8:
        raise PublishError("the program carries no signature")
    offset, size = directories[4]
    blob = data[offset + 8:offset + size]  # after the WIN_CERTIFICATE header
    _, content, end = _der(blob, 0, SEQUENCE)  # ContentInfo: type, [0] EXPLICIT SignedData
    explicit = list(_children(blob, content, end))[-1]
    _, signed, signed_end = _der(blob, explicit[2], SEQUENCE)
    parts = list(_children(blob, signed, signed_end))
    bag = next((part for part in parts if part[0] == CONTEXT_0), None)
    signer_infos = parts[-1]
    if bag is None or signer_infos[0] != SET:
        raise PublishError("the signature holds no signer certificate")
    _, signer, signer_end = _der(blob, signer_infos[2], SEQUENCE)  # the first SignerInfo
    sid = list(_children(blob, signer, signer_end))[1]  # after its version
    if sid[0] != SEQUENCE:
        raise PublishError("the signer is not named by issuer and serial number")
    issuer, serial = [blob[at:end] for _, at, _, end in _children(blob, sid[2], sid[3])][:2]
    for _, at, _, end in _children(blob, bag[2], bag[3]):
        cert = blob[at:end]
        cert_issuer, cert_serial, _ = _certificate_fields(cert)
        if (cert_issuer, cert_serial) == (issuer, serial):
            return cert
    raise PublishError("the signer's certificate is not in the signature")


def pinned_keys(config):
    """The filled slots of UpdateSignerKeys in the source that the program's build generated (or
    a file in its form), lower-case."""
    with open(config, encoding="utf-8") as f:
        text = re.sub(r"//[^\n]*", "", f.read())
    found = re.search(r"UpdateSignerKeys\[\]\s*=\s*\{(.*?)\}", text, re.S)
    if not found:
        raise PublishError("%s has no UpdateSignerKeys list" % config)
    keys = [key.lower() for key in re.findall(r'"([^"]*)"', found.group(1)) if key]
    bad = [key for key in keys if not re.fullmatch(r"[0-9a-f]{64}", key)]
    if bad:
        raise PublishError("%s pins %r, which is no SHA-256 in hexadecimal" % (config, bad[0]))
    return keys


def check_signer_key(signed, config):
    pins = pinned_keys(config)
    with open(signed, "rb") as f:
        pin = key_pin(signer_certificate(f.read()))
    if pin not in pins:
        raise PublishError(
            "the signer's key (pin %s) is not one that the program pins in %s, so every copy of "
            "the program would refuse this update; to change keys, build a release with the new "
            "pin too (scripts/release.sh --update-pin) and release it first" % (pin, config))


# ---- signing -----------------------------------------------------------------------------------

def _run_signer(signer, command):
    try:
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    except FileNotFoundError:
        raise PublishError("%s was not found on the PATH" % signer)
    if result.returncode != 0:
        raise PublishError("%s failed:\n%s" % (signer, result.stdout.decode(errors="replace")))


def signtool_command(args, target):
    """The signtool command line: the certificate from the store by its thumbprint (the key's
    password, if any, is the system's to ask for), or an unprotected .pfx; never a password."""
    if args.password_file:
        raise PublishError("signtool takes a key's password only on its command line, where other "
                           "programs can read it: import the certificate into the certificate "
                           "store and sign with --thumbprint")
    if args.thumbprint:
        command = ["signtool", "sign", "/sha1", args.thumbprint]
    elif args.pkcs12:
        command = ["signtool", "sign", "/f", args.pkcs12]
    else:
        raise PublishError("signtool signs with a certificate of the store (--thumbprint)")
    command += ["/fd", "sha256"]
    if args.timestamp:
        command += ["/tr", args.timestamp, "/td", "sha256"]
    return command + [target]


def sign(args, source, target):
    signer = args.signer or ("signtool" if os.name == "nt" else "osslsigncode")
    if signer == "osslsigncode":
        if args.thumbprint:
            raise PublishError("osslsigncode signs with --pkcs12 or --cert and --key")
        command = ["osslsigncode", "sign", "-h", "sha256"]
        if args.pkcs12:
            command += ["-pkcs12", args.pkcs12]
        else:
            command += ["-certs", args.cert, "-key", args.key]
        if args.password_file:
            command += ["-readpass", args.password_file]
        if args.timestamp:
            command += ["-ts", args.timestamp]
        command += ["-in", source, "-out", target]
    else:
        command = signtool_command(args, target)
        shutil.copyfile(source, target)  # signtool signs in place
    _run_signer(signer, command)
    with open(target, "rb") as f:
        _, directories = _pe_layout(f.read())
    if len(directories) <= 4 or directories[4][1] == 0:
        raise PublishError("%s wrote no signature into the program" % signer)


def add_signing_options(parser, required=True):
    """The options that name the signing key, as sign() reads them. Returns the group of the
    options that name the key, one of which is given."""
    key = parser.add_mutually_exclusive_group(required=required)
    key.add_argument("--thumbprint",
                     help="SHA-1 thumbprint of the certificate in the store (signtool /sha1)")
    key.add_argument("--pkcs12", help="the code-signing certificate with its key (.pfx)")
    key.add_argument("--cert", help="PEM certificate chain, signer first (osslsigncode only)")
    parser.add_argument("--key", help="PEM private key of --cert")
    parser.add_argument("--password-file",
                        help="file whose first line is the key's password (osslsigncode only)")
    parser.add_argument("--timestamp", help="URL of an RFC 3161 time-stamp server")
    parser.add_argument("--signer", choices=["osslsigncode", "signtool"],
                        help="signing program (default: signtool on Windows, else osslsigncode)")
    return key


def check_signing_options(parser, args):
    if args.cert and not args.key:
        parser.error("--cert needs --key")


# ---- the server folder -------------------------------------------------------------------------

class Temporaries:
    """Unique temporary names in one folder, each removed when the scope ends however it ends."""

    def __init__(self, folder):
        self.folder, self.paths = folder, []

    def name(self, final):
        # Only a name: the signing programs write a file of their own under it. It is recorded
        # before anything can be written there, so no interrupt leaves a file of it behind.
        path = os.path.join(self.folder, "." + os.path.basename(final) + "." +
                            secrets.token_hex(8) + ".tmp")
        self.paths.append(path)
        return path

    def __enter__(self):
        return self

    def __exit__(self, *_):
        for path in self.paths:
            if os.path.lexists(path):
                os.remove(path)


def _flush_to_disk(path):
    with open(path, "rb+") as f:
        os.fsync(f.fileno())


def write_help_page(output):
    """Puts the help page where the program's Help button looks for it: /sw/quillbay.htm, written
    under a temporary name and renamed into place like the update's files."""
    folder = os.path.join(output, "sw")
    os.makedirs(folder, exist_ok=True)
    page = os.path.join(folder, SERVER_NAME + ".htm")
    with Temporaries(folder) as temporaries:
        temporary = temporaries.name(page)
        shutil.copyfile(HELP_PAGE, temporary)
        _flush_to_disk(temporary)
        os.replace(temporary, page)


def publish(args):
    product, version = read_version(args.program)
    if product != PRODUCT:
        raise PublishError("the version resource names the product %r, not %r" % (product, PRODUCT))
    text = version_text(version)
    pinned_keys(args.pins_from)  # a damaged list is refused before anything is signed
    files = os.path.join(args.output, "files")
    os.makedirs(files, exist_ok=True)
    new_file = os.path.join(files, SERVER_NAME + ".new")
    ver_file = os.path.join(files, SERVER_NAME + ".ver")
    with Temporaries(files) as temporaries:
        signed = temporaries.name(new_file)
        sign(args, args.program, signed)
        if read_version(signed) != (product, version):
            raise PublishError("signing changed the version resource")
        check_signer_key(signed, args.pins_from)
        version_temporary = temporaries.name(ver_file)
        with open(version_temporary, "w", newline="") as f:
            f.write(text + "\r\n")
        for path in (signed, version_temporary):
            _flush_to_disk(path)
        # The program first, the version last: the version file offers only a program that is
        # already whole and in place.
        os.replace(signed, new_file)
        os.replace(version_temporary, ver_file)
    write_help_page(args.output)
    return text, new_file


def _stop(signum, _frame):
    # An interrupt or a termination unwinds like an error, so that the temporaries are removed.
    raise SystemExit(128 + signum)


def main():
    parser = argparse.ArgumentParser(description="Signs quillbay.exe and writes the update "
                                     "server's folder (files/quillbay.ver, files/quillbay.new, "
                                     "sw/quillbay.htm).")
    parser.add_argument("program", nargs="?", help="the built quillbay.exe")
    parser.add_argument("output", nargs="?",
                        help="folder to write; its files/ folder goes on the server")
    key = add_signing_options(parser)
    key.add_argument("--print-pin", metavar="CERT",
                     help="print the pin of a certificate (PEM or DER), as scripts/release.sh "
                     "--update-pin takes it")
    parser.add_argument("--pins-from", metavar="SOURCE",
                        help="the program's list of pinned keys (default: %s in the folder of "
                        "the program)" % BUILD_SETTINGS)
    args = parser.parse_args()
    if args.print_pin:
        try:
            print(key_pin(read_certificate(args.print_pin)))
        except (PublishError, OSError) as error:
            print("publish_update: %s" % error, file=sys.stderr)
            return 1
        return 0
    if not args.program or not args.output:
        parser.error("name the program and the output folder")
    if not args.pins_from:
        args.pins_from = os.path.join(os.path.dirname(os.path.abspath(args.program)),
                                      BUILD_SETTINGS)
        if not os.path.isfile(args.pins_from):
            parser.error("%s is missing: name the build's list of pinned keys with --pins-from"
                         % args.pins_from)
    check_signing_options(parser, args)
    for name in ("SIGINT", "SIGTERM", "SIGHUP", "SIGBREAK"):
        if hasattr(signal, name):
            signal.signal(getattr(signal, name), _stop)
    try:
        text, new_file = publish(args)
    except (PublishError, OSError) as error:
        print("publish_update: %s" % error, file=sys.stderr)
        return 1
    print("published version %s: %s" % (text, new_file))
    return 0


if __name__ == "__main__":
    sys.exit(main())
