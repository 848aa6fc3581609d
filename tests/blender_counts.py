# Imports each .glb named after "--" into an empty Blender scene with Blender's
# own glTF importer and prints one line of what the import made of it:
#
#   counts file=NAME meshes=M vertices=V triangles=T weights=W bones=B empties=E on_bones=O actions=A fcurves=F
#
#   meshes     mesh objects (the importer makes one of every node with a mesh,
#              also of the LOD nodes that only MSFT_lod lists)
#   vertices   vertices of those objects (a vertex no triangle uses is left out)
#   triangles  their faces (after the importer's own clean-up)
#   weights    vertex group entries of those vertices (one per joint of
#              weight other than 0)
#   bones      bones of the armatures (every joint of a skin)
#   empties    objects without data (nodes that are neither joint nor mesh)
#   on_bones   objects parented to a bone
#   actions    actions (one per glTF animation and animated object)
#   fcurves    animation curves over all actions (3 per translation channel,
#              4 per rotation channel)
#
# and a second line of the names it gave, as JSON:
#
#   names file=NAME {"objects": [...], "bones": [...], "meshes": [...], "materials": [...]}
#
# A file the importer rejects gives "failed file=NAME MESSAGE" instead.
# Without numpy the importer cannot run: the one line is "counts-skip numpy".
#
#   blender -b --factory-startup --python-exit-code 1 --python blender_counts.py -- A.glb B.glb
import json
import os
import sys

try:
    import numpy
except ImportError:
    print("counts-skip numpy", flush=True)
    sys.exit(0)

# The importer of Blender 3.4 still names numpy.bool, which numpy 1.24 removed.
numpy.bool = bool

import bpy  # noqa: E402 (after the numpy fix the importer needs)


def counts():
    objects = list(bpy.data.objects)
    meshes = [o for o in objects if o.type == "MESH"]
    actions = list(bpy.data.actions)
    return [
        ("meshes", len(meshes)),
        ("vertices", sum(len(o.data.vertices) for o in meshes)),
        ("triangles", sum(len(o.data.polygons) for o in meshes)),
        ("weights", sum(len(v.groups) for o in meshes for v in o.data.vertices)),
        ("bones", sum(len(a.bones) for a in bpy.data.armatures)),
        ("empties", sum(1 for o in objects if o.type == "EMPTY")),
        ("on_bones", sum(1 for o in objects if o.parent_type == "BONE" and o.parent_bone)),
        ("actions", len(actions)),
        ("fcurves", sum(len(a.fcurves) for a in actions)),
    ]


def names():
    return {
        "objects": sorted(o.name for o in bpy.data.objects),
        "bones": sorted(b.name for a in bpy.data.armatures for b in a.bones),
        "meshes": sorted(m.name for m in bpy.data.meshes),
        "materials": sorted(m.name for m in bpy.data.materials),
    }


def main(files):
    for path in files:
        name = os.path.basename(path)
        bpy.ops.wm.read_factory_settings(use_empty=True)
        try:
            result = bpy.ops.import_scene.gltf(filepath=path)
        except RuntimeError as e:
            print("failed file=%s %s" % (name, " ".join(str(e).split())), flush=True)
            continue
        if "FINISHED" not in result:
            print("failed file=%s %s" % (name, ",".join(sorted(result))), flush=True)
            continue
        line = " ".join("%s=%d" % (key, value) for key, value in counts())
        print("counts file=%s %s" % (name, line), flush=True)
        print("names file=%s %s" % (name, json.dumps(names())), flush=True)


main(sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else [])
