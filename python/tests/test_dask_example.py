# SPDX-License-Identifier: MIT
# The Dask example (examples/classify_tree.py): a tree classified by local worker
# processes gives what one database in this process gives, and each worker
# opened the compiled database once.
import json
import os
import subprocess
import sys
from pathlib import Path

from conftest import TEST_DATA, need_module

import nalotalven

EXAMPLE = Path(__file__).resolve().parents[1] / "examples" / "classify_tree.py"


def test_classify_a_tree_on_local_workers(db, platform_sources, tmp_path):
    need_module("distributed", "python3-distributed")
    tree = tmp_path / "tree"
    for sample in (TEST_DATA / "magic").iterdir():
        folder = tree / sample.name[:1]
        folder.mkdir(parents=True, exist_ok=True)
        (folder / sample.name).write_bytes(sample.read_bytes())
    (tree / "nested" / "deeper").mkdir(parents=True)
    (tree / "nested" / "deeper" / "notes").write_text("plain words\n")
    compiled = tmp_path / "types.db"
    assert nalotalven.Database.compile(platform_sources, compiled)

    command = [sys.executable, str(EXAMPLE), str(tree), "--workers", "2", "--batch", "3", "--json",
               "--database", str(compiled)]
    for source in platform_sources:
        command += ["--source", source]
    done = subprocess.run(command, capture_output=True, text=True, timeout=300, env=dict(os.environ))
    assert done.returncode == 0, done.stderr
    result = json.loads(done.stdout)

    expected = {str(p): db.identify(p).mime_type for p in tree.rglob("*") if p.is_file()}
    assert result["types"] == expected
    assert list(result["opens"].values()) == [{"opens": 1, "compiled": True}] * 2
