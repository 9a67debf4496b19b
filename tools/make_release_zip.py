#!/usr/bin/env python3
"""Writes the download of a Quillbay release from a build folder that holds quillbay.exe and
quillbay_dump.exe (scripts/release.sh builds it and calls this):

    OUTPUT/quillbay-<version>-win64.zip   the Quillbay folder a user unpacks
    OUTPUT/SHA256SUMS                     the zip's SHA-256, to publish beside it

The zip holds one folder, Quillbay, with both programs, the user's README (with a section on the
online update the build was made for: its server and key, or that it has none), the help page, the
licence texts of the runtime linked into the programs, and SHA256SUMS of those files. The version
is the programs' version resource, which must agree with kProgramVersion in ui/command_ids.h.

The zip is the same bytes for the same programs: its entries come in a fixed order, each with the
time SOURCE_DATE_EPOCH (the commit's time) and fixed attributes. With the signing options of
tools/publish_update.py the programs are signed first (a signature carries its own signing time,
so a signed zip differs from run to run; the programs under the signature do not):

    make_release_zip.py [--pkcs12 signer.pfx | --cert chain.pem --key key.pem] ... BUILD OUTPUT
"""

import argparse
import hashlib
import io
import os
import re
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import publish_update  # noqa: E402

SOURCE = os.path.join(HERE, "..")
FOLDER = "Quillbay"
PROGRAMS = ["quillbay.exe", "quillbay_dump.exe"]

# What the programs link in statically, by the Debian packages that ship their licence texts: the
# mingw-w64 runtime and winpthreads, and GCC's libgcc and libstdc++ under the GPL version 3 with
# the GCC Runtime Library Exception (both texts are in the GCC copyright file).
LICENCES = [
    ("licences/mingw-w64-runtime.txt", "/usr/share/doc/mingw-w64-x86-64-dev/copyright"),
    ("licences/gcc-runtime-libraries.txt", "/usr/share/doc/gcc-mingw-w64-base/copyright"),
    ("licences/GPL-3.txt", "/usr/share/common-licenses/GPL-3"),
]


class ReleaseError(Exception):
    pass


def read(path):
    with open(path, "rb") as f:
        return f.read()


def program_version_text():
    """kProgramVersion of the sources: what the window's caption and the update check show."""
    header = read(os.path.join(SOURCE, "ui", "command_ids.h")).decode("utf-8")
    match = re.search(r'kProgramVersion\[\]\s*=\s*L"([^"]+)"', header)
    if not match:
        raise ReleaseError("ui/command_ids.h has no kProgramVersion")
    return match.group(1)


def release_version(program):
    product, version = publish_update.read_version(program)
    if product != publish_update.PRODUCT:
        raise ReleaseError("%s names the product %r, not %r" % (program, product,
                                                                publish_update.PRODUCT))
    text = publish_update.version_text(version)
    if text != program_version_text():
        raise ReleaseError("the version resource says %s but kProgramVersion is %s: raise both"
                           % (text, program_version_text()))
    return text


def crlf(data):
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def program_bytes(args, build, work):
    """The programs as they go into the zip, signed when a key is given."""
    programs = []
    for name in PROGRAMS:
        path = os.path.join(build, name)
        if args.pkcs12 or args.cert:
            signed = os.path.join(work, name)
            publish_update.sign(args, path, signed)
            path = signed
        programs.append((name, read(path)))
    return programs


def build_settings(build):
    """The values the build was made with (cmake/release_settings.cmake): update_host,
    update_signer, update_keys (blank-separated pins) and help_url."""
    path = os.path.join(build, "release_settings", "release_settings.txt")
    if not os.path.isfile(path):
        raise ReleaseError("%s is missing: not a build folder of this version" % path)
    with open(path, encoding="utf-8") as f:
        return dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)


def online_update_section(settings):
    """The README's part on what this build's Online Update does."""
    title = "Online update\n-------------\n\n"
    keys = settings["update_keys"].split()
    if not keys:
        return title + (
            "Online update is not set up in this build: it holds no publisher key to check an\n"
            "update's signature with, so Online Update (the arrow beside the Help button) says so\n"
            "and downloads nothing. Get a new version the way you got this one.\n\n\n")
    return title + (
        "Online Update (the arrow beside the Help button) asks http://%s/files/ for a newer\n"
        "version. It installs a download only when it is signed by \"%s\" with the key this\n"
        "build pins (SHA-256 of the key: %s), and refuses anything else.\n\n\n"
        % (settings["update_host"], settings["update_signer"], " or ".join(keys)))


def user_readme(settings):
    text = read(os.path.join(SOURCE, "docs", "user", "README.txt")).decode("utf-8")
    heading = "Checking the download\n"
    if heading not in text:
        raise ReleaseError("docs/user/README.txt has no section '%s'" % heading.strip())
    return crlf(text.replace(heading, online_update_section(settings) + heading, 1).encode("utf-8"))


def zip_entries(programs, settings):
    entries = list(programs)
    entries.append(("README.txt", user_readme(settings)))
    entries.append(("quillbay.htm", read(publish_update.HELP_PAGE)))
    for name, path in LICENCES:
        if not os.path.isfile(path):
            raise ReleaseError("%s is missing (scripts/ensure_deps.sh installs its package)" % path)
        entries.append((name, read(path)))
    sums = "".join("%s  %s\n" % (hashlib.sha256(data).hexdigest(), name) for name, data in entries)
    entries.append(("SHA256SUMS", sums.encode("ascii")))
    return entries


def zip_time(epoch):
    # A zip's times start in 1980 and have two-second steps.
    return max(time.gmtime(epoch)[:6], (1980, 1, 1, 0, 0, 0))


def write_zip(entries, epoch):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for name, data in entries:
            info = zipfile.ZipInfo(FOLDER + "/" + name, date_time=zip_time(epoch))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 0  # MS-DOS attributes: the same whoever builds it
            info.external_attr = 0x20  # FILE_ATTRIBUTE_ARCHIVE, no Unix mode
            archive.writestr(info, data, compresslevel=9)
    return buffer.getvalue()


def make_release(args):
    build = args.build
    for name in PROGRAMS:
        if not os.path.isfile(os.path.join(build, name)):
            raise ReleaseError("%s is not built in %s" % (name, build))
    version = release_version(os.path.join(build, "quillbay.exe"))
    with tempfile.TemporaryDirectory() as work:
        programs = program_bytes(args, build, work)
    archive = write_zip(zip_entries(programs, build_settings(args.build)), args.source_date_epoch)
    os.makedirs(args.output, exist_ok=True)
    name = "quillbay-%s-win64.zip" % version
    target = os.path.join(args.output, name)
    with open(target + ".tmp", "wb") as f:
        f.write(archive)
    os.replace(target + ".tmp", target)
    digest = hashlib.sha256(archive).hexdigest()
    with open(os.path.join(args.output, "SHA256SUMS"), "w", newline="\n") as f:
        f.write("%s  %s\n" % (digest, name))
    return target, len(archive), digest


def main():
    parser = argparse.ArgumentParser(description="Writes quillbay-<version>-win64.zip and its "
                                     "SHA256SUMS from a release build.")
    parser.add_argument("build", help="the build folder holding quillbay.exe and quillbay_dump.exe")
    parser.add_argument("output", help="folder to write the zip and SHA256SUMS into")
    publish_update.add_signing_options(parser, required=False)
    args = parser.parse_args()
    publish_update.check_signing_options(parser, args)
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if not epoch or not epoch.isdigit():
        parser.error("SOURCE_DATE_EPOCH must hold the commit's time (seconds since 1970)")
    args.source_date_epoch = int(epoch)
    try:
        target, size, digest = make_release(args)
    except (ReleaseError, publish_update.PublishError, OSError) as error:
        print("make_release_zip: %s" % error, file=sys.stderr)
        return 1
    print("%s: %d bytes, SHA-256 %s" % (target, size, digest))
    return 0


if __name__ == "__main__":
    sys.exit(main())
