#!/usr/bin/env python3
"""Regenerates the icon set of the program's resources (run from this folder).

Icons with freedesktop names are copied from Debian's breeze-icon-theme package
(LGPL-3+, see LICENSE-breeze.txt); the program's own pictures are drawn here as
simple SVG files, and the PNG ones drawn with ImageMagick's convert.
"""
import os
import shutil
import subprocess

BREEZE = "/usr/share/icons/breeze"

# our name -> breeze file (relative to the theme folder)
FROM_BREEZE = {
    "application-exit": "actions/22/application-exit.svg",
    "dialog-cancel": "actions/22/dialog-cancel.svg",
    "dialog-ok": "actions/22/dialog-ok.svg",
    "dialog-no": "actions/22/edit-delete-remove.svg",
    "document-new": "actions/22/document-new.svg",
    "document-open-recent": "actions/22/document-open-recent.svg",
    "document-open": "actions/22/document-open.svg",
    "document-save-as": "actions/22/document-save-as.svg",
    "document-save": "actions/22/document-save.svg",
    "document-check": "actions/22/document-edit-verify.svg",
    "edit-copy": "actions/22/edit-copy.svg",
    "edit-cut": "actions/22/edit-cut.svg",
    "edit-delete": "actions/22/edit-delete.svg",
    "edit-paste": "actions/22/edit-paste.svg",
    "edit-redo": "actions/22/edit-redo.svg",
    "edit-undo": "actions/22/edit-undo.svg",
    "file-clipboard": "actions/22/edit-paste.svg",
    "format-indent-less-3": "actions/22/format-indent-less.svg",
    "expand-text": "actions/22/format-indent-more.svg",
    "go-first": "actions/22/go-first.svg",
    "go-last": "actions/22/go-last.svg",
    "go-next-2": "actions/22/go-next.svg",
    "go-previous-2": "actions/22/go-previous.svg",
    "gtk-zoom-fit": "actions/22/zoom-fit-best.svg",
    "gtk-zoom-in": "actions/22/zoom-in.svg",
    "gtk-zoom-out": "actions/22/zoom-out.svg",
    "help-browser": "actions/22/help-contents.svg",
    "help-faq": "actions/22/help-about.svg",
    "help-tutorial": "actions/22/help-about.svg",
    "image-x-generic": "mimetypes/22/image-x-generic.svg",
    "image-viewer": "actions/22/view-preview.svg",
    "media-playback-start-2": "actions/22/media-playback-start.svg",
    "media-playlist-repeat": "actions/22/media-playlist-repeat.svg",
    "object-flip-horizontal": "actions/22/object-flip-horizontal.svg",
    "object-flip-vertical": "actions/22/object-flip-vertical.svg",
    "object-rotate-left": "actions/22/object-rotate-left.svg",
    "object-rotate-right": "actions/22/object-rotate-right.svg",
    "rotate-left": "actions/22/object-rotate-left.svg",
    "rotate-right": "actions/22/object-rotate-right.svg",
    "rotate-up": "actions/22/go-up.svg",
    "rotate-down": "actions/22/go-down.svg",
    "preferences-desktop-font": "preferences/22/preferences-desktop-font.svg",
    "preferences-desktop": "preferences/22/preferences-desktop.svg",
    "preferences-desktop-personal": "apps/48/preferences-system.svg",
    "preferences-reset": "actions/22/view-refresh.svg",
    "system-restart": "actions/22/view-refresh.svg",
    "process-stop": "actions/22/process-stop.svg",
    "search": "actions/22/edit-find.svg",
    "system-help": "apps/48/system-help.svg",
    "system-run": "actions/22/system-run.svg",
    "trash": "places/22/user-trash.svg",
    "utilities-terminal": "apps/22/utilities-terminal.svg",
    "warning": "status/22/dialog-warning.svg",
    "window-close": "actions/22/window-close.svg",
    "x-office-drawing": "mimetypes/22/x-office-drawing.svg",
    "fit-window": "actions/22/zoom-fit-best.svg",
}

# Our own pictures: name -> (colour, label)
OWN_SVG = {
    "comment-out": ("#555555", "#"),
    "uncomment": ("#888888", "-#"),
    "extend-run": ("#2a8a2a", "+>"),
    "system-dryrun": ("#2a6aa8", "0>"),
    "run-file": ("#2a8a2a", "F>"),
    "skull": ("#802020", "X"),
    "antialias": ("#3a5a9a", "AA"),
    "autobonds": ("#3a5a9a", "o-o"),
    "defocus": ("#3a5a9a", "DF"),
    "depth-cue": ("#3a5a9a", "DC"),
    "hd-img": ("#3a5a9a", "HD"),
    "image-shiny": ("#3a5a9a", "*"),
    "vdw-style": ("#3a5a9a", "VdW"),
    "move-recenter": ("#3a5a9a", "+"),
    "chart-smooth": ("#aa5a1a", "~"),
    "reference-lines": ("#aa5a1a", "="),
    "export-movie": ("#6a2a8a", "MOV"),
    "image-cache": ("#6a2a8a", "C"),
    "application-plot": ("#aa5a1a", "PL"),
    "binary-file-icon": ("#555555", "01"),
    "csv-file-icon": ("#2a8a2a", "CSV"),
    "txt-file-icon": ("#555555", "TXT"),
    "yaml-file-icon": ("#aa2a2a", "YML"),
    "vmd": ("#2a4a8a", "VMD"),
}

OWN_PNG = {
    "emblem-photos": ("#3a5a9a", "IMG", 64),
    "ovito": ("#2a6aa8", "OV", 64),
    "show-axes": ("#3a5a9a", "XYZ", 64),
    "show-box": ("#3a5a9a", "BOX", 64),
    "varnok-gui-icon-128x128": ("#1a5a8a", "VG", 128),
    "varnok-icon-128x128": ("#2a7a4a", "V", 128),
    "varnok-plugin": ("#2a7a4a", "V+", 128),
    "tutorial-logo": ("#8a4a1a", "T", 128),
}
for n in range(1, 9):
    OWN_PNG["tutorial%d-logo" % n] = ("#8a4a1a", "T%d" % n, 128)
for n in range(1, 19):
    OWN_PNG["matsci%d-logo" % n] = ("#4a1a8a", "M%d" % n, 128)


def svg(colour, label, size):
    font = size * (0.5 if len(label) <= 2 else 0.34)
    return (
        '<svg xmlns="http://www.w3.org/2000/svg" width="{s}" height="{s}" viewBox="0 0 {s} {s}">\n'
        '<rect x="{m}" y="{m}" width="{w}" height="{w}" rx="{r}" fill="{c}"/>\n'
        '<text x="{h}" y="{ty}" font-family="DejaVu Sans" font-weight="bold" font-size="{f:.1f}" '
        'fill="#ffffff" text-anchor="middle">{t}</text>\n</svg>\n'
    ).format(s=size, m=size // 12, w=size - 2 * (size // 12), r=size // 6, c=colour,
             h=size / 2, ty=size / 2 + font * 0.36, f=font, t=label.replace("&", "&amp;"))


def main():
    for name, rel in FROM_BREEZE.items():
        shutil.copyfile(os.path.realpath(os.path.join(BREEZE, rel)), name + ".svg")
    for name, (colour, label) in OWN_SVG.items():
        with open(name + ".svg", "w") as f:
            f.write(svg(colour, label, 24))
    for name, (colour, label, size) in OWN_PNG.items():
        draw_png(name + ".png", size, size, colour, label, size * (0.45 if len(label) <= 2 else 0.3))
    draw_png("varnok-gui-banner.png", 480, 96, "#1a5a8a", "VARNOK-GUI", 44)


def draw_png(path, width, height, colour, label, points):
    m = min(width, height) // 12
    subprocess.run(["/usr/bin/convert", "-size", "%dx%d" % (width, height), "xc:none",
                    "-fill", colour, "-draw",
                    "roundrectangle %d,%d,%d,%d,%d,%d" % (m, m, width - m - 1, height - m - 1, 2 * m, 2 * m),
                    "-fill", "white", "-font", "DejaVu-Sans-Bold", "-pointsize", "%d" % points,
                    "-gravity", "center", "-annotate", "+0+0", label, "PNG32:" + path], check=True)

if __name__ == "__main__":
    main()
