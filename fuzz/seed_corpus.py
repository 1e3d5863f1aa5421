#!/usr/bin/env python3
"""Writes seed inputs for fuzz_receive_path from the captured real-server frames.

Each seed replays one capture context: its frames, connection by connection
(authorization on index 0, main service on 1, every other service on 2), in
the input layout the fuzzer reads: a flags byte, then records of
[connection byte][length byte][up to 255 bytes].
"""
import pathlib
import sys


def records(index, data):
    out = bytearray()
    for pos in range(0, len(data), 255):
        chunk = data[pos:pos + 255]
        out += bytes([index, len(chunk)]) + chunk
    return out


def main(frames_path, out_dir):
    out = pathlib.Path(out_dir)
    out.mkdir(parents=True, exist_ok=True)
    seeds = {}
    connection = context = None
    for line in pathlib.Path(frames_path).read_text().splitlines():
        if line.startswith("## "):
            connection, _, context = line[3:].partition(" | ")
        elif line and not line.startswith("#") and connection:
            index = 0 if connection == "auth" else 1 if connection.startswith("bos") else 2
            md5 = 1 if "md5" in context else 0
            seed = seeds.setdefault(context, bytearray([md5]))
            seed += records(index, bytes.fromhex(line))
    for n, seed in enumerate(seeds.values()):
        (out / f"{pathlib.Path(frames_path).stem}-{n:03d}").write_bytes(bytes(seed))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
