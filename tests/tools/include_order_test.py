#!/usr/bin/env python3
"""The include-order check on small trees written for each case: it passes a tree whose includes
point one way, and fails, naming the file, the line and the rule, on an upward include or a cycle
between folders."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "include_order.py")


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


def run(files):
    with tempfile.TemporaryDirectory() as root:
        write_tree(root, files)
        done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return done.returncode, done.stdout


# A tree every case starts from: each layer including the one below it, a platform folder
# included by its short name, rooms of one layer including each other one way.
BASE = {
    "src/platform/core/Log.h": "#pragma once\n",
    "src/platform/engine/Scene.h": '#include "core/Log.h"\n',
    "src/kit/UiKit.h": '#include "engine/Scene.h"\n#include <vector>\n',
    "src/formats/Record.h": '#include "core/Log.h"\n',
    "src/localisation/Lang.h": '#include "formats/Record.h"\n#include "kit/UiKit.h"\n',
    "src/content/Store.h": '#include "localisation/Lang.h"\n',
    "src/catalogue/Json.h": '#include "content/Store.h"\n',
    "src/support/Help.h": '#include "catalogue/Json.h"\n',
    "src/player/flow/Flow.h": '#include "support/Help.h"\n',
    "src/player/panels/Panel.cpp": '#include "player/flow/Flow.h"\n',
    "src/app/Hub.h": '#include "player/panels/Panel.h"\n',
    "src/desktop/main.cpp": '#include "app/Hub.h"\n',
    "tools/pack/Pack.cpp": '#include "formats/Record.h"\n#include "kit/UiKit.h"\n#include "tools/pack/Pack.h"\n',
    "service/Server.cpp": '#include "codec/Json.h"\n#include "service/Server.h"\n',
}


class IncludeOrder(unittest.TestCase):
    def test_a_tree_whose_includes_point_one_way_passes(self):
        code, out = run(BASE)
        self.assertEqual(code, 0, out)
        self.assertIn("includes point one way", out)

    def test_upward_includes_fail_with_file_line_and_rule(self):
        cases = [
            ("a kit header reaching a hub", "src/kit/Extra.h", '#pragma once\n#include "app/Hub.h"\n', 2,
             "kit may not include app"),
            ("content reaching the catalogue", "src/content/Download.cpp", '#include "catalogue/Json.h"\n', 1,
             "content may not include catalogue"),
            ("the platform reaching the kit", "src/platform/ui/Widget.cpp", '#include "kit/UiKit.h"\n', 1,
             "platform may not include kit"),
            ("a player room reaching the app", "src/player/marks/Tag.cpp",
             '#include "player/flow/Flow.h"\n#include "app/Hub.h"\n', 2, "player may not include app"),
            ("the packer reaching the player", "tools/pack/Markers.cpp", '#include "player/flow/Flow.h"\n', 1,
             "tools may not include player"),
            ("the service reaching the content", "service/Relay.cpp", '#include "content/Store.h"\n', 1,
             "service may not include content"),
        ]
        for name, path, text, line, rule in cases:
            with self.subTest(name):
                code, out = run({**BASE, path: text})
                self.assertEqual(code, 1, out)
                self.assertIn(f"{path}:{line}: includes", out)
                self.assertIn(rule, out)

    def test_cycles_between_folders_fail_naming_every_step(self):
        cases = [
            ("two rooms of the player", {
                "src/player/flow/Back.h": '#include "player/panels/Panel.h"\n',
            }, ["player/flow -> player/panels -> player/flow",
                'src/player/flow/Back.h:1 includes "player/panels/Panel.h"',
                'src/player/panels/Panel.cpp:1 includes "player/flow/Flow.h"']),
            ("three rooms", {
                "src/player/video/Clip.h": '#include "player/marks/Tag.h"\n',
                "src/player/marks/Tag.h": '\n#include "player/scene/Build.h"\n',
                "src/player/scene/Build.h": '#include "player/video/Clip.h"\n',
            }, ["player/marks -> player/scene -> player/video -> player/marks",
                'src/player/marks/Tag.h:2 includes "player/scene/Build.h"']),
            ("two platform folders", {
                "src/platform/core/Back.h": '#include "engine/Scene.h"\n',
            }, ["platform/core -> platform/engine -> platform/core"]),
        ]
        for name, extra, expected in cases:
            with self.subTest(name):
                code, out = run({**BASE, **extra})
                self.assertEqual(code, 1, out)
                self.assertIn("include cycle between folders", out)
                for text in expected:
                    self.assertIn(text, out)

    def test_includes_inside_one_folder_and_of_outside_headers_are_free(self):
        code, out = run({**BASE,
                         "src/kit/A.h": '#include "kit/B.h"\n#include <string>\n#include "nlohmann/json.hpp"\n',
                         "src/kit/B.h": '#include "kit/A.h"\n'})
        self.assertEqual(code, 0, out)


if __name__ == "__main__":
    unittest.main()
