#!/usr/bin/env python3
"""The tree checks on small trees of their own: each fault they exist for is found."""
import os
import tempfile
import unittest

import check_docs
import check_layers


def write(root, path, text=""):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as out:
        out.write(text)


class LayerCheck(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        write(self.root, "Runtime/Physics/Rigidbody.h", '#include "Runtime/Core/Log.h"\n')
        write(self.root, "Runtime/Core/Log.h")

    def test_downward_and_own_layer_includes_pass(self):
        write(self.root, "Runtime/Core/Log.cpp", '#include "Runtime/Core/Log.h"\n#include "Log.h"\n')
        self.assertEqual(check_layers.check(self.root, {}), [])

    def test_an_include_that_climbs_names_file_line_and_include(self):
        write(self.root, "Runtime/Core/Log.cpp", '#include <vector>\n#include "Runtime/Physics/Rigidbody.h"\n')
        self.assertEqual(check_layers.check(self.root, {}), [
            'Runtime/Core/Log.cpp:2: includes "Runtime/Physics/Rigidbody.h": Runtime/Core sits below Runtime/Physics'])

    def test_listed_pairs_pass_and_a_stale_one_fails(self):
        write(self.root, "Runtime/Core/Log.cpp", '#include "Runtime/Physics/Rigidbody.h"\n')
        listed = {("Runtime/Core", "Runtime/Physics"): "why", ("Runtime/Core", "Runtime/Camera"): "why"}
        self.assertEqual(check_layers.check(self.root, listed),
                         ["Runtime/Core no longer includes Runtime/Camera: remove the pair from ALLOWED"])

    def test_tests_may_include_anything_and_a_new_folder_needs_a_layer(self):
        write(self.root, "Runtime/Core/Tests/LogTests.cpp", '#include "Runtime/Physics/Rigidbody.h"\n')
        write(self.root, "Runtime/Weather/Rain.cpp", '#include "Runtime/Core/Log.h"\n')
        self.assertEqual(check_layers.check(self.root, {}),
                         ["Runtime/Weather/Rain.cpp: no layer for this folder in Tools/Checks/check_layers.py"])


class DocsCheck(unittest.TestCase):
    def readme(self, layout_rows, subsystems=28, extra=""):
        rows = "\n".join(f"| {n} | name | `Runtime/Core/` | built |" for n in range(1, subsystems + 1))
        layout = "\n".join(f"| `{row}` | holds |" for row in layout_rows)
        write(self.root, "README.md", f"# X\n\n{extra}\n\n## Subsystems\n\n| # | subsystem | folders | state |\n"
              f"|---|---|---|---|\n{rows}\n\n## Layout\n\n| folder | holds |\n|---|---|\n{layout}\n")

    def setUp(self):
        self.root = tempfile.mkdtemp()
        for folder in check_docs.LAID_OUT:
            os.makedirs(os.path.join(self.root, folder))
        write(self.root, "Runtime/Core/Log.h")
        write(self.root, "Runtime/Core/Tests/LogTests.cpp")

    def test_a_true_readme_passes(self):
        write(self.root, "docs/DEVELOPING.md", "Logs go through `Runtime/Core/Log.h`.")
        write(self.root, "Platform/Host/Host.h")
        self.readme(["Runtime/Core/", "Platform/Host/"], extra="See `Runtime/Core/Log.h`, `Platform/*`, "
                    "`--frames N`, `build/release/frames/` and [the guide](docs/DEVELOPING.md).")
        self.assertEqual(check_docs.check(self.root), [])

    def test_paths_that_do_not_exist(self):
        self.readme(["Runtime/Core/"], extra="See `Runtime/Core/Nope.h` and ![a frame](docs/images/none.png).")
        write(self.root, "docs/ARCHITECTURE.md", "The device lives in `Runtime/GfxDevice/`.")
        self.assertEqual(sorted(check_docs.check(self.root)), [
            "README.md links to `docs/images/none.png`, which does not exist",
            "README.md names `Runtime/Core/Nope.h`, which does not exist",
            "docs/ARCHITECTURE.md names `Runtime/GfxDevice/`, which does not exist"])

    def test_a_folder_without_a_layout_row_and_a_short_subsystem_table(self):
        os.makedirs(os.path.join(self.root, "Tools", "Baker"))
        self.readme(["Runtime/Core/"], subsystems=27)
        errors = check_docs.check(self.root)
        self.assertIn("README.md's layout table has no row for Tools/Baker/", errors)
        self.assertEqual(len(errors), 2)
        self.assertIn("it has one row for each of the 28 subsystems", errors[1])


if __name__ == "__main__":
    unittest.main()
