#!/usr/bin/env python3
"""Finds a reference sound in a WAV file the player wrote.

usage: check_wav.py OUTPUT REFERENCE [--gain G] [--tolerance T]
                    [--then REFERENCE GAIN AFTER ...] [--within N]

OUTPUT is the player's output (48 kHz, stereo, 32-bit float); each REFERENCE a mono 16-bit WAV
whose first sample is 0. The output must be silent up to its first non-zero frame, which is
the reference's frame 1; from there both channels must equal the reference times G within T
to the reference's last frame. Each later sound (--then) follows in silence: its first sample
holds the reference's frame 0 no earlier than AFTER seconds and at most N frames later, and
it must match as the first does. After the last sound the output must be silent, and the
silence must be there: the sounds have to end before the output does.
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


def check_sound(frames, reference, gain, tolerance, first):
    """The reference from output frame first (its frame 1) on; the frame after its end, or None."""
    start = first - 1
    end = start + len(reference)
    if end >= len(frames):
        print(f'the sound starts at frame {first} and would end at frame {end}, '
              f'but the output has {len(frames)} frames: it had not ended when the run did')
        return None
    for k in range(1, len(reference)):
        expected = reference[k][0] * gain
        for c, value in enumerate(frames[start + k]):
            if abs(value - expected) > tolerance:
                print(f'output frame {start + k} channel {c}: {value:.6f}, reference frame {k} '
                      f'x {gain}: {expected:.6f}')
                return None
    return end


def first_loud(frames, begin):
    return next((i for i in range(begin, len(frames)) if any(v != 0.0 for v in frames[i])), None)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('output')
    parser.add_argument('reference')
    parser.add_argument('--gain', type=float, default=1.0)
    parser.add_argument('--tolerance', type=float, default=1e-4)
    parser.add_argument('--then', nargs=3, action='append', default=[], metavar=('REFERENCE', 'GAIN', 'AFTER'),
                        help='a later sound: its reference, its gain and the second after which it starts')
    parser.add_argument('--within', type=int, default=0,
                        help='frames a later sound may start after its second (one player frame of samples)')
    args = parser.parse_args()
    try:
        rate, channels, frames = read_wav(args.output)
        sounds = [(read_wav(args.reference), args.gain, None)]
        for path, gain, after in args.then:
            sounds.append((read_wav(path), float(gain), float(after)))
    except (OSError, ValueError, struct.error) as error:
        print(error)
        return 1
    if (rate, channels) != (48000, 2):
        print(f'output {rate} Hz x {channels}: a 48 kHz stereo output is expected')
        return 1
    at = 0
    for n, ((ref_rate, ref_channels, reference), gain, after) in enumerate(sounds):
        if ref_channels != 1 or ref_rate != rate:
            print(f'reference {n + 1}: {ref_rate} Hz x {ref_channels}: a mono reference at {rate} Hz is expected')
            return 1
        first = first_loud(frames, at)
        if first is None:
            print(f'the output is silent from frame {at} on: sound {n + 1} is missing')
            return 1
        if after is not None:
            due = int(round(after * rate))
            if not due <= first - 1 <= due + args.within:
                print(f'sound {n + 1} starts at frame {first}, not within {args.within} frames after {due}')
                return 1
        end = check_sound(frames, reference, gain, args.tolerance, first)
        if end is None:
            return 1
        print(f'sound {n + 1} plays from output frame {first} to {end - 1}')
        at = end
    loud = first_loud(frames, at)
    if loud is not None:
        print(f'the output is not silent after the last sound: frame {loud} holds {frames[loud]}')
        return 1
    print(f'silence before, between and {len(frames) - at} frames of silence after the sounds')
    return 0


if __name__ == '__main__':
    sys.exit(main())
