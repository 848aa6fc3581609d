# Renders the picture of the add-on's docs (docs/blender-import.png): imports
# an LTB model through the add-on, as File > Import > LTB model does, and
# renders what it made with Cycles on the CPU (background Blender has no GPU).
# Each mesh gets a colour of its own for the picture, in place of its
# material's (the colour of its texture index, one for all the house's meshes). `make blender-picture` runs it on the builder's house:
#
#   blender -b --factory-startup --python render_picture.py -- ADDON.zip KORVEX MODEL.ltb OUT.png
import math
import os
import sys

import bpy
from mathutils import Vector

COLOURS = [(0.26, 0.45, 0.80), (0.85, 0.40, 0.20), (0.25, 0.62, 0.35), (0.75, 0.65, 0.25)]


def main(addon_zip, korvex, model, picture):
    sys.path.insert(0, addon_zip)  # the add-on's package, straight from its zip
    import korvex_ltb
    korvex_ltb.register()
    os.environ["PATH"] = os.path.dirname(os.path.abspath(korvex)) + os.pathsep + os.environ.get("PATH", "")

    bpy.ops.wm.read_homefile(use_empty=True)
    bpy.ops.import_scene.korvex_ltb(filepath=os.path.abspath(model))
    scene = bpy.context.scene
    meshes = [o for o in scene.objects if o.type == "MESH" and o.visible_get()]
    if not meshes:
        raise SystemExit("the import made no mesh")

    for i, obj in enumerate(sorted(meshes, key=lambda o: o.name)):
        material = bpy.data.materials.new("picture %d" % i)
        material.diffuse_color = COLOURS[i % len(COLOURS)] + (1.0,)
        material.use_nodes = True
        material.node_tree.nodes["Principled BSDF"].inputs["Base Color"].default_value = material.diffuse_color
        obj.data.materials.clear()
        obj.data.materials.append(material)
        # The builder's house stores no normals: shade its faces flat.
        obj.data.use_auto_smooth = False
        for polygon in obj.data.polygons:
            polygon.use_smooth = False

    bpy.context.view_layer.update()
    corners = [o.matrix_world @ Vector(c) for o in meshes for c in o.bound_box]
    low = Vector(tuple(min(c[k] for c in corners) for k in range(3)))
    high = Vector(tuple(max(c[k] for c in corners) for k in range(3)))
    centre, radius = (low + high) / 2, (high - low).length / 2

    bpy.ops.mesh.primitive_plane_add(size=radius * 20, location=(centre.x, centre.y, low.z))
    camera = bpy.data.objects.new("Camera", bpy.data.cameras.new("Camera"))
    scene.collection.objects.link(camera)
    direction = Vector((1.0, -1.6, 0.7)).normalized()
    camera.location = centre + direction * radius * 4.5
    camera.rotation_euler = (centre - camera.location).to_track_quat("-Z", "Y").to_euler()
    scene.camera = camera
    sun = bpy.data.objects.new("Sun", bpy.data.lights.new("Sun", "SUN"))
    sun.data.energy = 2.0
    sun.rotation_euler = (math.radians(40), math.radians(15), math.radians(30))
    scene.collection.objects.link(sun)
    world = bpy.data.worlds.new("World")
    world.use_nodes = True
    world.node_tree.nodes["Background"].inputs["Color"].default_value = (0.45, 0.48, 0.52, 1.0)
    scene.world = world

    scene.render.engine = "CYCLES"
    scene.cycles.device = "CPU"
    scene.view_settings.view_transform = "Standard"
    scene.cycles.samples = 48
    scene.cycles.use_denoising = False
    scene.render.resolution_x, scene.render.resolution_y = 800, 500
    scene.render.image_settings.file_format = "PNG"
    scene.render.filepath = os.path.abspath(picture)
    bpy.ops.render.render(write_still=True)


main(*sys.argv[sys.argv.index("--") + 1:])
