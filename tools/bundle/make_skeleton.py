#!/usr/bin/python3
"""Builds a skeleton (NAME.json, NAME.atlas and the page NAME.png) from a compact rig.

    make_skeleton.py RIG.json OUT_DIR [TEMPLATE_DIR]

A rig is JSON. `"template": "T"` merges TEMPLATE_DIR/T.json under it (the rig's own keys win,
dictionaries merge key by key). Keys:
  size        [width, height] of the skeleton's bounds
  bones       [{"name", "parent", "x", "y", "rotation", "length"}...], parents first
  slots       [{"name", "bone", "part"}...] in draw order; the slot shows the part's region
  parts       {part: {"bone"?, "at": [x, y] (centre, bone space), "size": [w, h],
               "rotation"?, "shapes": [shape...]}}
  variants    {part: {variant: [shape...]}}; `"look": {part: variant}` picks one
  palette     {colour name: "RRGGBB"}; shapes name their colours from it (or give RRGGBB)
  skins       {skin: {colour name: "RRGGBB"}}: each skin redraws every part in its palette;
              the first skin is also the default, so the skeleton draws without a skin
  animations  {name: {"duration", "bones": {bone: {"rotate": [[t, deg]...],
               "translate": [[t, x, y]...], "scale": [[t, sx, sy]...]}},
               "slots": {slot: {"attachment": [[t, part or null]...], "color": [[t, "RRGGBBAA"]...]}}}}
  extra_slots [{"name", "bone", "part"?}]: slots shown only by animations (no setup attachment)
A shape is {"shape": "ellipse"|"box"|"rbox"|"poly"|"line", "box": [x0, y0, x1, y1] or
"points": [[x, y]...] as fractions of the part (y down), "color", "outline": false, "width"}.
"""

import copy
import hashlib
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from PIL import Image, ImageDraw

from bundlelib import fail, parse_color, save_png, write_text
from pack_sheet import pack

SUPER = 4
OUTLINE = (34, 30, 28, 255)
VERSION = "3.6.53"


def merge(base, over):
    out = copy.deepcopy(base)
    for key, value in over.items():
        if isinstance(value, dict) and isinstance(out.get(key), dict):
            out[key] = merge(out[key], value)
        else:
            out[key] = copy.deepcopy(value)
    return out


def load_rig(path, template_dir):
    try:
        rig = json.load(open(path, encoding="utf-8"))
    except (OSError, ValueError) as error:
        fail("%s: %s" % (path, error))
    if "template" in rig:
        base_path = os.path.join(template_dir, rig["template"] + ".json")
        rig = merge(load_rig(base_path, template_dir), {k: v for k, v in rig.items() if k != "template"})
    return rig


def resolve_color(name, palette, where):
    if name in palette:
        name = palette[name]
    return parse_color(name, where)


def draw_part(part, palette, where):
    w, h = part["size"]
    image = Image.new("RGBA", (int(w) * SUPER, int(h) * SUPER), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    sw, sh = image.size
    for shape in part.get("shapes", []):
        kind = shape.get("shape", "ellipse")
        fill = resolve_color(shape.get("color", "body"), palette, where)
        outline = OUTLINE if shape.get("outline", True) else None
        width = int(shape.get("width", 1.5) * SUPER)
        if kind in ("ellipse", "box", "rbox"):
            x0, y0, x1, y1 = shape["box"]
            rect = [x0 * (sw - 1), y0 * (sh - 1), x1 * (sw - 1), y1 * (sh - 1)]
            if kind == "ellipse":
                draw.ellipse(rect, fill=fill, outline=outline, width=width)
            elif kind == "box":
                draw.rectangle(rect, fill=fill, outline=outline, width=width)
            else:
                radius = min(rect[2] - rect[0], rect[3] - rect[1]) * 0.3
                draw.rounded_rectangle(rect, radius, fill=fill, outline=outline, width=width)
        elif kind == "poly":
            draw.polygon([(x * (sw - 1), y * (sh - 1)) for x, y in shape["points"]], fill=fill, outline=outline,
                         width=width)
        elif kind == "line":
            draw.line([(x * (sw - 1), y * (sh - 1)) for x, y in shape["points"]], fill=fill, width=width, joint="curve")
        else:
            fail("%s: unknown shape '%s'" % (where, kind))
    return image.resize((int(w), int(h)), Image.LANCZOS)


def timeline(keys, fields, where):
    out = []
    for key in keys:
        if len(key) != len(fields) + 1:
            fail("%s: key %s wants time and %s" % (where, key, ", ".join(fields)))
        entry = {"time": key[0]}
        for field, value in zip(fields, key[1:]):
            entry[field] = value
        out.append(entry)
    return out


def build(rig, name, where):
    palette = rig.get("palette", {})
    parts = copy.deepcopy(rig.get("parts", {}))
    for part_name, variant in rig.get("look", {}).items():
        options = rig.get("variants", {}).get(part_name, {})
        if variant not in options:
            fail("%s: part %s has no variant '%s' (has %s)" % (where, part_name, variant, ", ".join(sorted(options))))
        if part_name not in parts:
            fail("%s: look names an unknown part %s" % (where, part_name))
        parts[part_name]["shapes"] = options[variant]

    bones = rig.get("bones", [])
    bone_names = set()
    for bone in bones:
        if "name" not in bone:
            fail("%s: a bone has no name" % where)
        if bone.get("parent") is not None and bone["parent"] not in bone_names:
            fail("%s: bone %s comes before its parent %s" % (where, bone["name"], bone["parent"]))
        bone_names.add(bone["name"])
    slots = rig.get("slots", []) + rig.get("extra_slots", [])
    for slot in slots:
        if slot.get("bone") not in bone_names:
            fail("%s: slot %s names an unknown bone" % (where, slot.get("name")))
        if slot.get("part") and slot["part"] not in parts:
            fail("%s: slot %s shows an unknown part %s" % (where, slot["name"], slot["part"]))

    skins = rig.get("skins") or {"default": {}}
    skinned = "skins" in rig
    regions = []
    skin_json = {}
    for skin_name, colours in skins.items():
        skin_palette = dict(palette, **colours)
        entries = {}
        for slot in slots:
            for part_name in slot_parts(slot, rig):
                part = parts[part_name]
                region = (skin_name + "/" + part_name) if skinned else part_name
                regions.append((region, draw_part(part, skin_palette, where + " part " + part_name), None, where))
                at = part.get("at", [0, 0])
                entries.setdefault(slot["name"], {})[part_name] = {
                    "path": region, "x": at[0], "y": at[1], "rotation": part.get("rotation", 0),
                    "width": part["size"][0], "height": part["size"][1],
                }
        skin_json[skin_name] = entries
    if skinned:
        first = next(iter(skins))
        skin_json = dict({"default": skin_json[first]}, **skin_json)

    animations = {}
    for anim_name, anim in rig.get("animations", {}).items():
        out = {}
        for bone_name, timelines in anim.get("bones", {}).items():
            if bone_name not in bone_names:
                fail("%s: animation %s moves an unknown bone %s" % (where, anim_name, bone_name))
            entry = {}
            if "rotate" in timelines:
                entry["rotate"] = timeline(timelines["rotate"], ["angle"], where)
            if "translate" in timelines:
                entry["translate"] = timeline(timelines["translate"], ["x", "y"], where)
            if "scale" in timelines:
                entry["scale"] = timeline(timelines["scale"], ["x", "y"], where)
            out.setdefault("bones", {})[bone_name] = entry
        for slot_name, timelines in anim.get("slots", {}).items():
            if slot_name not in {s["name"] for s in slots}:
                fail("%s: animation %s changes an unknown slot %s" % (where, anim_name, slot_name))
            entry = {}
            if "attachment" in timelines:
                entry["attachment"] = timeline(timelines["attachment"], ["name"], where)
            if "color" in timelines:
                entry["color"] = timeline(timelines["color"], ["color"], where)
            out.setdefault("slots", {})[slot_name] = entry
        animations[anim_name] = out

    width, height = rig.get("size", [100, 100])
    skeleton = {
        "skeleton": {"hash": "", "version": VERSION, "width": width, "height": height, "images": ""},
        "bones": [{k: v for k, v in b.items()} for b in bones],
        "slots": [dict({"name": s["name"], "bone": s["bone"]}, **({"attachment": s["part"]} if s in rig.get("slots", [])
                                                                    and s.get("part") else {})) for s in slots],
        "skins": skin_json,
        "animations": animations,
    }
    text = json.dumps(skeleton, indent=1, ensure_ascii=False)
    skeleton["skeleton"]["hash"] = hashlib.sha1(text.encode()).hexdigest()[:16]
    return skeleton, regions


def slot_parts(slot, rig):
    """Every part a slot can show: its setup part and those its animations switch to."""
    names = [slot["part"]] if slot.get("part") else []
    for anim in rig.get("animations", {}).values():
        for key in anim.get("slots", {}).get(slot["name"], {}).get("attachment", []):
            if key[1] and key[1] not in names:
                names.append(key[1])
    return names


def atlas_text(page, size, regions, places):
    lines = ["", page, "size: %d,%d" % size, "format: RGBA8888", "filter: Linear,Linear", "repeat: none"]
    for i, (name, image, _, _) in enumerate(regions):
        x, y = places[i]
        w, h = image.size
        lines += [name, "  rotate: false", "  xy: %d, %d" % (x, y), "  size: %d, %d" % (w, h),
                  "  orig: %d, %d" % (w, h), "  offset: 0, 0", "  index: -1"]
    return "\n".join(lines) + "\n"


def main():
    if len(sys.argv) not in (3, 4):
        fail("usage: make_skeleton.py RIG.json OUT_DIR [TEMPLATE_DIR]")
    rig_path, out_dir = sys.argv[1], sys.argv[2]
    template_dir = sys.argv[3] if len(sys.argv) == 4 else os.path.join(os.path.dirname(rig_path), "templates")
    name = os.path.splitext(os.path.basename(rig_path))[0]
    rig = load_rig(rig_path, template_dir)
    skeleton, regions = build(rig, name, rig_path)
    if not regions:
        fail("%s: the rig draws nothing" % rig_path)
    size, places = pack(regions)
    page = Image.new("RGBA", size, (0, 0, 0, 0))
    for i, (_, image, _, _) in enumerate(regions):
        page.paste(image, places[i])
    save_png(page, os.path.join(out_dir, name + ".png"))
    write_text(os.path.join(out_dir, name + ".atlas"), atlas_text(name + ".png", size, regions, places))
    write_text(os.path.join(out_dir, name + ".json"), json.dumps(skeleton, indent=1, ensure_ascii=False) + "\n")


if __name__ == "__main__":
    main()
