# Installs the add-on from its zip into background Blender, as a user would
# from the preferences, and runs the imports of a plan, each into an empty
# scene. For each import it prints, between its own lines,
#
#   addon-begin NAME
#   ... what Blender printed meanwhile: its reports ("Warning: ...", "Error: ...")
#   addon-end NAME {JSON}
#
# where JSON holds "error" (the text of the error report that bpy.ops raised,
# or null), "scene_props" (the Blender scene's custom properties: the
# importer's scene extras must not land there), "objects" (how many objects
# the file holds), "temp_left" (what is left in the temporary folder but
# Blender's own session folder) and "models", one per collection below the
# scene's: its name, custom properties, objects, its child collection of LODs
# (hidden or not) and the armature's bones and NLA tracks.
#
#   blender -b --factory-startup --python-exit-code 1 --python blender_addon.py -- ADDON.zip PLAN.json
#
# PLAN.json: [{"name", "korvex" (the preference; "" for PATH), "path" (PATH
# for korvex; "" leaves it), "directory", "files": [names], "options": {}}]
import json
import os
import re
import sys
import tempfile

import bpy


def plain(value):
    """A custom property's value as JSON data."""
    if hasattr(value, "to_dict"):
        return {k: plain(v) for k, v in value.to_dict().items()}
    if hasattr(value, "to_list"):
        return [plain(v) for v in value.to_list()]
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dict):
        return {k: plain(v) for k, v in value.items()}
    return value


def props(block):
    return {key: plain(block[key]) for key in block.keys()}


def base(name):
    """A name without the ".001" Blender adds to a name already taken."""
    return re.sub(r"\.\d{3}$", "", name)


def describe_objects(collection):
    out = []
    for obj in sorted(collection.objects, key=lambda o: o.name):
        entry = {"name": base(obj.name), "type": obj.type, "props": props(obj)}
        if obj.parent_type == "BONE":
            entry["bone"] = obj.parent_bone
        if obj.type == "MESH":
            entry["materials"] = [props(m) for m in obj.data.materials if m is not None]
        out.append(entry)
    return out


def describe_model(collection, view_layer):
    model = {"name": collection.name, "props": props(collection),
             "objects": describe_objects(collection), "lods": None, "bones": [], "tracks": []}
    for child in collection.children:
        layer = view_layer.layer_collection.children[collection.name].children[child.name]
        model["lods"] = {"name": child.name, "objects": describe_objects(child),
                         "hidden": layer.hide_viewport, "hide_render": child.hide_render}
    for obj in collection.objects:
        if obj.type != "ARMATURE":
            continue
        model["bones"] += [{"name": b.name, "props": props(b)} for b in obj.data.bones]
        if obj.animation_data is not None:
            for track in obj.animation_data.nla_tracks:
                action = track.strips[0].action if track.strips else None
                model["tracks"].append({"name": track.name,
                                        "action_props": props(action) if action else None})
    return model


def temp_left():
    session = os.path.basename(os.path.normpath(bpy.app.tempdir))
    return sorted(n for n in os.listdir(tempfile.gettempdir()) if n != session)


def main(zip_path, plan_path):
    with open(plan_path, encoding="utf-8") as f:
        plan = json.load(f)
    bpy.ops.preferences.addon_install(filepath=zip_path)
    bpy.ops.preferences.addon_enable(module="korvex_ltb")
    preferences = bpy.context.preferences.addons["korvex_ltb"].preferences
    system_path = os.environ.get("PATH", "")
    for run in plan:
        bpy.ops.wm.read_homefile(use_empty=True)
        preferences = bpy.context.preferences.addons["korvex_ltb"].preferences
        preferences.korvex_path = run["korvex"]
        os.environ["PATH"] = run["path"] or system_path
        print("addon-begin %s" % run["name"], flush=True)
        error = None
        try:
            bpy.ops.import_scene.korvex_ltb(directory=run["directory"],
                                            files=[{"name": n} for n in run["files"]],
                                            **run["options"])
        except RuntimeError as e:
            error = str(e)
        result = {
            "error": error,
            "scene_props": props(bpy.context.scene),
            "objects": len(bpy.data.objects),
            "temp_left": temp_left(),
            "models": [describe_model(c, bpy.context.view_layer)
                       for c in bpy.context.scene.collection.children],
        }
        print("addon-end %s %s" % (run["name"], json.dumps(result)), flush=True)


main(*sys.argv[sys.argv.index("--") + 1:])
