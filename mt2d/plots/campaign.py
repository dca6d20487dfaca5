"""The pictures of a campaign (mt2d campaign): the trade-off curve, the
gallery of final sections and the rms of every run's iterations, into
DIR/plots as PNG and SVG."""
from __future__ import annotations

from pathlib import Path

from mt2d.plots import style
from mt2d.plots.gallery import gallery_figure
from mt2d.plots.iterations import iterations_figure
from mt2d.plots.tradeoff import tradeoff_figure


def draw_all(rows, store, out: Path) -> list[Path]:
    from mt2d.runs import open_run
    title = store.plan.path.stem
    finished = [r for r in rows if r.state == "finished"]
    items = [(r.run.name + ("  (knee)" if r.knee else ""), open_run(store.folder(r.run.name)).section())
             for r in finished]
    paths = []
    for stem, fig in (("tradeoff", tradeoff_figure(rows, title)), ("gallery", gallery_figure(items, title)),
                      ("iterations", iterations_figure(rows, title))):
        paths += style.save(fig, out, stem)
    return paths
