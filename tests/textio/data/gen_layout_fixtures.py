#!/usr/bin/env python3
"""Derives layout_fixtures.txt from gfortran (not run by the tests).

For every layout the two programs write, it builds a few value lists
(ordinary values; awkward ones: zero, negative values that round to zero,
exact ties, values too wide for the field, NaN and infinities; double
precision values with three-digit exponents; a list that runs out inside the
layout; a list long enough for format reversion), writes them with gfortran
through the same layout and records what gfortran printed.

Two deliberate departures from gfortran, applied here and nowhere else:
  * gfortran does not transmit the blanks of an nX that ends a record (the
    values ran out right after it); the system writes them.  The layout given
    to gfortran therefore has each nX replaced by a literal of n blanks,
    which gfortran always transmits.
  * gfortran writes a minus sign on a negative value whose shown digits are
    all zero ("-0.00", "-.00", "-0.000E+00"); the system writes no sign, and
    then has room for the zero before the point ("0.00").  Such fields are
    rewritten after the run.

Usage: python3 gen_layout_fixtures.py > layout_fixtures.txt
Values are recorded as exact bit patterns (f: float, d: double).
"""

import os
import random
import re
import struct
import subprocess
import sys
import tempfile

LAYOUTS = [
    "(' AT PARAMETER ROW',I3,' NERP MISMATCH: ',2I4)",
    "(' AT PARAMETER ROW',I3,' NPPR MISMATCH: ',2I4)",
    "(' ITER =',I3,' (FileID=',I3,') ',', RMSERR =',E12.4,', OBJFUN =',E12.4,', FMRQ =',F6.3,', NEDWN =',I2)",
    "(' ITER =',I3,', RMSERR =',E12.4,', Chi2 =',E12.4,' ( ',E12.4,' )')",
    "(' ITER =',I3,', RMSERR =',E12.4,', OBJFUN =',E12.4,', FMRQ =',F6.3,', NEDWN =',I2)",
    "(' rms, chisq error for current iteration: ',F10.2,1X,E10.4)",
    "(' rms, chisq error for previous iteration: ',F10.2,1X,E10.4,/,/,' desired chi square for model: ',E10.4)",
    "('FORWARD PROBLEM CALCULATION: NEXEC =',I3)",
    "('FREQUENCIES')",
    "('HEIGHT OF EACH ELEMENT ROW, INCLUDING THE AIR (M)')",
    "('INPUT PRINTOUT ONLY: NEXEC =',I3)",
    "('MESH RESISTIVITIES (INITIAL FOR INVERSION)')",
    "('NODES HORIZONTALLY =',I4,'   NODES VERTICALLY =',I4,/,'NRES IN MESH =',I3,'   NFREQ =',I3)",
    "('PARAMETER INVERSION SELECTED: NEXEC =',I3)",
    "('RECEIVER NODAL COLUMN LOCATIONS')",
    "('RIGHT LAYERING INTERFACE DEPTHS(M) AND RESISTIVITIES')",
    "('WIDTH OF EACH ELEMENT COLUMN (M)')",
    "(/,'  ALL NIOP ARE ZERO: NO DATA BEING INVERTED!')",
    "(/,'  ERROR: NODEZ = ',I3,'  EXCEEDS IPZ = ',I3)",
    "(/,'  TE MODE CALCULATIONS BUT NO TE DATA!')",
    "(/,'  TE MODE CALCULATIONS BUT TM MODE DATA!')",
    "(/,'  TM MODE CALCULATIONS BUT NO TM DATA!')",
    "(/,'  TM MODE CALCULATIONS BUT TE MODE DATA!')",
    "(/,' IS NRL   Y (M)   IF  FREQ (HZ)    PXY OBSV.  PXY ','STDV.  PXY CALC.  PXY MSFT.')",
    "(/,' IS NRL   Y (M)   IF  FREQ (HZ)    PYX OBSV.  PYX ','STDV.  PYX CALC.  PYX MSFT.')",
    "(/,' IS NRL   Y (M)   IF  FREQ (HZ)   IKZY OBSV. IKZY ','STDV. IKZY CALC. IKZY MSFT.')",
    "(/,' IS NRL   Y (M)   IF  FREQ (HZ)   RKZY OBSV. RKZY ','STDV. RKZY CALC. RKZY MSFT.')",
    "(/,' IS NRL   Y (M)   IF  FREQ (HZ)  RXY OBSV.  RXY ','STDV.  RXY CALC.  RXY MSFT.')",
    "(/,' IS NRL   Y (M)   IF  FREQ (HZ)  RYX OBSV.  RYX ','STDV.  RYX CALC.  RYX MSFT.')",
    "(/,'DATA SUBSETS INCLUDED (TE,TM,HZ):',6I2)",
    "(/,'FINAL RESISTIVITIES OF ALL MEDIA, EXCEPT AIR',/,/)",
    "(/,'FINITE ELEMENT MESH RESISTIVITY CODE; MESH TOP TO ','RIGHT',/)",
    "(/,'LEFT LAYERING INTERFACE DEPTHS(M) AND RESISTIVITIES')",
    "(/,'MAX. ITERATIONS = ',I2,', DESIRED RMSERR = ',F5.1,/,/,'A PRIORI DAMPING =',F10.4,', STEP LIMIT (LOG10) =',F10.4)",
    "(/,'NRC',' NRN',6X,'Y (M)',5X,'RE(EXN)',3X,'IM(EXN)',3X,'RE(HYN)',3X,'IM(HYN)',3X,'RE(HZN)',3X,'IM(HZN)',3X,'RE(TIP)',3X,'IM(TIP)',4X,'APP RES',3X,'PHASE',6X,'Y (M)',/)",
    "(/,'NRC',' NRN',6X,'Y (M)',5X,'RE(HXN)',3X,'IM(HXN)',3X,'RE(EYN)',3X,'IM(EYN)',3X,'RE(EZN)',3X,'IM(EZN)',3X,'RE(TPE)',3X,'IM(TPE)',4X,'APP RES',2X,'PHASE(-)',4X,'Y (M)',/)",
    "(/,'STATIONS INCLUDED IN INVERSION:',/)",
    "(/,'TE AND TM MODES BEING SOLVED (IDX = 1)',/)",
    "(/,'TE MODE BEING SOLVED (IDX = 2)',/)",
    "(/,'TM MODE BEING SOLVED (IDX = 3)',/)",
    "(/,/,' COMPUTED RMSERR FOR INITIAL GUESS IS',E12.4)",
    "(/,/,' NO. OF DATA POINTS LOADED =',I5)",
    "(/,/,'NUMBER OF MEDIA FOR INVERSION =',I6)",
    "(/,/,10X,'OBSERVED AND COMPUTED MT RESPONSES')",
    "(/,10X,'TE MODE APPARENT RESISTIVITY')",
    "(/,10X,'TE MODE IMAG(TIPPER)')",
    "(/,10X,'TE MODE IMPEDANCE PHASE')",
    "(/,10X,'TE MODE REAL(TIPPER)')",
    "(/,10X,'TM MODE APPARENT RESISTIVITY')",
    "(/,10X,'TM MODE IMPEDANCE PHASE')",
    "(/,8X,'FREQUENCY ',I2,' OF ',I2,' IS :',E11.4)",
    "(/,8X,'LAYERING APPARENT RESISTIVITIES AND PHASES')",
    '(10(1X,F9.1))',
    '(100A)',
    '(10E12.4)',
    '(10E13.4)',
    '(10F8.2)',
    '(15(1X,F5.2))',
    '(1X,43(A1,1X,A1))',
    '(1X,I2,I4,F9.1,I4,1P,5E11.3)',
    '(1X,I2,I4,F9.1,I4,1P,E11.3,0P,4F11.2)',
    '(1X,I2,I4,F9.1,I4,1P,E11.3,0P,4F11.3)',
    '(2(E12.4,F8.3),1X,2F8.4,E12.4)',
    '(20I4)',
    '(20I5)',
    '(2I4,10F10.2)',
    '(2I5,F10.1,I5,I8)',
    '(3F6.2,10I4)',
    '(3I5,500F10.1)',
    '(400A1)',
    '(43(2X,A1))',
    '(4I10,3F10.3)',
    '(5(1X,E10.4))',
    '(500I4)',
    '(5X)',
    '(6E12.4)',
    '(80A1)',
    '(8F10.3)',
    "(8X,'LEFT:    RHA = ',E11.4,3X,'PHA = ',F7.2)",
    "(8X,'RIGHT:   RHA = ',E11.4,3X,'PHA = ',F7.2)",
    '(A)',
    '(A100)',
    '(A12)',
    '(A5,I2)',
    '(F9.2,7F10.2)',
    '(F9.3,7F10.3)',
    '(I1)',
    '(I2)',
    '(I3)',
    '(I3,I4,F12.1,8F10.5,2X,E11.4,F7.2,F12.1,I4)',
    '(I4,F10.3)',
    '(I5)',
    '(I5,F5.1)',
]

MAX_VALUES = 40


def tokenize(layout):
    """Items of a layout: ('lit', text), ('sep', ','), ('(', rep), (')',),
    ('X', n), ('P', k), ('/', rep), (':',), ('I'|'F'|'E'|'A', rep, w, d)."""
    s = layout.strip()
    assert s[0] == '(' and s[-1] == ')'
    items = []
    i = 0
    while i < len(s):
        c = s[i]
        if c in "'\"":
            j = i + 1
            text = ''
            while True:
                if s[j] == c:
                    if j + 1 < len(s) and s[j + 1] == c:
                        text += c
                        j += 2
                        continue
                    break
                text += s[j]
                j += 1
            items.append(('lit', text))
            i = j + 1
            continue
        if c in ', ':
            i += 1
            continue
        m = re.match(r'(-?\d*)([A-Za-z(/:)])(\d*)(?:\.(\d+))?', s[i:])
        assert m, s[i:]
        rep, letter, w, d = m.group(1), m.group(2).upper(), m.group(3), m.group(4)
        n = int(rep) if rep not in ('', '-') else 1
        if letter == 'P':
            items.append(('P', n))
            i += len(rep) + 1
        elif letter == '(':
            items.append(('(', n))
            i += len(rep) + 1
        elif letter == ')':
            items.append((')',))
            i += 1
        elif letter == 'X':
            items.append(('X', n))
            i += len(rep) + 1
        elif letter == '/':
            items.append(('/', n))
            i += len(rep) + 1
        elif letter == ':':
            items.append((':',))
            i += 1
        else:
            items.append((letter, n, int(w) if w else None, int(d) if d else None))
            i += m.end()
    return items[1:-1]  # without the outer parentheses


def render(items):
    """Layout text for gfortran: nX written as a literal of n blanks."""
    out = []
    for it in items:
        k = it[0]
        if k == 'lit':
            out.append("'" + it[1].replace("'", "''") + "'")
        elif k == 'X':
            out.append("'" + ' ' * it[1] + "'")
        elif k == '(':
            out.append('%d(' % it[1])
        elif k == ')':
            out.append(')')
        elif k == 'P':
            out.append('%dP' % it[1])
        elif k == '/':
            out.append('/' if it[1] == 1 else '%d/' % it[1])
        elif k == ':':
            out.append(':')
        else:
            letter, rep, w, d = it
            t = letter + ('' if w is None else str(w)) + ('' if d is None else '.%d' % d)
            out.append((str(rep) if rep != 1 else '') + t)
    text = ','.join(out)
    return '(' + text.replace('(,', '(').replace(',)', ')') + ')'


def value_fields(items):
    """Value descriptors (letter, w, d) of one pass, and of the part taken
    again on reversion (the last top-level group with its count, or all)."""
    def expand(seq):
        res = []
        i = 0
        while i < len(seq):
            it = seq[i]
            if it[0] == '(':
                depth = 1
                j = i + 1
                while depth:
                    if seq[j][0] == '(':
                        depth += 1
                    elif seq[j][0] == ')':
                        depth -= 1
                    j += 1
                inner = expand(seq[i + 1:j - 1])
                res += inner * it[1]
                i = j
                continue
            if it[0] in 'IFEA' and len(it) == 4:
                res += [(it[0], it[2], it[3])] * it[1]
            i += 1
        return res
    first = expand(items)
    last_group = None
    depth = 0
    for i, it in enumerate(items):
        if it[0] == '(':
            if depth == 0:
                last_group = i
            depth += 1
        elif it[0] == ')':
            depth -= 1
    again = expand(items[last_group:]) if last_group is not None else first
    return first, again


def fields_for(first, again, n):
    out = list(first[:n])
    while len(out) < n and again:
        out += again[:n - len(out)]
    return out


def f32(x):
    return struct.unpack('<I', struct.pack('<f', x))[0]


def f64(x):
    return struct.unpack('<Q', struct.pack('<d', x))[0]


def ordinary(rng, field, double):
    letter, w, d = field
    if letter == 'I':
        digits = rng.randint(1, max(1, w - 1))
        v = rng.randint(0, 10 ** digits - 1)
        return ('i', -v if rng.random() < 0.3 else v)
    if letter == 'A':
        length = rng.randint(1, (w or 6) + 2)
        return ('a', ''.join(rng.choice('ABCxyz019') for _ in range(length)))
    if letter == 'F':
        room = max(0, w - d - 2)
        x = rng.uniform(0, 10 ** room) * rng.choice([1, 1, 0.01, 0.001])
    else:
        x = 10 ** rng.uniform(-30, 30)
    if rng.random() < 0.3:
        x = -x
    return ('d', x) if double else ('f', x)


def awkward(rng, field, double, k):
    """The k-th awkward value for a field."""
    letter, w, d = field
    if letter == 'I':
        wide = 10 ** w if 10 ** w < 2 ** 31 else -2 ** 31
        return ('i', [0, -1, wide, -(10 ** (w - 1)), 10 ** (w - 1) - 1][k % 5])
    if letter == 'A':
        return ('a', ['', 'Q', 'LONGERTHANTHEFIELD' * 3][k % 3] or 'Z')
    choices = [0.0, -0.0, -0.4 * 10 ** -(d or 0), 10.0 ** (w + 1), float('nan'), float('inf'),
               float('-inf'), 2.0 ** -((d or 0) + 1), 10 ** (d or 0) + 5.0, -0.999996, 9.99999e9]
    x = choices[k % len(choices)]
    return ('d', x) if double else ('f', x)


def extreme(k):
    xs = [1e-120, -1e200, 1e-300, 5e-324, 1.7976931348623157e308, -2.5e-100, 1e100, 1e99, 9.9996e99, 0.1]
    return ('d', xs[k % len(xs)])


def fortran_item(v):
    kind, x = v
    if kind == 'i':
        return str(x) if x != -2 ** 31 else '(-huge(1)-1)'
    if kind == 'a':
        return "'" + x + "'"
    if kind == 'f':
        return "transfer(int(z'%08X',4),1.0)" % f32(x)
    return "transfer(int(z'%016X',8),1.0d0)" % f64(x)


def fixture_item(v):
    kind, x = v
    if kind == 'i':
        return 'i:%d' % x
    if kind == 'a':
        return 'a:' + x
    if kind == 'f':
        return 'f:%08x' % f32(x)
    return 'd:%016x' % f64(x)


NEG_ZERO = re.compile(r'-(0?)\.(0*)((?:E[+-]\d\d|[+-]\d\d\d)?)(?![0-9])')


def no_sign_on_zero(record):
    def fix(m):
        zeros = m.group(2)
        if m.group(1):
            return ' 0.' + zeros + m.group(3)
        return '0.' + zeros + m.group(3)
    return NEG_ZERO.sub(fix, record)


def cases_for(layout, rng):
    items = tokenize(layout)
    first, again = value_fields(items)
    cases = []
    if not first:
        return [[]]
    n = min(len(first), MAX_VALUES)
    reals = any(f[0] in 'FE' for f in first)
    cases.append([ordinary(rng, f, False) for f in fields_for(first, again, n)])
    cases.append([awkward(rng, f, False, k) for k, f in enumerate(fields_for(first, again, n))])
    if reals:
        cases.append([awkward(rng, f, False, k + 3) for k, f in enumerate(fields_for(first, again, n))])
        cases.append([extreme(k) if f[0] in 'FE' else ordinary(rng, f, True)
                      for k, f in enumerate(fields_for(first, again, n))])
        cases.append([ordinary(rng, f, True) for f in fields_for(first, again, n)])
    if n > 1:
        cases.append([ordinary(rng, f, False) for f in fields_for(first, again, n - 1)])
    if len(first) + len(again) + 1 <= MAX_VALUES:
        m = len(first) + len(again) + 1
        cases.append([ordinary(rng, f, False) for f in fields_for(first, again, m)])
    cases.append([])
    return cases


def main():
    rng = random.Random(20261213)
    plan = []
    lines = ['program fixtures', 'implicit none', "open(10, file='out.txt', status='replace')"]
    for layout in LAYOUTS:
        fortran_layout = render(tokenize(layout))
        for values in cases_for(layout, rng):
            plan.append((layout, values))
            lines.append("write(10,'(A)') '@@'")
            stmt = 'write(10,"%s")' % fortran_layout
            if values:
                stmt += ' &\n  ' + ', &\n  '.join(fortran_item(v) for v in values)
            lines.append(stmt)
    lines += ['close(10)', 'end program']
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, 'fixtures.f90')
        with open(src, 'w') as f:
            f.write('\n'.join(lines) + '\n')
        subprocess.run(['gfortran', '-ffree-line-length-none', '-o', os.path.join(tmp, 'fx'), src],
                       check=True)
        subprocess.run([os.path.join(tmp, 'fx')], cwd=tmp, check=True)
        with open(os.path.join(tmp, 'out.txt')) as f:
            output = f.read().split('\n')
    assert output[-1] == ''
    output = output[:-1]
    blocks = []
    for line in output:
        if line == '@@':
            blocks.append([])
        else:
            blocks[-1].append(line)
    assert len(blocks) == len(plan)
    print('# Formatted writes through every layout of the two programs, as derived')
    print('# by gen_layout_fixtures.py from gfortran (see that script for the two')
    print('# deliberate departures).  L: layout; V: values (i: integer, f/d: bit')
    print('# pattern of a float/double, a: text); R: one record between bars.')
    for (layout, values), records in zip(plan, blocks):
        print('L ' + layout)
        print('V' + ''.join(' ' + fixture_item(v) for v in values))
        for r in records:
            print('R|' + no_sign_on_zero(r) + '|')
        print('.')


if __name__ == '__main__':
    sys.exit(main())
