# SPDX-License-Identifier: MIT
# What the module's tests share: where the tree's data is, the platform's MIME
# packages with the shipped declarations as one database, and the prerequisite
# check (skip where a tool or module is missing, fail under CI=true).
import importlib
import os
import shutil
import sys
from pathlib import Path

import pytest

import nalotalven

SOURCE_DIR = Path(os.environ.get("NALOUT_SOURCE_DIR", Path(__file__).resolve().parents[2]))
SHIPPED = SOURCE_DIR / "data" / "uttype.xml"
TEST_DATA = SOURCE_DIR / "tests" / "data"
# An executable every machine that runs these tests has, in any layout of /usr
# (a buildd chroot may have /bin/ls and no /usr/bin/ls): the interpreter itself.
AN_EXECUTABLE = os.path.realpath(sys.executable)
MIME_PACKAGES = Path("/usr/share/mime/packages")
UNDER_SANITIZER = os.environ.get("NALOUT_UNDER_SANITIZER") == "1"


def need(condition, what):
    """Skips the test unless `condition`, naming what is missing; under CI=true
    (as .ci/run sets it) a missing prerequisite fails instead."""
    if condition:
        return
    if os.environ.get("CI") == "true":
        pytest.fail(f"CI needs {what}")
    pytest.skip(f"missing {what}")


def need_module(name, package):
    try:
        return importlib.import_module(name)
    except ImportError:
        need(False, f"the Python module {name} ({package})")


def need_tool(name, package):
    path = shutil.which(name)
    need(path is not None, f"{name} ({package})")
    return path


@pytest.fixture(scope="session")
def platform_sources():
    need((MIME_PACKAGES / "freedesktop.org.xml").is_file(), "the platform's MIME database (shared-mime-info)")
    return [str(MIME_PACKAGES), str(SHIPPED)]


@pytest.fixture(scope="session")
def db(platform_sources):
    """The platform's MIME packages and the shipped declarations."""
    database = nalotalven.Database(platform_sources)
    assert database.complete, [str(d) for d in database.diagnostics]
    return database


@pytest.fixture(scope="session")
def shipped():
    """The shipped declaration file alone."""
    return nalotalven.Database(SHIPPED)


@pytest.fixture
def as_default(db):
    """The drop-in layers answer from `db` for the test."""
    nalotalven.set_default_database(db)
    yield db
    nalotalven.set_default_database(None)


def tool():
    """The command-line tool of the same build."""
    path = os.environ.get("NALOUT_TOOL")
    need(path and os.access(path, os.X_OK), "the tool nalotalven-uttype of this build")
    return path
