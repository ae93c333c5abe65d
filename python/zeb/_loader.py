"""Finding and loading the shared library: libzeb.so on Linux, libzeb.dll on Windows.

The places, in order:

1. ``ZEB_LIBRARY``: the library's file, or a folder holding it.  When it is
   set nothing else is tried, so a wrong value is never hidden by another
   copy of the library.
2. Beside the package: in the package's own folder, then in the folder that
   holds the package.
3. Where ``cmake --install`` put the library, when it installed the package
   (it records the library's folder in ``_installed.py``).
4. The system's library path: the dynamic loader's own search (Linux:
   ``LD_LIBRARY_PATH``, the ``ldconfig`` cache, ``/usr/lib``), and the
   folders of ``PATH`` on Windows.

On 32-bit Windows the library's functions use the standard-call convention
and are exported under decorated names (``_ZEBOpen@12``): the library is
loaded with ``ctypes.WinDLL`` and each function found by that name.
Everywhere else ``ctypes.CDLL`` loads it and the names are plain.

Every step takes what it depends on as an argument, so that the choices can
be tested on any system with stand-ins.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import sys
from dataclasses import dataclass
from pathlib import Path
from types import ModuleType
from typing import Any, Callable, Mapping, Optional, Sequence

from .errors import LibraryNotFoundError

ENVIRONMENT_VARIABLE = "ZEB_LIBRARY"


def library_names(platform: str) -> tuple[str, ...]:
    """The file names the library goes by on `platform` (a ``sys.platform`` value)."""
    if platform == "win32":
        return ("libzeb.dll",)
    return ("libzeb.so.1", "libzeb.so")


def uses_stdcall(platform: str, pointer_size: int) -> bool:
    """True where the exports use the standard-call convention: 32-bit Windows."""
    return platform == "win32" and pointer_size == 4


def loader_for(platform: str, pointer_size: int, ctypes_module: ModuleType = ctypes) -> Any:
    """The ctypes class that loads the library: ``WinDLL`` for the 32-bit DLL, else ``CDLL``."""
    if uses_stdcall(platform, pointer_size):
        return ctypes_module.WinDLL
    return ctypes_module.CDLL


@dataclass(frozen=True)
class LoadedLibrary:
    """A loaded library, the place it came from, and how its functions are named."""

    dll: Any
    path: str
    stdcall: bool


def _installed_library_dir(package_dir: Path) -> Optional[Path]:
    """The library's folder as ``cmake --install`` recorded it beside the package, if it did."""
    try:
        from . import _installed  # type: ignore[attr-defined]
    except ImportError:
        return None
    relative = getattr(_installed, "LIBRARY_DIR", None)
    if not relative:
        return None
    return (package_dir / relative).resolve()


def candidates(
    environ: Mapping[str, str],
    platform: str,
    package_dir: Path,
    installed_dir: Optional[Path],
    find_library: Callable[[str], Optional[str]],
) -> list[tuple[str, bool]]:
    """The places to try, in order: (what to load, whether it is a path on disk).

    A bare name (not a path) is left to the system's loader to find.
    """
    names = library_names(platform)
    chosen = environ.get(ENVIRONMENT_VARIABLE, "")
    if chosen:
        where = Path(chosen)
        if where.is_dir():
            return [(str(where / name), True) for name in names]
        return [(str(where), True)]
    places: list[tuple[str, bool]] = []
    folders = [package_dir, package_dir.parent]
    if installed_dir is not None:
        folders.append(installed_dir)
    for folder in folders:
        places += [(str(folder / name), True) for name in names]
    # On Windows the loader does not search PATH for a bare name, so
    # find_library (which does) gives the full path there.
    found = find_library("libzeb" if platform == "win32" else "zeb")
    if found:
        places.append((found, os.sep in found or "/" in found))
    if platform != "win32":
        places += [(name, False) for name in names]
    return places


def load(
    environ: Mapping[str, str] = os.environ,
    platform: str = sys.platform,
    pointer_size: int = ctypes.sizeof(ctypes.c_void_p),
    package_dir: Optional[Path] = None,
    installed_dir: Optional[Path] = None,
    ctypes_module: ModuleType = ctypes,
    exists: Callable[[str], bool] = os.path.exists,
    find_library: Callable[[str], Optional[str]] = ctypes.util.find_library,
) -> LoadedLibrary:
    """Finds and loads the library; `LibraryNotFoundError` says every place it looked."""
    if package_dir is None:
        package_dir = Path(__file__).resolve().parent
        if installed_dir is None:
            installed_dir = _installed_library_dir(package_dir)
    loader = loader_for(platform, pointer_size, ctypes_module)
    stdcall = uses_stdcall(platform, pointer_size)
    looked: list[str] = []
    if not environ.get(ENVIRONMENT_VARIABLE):
        looked.append(f"{ENVIRONMENT_VARIABLE} is not set")
    seen: set[str] = set()
    for what, on_disk in candidates(environ, platform, package_dir, installed_dir, find_library):
        if what in seen:
            continue
        seen.add(what)
        if on_disk and not exists(what):
            looked.append(f"{what}: no such file")
            continue
        try:
            dll = loader(what)
        except OSError as error:
            where = what if on_disk else f"{what} on the system's library path"
            looked.append(f"{where}: {error}")
            continue
        return LoadedLibrary(dll, what, stdcall)
    raise LibraryNotFoundError(
        "libzeb was not found. Looked for it here:\n  "
        + "\n  ".join(looked)
        + f"\nSet {ENVIRONMENT_VARIABLE} to the library's file ("
        + " or ".join(library_names(platform))
        + ") or to its folder."
    )


def stack_bytes(argtypes: Sequence[Any]) -> int:
    """The bytes a standard-call function's arguments take on the 32-bit stack.

    Every argument of the library's functions takes 4 bytes there (32-bit
    integers and pointers) except a double, which takes 8.
    """
    return sum(8 if t is ctypes.c_double else 4 for t in argtypes)


def exported_name(name: str, argtypes: Sequence[Any], stdcall: bool) -> str:
    """The name a function is exported under: ``_ZEBOpen@12`` on 32-bit Windows, else ``ZEBOpen``."""
    if stdcall:
        return f"_{name}@{stack_bytes(argtypes)}"
    return name
