#!/usr/bin/env python3
"""Draws the SVG icons of actions, views and the filter dialogs into the resource folders below this one.

Every icon is a main shape on a 16 x 16 grid (outlines on half pixels, so that they stay sharp at 16 and at
24 pixels), optionally with a badge in its lower right quarter that says what happens to the thing: a check
mark, cross, plus, minus, pencil, arrow, clock, magnifier, key, folder, server, person or page. A badge sits on
a halo of the paper colour so that it stays apart from the shape below it. The colours are one palette, the
default theme's: the theme keeps the platform's light window colours, and the shapes take dark slate outlines,
off-white paper, warm folder yellow and a few signal colours.

Output: client/icons/actions, client/icons/widgets (the client's icons, by action and view name) and
ui/chooser_widget (the framework's icons; a number as the file name is the icon's id).
Run it again after changing a shape or a colour: python3 make_icons.py
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# The palette.
INK = "#4a5a6a"          # outlines, text lines, clock hands
PAPER = "#fbfbf8"        # pages, clock faces, badge halos
LINE = "#8a96a3"         # text lines on a page
FOLDER = "#f2d98c"
FOLDER_INK = "#8a6d1f"
METAL = "#dfe6ee"        # server units
GLASS = "#dde9f7"        # the magnifier's lens
SKIN = "#a9c4ea"         # people and the filter funnel
BLUE = "#3f5a80"         # their outlines, and the transfer arrows
ARROW = "#2f6fb0"
GREEN = "#2f7d32"
RED = "#b23a32"
AMBER = "#c77d1a"
PENCIL = "#f2c14e"
MARK = "#f5d742"         # the highlight stripe


def el(tag, fill="none", stroke=None, stroke_width=1.0, **geometry):
    """One SVG element: its tag, geometry attributes and paint."""
    return {"tag": tag, "geometry": geometry, "fill": fill, "stroke": stroke, "width": stroke_width}


def path(d, fill="none", stroke=INK, width=1.0):
    return el("path", fill, stroke, width, d=d)


def circle(cx, cy, r, fill="none", stroke=INK, width=1.0):
    return el("circle", fill, stroke, width, cx=cx, cy=cy, r=r)


def render(element, halo=False):
    attrs = " ".join(f'{key}="{value}"' for key, value in element["geometry"].items())
    fill, stroke, width = element["fill"], element["stroke"], element["width"]
    if halo:
        # The badge's own outline grown by one pixel on each side, in the paper colour.
        fill, stroke, width = (PAPER if fill != "none" else "none"), PAPER, (width if stroke else 0) + 2
    paint = f'fill="{fill}"'
    if stroke:
        paint += f' stroke="{stroke}"'
        if width != 1:
            paint += f' stroke-width="{width:g}"'
        paint += ' stroke-linecap="round" stroke-linejoin="round"'
    return f"  <{element['tag']} {attrs} {paint}/>"


# ---- main shapes: the whole 16 x 16 grid ----

def page(lines=True, ghost=False):
    outline = path("M3.5 1.5h6l3 3v10h-9z", "none" if ghost else PAPER, LINE if ghost else INK)
    if ghost:
        outline["geometry"]["stroke-dasharray"] = "2 1"
    shapes = [outline, path("M9.5 1.5v3h3", "none", LINE if ghost else INK)]
    if lines and not ghost:
        shapes.append(path("M5.5 7.5h5M5.5 9.5h5M5.5 11.5h3", stroke=LINE))
    return shapes


def pages():
    """Two pages, one behind the other: several files or revisions."""
    return [path("M5.5 0.5h5l3 3v8", "none", LINE), path("M2.5 2.5h6l3 3v9h-9z", PAPER),
            path("M8.5 2.5v3h3", "none"), path("M4.5 8.5h5M4.5 10.5h5M4.5 12.5h3", stroke=LINE)]


def folder():
    return [path("M1.5 3.5h5l1.5 1.5h6.5v8.5h-13z", FOLDER, FOLDER_INK),
            path("M1.5 6.5h13", stroke=FOLDER_INK)]


def server():
    return [el("rect", METAL, INK, x=2.5, y=1.5, width=11, height=6, rx=1),
            el("rect", METAL, INK, x=2.5, y=8.5, width=11, height=6, rx=1),
            circle(5, 4.5, 1, GREEN, None), circle(5, 11.5, 1, GREEN, None),
            path("M8 4.5h3.5M8 11.5h3.5")]


def person(dx=0.0, fill=SKIN):
    return [circle(8 + dx, 4.5, 3, fill, BLUE),
            path(f"M{2.5 + dx:g} 14.5c0-3.5 2.5-5.5 5.5-5.5s5.5 2 5.5 5.5z", fill, BLUE)]


def people():
    behind = person(2.5, METAL)
    return behind + person(-1.5)


def clock():
    return [circle(8, 8, 6.5, PAPER), path("M8 4v4l2.5 2", width=1.5)]


def magnifier():
    return [path("M10 10l4.5 4.5", width=2.5), circle(6.5, 6.5, 4.5, GLASS, INK, 1.5)]


def worklist():
    return [el("rect", PAPER, INK, x=2.5, y=1.5, width=11, height=13, rx=1),
            path("M4.5 5l1 1 2-2M4.5 9l1 1 2-2", stroke=GREEN),
            path("M9 5.5h3M9 9.5h3M5 12.5h6", stroke=LINE)]


def log_window():
    return [el("rect", PAPER, INK, x=1.5, y=2.5, width=13, height=11, rx=1),
            el("rect", INK, None, x=1.5, y=2.5, width=13, height=2.5),
            path("M3.5 7.5h6M3.5 9.5h8M3.5 11.5h5", stroke=LINE)]


def diff():
    """Two pages side by side, one with removed and one with added lines."""
    return [path("M1.5 1.5h6v11h-6z", PAPER), path("M8.5 3.5h6v11h-6z", PAPER),
            path("M3 4.5h3M3 8.5h3", stroke=LINE), path("M3 6.5h3", stroke=RED, width=1.5),
            path("M10 6.5h3M10 12.5h3", stroke=LINE), path("M10 9.5h3", stroke=GREEN, width=1.5)]


def merge():
    """Branching arrows: two lines of work joining into one."""
    return [path("M3.5 14.5v-2c0-2.5 4.5-3.5 4.5-6.5V3", "none", ARROW, 1.5),
            path("M12.5 14.5v-2c0-2.5-4.5-3.5-4.5-6.5", "none", ARROW, 1.5),
            path("M5 4.5 8 1.5l3 3", "none", ARROW, 1.5)]


def one_side():
    """A single line of work taken as it is."""
    return [path("M8 14.5V3", "none", ARROW, 1.5), path("M5 4.5 8 1.5l3 3", "none", ARROW, 1.5),
            path("M3.5 14.5v-3M12.5 14.5v-3", "none", LINE, 1.5)]


def refresh(colour=GREEN):
    return [path("M13 8a5 5 0 1 1-1.5-3.6", "none", colour, 1.8), path("M13.5 1.5v4.5H9z", colour, colour)]


def undo():
    return [path("M4.5 6.5h6a3.5 3.5 0 0 1 0 7H6", "none", AMBER, 2), path("M6.5 3 3 6.5 6.5 10", "none", AMBER, 2)]


def door_out():
    return [el("rect", METAL, INK, x=2, y=1.5, width=7, height=13, rx=1), circle(7, 8, 0.8, INK, None),
            path("M9.5 8h5M12 5.5 14.5 8 12 10.5", "none", RED, 1.5)]


def question():
    return [circle(8, 8, 6.5, ARROW, BLUE),
            path("M6 6.2a2 2 0 1 1 2.8 1.8c-.6.3-.8.7-.8 1.3v.4", "none", PAPER, 1.6),
            circle(8, 11.8, 1, PAPER, None)]


def funnel():
    return [path("M1.5 2.5h13l-5 5.5v5l-3 2v-7z", SKIN, BLUE)]


def highlight():
    return [el("rect", MARK, None, x=1, y=5.5, width=12, height=5), path("M2.5 4h11M2.5 12h8", stroke=LINE),
            path("M3 8h8", stroke=INK, width=1.5)]


def swatch():
    """A colour swatch: three bands of colour in a frame."""
    return [el("rect", RED, None, x=2, y=3, width=4, height=10), el("rect", GREEN, None, x=6, y=3, width=4, height=10),
            el("rect", ARROW, None, x=10, y=3, width=4, height=10),
            el("rect", "none", INK, x=1.5, y=2.5, width=13, height=11, rx=1)]


def cross_mark():
    return [circle(8, 8, 7, "#8a8f96", None), path("M5 5l6 6M11 5l-6 6", stroke="#ffffff", width=1.8)]


# ---- badges: the lower right quarter, around (12, 12) ----

def check():
    return [path("M8.5 12l2.5 2.5 4.5-5", stroke=GREEN, width=2)]


def cross():
    return [path("M9.5 9.5l5 5M14.5 9.5l-5 5", stroke=RED, width=2)]


def plus():
    return [path("M12 8.5v7M8.5 12h7", stroke=GREEN, width=2)]


def minus():
    return [path("M8.5 12h7", stroke=RED, width=2.2)]


def pencil():
    return [path("M8.5 15.5l.6-2.6 5-5 2 2-5 5z", PENCIL, FOLDER_INK), path("M12.6 9.4l2 2", stroke=FOLDER_INK)]


def arrow(direction):
    d = {"down": "M12 8.5v6.5M9 12l3 3 3-3", "up": "M12 15.5V9M9 12l3-3 3 3",
         "right": "M8.5 12h6.5M12 9l3 3-3 3", "out": "M9 15l6-6M11 9h4v4"}[direction]
    return [path(d, "none", ARROW, 2)]


def small_clock():
    return [circle(12, 12, 3.5, PAPER), path("M12 10v2h1.8", width=1.2)]


def small_magnifier():
    return [path("M13 13l2.5 2.5", width=2), circle(11.5, 11.5, 2.7, GLASS, INK, 1.3)]


def small_key():
    return [path("M11.5 11.5l4 4M14 14l1.5-1.5", stroke=FOLDER_INK, width=1.5),
            circle(10.5, 10.5, 2.2, PENCIL, FOLDER_INK, 1.2)]


def small_folder():
    return [path("M8.5 9.5h3l1 1h3v5h-7z", FOLDER, FOLDER_INK)]


def small_server():
    return [el("rect", METAL, INK, x=8.5, y=8.5, width=7, height=3.5),
            el("rect", METAL, INK, x=8.5, y=12, width=7, height=3.5), circle(10.3, 10.25, 0.7, GREEN, None),
            circle(10.3, 13.75, 0.7, GREEN, None)]


def small_person():
    return [circle(12, 10.3, 1.8, SKIN, BLUE), path("M8.8 15.5c0-2 1.4-3.2 3.2-3.2s3.2 1.2 3.2 3.2z", SKIN, BLUE)]


def small_page():
    return [path("M9.5 8.5h3.5l2 2v5h-5.5z", PAPER), path("M13 8.5v2h2")]


def small_undo():
    return [path("M9 10h3.5a2 2 0 0 1 0 4H11", "none", AMBER, 1.8), path("M10.8 8.2 9 10l1.8 1.8", "none", AMBER, 1.8)]


def no_entry():
    return [circle(12, 12, 3.3, "none", RED, 1.5), path("M9.8 14.2l4.4-4.4", stroke=RED, width=1.5)]


def icon(main, badge=()):
    body = [render(e) for e in main]
    if badge:
        body += [render(e, halo=True) for e in badge] + [render(e) for e in badge]
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">\n'
            + "\n".join(body) + "\n</svg>\n")


SITE = folder()
ACTIONS = {
    "quit_akui": icon(door_out()),
    "logon": icon(server(), check()),
    "logoff": icon(server(), cross()),
    "open_arkive_files_widget": icon(server(), small_page()),
    "open_local_files_widget": icon(folder()),
    "open_worklists_widget": icon(worklist()),
    "open_commits_widget": icon(pages(), check()),
    "open_sites_widget": icon(SITE, small_server()),
    "open_users_widget": icon(people()),
    "open_log_widget": icon(log_window()),
    "help": icon(question()),
    "get_revision": icon(page(), arrow("down")),
    "diff_arkive_local": icon(diff(), small_folder()),
    "scan_and_commit": icon(page(), arrow("up")),
    "resolve_auto": icon(merge(), check()),
    "resolve_prefer_local": icon(merge(), small_folder()),
    "resolve_prefer_remote": icon(merge(), small_server()),
    "resolve_interactive": icon(merge(), pencil()),
    "resolve_use_local": icon(one_side(), small_folder()),
    "resolve_use_remote": icon(one_side(), small_server()),
    "rebuild_tree_structure": icon(refresh()),
    "sites_chooser_use_site": icon(SITE, check()),
    "users_chooser_set_passwd": icon(person(), small_key()),
    "checkout_for_edit": icon(page(), pencil()),
    "checkout_for_add": icon(page(), plus()),
    "checkout_for_delete": icon(page(), minus()),
    "revert": icon(page(), small_undo()),
    "revert_if_unchanged": icon(undo(), check()),
    "open_commit_files": icon(pages(), small_magnifier()),
    "edit_worklist": icon(worklist(), pencil()),
    "view_worklist": icon(worklist(), small_magnifier()),
    "open_file": icon(page(), arrow("out")),
    "migrate_file_to_worklist": icon(worklist(), arrow("right")),
    "checkout_for_move_rename": icon(page(), arrow("right")),
    "checkout_for_copy": icon(pages(), plus()),
    "file_history": icon(page(), small_clock()),
    "view_revision": icon(clock(), arrow("out")),
    "diff_prev": icon(diff(), small_clock()),
    "diff": icon(diff()),
    "find_in_arkive": icon(server(), small_magnifier()),
    "find_in_arkive_next": icon(magnifier(), arrow("down")),
    "find_in_arkive_prev": icon(magnifier(), arrow("up")),
    "show_deleted_files": icon(page(ghost=True), cross()),
    "show_ignored_files": icon(page(ghost=True), no_entry()),
    "show_all_worklists": icon(worklist(), small_person()),
    "open_containing_folder": icon(folder(), arrow("out")),
    "sync_to_commit": icon(clock(), arrow("down")),
    # The standard actions of the views' lists and trees.
    "add_worklist": icon(worklist(), plus()),
    "delete_worklist": icon(worklist(), minus()),
    "delete_file": icon(page(), cross()),
    "add_site": icon(SITE, plus()),
    "delete_site": icon(SITE, minus()),
    "edit_site": icon(SITE, pencil()),
    "add_user": icon(person(), plus()),
    "delete_user": icon(person(), minus()),
    "edit_user": icon(person(), pencil()),
}
WIDGETS = {
    "arkive_files_widget": ACTIONS["open_arkive_files_widget"],
    "local_files_widget": ACTIONS["open_local_files_widget"],
    "worklists_widget": ACTIONS["open_worklists_widget"],
    "commits_widget": ACTIONS["open_commits_widget"],
    "sites_widget": ACTIONS["open_sites_widget"],
    "users_widget": ACTIONS["open_users_widget"],
    "log_widget": ACTIONS["open_log_widget"],
    "file_history_widget": icon(clock()),
}
# The framework's icons; ids 50, 51 and 174 are the filter actions include, exclude and highlight, 180 the
# quick filter, 181 the filter dialog and 203 the colour selector's reset button.
FRAMEWORK = {
    "50": icon(funnel(), plus()),
    "51": icon(funnel(), minus()),
    "174": icon(highlight(), pencil()),
    "180": icon(funnel()),
    "181": icon(funnel(), pencil()),
    "203": icon(swatch(), small_undo()),
    "refresh": icon(refresh()),
    "close_quick_filter": icon(cross_mark()),
}


def write_all(folder_name, icons):
    folder_path = os.path.join(HERE, folder_name)
    os.makedirs(folder_path, exist_ok=True)
    for name, text in icons.items():
        with open(os.path.join(folder_path, name + ".svg"), "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    write_all("client/icons/actions", ACTIONS)
    write_all("client/icons/widgets", WIDGETS)
    write_all("ui/chooser_widget", FRAMEWORK)
