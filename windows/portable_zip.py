#!/usr/bin/env python3
"""The portable zip: the given files in one folder named after the zip, in sorted order,
each stamped with SOURCE_DATE_EPOCH (the last commit's time when unset) and nothing that
depends on who built it, so the same files always give the same bytes.

portable_zip.py OUT.zip FILE[=NAME]...
"""
import os
import subprocess
import sys
import time
import zipfile


def epoch():
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return int(os.environ["SOURCE_DATE_EPOCH"])
    here = os.path.dirname(os.path.abspath(__file__))
    out = subprocess.run(["git", "-C", here, "log", "-1", "--format=%ct"], capture_output=True, text=True)
    return int(out.stdout.strip() or 0) if out.returncode == 0 else 0


def main():
    out, args = sys.argv[1], sys.argv[2:]
    folder = os.path.basename(out).removesuffix(".zip")
    # A zip's times are two-second steps from 1980 on.
    stamp = time.gmtime(max(epoch(), 315532800))[:6]
    entries = []
    for arg in args:
        path, _, name = arg.partition("=")
        entries.append((f"{folder}/{name or os.path.basename(path)}", path))
    tmp = out + ".tmp"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for name, path in sorted(entries):
            info = zipfile.ZipInfo(name, stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 0  # MS-DOS: no Unix owner or mode
            info.external_attr = 0x20  # the archive bit, as Windows writes it
            with open(path, "rb") as f:
                z.writestr(info, f.read())
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
