#!/usr/bin/env python3
"""Tests of the picture scripts scripts/plot-flight and scripts/draw-craft.

The built ostrel-host runs the demonstration flight with --timeline and --state;
the scripts draw its output. A PNG must have exactly the size asked for, an SVG
must parse and hold one panel (axes) per item the script draws, and the same
input must give the same file.

    pictures_test.py OSTREL_HOST SOURCE_DIR [unittest arguments...]
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

HOST = SOURCE = None
SVG = "{http://www.w3.org/2000/svg}"


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG")
    return struct.unpack(">II", head[16:24])


def svg_axes(path):
    """The ids of the SVG's axes groups, and all of its text."""
    root = ET.parse(path).getroot()
    axes = [g.get("id") for g in root.iter(f"{SVG}g") if (g.get("id") or "").startswith("axes_")]
    text = " ".join("".join(t.itertext()) for t in root.iter(f"{SVG}text"))
    return axes, text


class Pictures(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="ostrel-pictures-")
        os.makedirs(os.path.join(cls.work, "build"))
        run = subprocess.run([HOST, "--quiet", "--timeline", "demo.csv", "--state", "demo.json",
                              os.path.join(SOURCE, "flights", "demo.flight")],
                             cwd=cls.work, capture_output=True, text=True)
        if run.returncode != 0:
            raise AssertionError(f"ostrel-host failed: {run.stderr}")
        run = subprocess.run([HOST, "--quiet", "--physics", "--timeline", "hop.csv",
                              os.path.join(SOURCE, "flights", "hop.flight")],
                             cwd=cls.work, capture_output=True, text=True)
        if run.returncode != 0:
            raise AssertionError(f"ostrel-host --physics failed: {run.stderr}")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def draw(self, script, source, out, *extra):
        run = subprocess.run([os.path.join(SOURCE, "scripts", script), source, out, *extra],
                             cwd=self.work, capture_output=True, text=True)
        return run

    def path(self, name):
        return os.path.join(self.work, name)

    def check_png(self, script, source, size):
        out = self.path(f"{script}-{size}.png")
        run = self.draw(script, source, out, "--size", size)
        self.assertEqual(run.returncode, 0, run.stderr)
        width, height = (int(n) for n in size.split("x"))
        self.assertEqual(png_size(out), (width, height))

    def check_svg(self, script, source, panels, texts):
        out = self.path(f"{script}.svg")
        run = self.draw(script, source, out)
        self.assertEqual(run.returncode, 0, run.stderr)
        axes, text = svg_axes(out)
        self.assertEqual(len(axes), panels, axes)
        for t in texts:
            self.assertIn(t, text)
        # The same input gives the same file.
        with open(out, "rb") as f:
            first = f.read()
        self.assertEqual(self.draw(script, source, out).returncode, 0)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), first)

    def test_plot_flight_png_has_the_size_asked_for(self):
        for size in ("1600x1200", "977x611"):
            with self.subTest(size=size):
                self.check_png("plot-flight", "demo.csv", size)

    def test_plot_flight_svg_has_one_panel_per_item(self):
        self.check_svg("plot-flight", "demo.csv", 5, [
            "Landing gear, contact set in force and ground contact",
            "contact set 3: touchdown -4.390862 m", "ground contact",
            "main tank (4990 to 5000 kg)", "main gauge state",
            "main group", "hover group", "beacon thruster lit", "spin state", "cycle state",
            "simulation time (s)"])

    def test_plot_flight_of_a_physics_run_adds_the_motion_panels(self):
        # Seven panels, the altitude's with a second axis for the speed.
        self.check_svg("plot-flight", "hop.csv", 8, [
            "Altitude and speed", "altitude of the centre of mass", "vertical speed",
            "speed (m/s)", "Loads on the touchdown points", "touchdown point 3",
            "normal load (kN)", "hover group", "Landing gear, contact set in force"])

    def test_draw_craft_png_has_the_size_asked_for(self):
        for size in ("1800x800", "1201x733"):
            with self.subTest(size=size):
                self.check_png("draw-craft", "demo.json", size)

    def test_draw_craft_svg_has_one_panel_per_view(self):
        self.check_svg("draw-craft", "demo.json", 3, [
            "Top view", "Side view", "Front view", "x (m)", "y (m)", "z (m)",
            "main group (1)", "hover group (1)", "pitch up group (2)", "back group (2)",
            "touchdown, contact set 1 (from frame 0)", "touchdown, contact set 3 (from frame 409)",
            "beacon flare, numbered in lighting order", "docking port and its direction",
            "camera position"])
        # The ring's eight flares are numbered 1 to 8 in the order they were lit.
        _, text = svg_axes(self.path("draw-craft.svg"))
        self.assertIn("1 2 3 4 5 6 7 8", text)

    def test_bad_arguments_fail_with_a_message(self):
        cases = [
            ("plot-flight", "demo.csv", "out.gif", []),
            ("plot-flight", "demo.csv", "out.png", ["--size", "12x"]),
            ("plot-flight", "demo.csv", "out.png", ["--vessel", "Nobody"]),
            ("draw-craft", "demo.json", "out.png", ["--size", "0x100"]),
            ("draw-craft", "absent.json", "out.png", []),
        ]
        for script, source, out, extra in cases:
            with self.subTest(script=script, out=out, extra=extra):
                run = self.draw(script, source, out, *extra)
                self.assertNotEqual(run.returncode, 0)
                self.assertNotEqual(run.stderr.strip(), "")
                self.assertNotIn("Traceback", run.stderr)
                self.assertFalse(os.path.exists(self.path(out)))


if __name__ == "__main__":
    HOST, SOURCE = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
