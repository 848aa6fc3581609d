# Reads and rewrites the JSON chunk of the .glb that korvex wrote, so that
# after Blender's glTF importer has run the add-on can tell which objects are
# the LOD nodes and which actions come from which animation, and can place the
# extras the importer drops. The binary chunk is copied as it is.
import json
import shutil
import struct

# The custom property that marks an object made from a LOD node (removed after the import).
LOD_MARK = "_korvex_lod"
# The name given to animation i for the import; its actions and NLA tracks are
# renamed to the animation's own name after it.
ANIMATION_TOKEN = "korvex-animation-%d-"


class GlbError(Exception):
    pass


def _read(path):
    with open(path, "rb") as f:
        head = f.read(20)
        if len(head) < 20:
            raise GlbError("the .glb is cut short")
        magic, _version, _length, json_length, kind = struct.unpack("<4sIII4s", head)
        if magic != b"glTF" or kind != b"JSON":
            raise GlbError("the file is no binary glTF")
        document = json.loads(f.read(json_length).decode("utf-8"))
        return document, 20 + json_length


def prepare(path):
    """Writes a copy of the .glb at path for the import, its LOD nodes (those
    MSFT_lod lists) marked with LOD_MARK and each animation named by a token,
    and returns (the copy's path, animations, model extras):
      animations  [(token, name, extras)] one per animation, in file order
                  (the importer drops an animation's extras)
      model       the asset's and the scene's extras (the scene's win), which
                  the add-on puts on the model's collection: the importer would
                  put the scene's on the Blender scene and drop the asset's
    """
    document, binary_at = _read(path)
    nodes = document.get("nodes", [])
    for node in nodes:
        ids = node.get("extensions", {}).get("MSFT_lod", {}).get("ids", [])
        for level, index in enumerate(ids, start=1):
            if isinstance(index, int) and 0 <= index < len(nodes):
                nodes[index].setdefault("extras", {})[LOD_MARK] = level
    animations = []
    for i, animation in enumerate(document.get("animations", [])):
        token = ANIMATION_TOKEN % i
        animations.append((token, animation.get("name") or "Animation %d" % i,
                           animation.pop("extras", None) or {}))
        animation["name"] = token
    model = {}
    asset_extras = document.get("asset", {}).pop("extras", None)
    if isinstance(asset_extras, dict):
        model.update(asset_extras)
    for scene in document.get("scenes", []):
        scene_extras = scene.pop("extras", None)
        if isinstance(scene_extras, dict):
            model.update(scene_extras)

    text = json.dumps(document, separators=(",", ":")).encode("utf-8")
    text += b" " * (-len(text) % 4)  # a chunk's length is a multiple of 4, padded with spaces
    rewritten = path + ".import.glb"
    with open(path, "rb") as source, open(rewritten, "wb") as out:
        source.seek(binary_at)
        source.seek(0, 2)
        rest = source.tell() - binary_at
        out.write(struct.pack("<4sII", b"glTF", 2, 12 + 8 + len(text) + rest))
        out.write(struct.pack("<I4s", len(text), b"JSON"))
        out.write(text)
        source.seek(binary_at)
        shutil.copyfileobj(source, out)
    return rewritten, animations, model


def store(block, key, value):
    """Sets a custom property as Blender's importer sets extras: the value as
    it is where Blender can hold it (numbers, strings, lists, objects), else
    its JSON text (an integer past 32 bits, a list of numbers and strings)."""
    try:
        block[key] = value
    except (TypeError, ValueError, OverflowError):
        block[key] = json.dumps(value)
