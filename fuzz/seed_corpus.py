#!/usr/bin/env python3
"""Writes seed inputs from the captured real-server frames.

Each seed replays one capture context: its frames, connection by connection
(authorization on index 0, main service on 1, every other service on 2).
Two layouts are written side by side: fuzz_receive_path's (a flags byte,
then records of [connection byte][length byte][up to 255 bytes]) and
fuzz_engine_script's (a flags byte, a sign-on, then for every piece the
raw-bytes instruction [00][index][length][bytes]).  Every fuzzer is given
all of them.
"""
import pathlib
import sys


def records(index, data):
    out = bytearray()
    for pos in range(0, len(data), 255):
        chunk = data[pos:pos + 255]
        out += bytes([index, len(chunk)]) + chunk
    return out


# The index operand of fuzz_engine_script that names 0, 1 and 2.
SCRIPT_INDEX = {0: 0, 1: 1, 2: 5 | (2 << 3)}


def script_records(index, data):
    out = bytearray()
    for pos in range(0, len(data), 255):
        chunk = data[pos:pos + 255]
        out += bytes([0, SCRIPT_INDEX[index], len(chunk)]) + chunk
    return out


def main(frames_path, out_dir):
    out = pathlib.Path(out_dir)
    out.mkdir(parents=True, exist_ok=True)
    seeds = {}
    scripts = {}
    connection = context = None
    for line in pathlib.Path(frames_path).read_text().splitlines():
        if line.startswith("## "):
            connection, _, context = line[3:].partition(" | ")
        elif line and not line.startswith("#") and connection:
            index = 0 if connection == "auth" else 1 if connection.startswith("bos") else 2
            md5 = 1 if "md5" in context else 0
            seed = seeds.setdefault(context, bytearray([md5]))
            seed += records(index, bytes.fromhex(line))
            script = scripts.setdefault(context, bytearray([md5, 10]))
            script += script_records(index, bytes.fromhex(line))
    for n, seed in enumerate(seeds.values()):
        (out / f"{pathlib.Path(frames_path).stem}-{n:03d}").write_bytes(bytes(seed))
    for n, seed in enumerate(scripts.values()):
        (out / f"{pathlib.Path(frames_path).stem}-script-{n:03d}").write_bytes(bytes(seed))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
