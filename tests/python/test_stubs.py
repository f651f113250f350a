# SPDX-License-Identifier: MIT
"""The stubs of the compiled module (ambrevil/_ambrevil.pyi) against the module itself: mypy's
stubtest for the names, the arguments and their defaults; and here, what the module really
returns against the types the stubs promise, NumPy dtypes and dict keys included.

Run by ctest with PYTHONPATH=<build>/python, or against an installed package."""

import ast
import importlib.util
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import numpy as np

import ambrevil

STUB = Path(ambrevil.__file__).parent / "_ambrevil.pyi"
ALLOWLIST = Path(__file__).parent / "stubtest_allowlist.txt"


@unittest.skipUnless(importlib.util.find_spec("mypy"), "mypy is not installed (Debian: mypy)")
class Stubtest(unittest.TestCase):
    def test_names_arguments_and_defaults_agree(self):
        with tempfile.TemporaryDirectory() as folder:  # for mypy's cache
            done = subprocess.run(
                [sys.executable, "-m", "mypy.stubtest", "ambrevil", "--allowlist",
                 str(ALLOWLIST)], cwd=folder, capture_output=True, text=True,
                env={**os.environ, "PYTHONPATH": os.pathsep.join(
                    [str(STUB.parent.parent), os.environ.get("PYTHONPATH", "")])})
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)


def stub_tree():
    return ast.parse(STUB.read_text(encoding="utf-8"))


def typed_dicts(tree):
    """{name: {key: annotation}} of the stub's TypedDict classes."""
    out = {}
    for node in tree.body:
        if isinstance(node, ast.ClassDef) and any(
                isinstance(b, ast.Name) and b.id == "TypedDict" for b in node.bases):
            out[node.name] = {item.target.id: item.annotation for item in node.body
                              if isinstance(item, ast.AnnAssign)}
    return out


def aliases(tree):
    """{name: annotation} of the stub's module-level type aliases."""
    return {node.targets[0].id: node.value for node in tree.body
            if isinstance(node, ast.Assign) and isinstance(node.targets[0], ast.Name)}


def world_members(tree):
    """{name: [function definitions]} of class World, overloads and property setters as
    several definitions of one name."""
    world = next(node for node in tree.body
                 if isinstance(node, ast.ClassDef) and node.name == "World")
    out = {}
    for item in world.body:
        if isinstance(item, ast.FunctionDef):
            out.setdefault(item.name, []).append(item)
    return out


def decorators(function):
    return {ast.unparse(d) for d in function.decorator_list}


class Checker:
    """Whether a value is of a type written in the stub (the forms the stub uses)."""

    def __init__(self, tree):
        self.dicts = typed_dicts(tree)
        self.aliases = aliases(tree)

    def check(self, annotation, value):
        """Returns what does not fit, or None."""
        text = ast.unparse(annotation)
        if isinstance(annotation, ast.Constant) and annotation.value is None:
            return None if value is None else f"expected None, got {value!r}"
        if isinstance(annotation, ast.BinOp) and isinstance(annotation.op, ast.BitOr):
            left = self.check(annotation.left, value)
            right = self.check(annotation.right, value)
            return None if left is None or right is None else f"{text}: {left}; {right}"
        if isinstance(annotation, ast.Name):
            name = annotation.id
            if name in self.aliases:
                return self.check(self.aliases[name], value)
            if name in self.dicts:
                return self.check_dict(name, value)
            kinds = {"int": int, "bool": bool, "str": str, "bytes": bytes, "float": float,
                     "World": ambrevil.World}
            if name not in kinds:
                raise AssertionError(f"the test does not know the type {name}")
            if name == "int" and isinstance(value, bool):
                return f"expected int, got {value!r}"
            return None if isinstance(value, kinds[name]) else f"expected {name}, got {value!r}"
        if isinstance(annotation, ast.Subscript):
            base = ast.unparse(annotation.value)
            if base == "npt.NDArray":
                dtype = np.dtype(getattr(np, ast.unparse(annotation.slice).removeprefix("np.")))
                if not isinstance(value, np.ndarray):
                    return f"expected an array of {dtype}, got {type(value).__name__}"
                return None if value.dtype == dtype else f"expected {dtype}, got {value.dtype}"
            if base == "Literal":
                items = annotation.slice.elts if isinstance(annotation.slice, ast.Tuple) else [
                    annotation.slice]
                allowed = [item.value for item in items]
                return None if value in allowed else f"expected one of {allowed}, got {value!r}"
            if base == "tuple":
                items = annotation.slice.elts
                if not isinstance(value, tuple) or len(value) != len(items):
                    return f"expected {text}, got {value!r}"
                for item, element in zip(items, value):
                    if (why := self.check(item, element)) is not None:
                        return why
                return None
        raise AssertionError(f"the test does not know the type {text}")

    def check_dict(self, name, value):
        fields = self.dicts[name]
        if not isinstance(value, dict) or list(value) != list(fields):
            return f"{name}: expected the keys {list(fields)}, got {value!r}"
        for key, annotation in fields.items():
            if (why := self.check(annotation, value[key])) is not None:
                return f"{name}[{key!r}]: {why}"
        return None


class ReturnedTypes(unittest.TestCase):
    """Every method and property of the stub, called on real worlds: with pictures, without,
    and loaded from a file (no seeds)."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.path = os.path.join(self.folder.name, "w.json")
        with_pictures = ambrevil.World(randomize_seed=1, agents=20, pictures=True)
        with_pictures.step(5)
        with_pictures.save(self.path)
        self.worlds = {"pictures": with_pictures,
                       "plain": ambrevil.World(randomize_seed=2, agents=5, plain=True),
                       "loaded": ambrevil.World.load(self.path)}

    def calls(self, world):
        """(method, overload, call) for every method: each call's value must be of the return
        type of that overload of the method."""
        return [
            ("step", 0, lambda: world.step(2)),
            ("step", 1, lambda: world.step(2, record=True)),
            ("step", 2, lambda: world.step(2, record=False)),
            ("run", 0, lambda: world.run(3)),
            ("counts", 0, world.counts),
            ("hash", 0, world.hash),
            ("set_chemical", 0, lambda: world.set_chemical(world.chemical)),
            ("paint", 0, lambda: world.paint([1, 2], [3, 4], button="right")),
            ("picture", 0, world.picture if world.pictures else lambda: None),
            ("save", 0, lambda: world.save(Path(self.path))),
            ("load", 0, lambda: ambrevil.World.load(self.path)),
            ("copy", 0, world.copy),
            ("_repr_png_", 0, world._repr_png_),
            ("__getstate__", 0, world.__getstate__),
            ("__setstate__", 0, lambda: world.__setstate__(world.__getstate__())),
        ]

    def test_values_are_of_the_stubs_types(self):
        tree = stub_tree()
        checker = Checker(tree)
        members = world_members(tree)
        properties = {name for name, functions in members.items()
                      if "property" in decorators(functions[0])}
        called = {name for name, _, _ in self.calls(ambrevil.World(agents=1))}
        self.assertEqual(set(members) - properties - called - {"__init__"}, set(),
                         "methods of the stub that this test does not call")
        for label, world in self.worlds.items():
            for name in sorted(properties):
                with self.subTest(world=label, property=name):
                    why = checker.check(members[name][0].returns, getattr(world, name))
                    self.assertIsNone(why)
            for name, overload, call in self.calls(world):
                if name == "picture" and not world.pictures:
                    continue  # ValueError, checked in test_ambrevil
                with self.subTest(world=label, method=name, overload=overload):
                    returns = members[name][overload].returns
                    self.assertIsNone(checker.check(returns, call()))

    def test_the_checker_tells_a_wrong_dtype_and_a_missing_key(self):
        # The check above could pass by accepting anything: it must not.
        checker = Checker(stub_tree())
        series = ambrevil.World(agents=3, randomize_seed=1).run(2)
        self.assertIsNone(checker.check_dict("_Series", series))
        wrong = dict(series, total_chemical=series["total_chemical"].astype(np.int32))
        self.assertIn("expected int64, got int32", checker.check_dict("_Series", wrong))
        missing = {key: value for key, value in series.items() if key != "dark_cells"}
        self.assertIn("expected the keys", checker.check_dict("_Series", missing))
        self.assertIsNotNone(checker.check(ast.parse("int | None", mode="eval").body, True))
        self.assertIsNotNone(checker.check(ast.parse("_Method", mode="eval").body, "hil"))
        self.assertIsNotNone(checker.check(ast.parse("float", mode="eval").body, "0.5"))


if __name__ == "__main__":
    unittest.main()
