"""The pictures of a campaign (mt2d campaign): the trade-off curve, the
gallery of final sections and the rms of every run's iterations, into
DIR/plots as PNG and SVG.  The members of ensembles have pictures of
their own (mt2d.campaign.ensembles): they enter only the rms picture."""
from __future__ import annotations

from pathlib import Path

from mt2d.plots import style
from mt2d.plots.gallery import gallery_figure
from mt2d.plots.iterations import iterations_figure
from mt2d.plots.tradeoff import tradeoff_figure


def draw_all(rows, store, out: Path) -> list[Path]:
    from mt2d.runs import open_run
    title = store.plan.path.stem
    single = [r for r in rows if r.run.member is None]
    finished = [r for r in single if r.state == "finished"]
    items = [(r.run.name + ("  (knee)" if r.knee else ""), open_run(store.folder(r.run.name)).section())
             for r in finished]
    figures = [("tradeoff", tradeoff_figure(single, title)), ("gallery", gallery_figure(items, title))] \
        if single else []
    paths = []
    for stem, fig in figures + [("iterations", iterations_figure(rows, title))]:
        paths += style.save(fig, out, stem)
    return paths
