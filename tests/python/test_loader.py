"""Finding and loading the library: the places, their order, the 32-bit Windows DLL."""

from __future__ import annotations

import ctypes
import re
from pathlib import Path
from types import SimpleNamespace

import pytest

from conftest import ROOT, run_python
from zeb import LibraryNotFoundError, _api, _loader


def fake_ctypes(loadable: set[str]):
    """A ctypes stand-in whose CDLL and WinDLL load only the paths in `loadable`."""
    calls: list[tuple[str, str]] = []

    class Loader:
        kind = ""

        def __init__(self, path: str) -> None:
            calls.append((self.kind, path))
            if path not in loadable:
                raise OSError(f"{path}: cannot open shared object file")
            self.path = path

    class CDLL(Loader):
        kind = "CDLL"

    class WinDLL(Loader):
        kind = "WinDLL"

    return SimpleNamespace(CDLL=CDLL, WinDLL=WinDLL), calls


@pytest.mark.parametrize(
    "platform, pointer_size, loader, stdcall",
    [
        ("win32", 4, "WinDLL", True),  # the shipped 32-bit DLL: standard call
        ("win32", 8, "CDLL", False),  # 64-bit Windows has one convention
        ("linux", 8, "CDLL", False),
        ("linux", 4, "CDLL", False),
    ],
)
def test_the_loader_suits_the_platform(platform, pointer_size, loader, stdcall):
    fake, calls = fake_ctypes({str(Path("/pkg/zeb") / _loader.library_names(platform)[0])})
    loaded = _loader.load(
        environ={},
        platform=platform,
        pointer_size=pointer_size,
        package_dir=Path("/pkg/zeb"),
        ctypes_module=fake,
        exists=lambda path: True,
        find_library=lambda name: None,
    )
    assert calls == [(loader, loaded.path)]
    assert loaded.stdcall is stdcall
    assert loaded.path.endswith("libzeb.dll" if platform == "win32" else "libzeb.so.1")


def test_not_found_says_every_place_it_looked_in_order():
    fake, calls = fake_ctypes(set())
    with pytest.raises(LibraryNotFoundError) as caught:
        _loader.load(
            environ={},
            platform="linux",
            pointer_size=8,
            package_dir=Path("/site/zeb"),
            installed_dir=Path("/prefix/lib"),
            ctypes_module=fake,
            exists=lambda path: False,
            find_library=lambda name: None,
        )
    looked = str(caught.value).splitlines()
    assert looked[1:] == [
        "  ZEB_LIBRARY is not set",
        "  /site/zeb/libzeb.so.1: no such file",
        "  /site/zeb/libzeb.so: no such file",
        "  /site/libzeb.so.1: no such file",
        "  /site/libzeb.so: no such file",
        "  /prefix/lib/libzeb.so.1: no such file",
        "  /prefix/lib/libzeb.so: no such file",
        "  libzeb.so.1 on the system's library path: libzeb.so.1: cannot open shared object file",
        "  libzeb.so on the system's library path: libzeb.so: cannot open shared object file",
        "Set ZEB_LIBRARY to the library's file (libzeb.so.1 or libzeb.so) or to its folder.",
    ]
    assert caught.value.errno is None
    # Only the system's search was asked to load anything.
    assert calls == [("CDLL", "libzeb.so.1"), ("CDLL", "libzeb.so")]


def test_windows_looks_on_the_path_through_find_library():
    found = "C:\\Program Files\\libzeb\\libzeb.dll"
    fake, calls = fake_ctypes({found})
    loaded = _loader.load(
        environ={},
        platform="win32",
        pointer_size=4,
        package_dir=Path("/pkg/zeb"),
        ctypes_module=fake,
        exists=lambda path: path == found,
        find_library=lambda name: found if name == "libzeb" else None,
    )
    assert (loaded.path, loaded.stdcall, calls) == (found, True, [("WinDLL", found)])


def test_zeb_library_is_the_only_place_when_set(tmp_path):
    fake, calls = fake_ctypes(set())
    missing = str(tmp_path / "elsewhere" / "libzeb.so")
    with pytest.raises(LibraryNotFoundError) as caught:
        _loader.load(
            environ={"ZEB_LIBRARY": missing},
            platform="linux",
            pointer_size=8,
            package_dir=tmp_path,
            ctypes_module=fake,
            exists=lambda path: Path(path).exists(),
            find_library=lambda name: "libzeb.so.1",
        )
    assert str(caught.value).splitlines()[1] == f"  {missing}: no such file"
    assert "system's library path" not in str(caught.value)
    assert calls == []


def test_zeb_library_may_name_the_folder(tmp_path):
    (tmp_path / "libzeb.so.1").write_bytes(b"")
    fake, calls = fake_ctypes({str(tmp_path / "libzeb.so.1")})
    loaded = _loader.load(
        environ={"ZEB_LIBRARY": str(tmp_path)},
        platform="linux",
        pointer_size=8,
        package_dir=Path("/pkg/zeb"),
        ctypes_module=fake,
        exists=lambda path: Path(path).exists(),
        find_library=lambda name: None,
    )
    assert loaded.path == str(tmp_path / "libzeb.so.1")


def exported_stdcall_functions() -> dict[str, int]:
    """libzeb/exports.txt's standard-call functions and their argument bytes."""
    functions: dict[str, int] = {}
    kind = ""
    for line in (ROOT / "libzeb" / "exports.txt").read_text().splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        header = re.fullmatch(r"\[(\w+) (\w+)\]", line)
        if header:
            kind = header.group(2)
        elif kind == "stdcall":
            name, size = line.split()
            functions[name] = int(size)
    return functions


def test_every_function_has_the_decorated_name_the_32_bit_dll_exports():
    exported = exported_stdcall_functions()
    assert len(exported) >= 66
    for name, argtypes in _api.PROTOTYPES.items():
        assert name in exported, name
        assert _loader.exported_name(name, argtypes, True) == f"_{name}@{exported[name]}"
        assert _loader.exported_name(name, argtypes, False) == name


def test_the_library_binds_each_function_by_its_decorated_name_on_32_bit_windows():
    class Function:
        pass

    dll = SimpleNamespace(
        **{
            _loader.exported_name(name, argtypes, True): Function()
            for name, argtypes in _api.PROTOTYPES.items()
        }
    )
    library = _api.Library(_loader.LoadedLibrary(dll, "libzeb.dll", stdcall=True))
    assert library.ZEBOpen is getattr(dll, "_ZEBOpen@12")
    assert library.ZEBSetTemperature.argtypes == (ctypes.c_int32, ctypes.c_double)
    assert library.grab_row_unchecked is getattr(dll, "_ZEBGrabRow@12")
    assert library.ZEBGrabRow.restype is ctypes.c_int32


def test_a_library_that_is_not_there_is_named_in_the_error(tmp_path):
    missing = tmp_path / "nowhere" / "libzeb.so"
    done = run_python(
        "import zeb\n"
        "try:\n"
        "    zeb.devices()\n"
        "except zeb.LibraryNotFoundError as error:\n"
        "    print(error)\n",
        env={"ZEB_LIBRARY": str(missing)},
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("libzeb was not found. Looked for it here:\n")
    assert f"  {missing}: no such file\n" in done.stdout
