#!/usr/bin/env python3
"""Checks qrtrender's --json lines against song headers read here, by this
script's own reading of the file format: check_info_json.py JSONL RATE SONG..."""
import json
import struct
import sys


def expected(path, rate):
    data = open(path, 'rb').read()
    magic = data[:3].decode('ascii')
    flags = data[3]
    frame_rate, loop_frame, info_length, unpacked = struct.unpack_from('<HIHI', data, 4)
    voices = flags & 0x0F
    packed = bool(flags & 0x40)
    header = 16 + info_length
    frame_bytes = (unpacked if packed else len(data) - header)
    frames = frame_bytes // (6 * voices)
    info = data[16:header].decode('cp437')
    return {
        'file': path, 'format': magic, 'layout': 'interleaved' if flags & 0x10 else 'planar',
        'packed': packed, 'voices': voices, 'frame_rate': frame_rate, 'frames': frames,
        'loop_frame': loop_frame, 'sample_rate': rate,
        'length_samples': frames * (rate // frame_rate), 'info': info,
    }


def main():
    lines = open(sys.argv[1], encoding='utf-8').read().splitlines()
    rate = int(sys.argv[2])
    songs = sys.argv[3:]
    if len(lines) != len(songs):
        print(f'{len(lines)} lines for {len(songs)} songs')
        return 1
    bad = 0
    for line, song in zip(lines, songs):
        got = json.loads(line)
        want = expected(song, rate)
        for key, value in want.items():
            if got.get(key) != value:
                print(f'{song}: {key} is {got.get(key)!r}, header says {value!r}')
                bad += 1
        ms = round(want['length_samples'] * 1000 / rate)
        length = f'{ms // 60000}:{ms // 1000 % 60:02}.{ms % 1000:03}'
        if got.get('length') != length:
            print(f'{song}: length is {got.get("length")!r}, header says {length!r}')
            bad += 1
        duration = got.get('duration')
        if type(duration) not in (int, float) or duration != want['length_samples'] / rate:
            print(f'{song}: duration is {duration!r}, header says {want["length_samples"] / rate!r}')
            bad += 1
    if bad:
        return 1
    print(f'{len(songs)} songs match')
    return 0


if __name__ == '__main__':
    sys.exit(main())
