#!/usr/bin/env python3
"""Converts a 24- or 32-bit uncompressed BMP (the program's "screenshot" files) to a PNG.

    scripts/bmp2png.py shot.bmp out.png [--scale N]

--scale N keeps every pixel as the mean of an N x N block (a smaller picture for documents).
Only the standard library is used."""
import struct
import sys
import zlib


def read_bmp(path):
    data = open(path, 'rb').read()
    if data[:2] != b'BM' or len(data) < 54:
        raise ValueError(f'{path}: not a BMP file')
    offset = struct.unpack_from('<I', data, 10)[0]
    width, height = struct.unpack_from('<ii', data, 18)
    bits, compression = struct.unpack_from('<HI', data, 28)
    if bits not in (24, 32) or compression not in (0, 3) or width <= 0 or height == 0:
        raise ValueError(f'{path}: only uncompressed 24- and 32-bit pictures are read')
    step = bits // 8
    stride = (width * step + 3) & ~3
    rows = abs(height)
    if offset + stride * rows > len(data):
        raise ValueError(f'{path}: the file is shorter than its picture')
    pixels = []
    for y in range(rows):
        source = rows - 1 - y if height > 0 else y  # bottom-up unless the height is negative
        row = data[offset + source * stride: offset + source * stride + width * step]
        rgb = bytearray(width * 3)
        rgb[0::3] = row[2::step]
        rgb[1::3] = row[1::step]
        rgb[2::3] = row[0::step]
        pixels.append(rgb)
    return width, rows, pixels


def shrink(width, height, pixels, n):
    w, h = width // n, height // n
    out = []
    for y in range(h):
        row = bytearray(w * 3)
        block = pixels[y * n:(y + 1) * n]
        for x in range(w):
            for c in range(3):
                total = sum(r[(x * n + i) * 3 + c] for r in block for i in range(n))
                row[x * 3 + c] = total // (n * n)
        out.append(row)
    return w, h, out


def write_png(path, width, height, pixels):
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xFFFFFFFF)

    raw = b''.join(b'\x00' + bytes(row) for row in pixels)
    header = struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw, 9)) +
                chunk(b'IEND', b''))


def main(argv):
    args = [a for a in argv[1:] if not a.startswith('--')]
    scale = 1
    if '--scale' in argv:
        scale = int(argv[argv.index('--scale') + 1])
        args.remove(str(scale))
    if len(args) != 2 or scale < 1:
        sys.stderr.write(__doc__)
        return 2
    try:
        width, height, pixels = read_bmp(args[0])
    except (OSError, ValueError) as e:
        sys.stderr.write(f'bmp2png: {e}\n')
        return 1
    if scale > 1:
        width, height, pixels = shrink(width, height, pixels, scale)
    write_png(args[1], width, height, pixels)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
