#!/usr/bin/env python3
"""check_frame.py FILE WIDTH HEIGHT R G B A: the PNG a player run dumped is WIDTH x HEIGHT and
every pixel is (R, G, B, A). Exit 0 when it is, 1 (with what differs) when not.

check_frame.py --super SHOT FRAME N: SHOT is N times FRAME's size and each N x N block of it
averages to FRAME's pixel within 2/255 (alpha aside: a screenshot is stored without it); on an
edge, where the pixel's neighbours differ, the finer samples may mix in a neighbour's colour, so
there the average lies between the neighbourhood's extremes.

check_frame.py --picture FILE WIDTH HEIGHT R G B  R G B: the four corners are the first colour
(the background) and the centre pixel the second (the sample's cube), each within 1.

check_frame.py --same FILE REFERENCE: FILE has REFERENCE's size and every pixel is
REFERENCE's within 1 in each channel.

check_frame.py --rect FILE WIDTH HEIGHT X Y W H  R G B  R G B: the W x H rectangle whose
lower-left pixel is (X, Y), counted up from the bottom row, is the second colour and every
pixel more than 1 pixel outside it the first (the background), each within 1. Four more values
X Y W H name an area, counted down from the top row as the glyph check counts, that another
check looks at and this one leaves out.

check_frame.py --rects FILE WIDTH HEIGHT R G B  X Y W H  [X Y W H R G B]...: rectangles counted
down from the top row; every pixel more than 1 pixel inside one is its colour and every pixel
more than 1 pixel outside all of them the first colour (the background), each within 1. The
first X Y W H names an area that another check looks at and this one leaves out.

check_frame.py --white FILE WIDTH HEIGHT X Y W H N: at least N near-white pixels (every channel
200 or more) lie in the area counted down from the top row, and none outside it.

check_frame.py --fills FILE WIDTH HEIGHT R G B TOLERANCE  X Y W H  SX SY SW SH...: in each area
X Y W H, counted down from the top row, every pixel outside its SX SY SW SH (an area another
check looks at, such as a label's ink) is the colour within TOLERANCE in each channel.

check_frame.py --probe LOG DIR [TOLERANCE]: every line of LOG that names a frame ("frame N")
and points (" point NAME X Y R G B", X Y pixels from the bottom left) holds in DIR's dump of
that frame, DIR/frame-NNNNN.png: a pixel within 3 pixels of each point (in either direction) is
the point's colour within TOLERANCE (default 12) in each channel. Exit 1 on the first point that
does not hold, or when LOG names no point.

check_frame.py --centroid FILE R G B: prints how many pixels are exactly (R, G, B) and their
centroid, pixel centres counted from the top left corner; exit 1 when there are none."""
import os
import re
import struct
import sys
import zlib


def _read_png(path):
    """The width, height, bytes per pixel and joined image data of an 8-bit RGB or RGBA PNG."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + " is not a PNG file")
    pos, idat, header = 8, [], None
    while pos + 8 <= len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        if kind == b"IHDR" and length == 13:
            header = struct.unpack(">IIBBBBB", data[pos + 8:pos + 21])
        elif kind == b"IDAT":
            idat.append(data[pos + 8:pos + 8 + length])
        pos += 12 + length
    if header is None:
        raise ValueError(path + " has no PNG header chunk")
    width, height, depth, color = header[:4]
    if depth != 8 or color not in (2, 6):
        raise ValueError(path + " is not 8-bit RGB or RGBA")
    return width, height, 4 if color == 6 else 3, b"".join(idat)


def decode_rows(path):
    width, height, bpp, idat = _read_png(path)
    raw, stride, rows, prev = zlib.decompress(idat), width * bpp + 1, [], bytearray(width * bpp)
    for y in range(height):
        kind, line = raw[y * stride], bytearray(raw[y * stride + 1:(y + 1) * stride])
        for i in range(len(line)):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, [[tuple(line[x * bpp:x * bpp + 3]) + ((line[x * bpp + 3],) if bpp == 4 else (255,))
                            for x in range(width)] for line in rows]


def decode(path):
    width, height, rows = decode_rows(path)
    return width, height, {pixel for row in rows for pixel in row}


def check_super(shot_path, frame_path, n):
    shot_width, shot_height, shot = decode_rows(shot_path)
    width, height, frame = decode_rows(frame_path)
    if (shot_width, shot_height) != (width * n, height * n):
        print(f"{shot_path}: {shot_width} x {shot_height}, expected {width * n} x {height * n}")
        return 1
    for y in range(height):
        for x in range(width):
            for c in range(3):
                total = sum(shot[y * n + i][x * n + j][c] for i in range(n) for j in range(n))
                near = [frame[v][u][c] for v in range(max(0, y - 1), min(height, y + 2))
                        for u in range(max(0, x - 1), min(width, x + 2))]
                average = total / (n * n)
                if average < min(near) - 2 or average > max(near) + 2:
                    print(f"{shot_path}: block ({x}, {y}) channel {c} averages {total / (n * n)}, "
                          f"the frame has {frame[y][x][c]}")
                    return 1
    print(f"{shot_path}: {shot_width} x {shot_height}, every {n} x {n} block the frame's pixel")
    return 0


def check_picture(path, width, height, background, centre):
    got_width, got_height, rows = decode_rows(path)
    if (got_width, got_height) != (width, height):
        print(f"{path}: {got_width} x {got_height}, expected {width} x {height}")
        return 1
    wanted = [((0, 0), background), ((width - 1, 0), background), ((0, height - 1), background),
              ((width - 1, height - 1), background), ((width // 2, height // 2), centre)]
    for (x, y), colour in wanted:
        pixel = rows[y][x][:3]
        if any(abs(a - b) > 1 for a, b in zip(pixel, colour)):
            print(f"{path}: pixel ({x}, {y}) is {pixel}, expected {colour}")
            return 1
    print(f"{path}: {width} x {height}, corners {background}, centre {centre}")
    return 0


def check_same(path, reference_path):
    with open(path, "rb") as a, open(reference_path, "rb") as b:
        if a.read() == b.read():
            # The same encoder over the same pixels: no need to decode.
            print(f"{path}: the bytes of {reference_path}")
            return 0
    width, height, rows = decode_rows(path)
    want_width, want_height, want = decode_rows(reference_path)
    if (width, height) != (want_width, want_height):
        print(f"{path}: {width} x {height}, {reference_path} is {want_width} x {want_height}")
        return 1
    differ = [(x, y) for y in range(height) for x in range(width)
              if any(abs(a - b) > 1 for a, b in zip(rows[y][x], want[y][x]))]
    if differ:
        x, y = differ[0]
        print(f"{path}: {len(differ)} pixels differ from {reference_path}, the first ({x}, {y}) is "
              f"{rows[y][x]}, expected {want[y][x]}")
        return 1
    print(f"{path}: {width} x {height}, the picture of {reference_path}")
    return 0


def check_rect(path, width, height, rect, background, inside, skipped=(0, 0, 0, 0)):
    got_width, got_height, rows = decode_rows(path)
    if (got_width, got_height) != (width, height):
        print(f"{path}: {got_width} x {got_height}, expected {width} x {height}")
        return 1
    left, bottom, w, h = rect
    skip_x, skip_row, skip_w, skip_h = skipped
    for row in range(height):
        y = height - 1 - row
        for x in range(width):
            if skip_x <= x < skip_x + skip_w and skip_row <= row < skip_row + skip_h:
                continue
            if left <= x < left + w and bottom <= y < bottom + h:
                colour, where = inside, "inside"
            elif left - 1 <= x <= left + w and bottom - 1 <= y <= bottom + h:
                continue
            else:
                colour, where = background, "outside"
            pixel = rows[row][x][:3]
            if any(abs(a - b) > 1 for a, b in zip(pixel, colour)):
                print(f"{path}: pixel ({x}, {y}) {where} the rectangle is {pixel}, expected {colour}")
                return 1
    print(f"{path}: {width} x {height}, {w} x {h} at ({left}, {bottom}) {inside}, around it {background}")
    return 0


def check_rects(path, width, height, background, skipped, rects):
    got_width, got_height, rows = decode_rows(path)
    if (got_width, got_height) != (width, height):
        print(f"{path}: {got_width} x {got_height}, expected {width} x {height}")
        return 1
    skip_x, skip_y, skip_w, skip_h = skipped
    for y in range(height):
        for x in range(width):
            if skip_x <= x < skip_x + skip_w and skip_y <= y < skip_y + skip_h:
                continue
            colour, near = background, False
            for left, top, w, h, inside in rects:
                if left + 1 < x < left + w - 2 and top + 1 < y < top + h - 2:
                    colour = inside
                elif left - 2 < x < left + w + 1 and top - 2 < y < top + h + 1:
                    near = True
            if near and colour is background:
                continue
            pixel = rows[y][x][:3]
            if any(abs(a - b) > 1 for a, b in zip(pixel, colour)):
                print(f"{path}: pixel ({x}, {y}) from the top is {pixel}, expected {colour}")
                return 1
    print(f"{path}: {width} x {height}, {len(rects)} rectangles on {background}")
    return 0


def check_white(path, width, height, area, least):
    got_width, got_height, rows = decode_rows(path)
    if (got_width, got_height) != (width, height):
        print(f"{path}: {got_width} x {got_height}, expected {width} x {height}")
        return 1
    left, top, w, h = area
    inside = 0
    for y in range(height):
        for x in range(width):
            if min(rows[y][x][:3]) < 200:
                continue
            if left <= x < left + w and top <= y < top + h:
                inside += 1
            else:
                print(f"{path}: near-white pixel ({x}, {y}) from the top lies outside the area")
                return 1
    if inside < least:
        print(f"{path}: {inside} near-white pixels in the area, expected {least} at least")
        return 1
    print(f"{path}: {inside} near-white pixels, all in the area")
    return 0


def check_fills(path, width, height, colour, tolerance, groups):
    got_width, got_height, rows = decode_rows(path)
    if (got_width, got_height) != (width, height):
        print(f"{path}: {got_width} x {got_height}, expected {width} x {height}")
        return 1
    for left, top, w, h, sx, sy, sw, sh in groups:
        for y in range(max(top, 0), min(top + h, height)):
            for x in range(max(left, 0), min(left + w, width)):
                if sx <= x < sx + sw and sy <= y < sy + sh:
                    continue
                pixel = rows[y][x][:3]
                if any(abs(a - b) > tolerance for a, b in zip(pixel, colour)):
                    print(f"{path}: pixel ({x}, {y}) from the top is {pixel}, expected {colour}")
                    return 1
    print(f"{path}: {len(groups)} areas of {colour} within {tolerance}")
    return 0


def centroid(path, colour):
    """(count, x, y) of the pixels of the colour; x and y are None when there are none."""
    _, _, rows = decode_rows(path)
    count, sx, sy = 0, 0.0, 0.0
    for y, row in enumerate(rows):
        for x, pixel in enumerate(row):
            if pixel[:3] == colour:
                count, sx, sy = count + 1, sx + x + 0.5, sy + y + 0.5
    return (count, sx / count, sy / count) if count else (0, None, None)


# How far from a logged point its colour may show: a small thing stuck on the object, or the
# object's edge, may cover the point itself.
PROBE_REACH = 3
PROBE_FRAME = re.compile(r"\bframe (\d+)\b")
PROBE_POINT = re.compile(r" point (\S+) (-?[\d.]+) (-?[\d.]+) (\d+) (\d+) (\d+)")


def _add_bytes(a, b):
    """a + b, byte by byte and modulo 256, over two equal-length byte strings."""
    n = len(a)
    x, y = int.from_bytes(a, "little"), int.from_bytes(b, "little")
    low, high = int.from_bytes(b"\x7f" * n, "little"), int.from_bytes(b"\x80" * n, "little")
    return bytearray((((x & low) + (y & low)) ^ ((x ^ y) & high)).to_bytes(n, "little"))


def decode_top_rows(path, count):
    """The first COUNT rows of an 8-bit RGB or RGBA PNG as byte rows, and its width, height
    and bytes per pixel: the rows below are never unfiltered."""
    width, height, bpp, idat = _read_png(path)
    stride = width * bpp + 1
    raw = zlib.decompressobj().decompress(idat, stride * min(count, height))
    rows, prev = [], bytearray(width * bpp)
    for y in range(min(count, height)):
        kind, line = raw[y * stride], bytearray(raw[y * stride + 1:(y + 1) * stride])
        if kind == 2:
            line = _add_bytes(line, prev)
        elif kind == 1:
            for i in range(bpp, len(line)):
                line[i] = (line[i] + line[i - bpp]) & 255
        elif kind in (3, 4):
            for i in range(len(line)):
                a = line[i - bpp] if i >= bpp else 0
                b = prev[i]
                if kind == 3:
                    line[i] = (line[i] + (a + b) // 2) & 255
                    continue
                c = prev[i - bpp] if i >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, bpp, rows


def check_probe(log_path, folder, tolerance):
    """Each logged point against the dump of its line's frame; 0 when all hold."""
    checked = 0
    with open(log_path, encoding="utf-8") as log:
        for line in log:
            points = PROBE_POINT.findall(line)
            frame = PROBE_FRAME.search(line)
            if not points or not frame:
                continue
            number = int(frame.group(1))
            path = os.path.join(folder, "frame-%05d.png" % number)
            # Rows count down from the top; only those down to the lowest point are decoded.
            with open(path, "rb") as png:
                height = struct.unpack(">I", png.read(24)[20:24])[0]
            lowest = max(height - 1 - int(float(y)) for _, _, y, *_ in points) + PROBE_REACH + 1
            width, height, bpp, rows = decode_top_rows(path, lowest)
            for name, x, y, *colour in points:
                colour = tuple(int(c) for c in colour)
                column, row = int(float(x)), height - 1 - int(float(y))
                near = [tuple(rows[v][u * bpp:u * bpp + 3]) for v in range(row - PROBE_REACH, row + PROBE_REACH + 1)
                        for u in range(column - PROBE_REACH, column + PROBE_REACH + 1)
                        if 0 <= u < width and 0 <= v < len(rows)]
                if not any(all(abs(a - b) <= tolerance for a, b in zip(pixel, colour)) for pixel in near):
                    print(f"{log_path}: frame {number}, {name} at ({x}, {y}) shows {near[len(near) // 2] if near else 'nothing'}, "
                          f"expected {colour}")
                    return 1
                checked += 1
    if not checked:
        print(f"{log_path}: no probe point to check")
        return 1
    print(f"{log_path}: {checked} probe points hold in {folder}")
    return 0


def main():
    if sys.argv[1] == "--probe":
        return check_probe(sys.argv[2], sys.argv[3], int(sys.argv[4]) if len(sys.argv) > 4 else 12)
    if sys.argv[1] == "--centroid":
        colour = tuple(int(v) for v in sys.argv[3:6])
        count, x, y = centroid(sys.argv[2], colour)
        if not count:
            print(f"{sys.argv[2]}: no pixel of {colour}")
            return 1
        print(f"{sys.argv[2]}: {count} pixels of {colour}, centroid ({x:.3f}, {y:.3f})")
        return 0
    if sys.argv[1] == "--same":
        return check_same(sys.argv[2], sys.argv[3])
    if sys.argv[1] == "--super":
        return check_super(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    if sys.argv[1] == "--rect":
        values = [int(v) for v in sys.argv[3:]]
        if len(values) not in (12, 16):
            print("--rect FILE WIDTH HEIGHT X Y W H R G B R G B [X Y W H]")
            return 2
        return check_rect(sys.argv[2], values[0], values[1], tuple(values[2:6]), tuple(values[6:9]),
                          tuple(values[9:12]), tuple(values[12:16]) if len(values) == 16 else (0, 0, 0, 0))
    if sys.argv[1] == "--rects":
        values = [int(v) for v in sys.argv[3:]]
        if len(values) < 9 or (len(values) - 9) % 7:
            print("--rects FILE WIDTH HEIGHT R G B X Y W H [X Y W H R G B]...")
            return 2
        rects = [tuple(values[i:i + 4]) + (tuple(values[i + 4:i + 7]),) for i in range(9, len(values), 7)]
        return check_rects(sys.argv[2], values[0], values[1], tuple(values[2:5]), tuple(values[5:9]), rects)
    if sys.argv[1] == "--white":
        values = [int(v) for v in sys.argv[3:]]
        if len(values) != 7:
            print("--white FILE WIDTH HEIGHT X Y W H N")
            return 2
        return check_white(sys.argv[2], values[0], values[1], tuple(values[2:6]), values[6])
    if sys.argv[1] == "--fills":
        values = [int(v) for v in sys.argv[3:]]
        if len(values) < 14 or (len(values) - 6) % 8:
            print("--fills FILE WIDTH HEIGHT R G B TOLERANCE X Y W H SX SY SW SH...")
            return 2
        groups = [tuple(values[i:i + 8]) for i in range(6, len(values), 8)]
        return check_fills(sys.argv[2], values[0], values[1], tuple(values[2:5]), values[5], groups)
    if sys.argv[1] == "--picture":
        values = [int(v) for v in sys.argv[5:11]]
        return check_picture(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), tuple(values[:3]), tuple(values[3:]))
    path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    want = tuple(int(v) for v in sys.argv[4:8])
    got_width, got_height, pixels = decode(path)
    if (got_width, got_height) != (width, height):
        print(f"{path}: {got_width} x {got_height}, expected {width} x {height}")
        return 1
    if pixels != {want}:
        print(f"{path}: pixels {sorted(pixels)[:4]}, expected only {want}")
        return 1
    print(f"{path}: {width} x {height}, every pixel {want}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
