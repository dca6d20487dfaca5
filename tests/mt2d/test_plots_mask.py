"""sensitivity.txt and sensitivity_rss.txt of either program read onto the
section, the faces the data do not resolve faded in the picture, the
depth of investigation drawn, and the default depth taken from it: the
resolution bound of a block (the default) and the older relative rule."""
import matplotlib.image as mpimg
import numpy as np
import pytest

from block_runs import V_DZ, colour_at, copy_run, pixel_of, vqn2di_block  # noqa: F401
from mt2d.errors import FileProblem
from mt2d.plots import style
from mt2d.plots.model import section_extent, section_figure
from mt2d.runs import open_run
from mt2d.runs.resolution import BLOCK_HEIGHT, BLOCK_WIDTH, MASK_ERRORS, NO_SENSITIVITY, Mask, block_bound, \
    investigation_depth
from mt2d.runs.sensitivity import HEADER, MASK_THRESHOLD, RSS_HEADER, medium_sensitivity

RELATIVE = Mask(relative=MASK_THRESHOLD)

KEPT_ROWS = 6       # rows 1..6 at or above the threshold, the rows below it 1e-4 of the top


def depth_weight(iz):
    """The mask weighs a cell by the depth of its centre below the ground plus
    the first row's thickness (the block model's ground is flat at its top)."""
    return sum(V_DZ[:iz - 1]) + 0.5 * V_DZ[iz - 1] + V_DZ[0]


def weighted(iz):
    return (1.0 if iz <= KEPT_ROWS else 1e-4) * 10 ** (-0.3 * iz)


def write_cells(folder, ny, nz):
    """Cells whose depth-weighted sensitivity is weighted(iz)."""
    lines = [HEADER] + [f"{ix} {iz} {weighted(iz) / depth_weight(iz):.6e}"
                        for ix in range(1, ny + 1) for iz in range(1, nz + 1)]
    (folder / "sensitivity.txt").write_text("\n".join(lines) + "\n")


@pytest.fixture(scope="module")
def masked_run(vqn2di_block, tmp_path_factory):
    folder = copy_run(vqn2di_block, tmp_path_factory.mktemp("masked") / "run")
    run = open_run(folder)
    write_cells(folder, run.ny, run.nz)
    return folder


def test_cells_take_their_lines_and_the_depth_of_investigation_follows(masked_run):
    section = open_run(masked_run).section()
    assert section.sensitivity.shape == section.log10_rho.shape
    assert section.sensitivity[2, 4] == pytest.approx(10 ** -0.9 / depth_weight(3), rel=1e-5)  # "5 3 ..."
    assert section.sensitivity_rss is None
    doi = investigation_depth(section, RELATIVE)
    np.testing.assert_allclose(doi, np.sum(V_DZ[:KEPT_ROWS]))
    extent = section_extent(section, open_run(masked_run).responses(), mask=RELATIVE)
    assert extent.depth == style.nice_ceiling(np.sum(V_DZ[:KEPT_ROWS]) / 1000.0) * 1000.0
    assert "depth of investigation" in extent.how
    assert section_extent(section, None, 3.0).depth == 3000.0              # --depth still chooses
    # The default mask needs sensitivity_rss.txt: without it, the
    # Niblett-Bostick depth, held to the length of the line.
    extent = section_extent(section, open_run(masked_run).responses())
    assert "Niblett-Bostick" in extent.how and investigation_depth(section, Mask()) is None


@pytest.mark.parametrize("threshold, rows", [(MASK_THRESHOLD, KEPT_ROWS), (1e-6, KEPT_ROWS + 1)])
def test_the_threshold_chooses_the_depth_of_investigation(masked_run, threshold, rows):
    section = open_run(masked_run).section()
    mask = Mask(relative=threshold)
    np.testing.assert_allclose(investigation_depth(section, mask), np.sum(V_DZ[:rows]))
    assert section_extent(section, None, mask=mask).depth == \
        style.nice_ceiling(np.sum(V_DZ[:rows]) / 1000.0) * 1000.0


def test_only_the_last_iteration_has_the_sensitivity(masked_run, tmp_path):
    folder = copy_run(masked_run, tmp_path / "run")
    (folder / "block_001.rit").write_bytes((folder / "block_000.rit").read_bytes())
    run = open_run(folder)
    assert run.section(0).sensitivity is None and run.section(1).sensitivity is not None


def test_masked_faces_are_faded_and_kept_faces_unchanged(masked_run, tmp_path):
    section = open_run(masked_run).section()
    extent = section_extent(section, None, 10.0)
    pictures = {}
    for masked in (True, False):
        fig = section_figure(section, extent=extent, mask=RELATIVE if masked else None)
        png, _ = style.save(fig, tmp_path / str(masked), "model")
        pictures[masked] = (fig, mpimg.imread(png))
    fig, png = pictures[True]
    ax = fig.axes[0]
    x = 0.5 * (section.x_edges[11] + section.x_edges[12]) / 1000.0
    deep = 0.5 * (section.z_edges[KEPT_ROWS + 2] + section.z_edges[KEPT_ROWS + 3]) / 1000.0
    shallow = 0.5 * (section.z_edges[2] + section.z_edges[3]) / 1000.0
    faded, plain = (colour_at(pictures[m][1], *pixel_of(fig, ax, x, deep, png.shape)) for m in (True, False))
    np.testing.assert_allclose(faded, 1.0 - 0.25 * (1.0 - plain), atol=0.03)   # 75 % white laid over
    kept, plain = (colour_at(pictures[m][1], *pixel_of(fig, ax, x, shallow, png.shape)) for m in (True, False))
    np.testing.assert_allclose(kept, plain, atol=0.01)
    line = [a for a in ax.patches if a.get_gid() == "depth-of-investigation"]
    assert len(line) == 1
    assert f"below {MASK_THRESHOLD:g} of its maximum" in ax.get_xlabel()
    unmasked = pictures[False][0].axes[0]
    assert not [a for a in unmasked.patches if a.get_gid() == "depth-of-investigation"]
    assert [t.get_text() for t in unmasked.texts if t.get_gid() == "mask-note"] == ["not masked (--no-mask)"]


def _uniform_rss(folder, run, density):
    """sensitivity_rss.txt with the same density in every cell."""
    lines = [RSS_HEADER] + [f"{ix} {iz} {density:.6e}" for ix in range(1, run.ny + 1) for iz in range(1, run.nz + 1)]
    (folder / "sensitivity_rss.txt").write_text("\n".join(lines) + "\n")


def test_the_bound_of_a_block_over_a_uniform_density(masked_run, tmp_path):
    # With the same density R everywhere, the block about a face at depth d
    # below the ground (BLOCK_WIDTH d wide, BLOCK_HEIGHT d thick, inside the
    # mesh and larger than the face) integrates to R BLOCK_WIDTH BLOCK_HEIGHT
    # d^2: the mask keeps the faces below d* = sqrt(errors / (R BLOCK_WIDTH
    # BLOCK_HEIGHT)) and fades those above.
    folder = copy_run(masked_run, tmp_path / "run")
    run = open_run(folder)
    density = 2.0e-7                                           # per m^2
    _uniform_rss(folder, run, density)
    section = open_run(folder).section()
    bound = block_bound(section)
    zc = 0.5 * (section.z_edges[:-1] + section.z_edges[1:])
    xc = 0.5 * (section.x_edges[:-1] + section.x_edges[1:])
    j = int(np.argmin(np.abs(xc - np.median(xc))))
    dx = np.diff(section.x_edges)[j]
    inside = (BLOCK_HEIGHT * zc >= np.diff(section.z_edges)) & (BLOCK_WIDTH * zc >= dx) & \
        (zc + 0.5 * BLOCK_HEIGHT * zc < section.z_edges[-1]) & (0.5 * BLOCK_WIDTH * zc < 8000.0)
    assert inside.sum() >= 5
    np.testing.assert_allclose(bound[inside, j], density * BLOCK_WIDTH * BLOCK_HEIGHT * zc[inside] ** 2, rtol=1e-9)
    for errors in (MASK_ERRORS, 0.5):
        edge = np.sqrt(errors / (density * BLOCK_WIDTH * BLOCK_HEIGHT))
        keep = ~Mask(errors).unresolved(section)[:, j]
        near = inside | (zc > edge)
        assert not keep[near & (zc < 0.9 * edge)].any() and keep[near & (zc > 1.1 * edge)].all()


def test_sections_without_sensitivity_say_they_are_not_masked(vqn2di_block, tmp_path):
    section = open_run(vqn2di_block).section()
    assert section.sensitivity is None and section.sensitivity_rss is None
    fig = section_figure(section, 10.0)
    ax = fig.axes[0]
    assert [t.get_text() for t in ax.texts if t.get_gid() == "mask-note"] == [NO_SENSITIVITY]
    assert not [c for c in ax.collections if c.get_gid() == "sensitivity-mask"]


def test_the_default_depth_is_held_to_the_length_of_the_line(vqn2di_block):
    # The Niblett-Bostick depth of the block run's 100 s data (about 50 km)
    # exceeds its 12 km of sites.
    run = open_run(vqn2di_block)
    section = run.section()
    extent = section_extent(section, run.responses())
    length = np.ptp([s.x for s in section.sites])
    assert extent.depth == length and "held to the length of the line" in extent.how


def _media():
    """Three media of a 1 x 3 element row (sub-triangle masks); the middle
    one fixed."""
    media = []
    for j in range(3):
        m = np.zeros((1, 3, 4), dtype=bool)
        m[0, j] = True
        media.append(m)
    return media, np.array([True, False, True])


@pytest.mark.parametrize("lines, expected", [
    (["1 10", "2 20", "3 30"], [10, 20, 30]),           # numbered over the whole list
    (["1 10", "2 30"], [10, np.nan, 30]),               # numbered over the free media
])
def test_kf2d_media_numbered_either_way(tmp_path, lines, expected):
    path = tmp_path / "sensitivity.txt"
    path.write_text("\n".join([HEADER] + lines) + "\n")
    media, free = _media()
    out = medium_sensitivity(path, media, free)
    np.testing.assert_array_equal(out[0, :, 0], expected)


@pytest.mark.parametrize("text, message", [
    ("# something else\n1 1 1\n", "not a sensitivity file"),
    (HEADER + "\n1 1\n", "2 numbers where 3 belong"),
    (HEADER + "\n1 x 1\n", "unreadable number"),
    (HEADER + "\n1 1 -2\n", "not a finite number >= 0"),
    (HEADER + "\n1 1 nan\n", "not a finite number >= 0"),
    (HEADER + "\n0 1 1\n", "1-based"),
    (HEADER + "\n99 1 1\n", "outside the model"),
])
def test_bad_files_are_refused_with_file_and_line(masked_run, tmp_path, text, message):
    folder = copy_run(masked_run, tmp_path / "run")
    (folder / "sensitivity.txt").write_text(text)
    with pytest.raises(FileProblem, match=message) as problem:
        open_run(folder).section()
    assert "sensitivity.txt" in str(problem.value)


@pytest.mark.parametrize("depth_km, says", [
    (None, "dashed: depth of investigation"),                    # the depth the data reach: the line inside
    (10.0, "dashed: depth of investigation"),
    (0.5 * np.sum(V_DZ[:KEPT_ROWS]) / 1000.0, "depth of investigation (the deepest face above that) below the "
                                              "picture"),       # drawn shallower than the line
])
def test_the_caption_names_the_dashed_line_only_when_the_picture_shows_it(masked_run, depth_km, says):
    run = open_run(masked_run)
    section = run.section()
    extent = section_extent(section, run.responses(), depth_km, mask=RELATIVE)
    fig = section_figure(section, extent=extent, mask=RELATIVE)
    caption = " ".join(fig.axes[0].get_xlabel().split())      # wrapped lines joined
    assert says in caption
    assert ("dashed" in caption) == says.startswith("dashed")
    line = next(a for a in fig.axes[0].patches if a.get_gid() == "depth-of-investigation")
    assert line.get_data().values[0] < extent.depth / 1000.0 or not says.startswith("dashed")


@pytest.mark.parametrize("doi, says", [
    ([5.0, 12.0, 40.0], "dashed: depth of investigation (the deepest face above that)"),
    ([np.nan, 12.0, np.nan], "dashed: depth of investigation (the deepest face above that); at the top where"),
    ([np.nan, 40.0, 60.0], "dashed: depth of investigation, at the top where no face reaches that, elsewhere "
                           "below the picture (40 to 60 km)"),
    ([40.0, 40.0, 40.0], "depth of investigation (the deepest face above that) below the picture: 40 km"),
    ([np.nan, np.nan, np.nan], "no face under the section reaches that threshold"),
    ([1.0, 40.0, 40.0], "depth of investigation (the deepest face above that) below the picture: 40 km"),  # 1 km: not shown
])
def test_the_caption_follows_what_the_dashed_line_shows(doi, says):
    from mt2d.plots.model import Extent, investigation_caption
    edges = np.array([-10.0, 0.0, 10.0, 20.0])                 # km
    shown = Extent(-2000.0 if not np.isclose(doi[0], 1.0) else 1000.0, 18000.0, 30000.0)
    assert investigation_caption(np.array(doi), edges, shown).startswith(says)
