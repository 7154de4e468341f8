#!/usr/bin/env python3
"""Tests of the picture scripts scripts/plot-flight and scripts/draw-craft.

The built ostrel-host runs the demonstration flight with --timeline and --state;
the scripts draw its output, in the words of Ostrel's class description. A PNG
must have exactly the size asked for, an SVG must parse and hold one panel
(axes) per item the script draws, and the same input must give the same file.
The test lander's flight draws only the panels of what it has, in neutral
words; bad inputs end with a message and an exit status, never a traceback.

    pictures_test.py OSTREL_HOST SOURCE_DIR LANDER_MODULE [unittest arguments...]
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

HOST = SOURCE = LANDER = None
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
        cls.labels = os.path.join(os.path.dirname(HOST), "Ostrel_1.class.json")
        with open(os.path.join(cls.work, "lander.flight"), "w") as f:
            f.write("vessel L\nkey G\nframes 110 0.02\nlevel hover 0.5\nframes 10 0.02\n"
                    "key 0x1F\nframes 5 0.02\n")
        with open(os.path.join(cls.work, "odd.flight"), "w") as f:
            f.write("vessel A$\\foo$\nlevel hover 1\nframes 3 0.02\n")
        for flight, options in (("lander.flight", ["--module", LANDER]), ("odd.flight", [])):
            name = flight[:-len(".flight")]
            run = subprocess.run([HOST, "--quiet", *options, "--timeline", f"{name}.csv",
                                  "--state", f"{name}.json", flight],
                                 cwd=cls.work, capture_output=True, text=True)
            if run.returncode != 0:
                raise AssertionError(f"ostrel-host failed on {flight}: {run.stderr}")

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
        run = self.draw(script, source, out, "--size", size, "--labels", self.labels)
        self.assertEqual(run.returncode, 0, run.stderr)
        width, height = (int(n) for n in size.split("x"))
        self.assertEqual(png_size(out), (width, height))

    def check_svg(self, script, source, panels, texts, labels=True, absent=()):
        out = self.path(f"{script}-{source}.svg")
        extra = ["--labels", self.labels] if labels else []
        run = self.draw(script, source, out, *extra)
        self.assertEqual(run.returncode, 0, run.stderr)
        axes, text = svg_axes(out)
        self.assertEqual(len(axes), panels, axes)
        for t in texts:
            self.assertIn(t, text)
        for t in absent:
            self.assertNotIn(t, text)
        # The same input gives the same file.
        with open(out, "rb") as f:
            first = f.read()
        self.assertEqual(self.draw(script, source, out, *extra).returncode, 0)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), first)

    def test_plot_flight_png_has_the_size_asked_for(self):
        for size in ("1600x1200", "977x611"):
            with self.subTest(size=size):
                self.check_png("plot-flight", "demo.csv", size)

    def test_plot_flight_svg_has_one_panel_per_item(self):
        self.check_svg("plot-flight", "demo.csv", 5, [
            "Gear, contact set in force and ground contact", "gear (0 extended, 1 retracted)",
            "contact set 3: touchdown -4.390862 m", "ground contact",
            "main tank (4990 to 5000 kg)", "main gauge state",
            "main group", "hover group", "beacon thruster lit", "spin state", "cycle state",
            "simulation time (s)"])

    def test_plot_flight_of_a_physics_run_adds_the_motion_panels(self):
        # Seven panels, the altitude's with a second axis for the speed.
        self.check_svg("plot-flight", "hop.csv", 8, [
            "Altitude and speed", "altitude of the centre of mass", "vertical speed",
            "speed (m/s)", "Loads on the touchdown points", "touchdown point 3",
            "normal load (kN)", "hover group", "Gear, contact set in force"])

    def test_draw_craft_png_has_the_size_asked_for(self):
        for size in ("1800x800", "1201x733"):
            with self.subTest(size=size):
                self.check_png("draw-craft", "demo.json", size)

    def test_draw_craft_svg_has_one_panel_per_view(self):
        self.check_svg("draw-craft", "demo.json", 3, [
            "exhaust flare (radius 3 m per unit of scale)",
            "Top view", "Side view", "Front view", "x (m)", "y (m)", "z (m)",
            "main group (1)", "hover group (1)", "pitch up group (2)", "back group (2)",
            "touchdown, contact set 1 (from frame 0)", "touchdown, contact set 3 (from frame 409)",
            "beacon flare, numbered in lighting order", "docking port and its direction",
            "camera position"])
        # The ring's eight flares are numbered 1 to 8 in the order they were lit.
        _, text = svg_axes(self.path("draw-craft-demo.json.svg"))
        self.assertIn("1 2 3 4 5 6 7 8", text)

    def test_a_craft_without_a_description_gets_the_panels_of_what_it_has(self):
        # The lander: no light, no gauges; its animations and tanks by number.
        self.check_svg("plot-flight", "lander.csv", 4, [
            "Contact set in force and ground contact", "tank 1 (0 to 800 kg)",
            "tank 2 (200 kg)", "hover group", "Animations 0 and 1", "animation 0 state"],
            labels=False, absent=["gear", "beacon", "Beacon", "spin", "main tank"])
        # Its descent flare of scale 4 is drawn to a quarter of the craft, not 12 m.
        self.check_svg("draw-craft", "lander.json", 3, [
            "exhaust flare (radius 3 m per unit of scale, at most 1 m)", "hover group (1)",
            "thruster in no group"], labels=False, absent=["beacon"])

    def test_names_are_drawn_as_they_are_written(self):
        for script, source in (("plot-flight", "odd.csv"), ("draw-craft", "odd.json")):
            with self.subTest(script=script):
                out = self.path(f"odd-{script}.svg")
                run = self.draw(script, source, out)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertIn("A$\\foo$", svg_axes(out)[1])

    def test_bad_inputs_end_with_a_message_and_a_status(self):
        def edit(name, source, change):
            with open(self.path(source), encoding="utf-8") as f:
                text = f.read()
            with open(self.path(name), "w", encoding="utf-8") as f:
                f.write(change(text))
            return name

        def cell(text):  # the gear's state of the second frame
            lines = text.split("\n")
            fields = lines[2].split(",")
            fields[4] = "x"
            lines[2] = ",".join(fields)
            return "\n".join(lines)

        def state(change):
            def apply(text):
                doc = json.loads(text)
                change(doc["vessels"][0])
                return json.dumps(doc, indent=2)
            return apply

        def null_point(v):
            v["contact"]["touchdown"][1][2] = None

        def far_point(v):
            v["thrusters"][3]["pos"][0] = 1e308

        def string_scale(v):
            v["flares"][0]["lscale"] = "big"

        bad_cell = edit("cell.csv", "demo.csv", cell)
        short_row = edit("short.csv", "demo.csv", lambda t: t.replace("\n0.04,2,", "\n0.04,", 1))
        huge_cell = edit("huge.csv", "demo.csv", lambda t: t.replace(",5000,", ",1e300,", 1))
        null_json = edit("null.json", "demo.json", state(null_point))
        far_json = edit("far.json", "demo.json", state(far_point))
        scale_json = edit("scale.json", "demo.json", state(string_scale))
        with open(self.path("bad.class.json"), "w") as f:
            f.write('{\n  "tanks": ["main"],\n  "light": {"name": "beacon", "thrusters": [0]}\n}\n')
        shutil.copyfile(self.labels, self.path("labels.svg"))
        with open(self.path("broken.class.json"), "w") as f:
            f.write('{\n  "tanks": ["main"]\n  "class": "X"\n}\n')
        # (script, input, output, options, exit status, what the message holds)
        cases = [
            ("plot-flight", "demo.csv", "out.gif", [], 1, "must end in .png or .svg"),
            ("plot-flight", "demo.csv", "out.png", ["--size", "12x"], 2, "is not WIDTHxHEIGHT"),
            ("plot-flight", "demo.csv", "out.png", ["--size", "30000x30000"], 2,
             "larger than 8000x8000"),
            ("draw-craft", "demo.json", "out.png", ["--size", "8001x100"], 2,
             "larger than 8000x8000"),
            ("plot-flight", "demo.csv", "out.png", ["--vessel", "Nobody"], 1, "no vessel 'Nobody'"),
            ("draw-craft", "demo.json", "out.png", ["--size", "0x100"], 2, "is not WIDTHxHEIGHT"),
            ("draw-craft", "absent.json", "out.png", [], 1, "absent.json: cannot read"),
            ("plot-flight", bad_cell, "out.png", [], 1,
             "cell.csv:3:5: cell 'x' in column gear is not a number"),
            ("plot-flight", short_row, "out.png", [], 1, "short.csv:3: a row of 37 cells, where the header has 38"),
            ("plot-flight", huge_cell, "out.png", [], 1, "too far out to draw"),
            ("draw-craft", null_json, "out.png", [], 1,
             "null.json: vessels[0].contact.touchdown[1][2] is null where a number must be"),
            ("draw-craft", far_json, "out.png", [], 1,
             "far.json: vessels[0].thrusters[3].pos[0] is 1e+308, beyond ±1e+07 m"),
            ("draw-craft", scale_json, "out.png", [], 1,
             'vessels[0].flares[0].lscale is "big", not a finite number'),
            ("plot-flight", "demo.csv", "out.png", ["--labels", "bad.class.json"], 1,
             "bad.class.json:3: 'thrusters' must hold whole numbers from 1"),
            ("draw-craft", "demo.json", "out.png", ["--labels", "broken.class.json"], 1,
             "broken.class.json:3: not JSON"),
            ("plot-flight", "demo.csv", "demo.csv", [], 2,
             "demo.csv is the timeline, which the picture would replace"),
            ("draw-craft", "demo.json", "labels.svg", ["--labels", "labels.svg"], 2,
             "labels.svg is the class description, which the picture would replace"),
        ]
        for script, source, out, extra, status, message in cases:
            with self.subTest(script=script, source=source, out=out, extra=extra):
                before = os.path.exists(self.path(out))
                run = self.draw(script, source, out, *extra)
                self.assertEqual(run.returncode, status, run.stderr)
                self.assertIn(message, run.stderr)
                self.assertNotIn("Traceback", run.stderr)
                if not before:
                    self.assertFalse(os.path.exists(self.path(out)))


if __name__ == "__main__":
    HOST, SOURCE, LANDER = sys.argv[1], sys.argv[2], sys.argv[3]
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
