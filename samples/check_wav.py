#!/usr/bin/env python3
"""Finds a reference sound in a WAV file the player wrote.

usage: check_wav.py OUTPUT REFERENCE [--gain G] [--tolerance T]

OUTPUT is the player's output (48 kHz, stereo, 32-bit float); REFERENCE a mono 16-bit WAV
whose first sample is 0. The output must be silent up to its first non-zero frame, which is
the reference's frame 1; from there both channels must equal the reference times G within T
to the reference's last frame; after it the output must be silent, and the silence must be
there: the sound has to end before the output does.
"""
import argparse
import struct
import sys


def read_wav(path):
    with open(path, 'rb') as f:
        data = f.read()
    if len(data) < 12 or data[:4] != b'RIFF' or data[8:12] != b'WAVE':
        raise ValueError(f'{path}: not a RIFF WAVE file')
    fmt = None
    at = 12
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack_from('<I', data, at + 4)[0]
        body = data[at + 8:at + 8 + size]
        if len(body) < size:
            raise ValueError(f'{path}: chunk {tag!r} runs past the end')
        if tag == b'fmt ':
            fmt = struct.unpack_from('<HHIIHH', body)
        elif tag == b'data':
            if fmt is None:
                raise ValueError(f'{path}: data before its format')
            code, channels, rate, _, _, bits = fmt
            if code == 3 and bits == 32:
                samples = struct.unpack(f'<{size // 4}f', body[:size - size % 4])
            elif code == 1 and bits == 16:
                samples = [v / 32768.0 for v in struct.unpack(f'<{size // 2}h', body[:size - size % 2])]
            else:
                raise ValueError(f'{path}: format {code} with {bits} bits is not read here')
            frames = len(samples) // channels
            return rate, channels, [samples[i * channels:(i + 1) * channels] for i in range(frames)]
        at += 8 + size + (size & 1)
    raise ValueError(f'{path}: no data chunk')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('output')
    parser.add_argument('reference')
    parser.add_argument('--gain', type=float, default=1.0)
    parser.add_argument('--tolerance', type=float, default=1e-4)
    args = parser.parse_args()
    try:
        rate, channels, frames = read_wav(args.output)
        ref_rate, ref_channels, reference = read_wav(args.reference)
    except (OSError, ValueError, struct.error) as error:
        print(error)
        return 1
    if (rate, channels) != (48000, 2) or ref_channels != 1 or ref_rate != rate:
        print(f'output {rate} Hz x {channels}, reference {ref_rate} Hz x {ref_channels}: '
              'a 48 kHz stereo output and a mono reference at its rate are expected')
        return 1
    first = next((i for i, frame in enumerate(frames) if any(v != 0.0 for v in frame)), None)
    if first is None:
        print(f'the output ({len(frames)} frames) is silent')
        return 1
    # The output frame that holds the reference's frame 0, which is silent.
    start = first - 1
    end = start + len(reference)
    if end >= len(frames):
        print(f'the sound starts at frame {first} and would end at frame {end}, '
              f'but the output has {len(frames)} frames: it had not ended when the run did')
        return 1
    for k in range(1, len(reference)):
        expected = reference[k][0] * args.gain
        for c, value in enumerate(frames[start + k]):
            if abs(value - expected) > args.tolerance:
                print(f'output frame {start + k} channel {c}: {value:.6f}, reference frame {k} '
                      f'x {args.gain}: {expected:.6f}')
                return 1
    loud = next((i for i in range(end, len(frames)) if any(v != 0.0 for v in frames[i])), None)
    if loud is not None:
        print(f'the output is not silent after the sound: frame {loud} holds {frames[loud]}')
        return 1
    print(f'the sound plays from output frame {first} to {end - 1}; silence before and '
          f'{len(frames) - end} frames of silence after it')
    return 0


if __name__ == '__main__':
    sys.exit(main())
