#!/usr/bin/env python3
"""The include graph of the sources is one-way: a folder includes only itself and the layers
below it. Exits 1 and names every include that goes up or sideways.

    check_layers.py SOURCE_ROOT       check the tree
    check_layers.py --self-test       check that each rule catches a file that breaks it
"""
import os
import re
import sys
import tempfile

# Each layer and what its files may include besides themselves, top to bottom. Every layer may
# also read the generated build settings (build_settings.h).
LAYERS = {
    "setup/driver": {"setup/offers", "setup/controls", "setup/base", "setup/setup_context",
                     "setup/unzip", "setup/codec", "setup/resources"},
    "setup/offers": {"setup/controls", "setup/base", "setup/setup_context", "setup/resources"},
    "setup/controls": {"setup/base", "setup/setup_context", "setup/resources"},
    "setup/base": {"setup/setup_context", "setup/codec", "setup/resources"},
    "setup/setup_context": set(),
    "setup/unzip": {"setup/codec"},
    "setup/codec": set(),
    "setup/resources": set(),
    "kvshlstb": set(),
}

# Single files a layer may include from a layer that is otherwise not below it: the stub DLL,
# which links no run-time library, shares the header-only handle owners; the string table names
# the engine's texts by the engine's own ids.
SHARED_FILES = {"kvshlstb": {"setup/base/scoped_win.h"}, "setup/resources": {"setup/unzip/unzip_messages.h"}}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = (".h", ".cpp", ".rc")


def layer_of(path):
    """The layer a repository path belongs to, or None."""
    if path.startswith("setup/setup_context."):
        return "setup/setup_context"
    for layer in LAYERS:
        if path.startswith(layer + "/"):
            return layer
    return None


def included_layer(including, name):
    """The layer of an include text, as the compiler finds it from the file `including`."""
    if name == "build_settings.h":
        return "settings"
    if "/" not in name:  # beside the including file, or the resources on the include path
        beside = os.path.join(os.path.dirname(including), name)
        return layer_of(beside) if layer_of(including) == "setup/resources" else "setup/resources"
    return layer_of(name)


def violations(root):
    found = []
    for top in ("setup", "kvshlstb"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for file in sorted(files):
                if not file.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(folder, file), root).replace(os.sep, "/")
                own = layer_of(path)
                with open(os.path.join(root, path), encoding="latin-1") as source:
                    text = source.read()
                for name in INCLUDE.findall(text):
                    target = included_layer(path, name)
                    if target is None:
                        found.append(f"{path}: includes {name}, which lies in no layer")
                    elif own is None:
                        found.append(f"{path}: lies in no layer")
                    elif name in SHARED_FILES.get(own, ()):
                        continue
                    elif target not in (own, "settings") and target not in LAYERS[own]:
                        found.append(f"{path}: includes {name} ({target} is not below {own})")
    return found


def self_test():
    """Each rule of the layers, broken once in a small tree: every break must be reported."""
    breaks = {
        "setup/codec/a.cpp": "setup/unzip/unzip.h",
        "setup/unzip/b.cpp": "setup/setup_context.h",
        "setup/base/c.cpp": "setup/driver/sequence.h",
        "setup/base/d.cpp": "setup/controls/meter.h",
        "setup/base/e.cpp": "setup/offers/offers.h",
        "setup/controls/f.cpp": "setup/driver/sequence.h",
        "setup/offers/g.cpp": "setup/driver/checks.h",
        "setup/setup_context.cpp": "setup/base/paths.h",
        "kvshlstb/h.cpp": "setup/base/paths.h",
    }
    allowed = {"setup/driver/x.cpp": "setup/offers/offers.h", "setup/offers/y.cpp": "setup/controls/hyperlink.h",
               "setup/unzip/z.cpp": "setup/codec/inflate.h", "setup/controls/w.cpp": "resource.h",
               "kvshlstb/v.cpp": "setup/base/scoped_win.h"}
    with tempfile.TemporaryDirectory() as root:
        for path, name in {**breaks, **allowed}.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as source:
                source.write(f'#include "{name}"\n')
        reported = {line.split(":")[0] for line in violations(root)}
    missed = sorted(set(breaks) - reported)
    wrong = sorted(reported - set(breaks))
    for path in missed:
        print(f"self-test: not reported: {path} including {breaks[path]}")
    for path in wrong:
        print(f"self-test: reported though allowed: {path}")
    return 1 if missed or wrong else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    found = violations(sys.argv[1])
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
