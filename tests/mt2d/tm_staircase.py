"""Test-only TM reference over a staircase ground: cell-centred finite
volumes for the magnetic field H along strike in a uniform earth, written
apart from both programs.

Below the ground div(rho grad H) = i omega mu0 H (time factor e^{+i omega t});
above it the air carries no current, so H is the same all along the ground
surface: H = 1 on every face between ground and air (the tops of the steps
and their risers).  H = 0 well below the skin depth, no flux through the
sides.  Every column and row of the prepared mesh is divided into much
smaller cells; the surface electric field of a site is rho dH/dz at the top
of its column, from the flux balance of the top cell (second order), and
rho_a = |E / H|^2 / (omega mu0)."""
import numpy as np
import scipy.sparse as sp
import scipy.sparse.linalg as sla

MU0 = 4e-7 * np.pi


def _divide(widths, pieces):
    """The divided widths and the original index of each piece."""
    pieces = np.asarray(pieces, int)
    return np.repeat(np.asarray(widths, float) / pieces, pieces), np.repeat(np.arange(len(widths)), pieces)


def tm_response(dy, dz, itop, rho, period, columns, core_pieces=9, top_pieces=16, top_rows=12):
    """(rho_a, phase in degrees) of TM at the middle of each column in
    `columns` (0-based), on the ground of a mesh of column widths dy, row
    thicknesses dz (m) and first ground row itop (1-based) per column."""
    omega = 2 * np.pi / period
    skin = 503.3 * np.sqrt(rho * period)
    dy, dz = np.asarray(dy, float), np.asarray(dz, float)
    # Narrow columns (the core) finely, padding a little; rows to a thirtieth
    # of the skin depth, the top rows (the relief and just below) finer still.
    y, ycol = _divide(dy, np.where(dy <= 1.01 * dy.min(), core_pieces, 3))
    zp = np.clip(np.ceil(dz * 30 / skin).astype(int), 2, 64)
    zp[:top_rows] = np.maximum(zp[:top_rows], top_pieces)
    z, zrow = _divide(dz, zp)
    while z.sum() - dz.sum() < 10 * skin:        # down to ten skin depths
        z, zrow = np.append(z, z[-1] * 1.3), np.append(zrow, len(dz))
    ny, nz = len(y), len(z)
    first = np.searchsorted(zrow, np.asarray(itop)[ycol] - 1)   # first ground cell of every column
    ground = np.arange(nz)[:, None] >= first[None, :]
    idx = np.full((nz, ny), -1)
    idx[ground] = np.arange(ground.sum())

    Y, Z = np.broadcast_to(y, (nz, ny)), np.broadcast_to(z[:, None], (nz, ny))
    diag = np.where(ground, -1j * omega * MU0 * Y * Z, 0)
    rhs = np.zeros((nz, ny), complex)
    rows, cols, vals = [], [], []

    def link(pa, pb, a, b, g, ga, gb):
        """Faces between cells a and b (boolean masks of the same shape as g
        for the cells on either side): ground-ground links, ground-air faces
        at H = 1 with the half-cell conductances ga, gb."""
        both = a & b
        diag_a, diag_b = np.where(both, g, 0), np.where(both, g, 0)
        rows.extend([pa[both], pb[both]])
        cols.extend([pb[both], pa[both]])
        vals.extend([g[both], g[both]])
        return diag_a + np.where(a & ~b, ga, 0), diag_b + np.where(b & ~a, gb, 0)

    half_v = rho * Y / (Z / 2)
    da, db = link(idx[:-1], idx[1:], ground[:-1], ground[1:], rho * Y[:-1] / ((Z[:-1] + Z[1:]) / 2), 0 * half_v[:-1], half_v[1:])
    diag[:-1] -= da
    diag[1:] -= db
    rhs[1:] -= np.where(ground[1:] & ~ground[:-1], half_v[1:], 0)
    diag[0] -= np.where(ground[0], half_v[0], 0)        # ground up to the top of the mesh
    rhs[0] -= np.where(ground[0], half_v[0], 0)
    diag[-1] -= half_v[-1]                               # H = 0 at the bottom
    half_h = rho * Z / (Y / 2)
    da, db = link(idx[:, :-1], idx[:, 1:], ground[:, :-1], ground[:, 1:], rho * Z[:, :-1] / ((Y[:, :-1] + Y[:, 1:]) / 2),
                  half_h[:, :-1], half_h[:, 1:])
    diag[:, :-1] -= da
    diag[:, 1:] -= db
    rhs[:, :-1] -= np.where(ground[:, :-1] & ~ground[:, 1:], half_h[:, :-1], 0)   # risers
    rhs[:, 1:] -= np.where(ground[:, 1:] & ~ground[:, :-1], half_h[:, 1:], 0)
    rows.append(idx[ground])
    cols.append(idx[ground])
    vals.append(diag[ground])
    n = int(ground.sum())
    a = sp.csc_matrix((np.concatenate(vals), (np.concatenate(rows), np.concatenate(cols))), shape=(n, n))
    h = sla.splu(a, permc_spec="MMD_AT_PLUS_A").solve(rhs[ground])

    out = []
    for c in columns:
        j = np.flatnonzero(ycol == c)
        j = j[len(j) // 2]
        k = first[j]
        u1, u2 = h[idx[k, j]], h[idx[k + 1, j]]
        flux = rho * (u2 - u1) / ((z[k] + z[k + 1]) / 2) * y[j] - 1j * omega * MU0 * u1 * y[j] * z[k]
        for jn in (j - 1, j + 1):
            beside = ground[k, jn]
            flux += rho * ((h[idx[k, jn]] if beside else 1.0) - u1) / (
                (y[j] + y[jn]) / 2 if beside else y[j] / 2) * z[k]
        zs = -flux / y[j]                                # E / H at the surface, H = 1
        out.append((abs(zs) ** 2 / (omega * MU0), np.degrees(np.angle(zs))))
    return np.array(out)
