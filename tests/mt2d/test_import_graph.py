"""The packages of mt2d import each other without a loop.

The graph is read from the source (every import statement, those inside
functions too, since a deferred import is a dependency all the same): a
node per subpackage (mt2d.prepare, mt2d.kf2d, ...) and per ground-floor
module (mt2d.geo, mt2d.mesh, ...), the package root as a node of its own.
An edge A -> B is an import in A of anything in B.  A loop means two
packages that cannot be understood, tested or moved one without the other.
"""
from __future__ import annotations

import ast
from pathlib import Path

import pytest

PACKAGE = Path(__file__).resolve().parents[2] / "mt2d"


def node_of(module: str) -> str | None:
    """The node of a dotted module name inside mt2d, or None outside it."""
    parts = module.split(".")
    if parts[0] != "mt2d":
        return None
    return "mt2d" if len(parts) == 1 else "mt2d." + parts[1]


def imported(tree: ast.AST, package: list[str]) -> list[tuple[str, int]]:
    """The absolute names a module imports, with their lines; `package` is
    the dotted name of the package the module lies in."""
    names = []
    for n in ast.walk(tree):
        if isinstance(n, ast.Import):
            names += [(a.name, n.lineno) for a in n.names]
        elif isinstance(n, ast.ImportFrom):
            if n.level:
                base = package[:len(package) - (n.level - 1)]
                module = ".".join(base + ([n.module] if n.module else []))
            else:
                module = n.module or ""
            names.append((module, n.lineno))
            # `from mt2d import kf2d` names a subpackage, not only the root.
            if module == "mt2d":
                names += [(f"mt2d.{a.name}", n.lineno) for a in n.names]
    return names


def import_graph(root: Path = PACKAGE) -> dict[str, dict[str, list[str]]]:
    """node -> {imported node: ["file:line", ...]}."""
    graph: dict[str, dict[str, list[str]]] = {}
    for path in sorted(root.rglob("*.py")):
        parts = list(path.relative_to(root.parent).with_suffix("").parts)
        package = parts[:-1]
        module = ".".join(package if parts[-1] == "__init__" else parts)
        source = node_of(module)
        edges = graph.setdefault(source, {})
        for name, line in imported(ast.parse(path.read_text(), str(path)), package):
            target = node_of(name)
            if target and target != source:
                edges.setdefault(target, []).append(f"{path.relative_to(root)}:{line}")
    return graph


def loops(graph: dict[str, dict[str, list[str]]]) -> list[list[str]]:
    """Every loop met by a depth-first walk, as its nodes with the first repeated."""
    found, state, path = [], {}, []

    def walk(node: str) -> None:
        state[node] = "open"
        path.append(node)
        for nxt in sorted(graph.get(node, {})):
            if state.get(nxt) == "open":
                found.append(path[path.index(nxt):] + [nxt])
            elif nxt not in state:
                walk(nxt)
        path.pop()
        state[node] = "done"

    for node in sorted(graph):
        if node not in state:
            walk(node)
    return found


def describe(loop: list[str], graph) -> str:
    steps = [f"  {a} -> {b} ({', '.join(graph[a][b][:3])})" for a, b in zip(loop, loop[1:])]
    return "\n".join(steps)


def test_no_import_loop_between_packages():
    graph = import_graph()
    assert {"mt2d.prepare", "mt2d.runs", "mt2d.kf2d", "mt2d.plots"} <= set(graph)
    found = loops(graph)
    assert not found, "import loops:\n" + "\n\n".join(describe(loop, graph) for loop in found)


def test_runs_know_no_program():
    """Run folders are opened through the programs' registrations."""
    graph = import_graph()
    assert not {"mt2d.kf2d", "mt2d.vqn2di"} & set(graph["mt2d.runs"])


@pytest.mark.parametrize("source, target", [
    ("mt2d.plots", "mt2d.prepare"), ("mt2d.runs", "mt2d.kf2d"), ("mt2d.ensemble", "mt2d.campaign"),
])
def test_the_reader_sees_a_loop(tmp_path, source, target):
    """A planted import back up the floors is reported as a loop."""
    copy = tmp_path / "mt2d"
    for path in PACKAGE.rglob("*.py"):
        dest = copy / path.relative_to(PACKAGE)
        dest.parent.mkdir(parents=True, exist_ok=True)
        dest.write_text(path.read_text())
    planted = copy / source.split(".")[1] / "__init__.py"
    planted.write_text(planted.read_text() + f"\n\ndef _planted():\n    import {target}\n")
    assert any(source in loop for loop in loops(import_graph(copy)))
