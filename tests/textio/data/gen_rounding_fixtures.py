#!/usr/bin/env python3
"""Derives rounding_fixtures.txt from gfortran (not run by the tests).

Random single and double precision values (ordinary magnitudes, magnitudes
from 1e-40 to 1e38, and decimal numbers ending in 5, which lie close to a
rounding halfway point) written with gfortran through a few F and E fields.
Each line: kind (f/d), bit pattern, layout, and the record between bars.
A minus sign on a field whose shown digits are all zero is removed, as the
system writes none (see gen_layout_fixtures.py).

Usage: python3 gen_rounding_fixtures.py > rounding_fixtures.txt
"""

import os
import random
import struct
import subprocess
import tempfile

from gen_layout_fixtures import no_sign_on_zero

LAYOUTS = ['F12.5', 'E15.7', '1P,E15.7', 'F25.17', 'E12.4', 'F8.2', 'E30.20', 'F9.0', '1P,E9.1', 'E10.4']


def bits(kind, x):
    if kind == 'f':
        return '%08x' % struct.unpack('<I', struct.pack('<f', x))[0]
    return '%016x' % struct.unpack('<Q', struct.pack('<d', x))[0]


def main():
    rng = random.Random(7)
    cases = []
    for _ in range(1200):
        kind = rng.choice('fd')
        r = rng.random()
        if r < 0.3:
            x = rng.uniform(-1000, 1000)
        elif r < 0.6:
            x = 10 ** rng.uniform(-40, 38) * rng.choice([1, -1])
        else:
            digits = rng.randint(1, 9)
            x = float('%d.%s5' % (rng.randint(0, 999), ''.join(rng.choice('0123456789') for _ in range(digits - 1))))
            x *= rng.choice([1, -1])
        if kind == 'f':
            x = struct.unpack('<f', struct.pack('<f', x))[0]
        cases.append((kind, x, '(' + rng.choice(LAYOUTS) + ')'))
    lines = ['program rounding', 'implicit none', "open(10, file='out.txt', status='replace')"]
    for kind, x, layout in cases:
        item = ("transfer(int(z'%s',4),1.0)" if kind == 'f' else "transfer(int(z'%s',8),1.0d0)") % bits(kind, x)
        lines.append('write(10,"%s") %s' % (layout, item))
    lines.append('end program')
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, 'rounding.f90')
        with open(src, 'w') as f:
            f.write('\n'.join(lines) + '\n')
        subprocess.run(['gfortran', '-ffree-line-length-none', '-o', os.path.join(tmp, 'r'), src], check=True)
        subprocess.run([os.path.join(tmp, 'r')], cwd=tmp, check=True)
        with open(os.path.join(tmp, 'out.txt')) as f:
            output = f.read().split('\n')[:-1]
    assert len(output) == len(cases)
    print('# Rounding of single and double precision values in F and E fields, as')
    print('# derived by gen_rounding_fixtures.py from gfortran.')
    for (kind, x, layout), record in zip(cases, output):
        print('%s %s %s|%s|' % (kind, bits(kind, x), layout, no_sign_on_zero(record)))


if __name__ == '__main__':
    main()
