"""Facts of the model pictures: the colour where the block lies maps back to
its resistivity, air is white and sea not a resistivity colour, depth runs
down and distance to the right, site names stand over the sites, and the
SVG carries its texts as text."""
import matplotlib.image as mpimg
import numpy as np
import pytest

from block_runs import (K_TRIANGLE, colour_at, kf2d_block, pixel_of,  # noqa: F401
                        value_of_colour, vqn2di_block, vqn2di_topo)
from mt2d.runs import AIR, GROUND, SEA
from mt2d.plots.geometry import polygons
from mt2d.runs import open_run
from mt2d.plots import style
from mt2d.plots.model import section_extent, section_figure

DEPTH_KM = 10.0


def _picture(program, folder, tmp_path_factory, width_km=None):
    section = open_run(folder).section()
    fig = section_figure(section, DEPTH_KM, extent=section_extent(section, None, DEPTH_KM, width_km))
    png, svg = style.save(fig, tmp_path_factory.mktemp(f"model_{program}"), "model")
    return program, section, fig, mpimg.imread(png), svg.read_text()


@pytest.fixture(scope="module", params=["vqn2di", "kf2d"])
def picture(request, tmp_path_factory):
    return _picture(request.param, request.getfixturevalue(f"{request.param}_block"), tmp_path_factory)


@pytest.fixture(scope="module")
def kf2d_picture(kf2d_block, tmp_path_factory):
    """kf2d's block model also has a hill, sea and a lone conductive sub-triangle."""
    return _picture("kf2d", kf2d_block, tmp_path_factory)


def _main_axes(fig):
    return fig.axes[0]


def _value_at(picture, x_m, z_m):
    _, section, fig, png, _ = picture
    ax = _main_axes(fig)
    row, col = pixel_of(fig, ax, x_m / 1000.0, z_m / 1000.0, png.shape)
    return value_of_colour(colour_at(png, row, col), ax.collections[0])


def _block_and_host(section):
    """Centres (m) of a block face and of a host face at the block's depth."""
    ground = np.nan_to_num(section.log10_rho, nan=9.0)
    cell = ground if not section.triangles else ground[..., 0]
    k, j = np.argwhere(cell < 0.5)[0]
    z = 0.5 * (section.z_edges[k] + section.z_edges[k + 1])
    xb = 0.5 * (section.x_edges[j] + section.x_edges[j + 1])
    jh = np.flatnonzero(np.abs(cell[k] - 2.0) < 0.01)
    jh = jh[np.argmin(np.abs(jh - j - 6))]
    return (xb, z), (0.5 * (section.x_edges[jh] + section.x_edges[jh + 1]), z)


def test_colour_maps_back_to_the_block_and_the_host(picture):
    _, section, fig, _, _ = picture
    step = np.diff(_main_axes(fig).collections[0].norm.boundaries).max()
    (xb, zb), (xh, zh) = _block_and_host(section)
    value, distance = _value_at(picture, xb, zb)
    assert abs(value - 0.0) <= step and distance < 0.05          # 1 ohm-m
    value, distance = _value_at(picture, xh, zh)
    assert abs(value - 2.0) <= step and distance < 0.05          # 100 ohm-m


def test_a_single_sub_triangle_is_drawn_as_a_triangle(kf2d_picture):
    picture = kf2d_picture
    _, section, fig, _, _ = picture
    k, j = K_TRIANGLE
    x = 0.5 * (section.x_edges[j - 1] + section.x_edges[j])
    z0, z1 = section.z_edges[k - 1], section.z_edges[k]
    assert z1 <= DEPTH_KM * 1000.0
    h = z1 - z0
    assert _value_at(picture, x, z0 + h / 6)[0] == pytest.approx(0.0, abs=0.25)   # top: 1 ohm-m
    assert _value_at(picture, x, z1 - h / 6)[0] == pytest.approx(2.0, abs=0.25)   # bottom: host


@pytest.fixture(scope="module", params=["kf2d_block", "vqn2di_topo"])
def topo_picture(request, tmp_path_factory):
    """Pictures of models with air and sea: kf2d's codes 0 and Z, vqn2di's
    cells above the surface row; kf2d's sea lies beyond the sites, so the
    picture is widened to take it in."""
    return _picture(request.param, request.getfixturevalue(request.param), tmp_path_factory, width_km=20.0)


def _inside(section, material, ax):
    """The centroid (m) of the largest face of a material inside the axes' view."""
    (x0, x1), depth = ax.get_xlim(), ax.get_ylim()[0]
    faces = [f for f in polygons(section, section.material == material)
             if x0 * 1000 < f[:, 0].mean() < x1 * 1000 and f[:, 1].mean() < depth * 1000]
    area = [np.ptp(np.clip(f[:, 0], x0 * 1000, x1 * 1000)) * np.ptp(f[:, 1]) for f in faces]
    return faces[int(np.argmax(area))].mean(axis=0)


def test_air_is_white_and_sea_is_no_resistivity_colour(topo_picture):
    _, section, fig, png, _ = topo_picture
    ax = _main_axes(fig)
    air, sea = _inside(section, AIR, ax), _inside(section, SEA, ax)
    rgb = colour_at(png, *pixel_of(fig, ax, air[0] / 1000.0, air[1] / 1000.0, png.shape))
    np.testing.assert_allclose(rgb, 1.0, atol=0.02)
    rgb = colour_at(png, *pixel_of(fig, ax, sea[0] / 1000.0, sea[1] / 1000.0, png.shape))
    assert value_of_colour(rgb, ax.collections[0])[1] > 0.15
    assert not np.allclose(rgb, 1.0, atol=0.05)


def test_sites_stand_on_the_ground_surface(topo_picture):
    _, section, _, _, _ = topo_picture
    for site in section.sites:
        j = np.searchsorted(section.x_edges, site.x) - 1
        k = np.searchsorted(section.z_edges, site.z)        # first face row below the site
        below = section.material[k, j]
        above = section.material[k - 1, j] if k > 0 else AIR
        assert np.all(below != AIR) and (k == 0 or np.any(above != GROUND)), site


def test_depth_runs_down_and_distance_to_the_right(picture):
    _, section, fig, png, _ = picture
    ax = _main_axes(fig)
    top, bottom = ax.get_ylim()
    assert top > bottom == 0.0 and top == pytest.approx(DEPTH_KM)
    left, right = ax.get_xlim()
    assert left < right
    shallow = pixel_of(fig, ax, 0.0, 1.0, png.shape)
    deep = pixel_of(fig, ax, 0.0, 5.0, png.shape)
    east = pixel_of(fig, ax, 2.0, 1.0, png.shape)
    assert deep[0] > shallow[0] and east[1] > shallow[1]
    assert ax.get_xlabel() == "distance (km)" and ax.get_ylabel() == "depth (km)"


def test_site_names_stand_over_the_sites(picture):
    _, section, fig, png, _ = picture
    ax = _main_axes(fig)
    labels = [t for t in ax.texts if t.get_gid() == "site-label"]
    assert [t.get_text() for t in labels] == [s.name for s in section.sites]
    renderer = fig.canvas.get_renderer()
    for text, site in zip(labels, section.sites):
        assert text.xy[0] == pytest.approx(site.x / 1000.0)
        box = text.get_window_extent(renderer)
        marker_x = ax.transData.transform((site.x / 1000.0, 0.0))[0]
        assert abs(0.5 * (box.x0 + box.x1) - marker_x) < 2.0
        assert box.y0 >= ax.get_window_extent(renderer).y1 - 1     # above the frame, not clipped
        assert box.y1 <= fig.bbox.y1


def test_svg_keeps_labels_and_site_names_as_text(picture):
    _, section, _, _, svg = picture
    for text in ["distance (km)", "depth (km)", style.RHO_LABEL] + [s.name for s in section.sites]:
        assert f">{text}<" in svg, text


@pytest.mark.parametrize("top, ylabel", [(500.0, "depth below the highest ground (km)"),   # a mesh with topography
                                         (None, "depth below the ground (km)")])         # a flat mesh
def test_depth_says_from_where_and_a_mesh_with_topography_has_an_elevation_axis(vqn2di_block, tmp_path, top,
                                                                                 ylabel):
    from mt2d.survey import Survey, SurveySite
    from block_runs import V_SITE_COLS, copy_run
    folder = copy_run(vqn2di_block, tmp_path / "run")
    run = open_run(folder)
    survey = Survey("vqn2di", 60.0, 150.0, 32753, 600000.0, 6500000.0, 0.0, model_top_elevation=top)
    for k, site in enumerate(run.section().sites):
        survey.sites.append(SurveySite(f"S{k + 1}", site.x, 0.0, -31.0, 136.0, 400.0, V_SITE_COLS[k], k + 1))
    survey.save(folder)
    section = open_run(folder).section()
    fig = section_figure(section, DEPTH_KM)
    fig.canvas.draw()
    ax = _main_axes(fig)
    assert ax.get_ylabel() == ylabel
    elevation = [child for child in ax.child_axes if child.get_gid() == "elevation-axis"]
    assert len(elevation) == (top is not None)
    if top is not None:
        assert elevation[0].get_ylabel() == "elevation (km)"
        for h in (0.5, 0.0, -5.0):                # elevation h km lies at depth (top - h) km
            assert elevation[0].transData.transform((0.0, h))[1] == pytest.approx(
                ax.transData.transform((0.0, top / 1000.0 - h))[1], abs=0.5)
