# The add-on's rewrite of the .glb for Blender's importer (blender/korvex_ltb/
# glb.py), which needs no Blender: the copy must stay a sound binary glTF (the
# header's length, the JSON chunk padded to 4 bytes with spaces, the binary
# chunk byte for byte), with the LOD nodes marked by level, the animations
# named by their tokens, and the extras the importer would misplace or drop
# (the animations', the scene's, the asset's) taken out and handed back.
#   python3 blender_addon_glb_test.py ADDON_FOLDER (blender/korvex_ltb)
import json
import os
import struct
import sys
import tempfile
import unittest

sys.path.insert(0, sys.argv.pop(1))  # glb.py alone: the package's __init__ needs Blender
import glb  # noqa: E402


def write_glb(path, document, binary):
    text = json.dumps(document).encode("utf-8")
    text += b" " * (-len(text) % 4)
    binary += b"\0" * (-len(binary) % 4)
    with open(path, "wb") as f:
        f.write(struct.pack("<4sII", b"glTF", 2, 12 + 8 + len(text) + 8 + len(binary)))
        f.write(struct.pack("<I4s", len(text), b"JSON") + text)
        f.write(struct.pack("<I4s", len(binary), b"BIN\0") + binary)


def read_glb(path):
    with open(path, "rb") as f:
        data = f.read()
    magic, version, length = struct.unpack_from("<4sII", data, 0)
    json_length, kind = struct.unpack_from("<I4s", data, 12)
    return {"magic": magic, "version": version, "length": length, "size": len(data),
            "json_length": json_length, "kind": kind,
            "document": json.loads(data[20:20 + json_length]), "rest": data[20 + json_length:]}


# A mesh of LOD 0 listing two LODs, a bone, two animations, and extras on
# the scene and the asset; names with bytes past ASCII, so that the JSON's
# length in bytes is not its length in characters.
DOCUMENT = {
    "asset": {"version": "2.0", "generator": "korvex", "extras": {"commandString": "asset", "stored": [1, 2]}},
    "scene": 0,
    "scenes": [{"name": "gün", "nodes": [0, 1], "extras": {"commandString": "scene", "radius": 12.5}}],
    "nodes": [
        {"name": "Root", "children": [], "extras": {"flags": 3}},
        {"name": "Body", "mesh": 0, "extensions": {"MSFT_lod": {"ids": [2, 3]}}, "extras": {"lodDistance": 0.0}},
        {"name": "Body LOD 1", "mesh": 0},
        {"name": "Body LOD 2", "mesh": 0, "extras": {"lodDistance": 40.0}},
    ],
    "meshes": [{"name": "Body", "primitives": [{"attributes": {"POSITION": 0}}]}],
    "animations": [
        {"name": "Ïdle", "channels": [], "samplers": [], "extras": {"keyframeStrings": [{"time": 0.5, "value": "x"}]}},
        {"channels": [], "samplers": []},
    ],
}


class Prepare(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.folder.name, "model.glb")
        self.binary = bytes(range(7))  # padded to 8
        write_glb(self.path, DOCUMENT, self.binary)
        self.copy, self.animations, self.model = glb.prepare(self.path)
        self.out = read_glb(self.copy)

    def tearDown(self):
        self.folder.cleanup()

    def test_the_copy_is_a_sound_glb(self):
        out = self.out
        self.assertEqual((out["magic"], out["version"], out["kind"]), (b"glTF", 2, b"JSON"))
        self.assertEqual(out["length"], out["size"])
        self.assertEqual(out["json_length"] % 4, 0)
        self.assertEqual(out["rest"], read_glb(self.path)["rest"])
        self.assertEqual(out["rest"][8:15], self.binary)

    def test_lod_nodes_are_marked_by_level(self):
        nodes = self.out["document"]["nodes"]
        self.assertEqual([n.get("extras", {}).get(glb.LOD_MARK) for n in nodes], [None, None, 1, 2])
        self.assertEqual(nodes[3]["extras"]["lodDistance"], 40.0)  # the node's own extras kept

    def test_animations_are_named_by_token_and_their_extras_handed_back(self):
        animations = self.out["document"]["animations"]
        self.assertEqual([a["name"] for a in animations], [glb.ANIMATION_TOKEN % 0, glb.ANIMATION_TOKEN % 1])
        self.assertFalse(any("extras" in a for a in animations))
        self.assertEqual(self.animations, [
            (glb.ANIMATION_TOKEN % 0, "Ïdle", {"keyframeStrings": [{"time": 0.5, "value": "x"}]}),
            (glb.ANIMATION_TOKEN % 1, "Animation 1", {}),
        ])

    def test_scene_and_asset_extras_go_to_the_model_the_scenes_winning(self):
        document = self.out["document"]
        self.assertNotIn("extras", document["asset"])
        self.assertNotIn("extras", document["scenes"][0])
        self.assertEqual(self.model, {"commandString": "scene", "stored": [1, 2], "radius": 12.5})
        self.assertEqual(document["nodes"][0]["extras"], {"flags": 3})  # left for the importer

    def test_a_file_that_is_no_glb_is_refused(self):
        for name, data in (("short.glb", b"glTF"), ("text.glb", b"not a binary glTF file at all")):
            with self.subTest(name):
                path = os.path.join(self.folder.name, name)
                with open(path, "wb") as f:
                    f.write(data)
                with self.assertRaises(glb.GlbError):
                    glb.prepare(path)


if __name__ == "__main__":
    unittest.main()
