#!/usr/bin/env python3
"""Publishes an update of Quillbay: signs a built quillbay.exe with a code-signing certificate,
reads the version from its version resource, and writes the folder to put on the update web
server:

    OUTPUT/files/quillbay.new   the signed program
    OUTPUT/files/quillbay.ver   its version number, the first thing in the file ("1.10")
    OUTPUT/sw/quillbay.htm      the help page that the program's Help button opens

The program only installs a file signed by its publisher whose version resource names the product
"Quillbay" with a file version newer than its own, so the tool refuses any other file before it
signs anything. The file version is the version number's major part followed by its three decimal
digits: "1.10" is FILEVERSION 1,1,0,0 and "1.09" is 1,0,9,0.

Signing uses osslsigncode (Linux) or signtool (Windows), found on the PATH:

    publish_update.py --pkcs12 signer.pfx [--password-file FILE] [--timestamp URL] EXE OUTPUT
    publish_update.py --cert chain.pem --key key.pem [--password-file FILE] EXE OUTPUT   (osslsigncode)

The password is read from a file and never passed on a command line by this tool, except to
signtool, which takes it only there.
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile

PRODUCT = "Quillbay"
SERVER_NAME = "quillbay"
HELP_PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs", "help",
                         "quillbay.htm")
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


# ---- signing -----------------------------------------------------------------------------------

def _password(args):
    if not args.password_file:
        return None
    with open(args.password_file, encoding="utf-8") as f:
        return f.readline().rstrip("\r\n")


def sign(args, source, target):
    signer = args.signer or ("signtool" if os.name == "nt" else "osslsigncode")
    if signer == "osslsigncode":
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
        if not args.pkcs12:
            raise PublishError("signtool signs with a PKCS#12 file (--pkcs12)")
        shutil.copyfile(source, target)
        command = ["signtool", "sign", "/fd", "sha256", "/f", args.pkcs12]
        password = _password(args)
        if password is not None:
            command += ["/p", password]
        if args.timestamp:
            command += ["/tr", args.timestamp, "/td", "sha256"]
        command += [target]
    try:
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    except FileNotFoundError:
        raise PublishError("%s was not found on the PATH" % signer)
    if result.returncode != 0:
        raise PublishError("%s failed:\n%s" % (signer, result.stdout.decode(errors="replace")))
    _, directories = _pe_layout(open(target, "rb").read())
    if len(directories) <= 4 or directories[4][1] == 0:
        raise PublishError("%s wrote no signature into the program" % signer)


def add_signing_options(parser, required=True):
    """The options that name the signing key, as sign() reads them."""
    key = parser.add_mutually_exclusive_group(required=required)
    key.add_argument("--pkcs12", help="the code-signing certificate with its key (.pfx)")
    key.add_argument("--cert", help="PEM certificate chain, signer first (osslsigncode only)")
    parser.add_argument("--key", help="PEM private key of --cert")
    parser.add_argument("--password-file", help="file whose first line is the key's password")
    parser.add_argument("--timestamp", help="URL of an RFC 3161 time-stamp server")
    parser.add_argument("--signer", choices=["osslsigncode", "signtool"],
                        help="signing program (default: signtool on Windows, else osslsigncode)")


def check_signing_options(parser, args):
    if args.cert and not args.key:
        parser.error("--cert needs --key")


# ---- the server folder -------------------------------------------------------------------------

def write_help_page(output):
    """Puts the help page where the program's Help button looks for it: /sw/quillbay.htm."""
    folder = os.path.join(output, "sw")
    os.makedirs(folder, exist_ok=True)
    shutil.copyfile(HELP_PAGE, os.path.join(folder, SERVER_NAME + ".htm"))


def publish(args):
    product, version = read_version(args.program)
    if product != PRODUCT:
        raise PublishError("the version resource names the product %r, not %r" % (product, PRODUCT))
    text = version_text(version)
    files = os.path.join(args.output, "files")
    os.makedirs(files, exist_ok=True)
    new_file = os.path.join(files, SERVER_NAME + ".new")
    with tempfile.TemporaryDirectory(dir=files) as work:
        signed = os.path.join(work, SERVER_NAME + ".new")
        sign(args, args.program, signed)
        if read_version(signed) != (product, version):
            raise PublishError("signing changed the version resource")
        os.replace(signed, new_file)
    # Written last: the version file offers only a program that is already in place.
    with open(os.path.join(files, SERVER_NAME + ".ver"), "w", newline="") as f:
        f.write(text + "\r\n")
    write_help_page(args.output)
    return text, new_file


def main():
    parser = argparse.ArgumentParser(description="Signs quillbay.exe and writes the update "
                                     "server's folder (files/quillbay.ver, files/quillbay.new, "
                                     "sw/quillbay.htm).")
    parser.add_argument("program", help="the built quillbay.exe")
    parser.add_argument("output", help="folder to write; its files/ folder goes on the server")
    add_signing_options(parser)
    args = parser.parse_args()
    check_signing_options(parser, args)
    try:
        text, new_file = publish(args)
    except (PublishError, OSError) as error:
        print("publish_update: %s" % error, file=sys.stderr)
        return 1
    print("published version %s: %s" % (text, new_file))
    return 0


if __name__ == "__main__":
    sys.exit(main())
