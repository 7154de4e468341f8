"""What the picture scripts (plot-flight, draw-craft) share: the size option,
the output format and a deterministic save, the checks of their inputs and
outputs, and the reader of a class description (--labels).

Exit status of both scripts: 0 the picture is written; 1 an input that cannot
be read or drawn (the message names the file, and the line and column or the
JSON path of the fault); 2 wrong usage (an unknown option, a size beyond
MAX_SIDE, an output that is one of the inputs)."""
import argparse
import io
import json
import math
import os
import re
import sys

DPI = 100
MAX_SIDE = 8000           # pixels, each side: a picture at most 8000x8000
MAX_FILE = 256 << 20      # bytes of an input, as a flight script
MAX_LINE = 1 << 20        # bytes of one of its lines
MAX_NAME = 64             # bytes of a name in a class description
USAGE = 2


def parse_size(text):
    m = re.fullmatch(r"([1-9][0-9]{0,4})x([1-9][0-9]{0,4})", text)
    if not m:
        raise argparse.ArgumentTypeError(
            f"size {text!r} is not WIDTHxHEIGHT in pixels, such as 1600x900")
    width, height = int(m.group(1)), int(m.group(2))
    if width > MAX_SIDE or height > MAX_SIDE:
        raise argparse.ArgumentTypeError(f"size {text!r} is larger than {MAX_SIDE}x{MAX_SIDE}, "
                                         "the largest picture drawn")
    return width, height


def output_format(path):
    ext = path.rsplit(".", 1)[-1].lower() if "." in path else ""
    if ext not in ("png", "svg"):
        raise SystemExit(f"{path}: the output must end in .png or .svg")
    return ext


def check_output(prog, out, inputs):
    """Wrong usage (exit 2) when the output is one of the inputs: (path, what) pairs."""
    for path, what in inputs:
        if path is None:
            continue
        try:
            same = os.path.samefile(out, path)
        except OSError:
            same = False
        if same:
            print(f"{prog}: {out} is {what}, which the picture would replace", file=sys.stderr)
            sys.exit(USAGE)


def read_text(path, what):
    """The whole text of an input, within the bounds of a flight script."""
    try:
        with open(path, "rb") as f:
            data = f.read(MAX_FILE + 1)
    except OSError as e:
        raise SystemExit(f"{path}: cannot read {what}: {e.strerror or e}")
    if len(data) > MAX_FILE:
        raise SystemExit(f"{path}: cannot read {what}: file larger than 256 MiB")
    for number, line in enumerate(data.split(b"\n"), start=1):
        if len(line) > MAX_LINE:
            raise SystemExit(f"{path}:{number}: line longer than 1 MiB")
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError as e:
        line = data[:e.start].count(b"\n") + 1
        raise SystemExit(f"{path}:{line}: cannot read {what}: not UTF-8")


def finite(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool) and math.isfinite(v)


class Labels:
    """A class description: names of tanks and animations, and roles (a gear,
    a light, the animations status shows, the gauges drawn with the tanks).
    Without a file every field is empty: the pictures use neutral words."""

    KEYS = ("about", "class", "tanks", "animations", "gear", "light", "status", "gauges")
    GEAR_KEYS = ("animation", "name", "at_0", "at_1", "towards_0", "towards_1")
    LIGHT_KEYS = ("name", "plural", "thrusters", "shown", "lit_level")

    def __init__(self):
        self.file = None
        self.tanks = []
        self.animations = []
        self.gear = None    # dict of GEAR_KEYS
        self.light = None   # dict of LIGHT_KEYS
        self.status = None  # animation indices, or None when not given
        self.gauges = []

    def tank(self, i):
        return self.tanks[i] if i < len(self.tanks) else ""

    def animation(self, i):
        return self.animations[i] if i < len(self.animations) else ""


def read_labels(path):
    """Reads and checks a class description as ostrel-host does; a fault ends
    the script with exit 1 and FILE:LINE: message."""
    labels = Labels()
    if path is None:
        return labels
    text = read_text(path, "the class description")
    labels.file = path

    def fail(key, message):
        at = text.find(f'"{key}"') if key else -1
        line = text.count("\n", 0, at) + 1 if at >= 0 else 1
        raise SystemExit(f"{path}:{line}: {message}")

    try:
        doc = json.loads(text)
    except json.JSONDecodeError as e:
        raise SystemExit(f"{path}:{e.lineno}: not JSON: {e.msg}")
    if not isinstance(doc, dict):
        fail("", "a class description is one JSON object")

    def keys(obj, what, allowed):
        for k in obj:
            if k not in allowed:
                fail(k, f"unknown key '{k}' in {what}")

    def name(v, key):
        if not isinstance(v, str):
            fail(key, f"'{key}' must be a name in quotes")
        try:
            size = len(v.encode("utf-8"))
        except UnicodeEncodeError:
            fail(key, f"'{key}' must be UTF-8 text without control bytes")
        if not 1 <= size <= MAX_NAME:
            fail(key, f"'{key}' must be a name of 1 to {MAX_NAME} bytes")
        if any(ord(c) < 0x20 or ord(c) == 0x7F for c in v):
            fail(key, f"'{key}' must be UTF-8 text without control bytes")
        return v

    def numbers(v, key, low):
        if not isinstance(v, list):
            fail(key, f"'{key}' must be a list of whole numbers")
        out = []
        for n in v:
            if not isinstance(n, int) or isinstance(n, bool) or not low <= n <= 1 << 20:
                fail(key, f"'{key}' must hold whole numbers from {low} to {1 << 20}")
            if n - low in out:
                fail(key, f"'{key}' lists {n} twice")
            out.append(n - low)
        return out

    keys(doc, "the description", Labels.KEYS)
    if "about" in doc and not isinstance(doc["about"], str):
        fail("about", "'about' must be text in quotes")
    if "class" in doc:
        name(doc["class"], "class")
    for key in ("tanks", "animations"):
        if key in doc:
            if not isinstance(doc[key], list):
                fail(key, f"'{key}' must be a list of names")
            setattr(labels, key, [name(v, key) for v in doc[key]])
    if "gear" in doc:
        g = doc["gear"]
        if not isinstance(g, dict):
            fail("gear", "'gear' must be an object")
        keys(g, "'gear'", Labels.GEAR_KEYS)
        for k in ("animation", "at_0", "at_1", "towards_0", "towards_1"):
            if k not in g:
                fail("gear", f"'gear' has no '{k}'")
        labels.gear = {"animation": numbers([g["animation"]], "animation", 0)[0],
                       "name": name(g.get("name", "gear"), "name")}
        for k in ("at_0", "at_1", "towards_0", "towards_1"):
            labels.gear[k] = name(g[k], k)
    if "light" in doc:
        li = doc["light"]
        if not isinstance(li, dict):
            fail("light", "'light' must be an object")
        keys(li, "'light'", Labels.LIGHT_KEYS)
        for k in ("name", "thrusters"):
            if k not in li:
                fail("light", f"'light' has no '{k}'")
        light = {"name": name(li["name"], "name")}
        light["plural"] = name(li.get("plural", light["name"] + "s"), "plural")
        light["thrusters"] = numbers(li["thrusters"], "thrusters", 1)
        light["shown"] = name(li.get("shown", "{}"), "shown")
        if light["shown"].count("{}") != 1:
            fail("shown", "'shown' must hold {} once, where the lit numbers go")
        light["lit_level"] = li.get("lit_level", 1)
        if not finite(light["lit_level"]):
            fail("lit_level", "'lit_level' must be a finite number")
        labels.light = light
    if "status" in doc:
        labels.status = numbers(doc["status"], "status", 0)
    if "gauges" in doc:
        labels.gauges = numbers(doc["gauges"], "gauges", 0)
    return labels


def figsize(size):
    return size[0] / DPI, size[1] / DPI


def pyplot():
    import matplotlib
    matplotlib.use("Agg")
    matplotlib.rcParams["svg.hashsalt"] = "ostrel"
    # Text stays text in an SVG, so that it can be searched and read.
    matplotlib.rcParams["svg.fonttype"] = "none"
    # Names come from files: every text is drawn as it is written, never as
    # mathematics ("A$x$" stays A$x$).
    matplotlib.rcParams["text.parse_math"] = False
    matplotlib.rcParams["text.usetex"] = False
    import matplotlib.pyplot as plt
    return plt


def counted(n, noun):
    """'1 flare', '17 flares'."""
    return f"{n} {noun}" + ("" if n == 1 else "s")


def num(v):
    return f"{v:.10g}"


def save(fig, path, fmt):
    # No dates or software versions, so that the same input gives the same file.
    try:
        if fmt == "png":
            fig.savefig(path, format="png", dpi=DPI, metadata={"Software": None})
            return
        buffer = io.StringIO()
        fig.savefig(buffer, format="svg", dpi=DPI,
                    metadata={"Date": None, "Creator": None, "Format": None, "Type": None})
        with open(path, "w", encoding="utf-8") as f:
            f.write(stable_ids(buffer.getvalue()))
    except OSError as e:
        raise SystemExit(f"{path}: cannot write the picture: {e.strerror or e}")


def stable_ids(svg):
    """Renames the SVG's hashed ids (clip paths, markers, hatches) by order of
    first appearance: some of those hashes are made of object addresses, which
    differ from run to run."""
    names = {}
    for m in re.finditer(r"\b([a-z])([0-9a-f]{10})\b", svg):
        names.setdefault(m.group(0), f"{m.group(1)}{len(names) + 1:010d}")
    if not names:
        return svg
    pattern = re.compile(r"(?<=[\"#])(" + "|".join(map(re.escape, names)) + r")(?=[\")])")
    return pattern.sub(lambda m: names[m.group(1)], svg)
