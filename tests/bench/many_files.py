#!/usr/bin/env python3
"""The data of the many-files benchmark (tests/bench/scale_many.sh), made the same way each run.

  many_files.py files DIR N              N files f00001.txt ... of 100 to 8,000 bytes in DIR
  many_files.py database PATH N FOLDER [LARGEST]
                                         a database file of N records for those files, each
                                         with OriginalPath FOLDER\\f00001.txt ... (FOLDER is a
                                         Windows path), written in streaming fashion; with
                                         LARGEST, contents of 100 to LARGEST bytes instead
  many_files.py bytes N                  the length of that database file
  many_files.py mark PATH                the reference for marking: one pass that sets every
                                         record's ActiveFlag to 0, then one flush; prints seconds
"""
import os
import struct
import sys
import time

HEADER = 500
FILE_SIZE, FILE_ID, ACTIVE_FLAG = 270, 318, 322


def size_of(i, largest=8000):
    return 100 + (i * 7919) % (largest - 99)


def name_of(i):
    return "f%05d.txt" % i


def files(folder, n):
    os.makedirs(folder, exist_ok=True)
    for i in range(1, n + 1):
        with open(os.path.join(folder, name_of(i)), "wb") as f:
            f.write(b"x" * size_of(i))


def text_field(text, width):
    data = text.encode("ascii")[: width - 1]
    return data + b"\0" * (width - len(data))


def database(path, n, folder, largest=8000):
    with open(path, "wb", buffering=1 << 20) as db:
        for i in range(1, n + 1):
            size = size_of(i, largest)
            header = (
                text_field(folder.lower() + "\\" + name_of(i), 260)
                + text_field("txt", 10)
                + struct.pack("<i", size)
                + text_field("2020-01-02  03:04:05", 22)
                + text_field("2021-06-07  08:09:10", 22)
                + struct.pack("<ii", i, 1)
                + text_field("Text Document", 100)
                + b"\0" * 74
            )
            assert len(header) == HEADER
            db.write(header)
            db.write(b"x" * size)


def mark(path):
    start = time.monotonic()
    with open(path, "r+b") as db:
        length = os.fstat(db.fileno()).st_size
        position = 0
        while position < length:
            db.seek(position)
            header = db.read(HEADER)
            db.seek(position + ACTIVE_FLAG)
            db.write(struct.pack("<i", 0))
            position += HEADER + struct.unpack_from("<i", header, FILE_SIZE)[0]
        db.flush()
        os.fsync(db.fileno())
    print("%.4f" % (time.monotonic() - start))


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "files":
        files(sys.argv[2], int(sys.argv[3]))
    elif command == "database":
        database(sys.argv[2], int(sys.argv[3]), sys.argv[4], *map(int, sys.argv[5:6]))
    elif command == "bytes":
        print(sum(HEADER + size_of(i) for i in range(1, int(sys.argv[2]) + 1)))
    elif command == "mark":
        mark(sys.argv[2])
    else:
        sys.exit(__doc__)
