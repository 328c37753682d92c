#!/usr/bin/python3
"""The include checker on small trees laid out here: it must flag what each
floor may not include, however the include is written, and pass the rest."""

import io
import os
import sys
import tempfile
import unittest
from contextlib import redirect_stdout

# No byte-code cache in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_includes  # noqa: E402

HEADERS = (
    "Files/Platform/Thread.h", "Files/Platform/Console.h", "Files/Base/ScriptValue.h",
    "Files/Base/Instance.h", "Files/Run/Run_Loop.h", "Files/IO/IO_Main.h",
    "Files/Platform/SHA1.h", "Files/Support/CSV.h",
    "Files/Support/Support_Data_Structures/DS_Map.h", "Host/Window.h",
    "Mac_Runner/ZQGLView.h",
)


class CheckIncludesTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.root = self.directory.name
        for header in HEADERS:
            self.write(header, "")

    def tearDown(self):
        self.directory.cleanup()

    def write(self, path, text):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write(text)

    def flagged(self, floor):
        return check_includes.violations(self.root, floor)

    def test_host_flags_every_way_of_reaching_up(self):
        self.write("Host/View.cpp", "\n".join([
            '#include "Host/View.h"',
            '#include "Window.h"',
            '#include "Platform/Thread.h"',
            '#include "Platform/Console.h"',
            "#include <SDL.h>",
            "#include <atomic>",
            '#include "Run/Run_Loop.h"',
            '  #  include <IO/IO_Main.h>',
            '#include "../Files/Base/Instance.h"',
            '#include "Mac_Runner/ZQGLView.h"',
            '#include "Run/Gone.h"',
            "// #include \"Run/Run_Loop.h\"",
            "/* #include \"Run/Run_Loop.h\"",
            "   #include \"IO/IO_Main.h\" */",
            '#include "Base/ScriptValue.h"',
        ]))
        self.write("Host/View.h", "")
        self.assertEqual(self.flagged("host"), [
            ("Host/View.cpp", 7, "Run/Run_Loop.h"),
            ("Host/View.cpp", 8, "IO/IO_Main.h"),
            ("Host/View.cpp", 9, "../Files/Base/Instance.h"),
            ("Host/View.cpp", 10, "Mac_Runner/ZQGLView.h"),
            ("Host/View.cpp", 11, "Run/Gone.h"),
            ("Host/View.cpp", 15, "Base/ScriptValue.h"),
        ])

    def test_platform_uses_nothing_above_itself(self):
        self.write("Files/Platform/Hash.cpp", '#include "Platform/SHA1.h"\n#include "Platform/Console.h"\n'
                   '#include "Support/CSV.h"\n')
        self.write("Files/Platform/SHA1.cpp", '#include "Platform/SHA1.h"\n#include "Base/ScriptValue.h"\n')
        self.assertEqual(self.flagged("platform"), [
            ("Files/Platform/Hash.cpp", 3, "Support/CSV.h"),
            ("Files/Platform/SHA1.cpp", 2, "Base/ScriptValue.h"),
        ])

    def test_support_may_use_platform_itself_and_the_value_layer(self):
        self.write("Files/Support/CSV.cpp", "\n".join([
            '#include "Support/CSV.h"',
            '#include "Support/Support_Data_Structures/DS_Map.h"',
            '#include "Platform/Thread.h"',
            '#include "Base/ScriptValue.h"',
            '#include "Base/Instance.h"',
            '#include "Run/Run_Loop.h"',
        ]))
        self.assertEqual(self.flagged("support"), [
            ("Files/Support/CSV.cpp", 5, "Base/Instance.h"),
            ("Files/Support/CSV.cpp", 6, "Run/Run_Loop.h"),
        ])

    def test_skeletal_runtime_uses_nothing_but_itself(self):
        self.write("Files/Animation/Runtime/Bone.h", "")
        self.write("Files/Animation/Runtime/Bone.cpp", "\n".join([
            '#include "Animation/Runtime/Bone.h"',
            '#include "Bone.h"',
            "#include <cmath>",
            '#include "Platform/Thread.h"',
            '#include "Platform/Console.h"',
            '#include "Animation/SkeletonHooks.h"',
        ]))
        self.assertEqual(self.flagged("skeletal"), [
            ("Files/Animation/Runtime/Bone.cpp", 4, "Platform/Thread.h"),
            ("Files/Animation/Runtime/Bone.cpp", 5, "Platform/Console.h"),
            ("Files/Animation/Runtime/Bone.cpp", 6, "Animation/SkeletonHooks.h"),
        ])

    def test_exit_status(self):
        self.write("Host/Good.cpp", '#include "Platform/Thread.h"\n')
        with redirect_stdout(io.StringIO()):
            self.assertEqual(check_includes.main(["--root", self.root, "host"]), 0)
            self.write("Host/Bad.cpp", '#include "Run/Run_Loop.h"\n')
            self.assertEqual(check_includes.main(["--root", self.root, "host"]), 1)
            empty = os.path.join(self.root, "empty")
            os.mkdir(empty)
            self.assertEqual(check_includes.main(["--root", empty, "host"]), 1)

    def test_modules_allow_lower_floors_earlier_siblings_and_their_group_only(self):
        for header in ("Files/Code/Code_Main.h", "Files/Javascript/JS_Object.h", "Files/Buffer/Buffer_Main.h",
                       "Files/Room/Room.h", "Files/Extension/Extension.h", "Files/Variable/Variable.h"):
            self.write(header, "")
        self.write("Files/Extension/Extension.cpp", "\n".join([
            '#include "Extension/Extension.h"',   # its own module
            '#include "Code/Code_Main.h"',        # an earlier module of its floor
            '#include "Support/CSV.h"',           # a lower floor
            '#include "Buffer/Buffer_Main.h"',    # a later module of its floor
            '#include "Room/Room.h"',             # a higher floor
        ]))
        self.write("Files/Code/Code_Main.cpp", '#include "Javascript/JS_Object.h"\n')
        self.write("Files/Javascript/JS_Object.cpp", '#include "Code/Code_Main.h"\n')
        # A folder holding two modules (placed by file stem) judges each file
        # as its own module, both as includer and as included.
        self.write("Files/Base/ScriptValue.cpp", '#include "Support/CSV.h"\n')
        self.write("Files/Base/Instance.h", '#include "Support/CSV.h"\n')
        self.write("Files/Base/Array.cpp", '#include "Base/Instance.h"\n')
        upward, unplaced = check_includes.module_report(self.root)
        self.assertEqual(unplaced, [])
        self.assertEqual(upward, [
            ("Files/Base/Array.cpp", 1, "Base/Instance.h", "Values", "Instance types", True),
            ("Files/Base/ScriptValue.cpp", 1, "Support/CSV.h", "Values", "Support", True),
            ("Files/Extension/Extension.cpp", 4, "Buffer/Buffer_Main.h", "Extension", "Buffer", False),
            ("Files/Extension/Extension.cpp", 5, "Room/Room.h", "Extension", "Room", True),
        ])

    def test_modules_name_every_unplaced_file_and_every_folder_cycle(self):
        self.write("Files/Gadget/Gadget.cpp", "")
        self.write("Files/Room/Room.h", '#include "Run/Run_Loop.h"\n')
        self.write("Files/Run/Run_Loop.cpp", '#include "Room/Room.h"\n')
        self.write("Files/Code/Code_Main.cpp", '#include "Javascript/JS_Object.h"\n')
        self.write("Files/Javascript/JS_Object.h", '#include "Code/Code_Main.h"\n')
        self.write("Files/Code/Code_Main.h", "")
        out = io.StringIO()
        with redirect_stdout(out):
            self.assertEqual(check_includes.main(["--root", self.root, "modules"]), 1)
        text = out.getvalue()
        self.assertIn("Files/Gadget/Gadget.cpp: placed on no floor", text)
        self.assertIn("folders in one include cycle: Room Run\n", text)
        self.assertNotIn("Code Javascript", text)
        self.assertIn("modules: 1 upward include lines, 1 across floors, 0 within a floor; "
                      "1 unplaced files; 1 folder cycles outside the groups", text)
        os.remove(os.path.join(self.root, "Files/Gadget/Gadget.cpp"))
        self.write("Files/Room/Room.h", "")
        with redirect_stdout(io.StringIO()):
            self.assertEqual(check_includes.main(["--root", self.root, "modules"]), 0)

    def test_modules_exit_status_over_small_trees(self):
        # Each case is a tree of its own: the files and what they include.
        # The modules check passes only a tree with no upward include, no
        # unplaced file and no folder cycle outside the groups.
        allowed = {
            "Files/Support/CSV.h": "",
            "Files/Code/Code_Main.h": '#include "Support/CSV.h"\n',       # a lower floor
            "Files/Javascript/JS_Object.h": '#include "Code/Code_Main.h"\n',  # its group, ...
            "Files/Code/Code_Main.cpp": '#include "Javascript/JS_Object.h"\n',  # ... both ways
            "Files/Extension/Extension.cpp": '#include "Code/Code_Main.h"\n',  # an earlier module of its floor
            "Files/Room/Room.h": '#include "Extension/Extension.h"\n',
            "Files/Extension/Extension.h": "",
        }
        cases = [
            ("allowed", {}, 0, []),
            ("an upward include across floors", {"Files/Code/Code_Run.cpp": '#include "Room/Room.h"\n'}, 1,
             ["Files/Code/Code_Run.cpp:1: includes Room/Room.h: Code may not include Room (a higher floor)"]),
            ("a later module of the floor", {"Files/Code/Code_Ext.cpp": '#include "Extension/Extension.h"\n'}, 1,
             ["Files/Code/Code_Ext.cpp:1: includes Extension/Extension.h: Code may not include Extension "
              "(a later module of its floor)"]),
            # The group lets its members include each other, not what
            # follows them on the floor.
            ("a later module of the floor from the group",
             {"Files/Javascript/JS_Ext.cpp": '#include "Extension/Extension.h"\n'}, 1,
             ["Javascript may not include Extension (a later module of its floor)"]),
            ("an unplaced file", {"Files/Gadget/Gadget.h": ""}, 1,
             ["Files/Gadget/Gadget.h: placed on no floor"]),
            # Base holds the values (below Support) and the instance types
            # (above it), so each include is allowed, but the folders loop.
            ("a folder cycle outside the groups",
             {"Files/Base/ScriptValue.h": "", "Files/Support/CSV.cpp": '#include "Base/ScriptValue.h"\n',
              "Files/Base/Instance.h": '#include "Support/CSV.h"\n'}, 1,
             ["folders in one include cycle: Base Support\n",
              "modules: 0 upward include lines, 0 across floors, 0 within a floor; 0 unplaced files; "
              "1 folder cycles outside the groups"]),
        ]
        for name, extra, status, lines in cases:
            with self.subTest(name):
                root = tempfile.mkdtemp(dir=self.root)
                for path, text in {**allowed, **extra}.items():
                    full = os.path.join(root, path)
                    os.makedirs(os.path.dirname(full), exist_ok=True)
                    with open(full, "w", encoding="utf-8") as out:
                        out.write(text)
                out = io.StringIO()
                with redirect_stdout(out):
                    self.assertEqual(check_includes.main(["--root", root, "modules"]), status)
                for line in lines:
                    self.assertIn(line, out.getvalue())
                self.assertNotIn("Code Javascript", out.getvalue())
                if status == 0:
                    self.assertEqual(out.getvalue(), "modules: 0 upward include lines, 0 across floors, 0 within a "
                                     "floor; 0 unplaced files; 0 folder cycles outside the groups\n")

    def test_modules_on_a_tree_without_files_fail(self):
        # A wrong root would otherwise check nothing and pass.
        empty = os.path.join(self.root, "empty")
        os.mkdir(empty)
        out = io.StringIO()
        with redirect_stdout(out):
            self.assertEqual(check_includes.main(["--root", empty, "modules"]), 1)
        self.assertIn("modules: no files found under", out.getvalue())

if __name__ == "__main__":
    unittest.main()
