#!/usr/bin/env python3
"""Writes a tar archive (gzip, xz or plain) from a JSON list of entries, for
the tests of the update extraction. Usage: make_tar.py OUT gz|xz|none SPEC.json

Each entry: {"name": "...", "type": "file"|"dir"|"symlink"|"hardlink"|"chr"|
"blk"|"fifo"|"tree", "data": "text", "target": "...", "mode": 493, "source": "/path"}
"tree" adds the folder or file at "source" recursively under "name" (links
kept as links, modes kept)."""
import json
import sys
import tarfile
import io

out, compression, entries_file = sys.argv[1], sys.argv[2], sys.argv[3]
mode = {"gz": "w:gz", "xz": "w:xz", "none": "w"}[compression]
with open(entries_file, encoding="utf-8") as f:
    entries = json.load(f)
with tarfile.open(out, mode, format=tarfile.GNU_FORMAT) as tar:
    for e in entries:
        kind = e.get("type", "file")
        if kind == "tree":
            tar.add(e["source"], arcname=e["name"], recursive=True)
            continue
        info = tarfile.TarInfo(e["name"])
        info.mode = e.get("mode", 0o755 if kind == "dir" else 0o644)
        info.mtime = 946684800
        data = None
        if kind == "file":
            data = e.get("data", "").encode("utf-8")
            info.size = len(data)
        elif kind == "dir":
            info.type = tarfile.DIRTYPE
        elif kind == "symlink":
            info.type = tarfile.SYMTYPE
            info.linkname = e["target"]
        elif kind == "hardlink":
            info.type = tarfile.LNKTYPE
            info.linkname = e["target"]
        elif kind == "chr":
            info.type = tarfile.CHRTYPE
            info.devmajor, info.devminor = 1, 3
        elif kind == "blk":
            info.type = tarfile.BLKTYPE
            info.devmajor, info.devminor = 7, 0
        elif kind == "fifo":
            info.type = tarfile.FIFOTYPE
        tar.addfile(info, io.BytesIO(data) if data is not None else None)
