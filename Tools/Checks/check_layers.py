#!/usr/bin/env python3
"""check_layers.py [ROOT]: every quoted include of the product sources stays in its own layer
or reaches down. Prints each include that climbs, with file and line, and exits 1; also fails
on a listed exception that no longer occurs, so the list only shrinks. The layers are those of
docs/ARCHITECTURE.md, bottom-up."""
import os
import re
import sys

# Bottom-up. Areas on one line share a layer and may include each other. The areas still to
# come have their places kept, so that their first include is checked too.
LAYERS = [
    ["Runtime/Core"],
    ["Runtime/Files"],
    ["Platform"],
    ["Runtime/Math"],
    ["Managed"],
    # The UI toolkit stands on the engine API assembly.
    ["Managed/OrvexEngine.UI"],
    # The game's scripts stand on the engine API and the UI toolkit.
    ["Managed/Game"],
    ["Runtime/Objects", "Runtime/GfxDevice"],
    ["Runtime/Serialize"],
    ["Runtime/Mono"],
    ["Runtime/Player"],
    ["Runtime/Resources", "Runtime/Graphics"],
    ["Runtime/Shaders"],
    ["Runtime/Camera"],
    ["Runtime/Renderers"],
    ["Runtime/Physics", "Runtime/Particles", "Runtime/Physics2D"],
    ["Runtime/Navigation", "Runtime/Animation", "Runtime/Audio", "Runtime/Text", "Runtime/UI",
     "Runtime/IMGUI", "Runtime/GI", "Runtime/Network", "Runtime/Substance"],
    ["Runtime/Animator"],
    ["Runtime/Platform"],
    ["Classes", "artifacts"],
    ["Tools"],
]

# (from, to): why the include climbs. Each entry is a debt: fix it and delete the line.
ALLOWED = {
    ("Runtime/Objects", "Runtime/Serialize"):
        "objects transfer themselves and serialization creates objects: one library",
    ("Runtime/GfxDevice", "Runtime/Graphics"):
        "the device uploads textures and meshes and reads their formats and vertex layouts",
    ("Runtime/GfxDevice", "Runtime/Shaders"):
        "GPU programs bind property sheets and keywords by property name",
    ("Runtime/GfxDevice", "Runtime/Platform"):
        "the GLES device takes its context and presents through the shell's render surfaces",
    ("Runtime/GfxDevice", "Runtime/Player"):
        "device set-up activates the back buffer through the player's services",
    ("Runtime/Graphics", "Runtime/Shaders"):
        "built-in textures and render textures set global shader properties",
    ("Runtime/Graphics", "Runtime/Camera"):
        "render textures and meshes reach the current camera and the render manager",
    ("Runtime/Shaders", "Runtime/Camera"):
        "material passes fill the render nodes' material hooks",
    ("Runtime/Player", "Runtime/Camera"):
        "screenshots render the cameras",
    ("Runtime/Player", "Runtime/Graphics"):
        "screenshots encode CPU images",
    ("Runtime/Player", "Runtime/Platform"):
        "the settings and input bindings read the engine's platform services",
    ("Runtime/Audio", "Runtime/Platform"):
        "a sound streamed from a download reads the engine's web request",
    ("Runtime/Text", "Runtime/Platform"):
        "fonts find system font files and the fallback family names through the platform services",
    ("Runtime/Mono", "Runtime/Player"):
        "the script component registers its enable binding through the animation module interface",
    ("Runtime/Mono", "artifacts"):
        "the bridge runs the generated registration lists, which name every area",
}

SOURCE_ROOTS = ["Runtime", "Platform", "Managed", "Classes", "artifacts", "Tools"]
EXTENSIONS = (".h", ".hpp", ".inl", ".c", ".cpp", ".l", ".y", ".def")
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]+"([^"]+)"', re.M)


def layer_of(path):
    """(area, layer index) of a root-relative path, or None outside the table."""
    best = None
    for index, areas in enumerate(LAYERS):
        for area in areas:
            if path == area or path.startswith(area + "/"):
                if best is None or len(area) > len(best[0]):
                    best = (area, index)
    return best


def is_product(path):
    parts = path.split("/")
    return "Tests" not in parts and not path.startswith("Runtime/Testing/")


def scan(root):
    """Yields (file, line number, included path) for every quoted include that resolves to a
    file of the tree."""
    for top in SOURCE_ROOTS:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(EXTENSIONS):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root)
                if not is_product(path):
                    continue
                with open(os.path.join(root, path), errors="replace") as source:
                    text = source.read()
                for match in INCLUDE.finditer(text):
                    target = match.group(1)
                    number = text.count("\n", 0, match.start()) + 1
                    beside = os.path.normpath(os.path.join(os.path.dirname(path), target))
                    if os.path.isfile(os.path.join(root, target)):
                        yield path, number, target
                    elif os.path.isfile(os.path.join(root, beside)):
                        yield path, number, beside


def check(root, allowed=ALLOWED):
    """The error lines; empty when the tree keeps its layers."""
    errors, used = [], set()
    for path, number, target in scan(root):
        source, included = layer_of(path), layer_of(target)
        if source is None:
            errors.append(f"{path}: no layer for this folder in Tools/Checks/check_layers.py")
            continue
        if included is None or included[1] <= source[1]:
            continue
        pair = (source[0], included[0])
        if pair in allowed:
            used.add(pair)
            continue
        errors.append(f'{path}:{number}: includes "{target}": {pair[0]} sits below {pair[1]}')
    for pair in sorted(set(allowed) - used):
        errors.append(f"{pair[0]} no longer includes {pair[1]}: remove the pair from ALLOWED")
    return sorted(set(errors))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    errors = check(os.path.abspath(root))
    for error in errors:
        print(error)
    if errors:
        return 1
    print(f"includes keep their layers ({len(ALLOWED)} listed exceptions)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
