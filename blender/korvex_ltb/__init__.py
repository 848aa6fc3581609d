# File > Import > LTB model (.ltb): korvex converts each chosen model to a
# .glb in a temporary folder, Blender's own glTF importer imports it, and the
# add-on sorts what it made into a collection named after the model.
bl_info = {
    "name": "Import LTB model (korvex)",
    "description": "Imports LTB models through korvex and Blender's glTF importer",
    "version": (1, 0, 0),
    "blender": (3, 4, 0),
    "location": "File > Import > LTB model (.ltb)",
    "category": "Import-Export",
}

import os
import tempfile

import bpy
from bpy.props import BoolProperty, CollectionProperty, EnumProperty, StringProperty
from bpy_extras.io_utils import ImportHelper

from . import convert, glb

# The kinds of data the glTF importer can make, emptied of what a failed
# import made so that it leaves nothing behind.
_IMPORTED_DATA = ("objects", "meshes", "armatures", "materials", "actions", "images",
                  "textures", "cameras", "lights", "collections")


def _supply_numpy_bool():
    # The glTF importer of Blender 3.4 asks numpy for numpy.bool (as a dtype
    # of its mesh import), a name numpy 1.24 removed and numpy 2 brings back:
    # Debian's Blender 3.4.1 with numpy 1.24 cannot import a mesh without it.
    import numpy
    if "bool" not in vars(numpy):  # hasattr would warn on numpy 1.24
        numpy.bool = bool


def _import_glb(path):
    """Runs Blender's glTF importer on path; returns the objects and actions it
    made. A failed import is undone and raises KorvexError."""
    before = {kind: set(getattr(bpy.data, kind)) for kind in _IMPORTED_DATA}
    _supply_numpy_bool()
    try:
        bpy.ops.import_scene.gltf(filepath=path)
        failure = None
    except RuntimeError as e:  # the importer's own error report
        failure = "Blender's glTF importer failed: " + " ".join(str(e).split())
    except AttributeError:  # no operator: the glTF add-on is switched off
        failure = ("Blender's glTF importer is not enabled (Edit > Preferences > Add-ons > "
                   "Import-Export: glTF 2.0 format)")
    made = {kind: [d for d in getattr(bpy.data, kind) if d not in before[kind]]
            for kind in _IMPORTED_DATA}
    if failure is not None:
        for kind in _IMPORTED_DATA:
            for data in made[kind]:
                getattr(bpy.data, kind).remove(data)
        raise convert.KorvexError(failure)
    return made["objects"], made["actions"]


def _place(context, name, objects, actions, animations, model_extras):
    """Moves the imported objects into a collection named after the model (the
    LOD nodes into a child collection, hidden), names the actions and NLA tracks
    after their animations and gives them the extras the importer dropped."""
    collection = bpy.data.collections.new(name)
    context.scene.collection.children.link(collection)
    for key, value in model_extras.items():
        glb.store(collection, key, value)
    lods = None
    for obj in objects:
        target = collection
        if obj.pop(glb.LOD_MARK, None) is not None:
            if lods is None:
                lods = bpy.data.collections.new(name + " LODs")
                collection.children.link(lods)
                lods.hide_render = True
            target = lods
        for holder in list(obj.users_collection):
            holder.objects.unlink(obj)
        target.objects.link(obj)
    if lods is not None:  # hidden in the view layer: the outliner's eye shows it again
        layers = context.view_layer.layer_collection.children[collection.name].children
        layers[lods.name].hide_viewport = True

    for token, animation, extras in animations:
        for action in actions:
            if token in action.name:
                action.name = action.name.replace(token, animation)
                for key, value in extras.items():
                    glb.store(action, key, value)
        for obj in objects:
            if obj.animation_data is not None:
                for track in obj.animation_data.nla_tracks:
                    if token in track.name:
                        track.name = track.name.replace(token, animation)


class KorvexPreferences(bpy.types.AddonPreferences):
    bl_idname = __package__

    korvex_path: StringProperty(
        name="korvex program",
        description="The korvex program; empty: korvex found on PATH",
        subtype="FILE_PATH",
    )

    def draw(self, context):
        self.layout.prop(self, "korvex_path")


class ImportLtb(bpy.types.Operator, ImportHelper):
    """Import LTB models through korvex and Blender's glTF importer"""
    bl_idname = "import_scene.korvex_ltb"
    bl_label = "Import LTB model"
    bl_options = {"REGISTER", "UNDO"}

    filename_ext = ".ltb"
    filter_glob: StringProperty(default="*.ltb", options={"HIDDEN"})
    files: CollectionProperty(type=bpy.types.OperatorFileListElement, options={"HIDDEN", "SKIP_SAVE"})
    directory: StringProperty(subtype="DIR_PATH", options={"HIDDEN", "SKIP_SAVE"})

    game: EnumProperty(
        name="Game layout",
        items=(
            ("AUTO", "Find by itself", "korvex tries every game layout and takes the one that fits (-auto)"),
            ("ROE", "Rubies of Eventide", "Read the Rubies of Eventide layout (-roe)"),
            ("TRON", "Tron 2.0 / Sudden Attack", "Read the Tron 2.0 layout, also Sudden Attack's (-tron)"),
            ("CARMS", "Combat Arms", "Read the Combat Arms layout (-carms)"),
        ),
        default="AUTO",
    )
    view_model: BoolProperty(
        name="View model",
        description="A first-person view or gun model (-view); Find by itself tries both",
        default=False,
    )
    lods: EnumProperty(
        name="Levels of detail",
        items=(
            ("ALL", "All", "Every level of detail: LODs 1 and up in a child collection, hidden"),
            ("LOD0", "LOD 0 only", "The first level of detail of each mesh (-no_lods)"),
        ),
        default="ALL",
    )

    def draw(self, context):
        layout = self.layout
        layout.label(text="Game layout")
        layout.prop(self, "game", text="")
        row = layout.row()
        row.enabled = self.game != "AUTO"
        row.prop(self, "view_model")
        layout.label(text="Levels of detail")
        layout.prop(self, "lods", text="")

    def execute(self, context):
        paths = [os.path.join(self.directory, f.name) for f in self.files if f.name]
        if not paths:
            paths = [self.filepath]
        addon = context.preferences.addons.get(__package__)  # None: registered by a script
        try:
            korvex = convert.find_korvex(bpy.path.abspath(addon.preferences.korvex_path) if addon else "")
        except convert.KorvexError as e:
            self.report({"ERROR"}, str(e))
            return {"CANCELLED"}
        imported = 0
        context.window_manager.progress_begin(0, len(paths))
        try:
            for done, path in enumerate(paths):
                context.window_manager.progress_update(done)
                name = os.path.splitext(os.path.basename(path))[0]
                try:
                    warnings = self._import_model(context, korvex, path, name)
                except (convert.KorvexError, glb.GlbError, OSError) as e:
                    self.report({"ERROR"}, "%s: %s" % (os.path.basename(path), e))
                    continue
                for warning in warnings:
                    self.report({"WARNING"}, "%s: %s" % (os.path.basename(path), warning))
                imported += 1
        finally:
            context.window_manager.progress_end()
        return {"FINISHED"} if imported else {"CANCELLED"}

    def _import_model(self, context, korvex, path, name):
        with tempfile.TemporaryDirectory(prefix="korvex-ltb-") as folder:
            converted, warnings = convert.convert(korvex, path, folder, self.game,
                                                  self.view_model, self.lods == "LOD0")
            rewritten, animations, model_extras = glb.prepare(converted)
            objects, actions = _import_glb(rewritten)
        _place(context, name, objects, actions, animations, model_extras)
        return warnings


def _menu(self, context):
    self.layout.operator(ImportLtb.bl_idname, text="LTB model (.ltb)")


def register():
    bpy.utils.register_class(KorvexPreferences)
    bpy.utils.register_class(ImportLtb)
    bpy.types.TOPBAR_MT_file_import.append(_menu)


def unregister():
    bpy.types.TOPBAR_MT_file_import.remove(_menu)
    bpy.utils.unregister_class(ImportLtb)
    bpy.utils.unregister_class(KorvexPreferences)
