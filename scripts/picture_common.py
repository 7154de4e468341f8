"""What the picture scripts (plot-flight, draw-craft) share: the size option,
the output format and a deterministic save."""
import io
import re

DPI = 100


def parse_size(text):
    m = re.fullmatch(r"([1-9][0-9]{0,4})x([1-9][0-9]{0,4})", text)
    if not m:
        raise ValueError(f"size {text!r} is not WIDTHxHEIGHT in pixels, such as 1600x900")
    return int(m.group(1)), int(m.group(2))


parse_size.__name__ = "size"  # argparse names the type in its message


def output_format(path):
    ext = path.rsplit(".", 1)[-1].lower() if "." in path else ""
    if ext not in ("png", "svg"):
        raise SystemExit(f"{path}: the output must end in .png or .svg")
    return ext


def figsize(size):
    return size[0] / DPI, size[1] / DPI


def pyplot():
    import matplotlib
    matplotlib.use("Agg")
    matplotlib.rcParams["svg.hashsalt"] = "ostrel"
    # Text stays text in an SVG, so that it can be searched and read.
    matplotlib.rcParams["svg.fonttype"] = "none"
    import matplotlib.pyplot as plt
    return plt


def num(v):
    return f"{v:.10g}"


def save(fig, path, fmt):
    # No dates or software versions, so that the same input gives the same file.
    if fmt == "png":
        fig.savefig(path, format="png", dpi=DPI, metadata={"Software": None})
        return
    buffer = io.StringIO()
    fig.savefig(buffer, format="svg", dpi=DPI,
                metadata={"Date": None, "Creator": None, "Format": None, "Type": None})
    with open(path, "w", encoding="utf-8") as f:
        f.write(stable_ids(buffer.getvalue()))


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
