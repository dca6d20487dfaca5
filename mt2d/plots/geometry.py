"""The faces of a section as drawable shapes: the triangulation of kf2d's
sub-triangles, the rectangles of vqn2di's cells, and the lines where the
ground meets air or sea (topography, sea floor) and where sea meets air."""
from __future__ import annotations

import numpy as np
from matplotlib.tri import Triangulation

from mt2d.runs.common import AIR, GROUND, SEA, Section

# Sub-triangles of an element, as (corner, corner) with the element's
# centre as third vertex; corners are (row offset, column offset).
_TRIANGLE_CORNERS = (((0, 0), (0, 1)),   # top
                     ((0, 0), (1, 0)),   # left
                     ((1, 0), (1, 1)),   # bottom
                     ((0, 1), (1, 1)))   # right


def triangulation(section: Section) -> Triangulation:
    """Triangles in the order of section.log10_rho.ravel() (row, column, t)."""
    x, z = section.x_edges, section.z_edges
    nz, nx = len(z) - 1, len(x) - 1
    gx, gz = np.meshgrid(x, z)
    cx, cz = np.meshgrid(0.5 * (x[:-1] + x[1:]), 0.5 * (z[:-1] + z[1:]))
    px = np.concatenate((gx.ravel(), cx.ravel()))
    pz = np.concatenate((gz.ravel(), cz.ravel()))
    k, j = np.meshgrid(np.arange(nz), np.arange(nx), indexing="ij")
    centre = (nz + 1) * (nx + 1) + k * nx + j
    tris = np.empty((nz, nx, 4, 3), dtype=int)
    for t, ((a0, a1), (b0, b1)) in enumerate(_TRIANGLE_CORNERS):
        tris[:, :, t, 0] = (k + a0) * (nx + 1) + j + a1
        tris[:, :, t, 1] = (k + b0) * (nx + 1) + j + b1
        tris[:, :, t, 2] = centre
    return Triangulation(px, pz, tris.reshape(-1, 3))


def polygons(section: Section, where: np.ndarray) -> list[np.ndarray]:
    """Vertex arrays (m) of the faces where `where` (shaped like the values) holds."""
    x, z = section.x_edges, section.z_edges
    out = []
    if section.triangles:
        for k, j, t in zip(*np.nonzero(where)):
            (a0, a1), (b0, b1) = _TRIANGLE_CORNERS[t]
            centre = (0.5 * (x[j] + x[j + 1]), 0.5 * (z[k] + z[k + 1]))
            out.append(np.array([(x[j + a1], z[k + a0]), (x[j + b1], z[k + b0]), centre]))
    else:
        for k, j in zip(*np.nonzero(where)):
            out.append(np.array([(x[j], z[k]), (x[j + 1], z[k]), (x[j + 1], z[k + 1]), (x[j], z[k + 1])]))
    return out


def _adjacent_pairs(section: Section):
    """(material A, material B, segments) for every kind of shared edge,
    with the air above the mesh as the neighbour of the top faces."""
    x, z, m = section.x_edges, section.z_edges, section.material
    nz, nx = m.shape[:2]
    xs = np.broadcast_to(x[None, :], (nz + 1, nx + 1))
    zs = np.broadcast_to(z[:, None], (nz + 1, nx + 1))
    top_row = m[0, :, 0] if section.triangles else m[0]
    above = np.full(nx, AIR)
    top = np.stack([np.stack([xs[0, :-1], zs[0, :-1]], -1), np.stack([xs[0, 1:], zs[0, 1:]], -1)], 1)
    pairs = [(above, top_row, top)]
    if section.triangles:
        t, b, le, r = (m[..., i] for i in range(4))
        cx = 0.5 * (xs[:-1, :-1] + xs[:-1, 1:])
        cz = 0.5 * (zs[:-1, :-1] + zs[1:, :-1])
        centre = np.stack([cx, cz], -1)
        corner = lambda dk, dj: np.stack([xs[dk:nz + dk, dj:nx + dj], zs[dk:nz + dk, dj:nx + dj]], -1)  # noqa: E731
        pairs += [(t, le, np.stack([corner(0, 0), centre], -2)),
                  (t, r, np.stack([corner(0, 1), centre], -2)),
                  (b, le, np.stack([corner(1, 0), centre], -2)),
                  (b, r, np.stack([corner(1, 1), centre], -2)),
                  (r[:, :-1], le[:, 1:], np.stack([corner(0, 1)[:, :-1], corner(1, 1)[:, :-1]], -2)),
                  (b[:-1], t[1:], np.stack([corner(1, 0)[:-1], corner(1, 1)[:-1]], -2))]
    else:
        vert = np.stack([np.stack([xs[:-1, 1:-1], zs[:-1, 1:-1]], -1),
                         np.stack([xs[1:, 1:-1], zs[1:, 1:-1]], -1)], -2)
        horiz = np.stack([np.stack([xs[1:-1, :-1], zs[1:-1, :-1]], -1),
                          np.stack([xs[1:-1, 1:], zs[1:-1, 1:]], -1)], -2)
        pairs += [(m[:, :-1], m[:, 1:], vert), (m[:-1], m[1:], horiz)]
    return pairs


def boundaries(section: Section) -> tuple[np.ndarray, np.ndarray]:
    """Segments (n, 2, 2) in m: where ground meets air or sea (the surface of
    the ground and the sea floor), and where sea meets air (sea surface)."""
    ground, sea_surface = [], []
    for a, b, seg in _adjacent_pairs(section):
        a, b = np.broadcast_to(a, b.shape), b
        seg = seg.reshape(b.shape + (2, 2))
        ground.append(seg[(a == GROUND) != (b == GROUND)])
        sea_surface.append(seg[((a == AIR) & (b == SEA)) | ((a == SEA) & (b == AIR))])
    return np.concatenate(ground), np.concatenate(sea_surface)
