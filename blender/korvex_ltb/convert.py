# Runs korvex on one LTB model to make its .glb, and turns what korvex says
# about a failure into one line for Blender's report. No Blender module here.
import json
import os
import shutil
import subprocess

# korvex's exit statuses (korvex -h, docs/usage.md), as a modder reads them.
STATUS_MEANINGS = {
    1: "the file cannot be opened, or korvex refused its command line",
    2: "a count or structure in the file that the model cannot hold",
    3: "the file does not fit the game layout, is cut short, or is no LTB model",
    4: "the .glb could not be written",
    6: "not enough memory to convert the model",
    7: "an error of korvex's own, not of the model; please report it",
}

# The layouts of the import panel and korvex's option words for them.
LAYOUT_OPTIONS = {
    "AUTO": ["-auto"],
    "ROE": ["-roe"],
    "TRON": ["-tron"],
    "CARMS": ["-carms"],
}


class KorvexError(Exception):
    """A failure to show the user as it is, with no traceback."""


def find_korvex(configured):
    """The korvex program: the one set in the preferences, else korvex on PATH."""
    if configured:
        path = os.path.abspath(os.path.expanduser(configured))
        if os.path.isfile(path) and os.access(path, os.X_OK):
            return path
        raise KorvexError(
            "korvex was not found at %s, the path set in the add-on's preferences "
            "(Edit > Preferences > Add-ons > Import LTB model)" % configured)
    found = shutil.which("korvex")
    if found is None:
        raise KorvexError(
            "korvex was not found on PATH: install it, or set its path in the add-on's "
            "preferences (Edit > Preferences > Add-ons > Import LTB model)")
    return found


def arguments(korvex, model, glb, report, layout, view_model, lod0_only):
    """korvex's argument list: the model after "--", so that a name beginning
    with "-" is read as a file and never as an option."""
    args = [korvex, "-glb", "-quiet"] + LAYOUT_OPTIONS[layout]
    if view_model and layout != "AUTO":  # -auto tries every layout with and without -view
        args.append("-view")
    if lod0_only:
        args.append("-no_lods")
    return args + ["-o", glb, "-report", report, "--", model]


def _failure_text(result, report):
    """korvex's own words for a failed run: the report's message, else its
    standard error lines ("korvex: ..."), else its last line of output."""
    if report and report.get("message"):
        return report["message"]
    for stream in (result.stderr, result.stdout):
        lines = [line.strip() for line in stream.splitlines() if line.strip()]
        if lines:
            return lines[-1][len("korvex: "):] if lines[-1].startswith("korvex: ") else lines[-1]
    return "no message"


def _meaning(status):
    if status > 128:
        return "interrupted by signal %d" % (status - 128)
    if status < 0:
        return "ended by signal %d" % -status
    return STATUS_MEANINGS.get(status, "an exit status korvex does not document")


def convert(korvex, model, folder, layout, view_model, lod0_only):
    """Converts model into folder/model.glb and returns (glb path, warnings);
    raises KorvexError with korvex's message when it stops."""
    glb = os.path.join(folder, "model.glb")
    report_path = os.path.join(folder, "report.json")
    args = arguments(korvex, os.path.abspath(model), glb, report_path, layout, view_model, lod0_only)
    flags = getattr(subprocess, "CREATE_NO_WINDOW", 0)  # no console window on Windows
    try:
        result = subprocess.run(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, encoding="utf-8", errors="replace",
                                creationflags=flags)
    except OSError as e:
        raise KorvexError("korvex could not be started (%s): %s" % (korvex, e.strerror or e))
    report = None
    try:
        with open(report_path, encoding="utf-8") as f:
            entries = json.load(f)
        report = entries[0] if entries else None
    except (OSError, ValueError, IndexError, KeyError):
        pass
    if result.returncode != 0 or not os.path.isfile(glb):
        status = result.returncode
        text = "korvex stopped: %s (exit status %d: %s)" % (_failure_text(result, report), status,
                                                           _meaning(status))
        if status in (2, 3) and layout != "AUTO":
            text += "; try another game layout, View model, or Find by itself"
        raise KorvexError(text)
    warnings = []
    if report and report.get("gltf_mended"):
        warnings.append("converted with mends (glTF: %s)" % report["gltf_mended"])
    if report and report.get("incomplete"):
        warnings.append("the file ends inside the last value read; it is converted incomplete")
    return glb, warnings
