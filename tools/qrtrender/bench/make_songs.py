#!/usr/bin/env python3
"""Writes note descriptions of random but musical songs for qrtwrite:
make_songs.py COUNT FOLDER. The same COUNT gives the same songs every time."""
import random
import sys

SCALE = [0, 2, 4, 5, 7, 9, 11]
NAMES = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B']
DURATIONS = [(':8', 0.5), (':4', 1.0), (':4.', 1.5), (':2', 2.0)]


def note(rng, key, low, high):
    octave = rng.randint(low, high)
    semitone = key + rng.choice(SCALE)
    return f'{NAMES[semitone % 12]}{octave + semitone // 12}'


def voice_line(rng, key, quarters, low, high):
    tokens, total = [], 0.0
    while total < quarters:
        name, length = rng.choice(DURATIONS)
        tokens.append(('r' if rng.random() < 0.1 else note(rng, key, low, high)) + name)
        total += length
    return ' '.join(tokens)


def song(index):
    rng = random.Random(index)
    cqv = index % 2 == 1
    tempo = rng.randint(90, 160)
    seconds = rng.randint(35, 60)
    quarters = seconds * tempo / 60
    key = rng.randrange(12)
    voices = rng.randint(3, 6)
    lines = [f'magic {"CQV" if cqv else "TQV"}', f'tempo {tempo}',
             f'packed {"yes" if index % 3 == 0 else "no"}',
             f'layout {"planar" if index % 4 < 2 else "interleaved"}',
             f'info Generated song {index} for the qrtrender benchmark']
    waves = ['pulse+gate', 'saw+gate', 'tri+gate'] if cqv else ['pulse', 'half', 'whole']
    for v in range(voices):
        if cqv and v == voices - 1 and voices > 3:
            lines += [f'voice {v}', '  vol=180', '  [ kick:8 hat:8 snare:8 hat:8 ]x%d' % int(quarters / 2 + 1)]
            continue
        low, high = (2, 3) if v == 0 else (3, 5)
        lines += [f'voice {v}',
                  f'  ctl={rng.choice(waves)} vol={rng.randint(120, 230)} '
                  f'pw={rng.randint(20, 60)}..{rng.randint(80, 120)}/{rng.randint(50, 200)} '
                  f'env=2,{rng.randint(5, 30)},{rng.randint(120, 220)},3 pan={rng.choice(["center", "0,1", "1,0"])}',
                  '  ' + voice_line(rng, key, quarters, low, high)]
    return '\n'.join(lines) + '\n'


def main():
    count, folder = int(sys.argv[1]), sys.argv[2]
    for i in range(count):
        with open(f'{folder}/generated_{i:02}.txt', 'w') as out:
            out.write(song(i))


if __name__ == '__main__':
    main()
