# SPDX-License-Identifier: MIT
# The type stubs name what the extension module has, and every public member
# has a docstring.
import ast
import inspect
from pathlib import Path

import nalotalven
import nalotalven.magic
import nalotalven.mimetypes
from nalotalven import _nalotalven

STUBS = Path(nalotalven.__file__).with_name("_nalotalven.pyi")


def stub_names():
    tree = ast.parse(STUBS.read_text())
    names = {}
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            names[node.name] = {n.name for n in node.body if isinstance(n, ast.FunctionDef)}
        elif isinstance(node, ast.FunctionDef):
            names[node.name] = None
        elif isinstance(node, ast.AnnAssign):
            names[node.target.id] = None
    return names


def public(names):
    return {n for n in names if not n.startswith("_")}


def test_stubs_match_the_module():
    stubs = stub_names()
    assert public(stubs) == public(dir(_nalotalven)) - {"annotations"}
    for name, members in stubs.items():
        if members is None:
            continue
        runtime = getattr(_nalotalven, name)
        assert public(members) == public(vars(runtime)), name
        # The private members the stubs name for the package's own layers exist too.
        assert members <= set(dir(runtime)), name
    assert Path(nalotalven.__file__).with_name("py.typed").is_file()


def test_everything_public_has_a_docstring():
    for module in (nalotalven, nalotalven.magic, nalotalven.mimetypes):
        assert module.__doc__
        for name in getattr(module, "__all__"):
            member = getattr(module, name)
            if inspect.isclass(member) or callable(member):
                assert member.__doc__, f"{module.__name__}.{name}"
            if inspect.isclass(member):
                for attribute, value in vars(member).items():
                    if not attribute.startswith("_") and (callable(value) or isinstance(value, property)):
                        assert getattr(member, attribute).__doc__ or value.__doc__, f"{name}.{attribute}"
