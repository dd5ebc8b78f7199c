#!/usr/bin/env python3
# Generates the gameplay scene, assets/scenes/Gameplay.scene.json, with what it
# needs: the camera template and its spawn puff (assets/resources/Camera), the
# interface pictures, panel sprites and materials (assets/resources/UI) and the
# click sounds. The layout is worked out here; edit this file, not the JSON.
#
# Screen layout at the reference height of 1080 (the canvas matches the height, so
# wider screens only widen the free middle):
#   left column   the saved creature: information, inventory, skills, actions;
#                 the manual-control window opens over its lower end
#   right column  the catalogue: categories, slots, scrolling, recent choices,
#                 the choice and its clear button; it can be folded away
#   bottom        the chosen entry: turning preview, picture, hint and the button
#                 that opens its description; shown while something is chosen
import csv, io, json, os, sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
RES = os.path.join(ROOT, "assets/resources")
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
import icons

def write(path, doc):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        json.dump(doc, f, indent=2, ensure_ascii=False)
        f.write("\n")

def r(v):
    return round(v, 4)

# ---------------------------------------------------------------- look
PANEL = [0.05, 0.07, 0.1, 0.86]
PANEL_SOLID = [0.07, 0.09, 0.13, 1]      # behind the preview (a camera clear colour)
BUTTON = [0.13, 0.17, 0.23, 0.95]
BUTTON_ACCENT = [0.1, 0.36, 0.46, 0.95]
BUTTON_WARN = [0.42, 0.14, 0.13, 0.95]
PAUSED = [0.46, 0.32, 0.08, 0.95]
ACCENT = [0.3, 0.8, 0.95, 1]
TEXT = [0.93, 0.96, 0.99, 1]
TEXT_DIM = [0.62, 0.7, 0.78, 1]
SLOT_BACK = [0.09, 0.12, 0.16, 0.95]
CLEAR = [0, 0, 0, 0]
BUTTON_COLORS = {"normalColor": [1, 1, 1, 1], "highlightedColor": [0.92, 0.97, 1, 1],
                 "pressedColor": [0.62, 0.8, 0.9, 1], "disabledColor": [0.55, 0.55, 0.6, 0.45]}
FONT = 28          # nothing smaller anywhere
TITLE = 30
PAD = 16
RADIUS = 18

# ---------------------------------------------------------------- map and camera
# The Lab (tools/lab/lab_gen.py): rooms along x from -77 to 132, storeys with floors
# at y -27, -9 and 9 under a roof at 27, floors from z 30 to the back walls at 80.
# The camera stays at z 0 and pans in x and y; these bounds keep the middle of the
# view on the building at any zoom.
CAMERA_BOUNDS = {"minXdist": -60.0, "maxXdist": 115.0, "minYdist": -24.0, "maxYdist": 18.0}
MAIN_LAYERS_SHOWN = -1 & ~(1 << 5)       # everything but "UI", which holds the preview model
DRAG_LAYERS = (1 << 0) | (1 << 10) | (1 << 14)   # Default, Walls, Floor: what a dragged thing is pulled along
PREVIEW_LAYER = 5
PREVIEW_POS = [0.0, 2000.0, 0.0]         # far above the map, seen only by the preview camera

CLICK_SOUNDS = ["Sounds/Click", "Sounds/UiTick", "Sounds/UiConfirm", "Sounds/UiBump"]
SOUND_CLICK, SOUND_SCROLL, SOUND_CHOOSE, SOUND_TOP = 0, 1, 2, 3

# ---------------------------------------------------------------- catalogue content
PEOPLE = ["D-class", "Scientist", "Security", "MTF", "Chaos", "Aggressive"]
LISTS = {
    "NPCArray": ["People/" + n for n in PEOPLE],
    "OBXArray": ["OBX/OBX-173"],
    "WeaponsArray": ["Weapons/Pistol", "Weapons/Shotgun", "Weapons/Rifle"],
    "ToolsArray": ["Tools/Medkit", "Tools/AmmoBox"],
    "MapsArray": [],
}

def lab_props():
    # The Lab's movable props: its templates tagged "Interactable", in name order.
    folder = os.path.join(RES, "Maps/Lab")
    out = []
    for f in sorted(os.listdir(folder)):
        if f.startswith("Lab") and f.endswith(".template.json"):
            with open(os.path.join(folder, f)) as fh:
                obj = json.load(fh).get("object", {})
            if obj.get("tag") == "Interactable":
                out.append("Maps/Lab/" + f[: -len(".template.json")])
    return out

def template_exists(path):
    return os.path.exists(os.path.join(RES, path + ".template.json"))

# ---------------------------------------------------------------- captions
# Every caption is a line of the menu table, found by its key (first cell).
MENU = "Localization/Menu"
CAPTIONS = {
    "catalogue": "Catalogue", "prop": "Props", "npc": "People", "obx": "OBX", "weapons": "Weapons",
    "tools": "Tools", "maps": "Maps", "recent": "Recent", "clear": "Clear", "inventory": "Inventory",
    "skills": "Skills", "manual": "Manual control", "tutor": "Tap any surface to place the chosen object",
    "close": "Close", "description": "Description",
}
MENU_KEYS = {
    "catalogue": "catalogue", "prop": "props", "npc": "people", "obx": "obx", "weapons": "weapons",
    "tools": "tools", "maps": "maps", "recent": "recent", "clear": "clear", "inventory": "inventory",
    "skills": "skills", "manual": "manual control", "tutor": "placing hint", "close": "close",
    "description": "description",
}

def menu_lines():
    path = os.path.join(RES, MENU + ".csv")
    if not os.path.exists(path):
        return {}
    with open(path, encoding="utf-8") as f:
        rows = f.read().split("\n")
    # key -> (line, English cell)
    return {row.split(";")[0]: (i, row.split(";")[1]) for i, row in enumerate(rows) if row.count(";") >= 4}

LINES = menu_lines()
MISSING_CAPTIONS = []

def caption_component(key):
    if MENU_KEYS[key] in LINES:
        return {"type": "Localizator_OBX", "LocalizatorMode": "menu", "CsvFile": MENU,
                "lineToRead": LINES[MENU_KEYS[key]][0]}
    MISSING_CAPTIONS.append(key)
    return None

# ---------------------------------------------------------------- sprites
SPRITES = {}

def panel_sprite(w, h, rad=RADIUS):
    key = f"Panels/Round{int(w)}x{int(h)}r{rad}"
    SPRITES[key] = ("fill", int(w), int(h), rad)
    return "UI/" + key

def outline_sprite(w, h, rad=RADIUS, width=3):
    key = f"Panels/Edge{int(w)}x{int(h)}r{rad}"
    SPRITES[key] = ("edge", int(w), int(h), rad, width)
    return "UI/" + key

# ---------------------------------------------------------------- elements
def rt(anchor_min, anchor_max, pivot, pos, size):
    return {"type": "RectTransform", "anchorMin": anchor_min, "anchorMax": anchor_max, "pivot": pivot,
            "anchoredPosition": [r(pos[0]), r(pos[1])], "sizeDelta": [r(size[0]), r(size[1])]}

def tl(x, y, w, h):
    # x, y from the parent's top left corner, y downwards.
    return rt([0, 1], [0, 1], [0, 1], (x, -y), (w, h))

def tr(x, y, w, h):
    # x, y from the parent's top right corner to this element's top right corner.
    return rt([1, 1], [1, 1], [1, 1], (-x, -y), (w, h))

def bl(x, y, w, h):
    # x, y from the parent's bottom left corner, y upwards.
    return rt([0, 0], [0, 0], [0, 0], (x, y), (w, h))

def stretch(inset=0):
    return rt([0, 0], [1, 1], [0.5, 0.5], (0, 0), (-2 * inset, -2 * inset))

def node(name, comps, children=None, active=True, **extra):
    o = {"name": name, "components": [c for c in comps if c]}
    if children:
        o["children"] = children
    if not active:
        o["active"] = False
    o.update(extra)
    return o

def text(content, size=FONT, align="MiddleLeft", colour=TEXT, wrap=True):
    return {"type": "Text", "text": content, "fontSize": size, "alignment": align, "color": colour,
            "wrap": wrap, "raycastTarget": False}

def image(colour, sprite=None, raycast=False):
    c = {"type": "Image", "color": colour, "raycastTarget": raycast}
    if sprite:
        c["sprite"] = sprite
    return c

def label(name, placement, key=None, literal=None, **kw):
    # A caption: the menu line of `key`, showing its English cell until the line is
    # read (a test compares the two, so stale line numbers are caught).
    content = (LINES[MENU_KEYS[key]][1] if MENU_KEYS[key] in LINES else CAPTIONS[key]) if key else (literal or "")
    return node(name, [placement, text(content, **kw), caption_component(key) if key else None])

def call(target, component, method, arg=None):
    c = {"target": target, "component": component, "method": method}
    if isinstance(arg, bool):
        c.update({"argument": "Bool", "boolArgument": arg})
    elif isinstance(arg, int):
        c.update({"argument": "Int", "intArgument": arg})
    return c

def show(target, on=True):
    return call(target, "SceneObject", "SetActive", on)

CAMERA = "Gameplay Camera"

def sound(index):
    return call(CAMERA, "SoundOnClick", "PlaySound", index)

def button(name, placement, w, h, calls, caption=None, colour=BUTTON, extra=(), children=(), size=FONT,
           align="MiddleCenter"):
    kids = []
    if caption:
        kids.append(label("Label", stretch(6), caption, size=size, align=align, wrap=False))
    kids.extend(children)
    return node(name, [placement, image(colour, panel_sprite(w, h, 12), True),
                       {"type": "Button", "colors": BUTTON_COLORS, "onClick": {"calls": calls}}, *extra], kids)

def panel(name, placement, w, h, children, extra=(), active=True, colour=PANEL, edge=True):
    kids = []
    if edge:
        kids.append(node("Edge", [stretch(), image([ACCENT[0], ACCENT[1], ACCENT[2], 0.35], outline_sprite(w, h, RADIUS, 2))]))
    kids.extend(children)
    return node(name, [placement, image(colour, panel_sprite(w, h), True), *extra], kids, active=active)

def title(key, w, y=PAD - 4):
    return label("Title", tl(PAD, y, w - 2 * PAD, 40), key, size=TITLE, colour=ACCENT)

# ---------------------------------------------------------------- left column
LEFT_W = 420
CANVAS = "HUD"

def cross_button(name, placement, w, h, calls):
    return button(name, placement, w, h, calls, children=[node("Icon", [stretch(10), image(TEXT, "UI/Cross")])])

def creature_panel(y):
    h = 200
    info = node("Information", [tl(PAD, PAD, LEFT_W - 2 * PAD - 56, h - 2 * PAD),
                                text("Select random man", align="UpperLeft", colour=TEXT), {"type": "Infos"}])
    # Forgets the saved creature, so the next creature touched is saved instead.
    forget = cross_button("Forget", tr(PAD - 4, PAD - 4, 48, 44), 48, 44,
                          [call(CAMERA, "CamMove_v2", "ClearReservedObj"), sound(SOUND_CLICK)])
    return panel("Creature", tl(PAD, y, LEFT_W, h), LEFT_W, h, [info, forget]), h

def inventory_panel(y):
    size, cols = 64, 5
    gap = (LEFT_W - 2 * PAD - cols * size) / (cols - 1)
    h = 52 + 2 * size + 10 + PAD
    slots = []
    for i in range(10):
        cx, cy = i % cols, i // cols
        slots.append(node(f"Slot {i}", [tl(PAD + cx * (size + gap), 52 + cy * (size + 10), size, size),
                                         image([1, 1, 1, 1], "UI/Icons/Item")]))
    # Item_slots takes its ten images from its children 0..9. An item without an icon
    # of its own keeps the parcel the slot starts with.
    grid = node("Slots", [tl(0, 0, LEFT_W, h),
                          {"type": "Item_slots", "_sourca": ["UI/Icons/KeyCard", "UI/Icons/Money",
                                                             "UI/Icons/Cigarette", "UI/Icons/Beer"]}], slots)
    refresh = button("Refresh", tr(PAD, PAD - 6, 44, 40), 44, 40,
                     [call(f"{CANVAS}/Left/Inventory/Slots", "Item_slots", "SlotsUpdate"), sound(SOUND_CLICK)],
                     children=[node("Icon", [stretch(8), image(TEXT_DIM, "UI/Refresh")])])
    return panel("Inventory", tl(PAD, y, LEFT_W, h), LEFT_W, h, [title("inventory", LEFT_W), grid, refresh]), h

def skills_panel(y):
    rows, rh = 3, 56
    h = 52 + rows * rh + (rows - 1) * 8 + PAD
    items = []
    for i in range(rows):
        items.append(button(f"Skill {i}", tl(0, i * (rh + 8), LEFT_W - 2 * PAD, rh), LEFT_W - 2 * PAD, rh, [],
                            colour=BUTTON_ACCENT, size=FONT,
                            children=[node("Label", [stretch(8), text("", align="MiddleCenter", wrap=False)])]))
    lst = node("Rows", [tl(PAD, 52, LEFT_W - 2 * PAD, rows * rh + (rows - 1) * 8), {"type": "SkillsList"}], items)
    return panel("Skills", tl(PAD, y, LEFT_W, h), LEFT_W, h, [title("skills", LEFT_W), lst]), h

MANUAL = f"{CANVAS}/Manual control"

def left_column():
    y = PAD
    kids = []
    for make in (creature_panel, inventory_panel, skills_panel):
        p, h = make(y)
        kids.append(p)
        y += h + 12
    bh = 56
    kids.append(button("Manual control", tl(PAD, y, LEFT_W, bh), LEFT_W, bh,
                       [show(MANUAL, True), call(f"{CANVAS}/Left/Inventory/Slots", "Item_slots", "SlotsUpdate"),
                        sound(SOUND_CLICK)], "manual", colour=BUTTON_ACCENT))
    return node("Left", [stretch()], kids)

def manual_window():
    w, h = LEFT_W, 300
    stick = 220
    joystick = node("Joystick", [bl((w - stick) / 2, PAD, stick, stick), image([1, 1, 1, 0.9], "UI/JoystickBase", True),
                                 {"type": "Joystick", "handleRange": 1, "deadZone": 0.05},
                                 {"type": "Movement_joystick"}],
                    [node("Knob", [rt([0.5, 0.5], [0.5, 0.5], [0.5, 0.5], (0, 0), (100, 100)),
                                   image(ACCENT, "UI/JoystickKnob")])])
    close = cross_button("Close", tr(PAD - 4, PAD - 4, 48, 44), 48, 44, [show(MANUAL, False), sound(SOUND_CLICK)])
    # The stick shows only while the saved creature can walk.
    return panel("Manual control", bl(PAD, PAD, w, h), w, h, [title("manual", w), joystick, close],
                 extra=[{"type": "CamV2SpawnLocker", "lockerMode": "Manual_movement"},
                        {"type": "EnableJoystickBySavedObj", "joystick": f"{MANUAL}/Joystick"}],
                 active=False)

# ---------------------------------------------------------------- right column
RIGHT_W = 560
CAT = f"{CANVAS}/Catalogue"
DETAILS = f"{CANVAS}/Chosen"
ABOUT = f"{CANVAS}/Description"
PREVIEW = "Preview"
SLOT_COLS, SLOT_ROWS = 2, 4
RECENT = 6
LISTS_OBJ = "Catalogue"

def refresh_chosen():
    # Re-enabling the chosen-entry panel loads the picture of the new choice; an open
    # description belongs to the old one and closes.
    return [show(DETAILS, False), show(DETAILS, True), show(ABOUT, False), show(PREVIEW, True),
            call(f"{PREVIEW}/Model", "ViewModel", "CheckBroObject")]

def catalogue_panel():
    w, h = RIGHT_W, 1048
    inner = w - 2 * PAD
    kids = [title("catalogue", w)]
    kids.append(cross_button("Fold", tr(PAD - 4, PAD - 4, 48, 44), 48, 44,
                             [show(CAT, False), show(f"{CANVAS}/Open catalogue", True), sound(SOUND_CLICK)]))
    # Categories, three by two.
    modes = [("Prop", "prop", "SetProp_MODE"), ("NPC", "npc", "SetNPC_MODE"), ("OBX", "obx", "SetOBX_MODE"),
             ("Weapons", "weapons", "SetWEAPONS_MODE"), ("Tools", "tools", "SetTOOLS_MODE"),
             ("Maps", "maps", "SetMAPS_MODE")]
    # Two columns, so the longest translation ("Инструменты") fits on one line.
    cols, gap = 2, 8
    cw, ch = (inner - (cols - 1) * gap) / cols, 50
    rows = (len(modes) + cols - 1) // cols
    y = 62
    cats = []
    for i, (name, key, method) in enumerate(modes):
        x, yy = (i % cols) * (cw + gap), (i // cols) * (ch + gap)
        cats.append(button(name, tl(x, yy, cw, ch), cw, ch,
                           [call(f"{CAT}/Categories", "SetArrayMode_HUD", method), sound(SOUND_CLICK)], key,
                           colour=BUTTON_ACCENT))
    kids.append(node("Categories", [tl(PAD, y, inner, rows * ch + (rows - 1) * gap), {"type": "SetArrayMode_HUD"}], cats))
    y += rows * ch + (rows - 1) * gap + 12
    # Slots.
    sw, sh = (inner - 8) / SLOT_COLS, 96
    slots = []
    for i in range(SLOT_COLS * SLOT_ROWS):
        x, yy = (i % SLOT_COLS) * (sw + 8), (i // SLOT_COLS) * (sh + 8)
        path = f"{CAT}/Slots/Slot {i}"
        calls = [call(path, "Instance_BTN", "OnClick")] + refresh_chosen() + [
            call(LISTS_OBJ, "SPAWN_lists", "SelectObject", i), sound(SOUND_CHOOSE)]
        # The label must be the first child (the slot and its picture read it).
        slots.append(node(f"Slot {i}", [tl(x, yy, sw, sh), image(SLOT_BACK, panel_sprite(sw, sh, 12), True),
                                         {"type": "Button", "colors": BUTTON_COLORS, "onClick": {"calls": calls}},
                                         {"type": "Instance_BTN", "SlotID": i}],
                          [node("Label", [tl(8, sh - 38, sw - 16, 34), text("Empty ID", align="MiddleCenter", wrap=False)]),
                           node("Picture", [tl((sw - 56) / 2, 6, 56, 56), image([1, 1, 1, 1]),
                                            {"type": "LocalPictureLoadBTNInst"}])]))
    grid_h = SLOT_ROWS * sh + (SLOT_ROWS - 1) * 8
    kids.append(node("Slots", [tl(PAD, y, inner, grid_h)], slots))
    y += grid_h + 12
    # Scrolling and the offset.
    bw, bh = 96, 52
    kids.append(button("Up", tl(PAD, y, bw, bh), bw, bh, [call(f"{CAT}/Up", "BTN_UpToDown", "ArraySetUp")],
                       extra=[{"type": "BTN_UpToDown", "whatSoundPlayByCameraMain": SOUND_SCROLL,
                               "offsetScale": SLOT_COLS, "delaySpeed": 60}],
                       children=[node("Icon", [stretch(10), image(TEXT, "UI/ArrowUp")])]))
    kids.append(button("Down", tl(w - PAD - bw, y, bw, bh), bw, bh, [call(f"{CAT}/Down", "BTN_UpToDown", "ArraySetDown")],
                       extra=[{"type": "BTN_UpToDown", "whatSoundPlayByCameraMain": SOUND_SCROLL,
                               "offsetScale": SLOT_COLS, "delaySpeed": 60}],
                       children=[node("Icon", [stretch(10), image(TEXT, "UI/ArrowDown")])]))
    kids.append(node("Offset", [tl(PAD + bw, y, inner - 2 * bw, bh), text("Offset : 0", align="MiddleCenter", colour=TEXT_DIM),
                                {"type": "ListNumb_UI"}]))
    y += bh + 14
    # Recent choices.
    kids.append(label("Recent title", tl(PAD, y, inner, 36), "recent", size=TITLE, colour=ACCENT))
    y += 42
    rw, rh = (inner - 8) / 2, 44
    recent = []
    for i in range(RECENT):
        x, yy = (i % 2) * (rw + 8), (i // 2) * (rh + 8)
        calls = [call(LISTS_OBJ, "SPAWN_lists", "SelectByLastObjectList", i)] + refresh_chosen() + [sound(SOUND_CHOOSE)]
        recent.append(node(f"Recent {i}", [tl(x, yy, rw, rh), image(BUTTON, panel_sprite(rw, rh, 12), True),
                                            {"type": "Button", "colors": BUTTON_COLORS, "onClick": {"calls": calls}}],
                           [node("Label", [stretch(8), text("", align="MiddleCenter", colour=TEXT_DIM, wrap=False)])]))
    recent_h = 3 * rh + 2 * 8
    kids.append(node("Recent", [tl(PAD, y, inner, recent_h),
                                {"type": "LastObjectsList", "buttons": [f"{CAT}/Recent/Recent {i}" for i in range(RECENT)]}],
                     recent))
    y += recent_h + 14
    # The choice and its clear button.
    kids.append(node("Choice", [tl(PAD, y, inner, 40), text("//[ Object ]\\\\", align="MiddleCenter", colour=ACCENT, wrap=False),
                                {"type": "SelectedObj_texter", "textTutor": f"{DETAILS}/Panel/Hint"},
                                {"type": "text_canspawn", "texterUI_lockerTouch": f"{DETAILS}/Panel/Hint"}]))
    y += 46
    kids.append(button("Clear", tl(PAD, y, inner, 52), inner, 52,
                       [call(LISTS_OBJ, "SPAWN_lists", "EraseSelectedObj"), show(DETAILS, False), show(PREVIEW, False),
                        show(ABOUT, False),
                        sound(SOUND_CLICK)], "clear", colour=BUTTON_WARN,
                       extra=[{"type": "SelectObjButtonEraser"}]))
    y += 52 + PAD
    assert y <= h, f"catalogue panel content is {y} high, the panel {h}"
    return panel("Catalogue", tr(PAD, PAD, w, h), w, h, kids)

def open_catalogue_button():
    w, h = 300, 64
    return button("Open catalogue", tr(PAD, PAD, w, h), w, h,
                  [show(CAT, True), show(f"{CANVAS}/Open catalogue", False), sound(SOUND_CLICK)], "catalogue",
                  colour=BUTTON_ACCENT, size=TITLE) | {"active": False}

# ---------------------------------------------------------------- chosen entry
PREVIEW_SIZE = 220
CHOSEN_X = PAD + LEFT_W + 16                 # just right of the left column
CHOSEN_W = 470

def preview_rect():
    # The preview camera's viewport, as fractions of the screen: the same box as the
    # frame below, whose horizontal anchors are those fractions and whose height is
    # fixed in canvas units (the canvas matches the screen's height).
    return [r(CHOSEN_X / 1920), r(PAD / 1080), r(PREVIEW_SIZE / 1920), r(PREVIEW_SIZE / 1080)]

def chosen_panel():
    h = PREVIEW_SIZE
    inner = CHOSEN_W - 2 * PAD
    x0, x1 = CHOSEN_X / 1920, (CHOSEN_X + PREVIEW_SIZE) / 1920
    # The interface is drawn over the cameras, so the frame is hollow.
    frame = node("Preview frame", [rt([r(x0), 0], [r(x1), 0], [0, 0], (0, PAD), (0, PREVIEW_SIZE)),
                                   image(ACCENT, outline_sprite(PREVIEW_SIZE, PREVIEW_SIZE, 14, 3))])
    kids = [
        node("Picture", [tl(PAD, PAD, 96, 96), image([1, 1, 1, 1], "UI/Unknown"), {"type": "ReadPictureObject"}]),
        label("Hint", tl(PAD + 110, PAD, inner - 110, 96), "tutor", colour=TEXT_DIM, align="MiddleLeft"),
        button("Read", tl(PAD, h - PAD - 60, inner, 60), inner, 60,
               [show(ABOUT, True), sound(SOUND_CLICK)], "description", colour=BUTTON_ACCENT),
    ]
    body = panel("Panel", rt([r(x1), 0], [r(x1), 0], [0, 0], (10, PAD), (CHOSEN_W, h)), CHOSEN_W, h, kids)
    return node("Chosen", [stretch()], [frame, body], active=False)

def description_window():
    # A window over the middle of the view: opening it reads the description of the
    # current choice in the current language; the world waits while it is open.
    w, h = 760, 440
    inner = w - 2 * PAD
    kids = [title("description", w),
            cross_button("Close", tr(PAD - 4, PAD - 4, 48, 44), 48, 44, [show(ABOUT, False), sound(SOUND_CLICK)]),
            node("Text", [tl(PAD, 64, inner, h - 64 - PAD), text("", align="UpperLeft", colour=TEXT),
                          {"type": "Localizator_OBX", "LocalizatorMode": "descriptions"}])]
    return panel("Description", rt([0.5, 0.5], [0.5, 0.5], [0.5, 0.5], (0, 40), (w, h)), w, h, kids,
                 extra=[{"type": "CamV2SpawnLocker", "lockerMode": "Default"}], active=False)

# ---------------------------------------------------------------- pointer layer
def overlay():
    marker = node("Touch marker", [rt([0.5, 0.5], [0.5, 0.5], [0.5, 0.5], (0, 0), (96, 96)),
                                   image([1, 1, 1, 0], "UI/TouchMarker"),
                                   {"type": "Cursor2", "idOfTouch": 0, "ThisCamera": CAMERA,
                                    "CanvasRect": f"{CANVAS}/Overlay"}],
                  [node("Mode", [rt([0.5, 0], [0.5, 0], [0.5, 1], (0, -6), (360, 40)),
                                 text("", align="UpperCenter", wrap=False)])])
    pointer = node("Pointer", [rt([0.5, 0.5], [0.5, 0.5], [0, 1], (0, 0), (40, 40)),
                               image([1, 1, 1, 0.9], "UI/Pointer"),
                               {"type": "Cursor_move", "m_ParentRect": f"{CANVAS}/Overlay", "m_Camera": CAMERA,
                                "m_ImageRect": f"{CANVAS}/Overlay/Pointer",
                                "m_Sprite": ["UI/Pointer", "UI/PointerAim"]}])
    return node("Overlay", [stretch()], [marker, pointer])

# ---------------------------------------------------------------- time controls
# A canvas of its own, after the interface: the time bar at the top centre and the
# frame-time read-out in the bottom left corner. TimeBar and FrameTimeReadout size
# both in dp at run time; the sizes written here are those on a 160 dpi screen 720
# pixels high (1 dp = 1.5 units at the reference height).
TIME = "Time controls"
TIME_BAR = f"{TIME}/Time bar"
SPEED_LABELS = ["\u00bc\u00d7", "\u00bd\u00d7", "1\u00d7", "2\u00d7", "4\u00d7"]   # 1/4x 1/2x 1x 2x 4x

def time_controls():
    dp = 1.5
    bw, bh, gap, pad = 56 * dp, 48 * dp, 4 * dp, 6 * dp
    def at(i):
        return rt([0, 0.5], [0, 0.5], [0, 0.5], (pad + i * (bw + gap), 0), (bw, bh))
    centre = lambda size: rt([0.5, 0.5], [0.5, 0.5], [0.5, 0.5], (0, 0), (size, size))
    pause_icon = node("Pause icon", [centre(24 * dp)], [
        node("Left", [rt([0.18, 0.05], [0.4, 0.95], [0.5, 0.5], (0, 0), (0, 0)), image(TEXT)]),
        node("Right", [rt([0.6, 0.05], [0.82, 0.95], [0.5, 0.5], (0, 0), (0, 0)), image(TEXT)])])
    play_icon = node("Play icon", [centre(24 * dp), image(TEXT, "UI/ArrowUp")], active=False,
                     rotation=[0, 0, -90])
    buttons = [button("Pause", at(0), bw, bh, [call(TIME_BAR, "TimeBar", "Pause"), sound(0)],
                      children=[pause_icon, play_icon])]
    for i, caption in enumerate(SPEED_LABELS):
        buttons.append(button(f"Speed {i}", at(i + 1), bw, bh,
                              [call(TIME_BAR, "TimeBar", "SetSpeed", i), sound(0)],
                              children=[label("Label", stretch(4), literal=caption, size=20 * dp,
                                              align="MiddleCenter", wrap=False)]))
    n = len(buttons)
    bar_w, bar_h = 2 * pad + n * bw + (n - 1) * gap, 2 * pad + bh
    bar = node("Time bar", [rt([0.5, 1], [0.5, 1], [0.5, 1], (0, -PAD), (bar_w, bar_h)),
                            image(PANEL, panel_sprite(bar_w, bar_h, 12), True),
                            {"type": "TimeBar", "buttons": [f"{TIME_BAR}/{b['name']}" for b in buttons],
                             "pauseIcon": f"{TIME_BAR}/Pause/Pause icon", "playIcon": f"{TIME_BAR}/Pause/Play icon",
                             "buttonColor": BUTTON, "chosenColor": BUTTON_ACCENT, "pausedColor": PAUSED}],
               buttons)
    fw, fh = (10 * 16 + 12) * dp, (2.6 * 16 + 12) * dp
    readout_panel = node("Panel", [stretch(), image(PANEL, panel_sprite(fw, fh, 12))],
                         [node("Label", [stretch(6 * dp), text("", size=16 * dp, align="MiddleLeft", wrap=False)])],
                         active=False)
    readout = node("Frame time", [bl(PAD, PAD, fw, fh),
                                  {"type": "FrameTimeReadout", "panel": f"{TIME}/Frame time/Panel",
                                   "label": f"{TIME}/Frame time/Panel/Label"}], [readout_panel])
    return node(TIME, [{"type": "Canvas", "referenceResolution": [1920, 1080], "matchWidthOrHeight": 1,
                        "sortingOrder": 9}], [bar, readout])

# ---------------------------------------------------------------- the scene
def hud():
    kids = [left_column(), manual_window(), catalogue_panel(), open_catalogue_button(), chosen_panel(),
            description_window(), overlay()]
    return node(CANVAS, [{"type": "Canvas", "referenceResolution": [1920, 1080], "matchWidthOrHeight": 1,
                          "sortingOrder": 10}], kids)

def catalogue_lists():
    lists = dict(LISTS)
    lists["PropsArray"] = lab_props()
    missing = [p for ps in lists.values() for p in ps if not template_exists(p)]
    for p in missing:
        print("gameplay_gen: no template", p, "- left out of the catalogue")
    comp = {"type": "SPAWN_lists", "ErrorModel": "UI/ErrorModel"}
    for field, paths in lists.items():
        comp[field] = [p for p in paths if p not in missing]
    return node(LISTS_OBJ, [comp])

def preview_rig():
    cam = node("Camera", [{"type": "Camera", "fieldOfView": 30, "nearClipPlane": 1, "farClipPlane": 60, "depth": 10,
                           "rect": preview_rect(), "clearFlags": "SolidColor", "backgroundColor": PANEL_SOLID,
                           "cullingMask": 1 << PREVIEW_LAYER}], position=[0, 1.5, -22])
    model = node("Model", [{"type": "MeshFilter", "mesh": "builtin:Cube"},
                           {"type": "MeshRenderer", "materials": ["UI/Preview"], "castShadows": False},
                           # Seen 22 units off through 30 degrees: 3.7 of the model's units across.
                           {"type": "ViewModel", "fitDiagonal": 3.0}], layer="UI", position=[0, 0, 0],
                  scale=[3.2, 3.2, 3.2])
    return node(PREVIEW, [], [cam, model], active=False, position=PREVIEW_POS)

def scene():
    return {"format": 1, "objects": [
        node("Map", [{"type": "AdditiveScenes", "scenes": ["Lab"]}]),
        {"template": "Camera/GameplayCamera", "name": CAMERA, "position": [0, 0, 0]},
        catalogue_lists(),
        preview_rig(),
        hud(),
        time_controls(),
    ]}

# ---------------------------------------------------------------- templates
def camera_template():
    fader = node("Fader canvas", [{"type": "Canvas", "referenceResolution": [1920, 1080], "sortingOrder": 100}],
                 [node("Fader", [stretch(), image([0, 0, 0, 0])])])
    return {"format": 1, "object": {
        "name": "GameplayCamera", "tag": "MainCamera",
        "components": [
            {"type": "Camera", "fieldOfView": 70, "nearClipPlane": 0.5, "farClipPlane": 700,
             "backgroundColor": [0.05, 0.07, 0.12, 1], "cullingMask": MAIN_LAYERS_SHOWN},
            {"type": "CamMove_v2", **CAMERA_BOUNDS, "SpawningEffect": "Camera/SpawnEffect",
             "layersToIgnore": DRAG_LAYERS, "faderImg": "Fader canvas/Fader"},
            {"type": "TemporalAntialiasing", "jitterSpread": 0.6, "feedback": 0.85},
            {"type": "IfEnabledCameraShaking"},
            {"type": "AudioSource", "playOnAwake": False, "spatialBlend": 0, "volume": 0.8},
            {"type": "SoundOnClick", "samples": CLICK_SOUNDS},
            {"type": "SearchAlivesCamera"},
            {"type": "Raycast_mouse"},
        ],
        "children": [fader]}}

def spawn_effect_template():
    return {"format": 1, "object": {
        "name": "SpawnEffect",
        "components": [
            {"type": "ParticleSystem", "startColor": [0.55, 0.9, 1, 0.9], "endColor": [0.2, 0.5, 1, 0],
             "startSize": 2.4, "endSize": 0.4, "startLifetime": 0.7, "startSpeed": 13, "gravityModifier": 0,
             "emissionRate": 0, "burstCount": 36, "maxParticles": 48, "coneAngle": 85, "shapeRadius": 1.5,
             "looping": False, "duration": 0.1, "playOnAwake": True, "additive": True},
            {"type": "Lifetime", "minSeconds": 1.2, "maxSeconds": 1.2},
        ]}}

def error_model_template():
    return {"format": 1, "object": {
        "name": "ErrorModel",
        "components": [{"type": "MeshFilter", "mesh": "builtin:Cube"},
                       {"type": "MeshRenderer", "materials": ["UI/ErrorModel"]}]}}

SOUNDS = {
    # A dry tick for each scrolled entry.
    "UiTick": {"format": 1, "length": 0.03, "layers": [
        {"wave": "sine", "frequency": 2600, "frequencyEnd": 1900,
         "envelope": {"attack": 0.0005, "decay": 0.02, "sustain": 0, "release": 0.005}},
        {"wave": "noise", "volume": 0.3, "envelope": {"attack": 0.0005, "decay": 0.008, "sustain": 0, "release": 0.002},
         "filter": {"type": "highpass", "cutoff": 4000}}]},
    # Two rising notes: an entry chosen.
    "UiConfirm": {"format": 1, "length": 0.16, "layers": [
        {"wave": "triangle", "frequency": 880, "duration": 0.07,
         "envelope": {"attack": 0.002, "decay": 0.05, "sustain": 0.2, "release": 0.02}},
        {"wave": "triangle", "frequency": 1320, "start": 0.06, "duration": 0.09,
         "envelope": {"attack": 0.002, "decay": 0.07, "sustain": 0.1, "release": 0.03}}]},
    # A low, soft knock: the list is already at the top.
    "UiBump": {"format": 1, "length": 0.14, "layers": [
        {"wave": "sine", "frequency": 170, "frequencyEnd": 70,
         "envelope": {"attack": 0.001, "decay": 0.11, "sustain": 0, "release": 0.02}},
        {"wave": "noise", "volume": 0.4, "envelope": {"attack": 0.001, "decay": 0.03, "sustain": 0, "release": 0.01},
         "filter": {"type": "lowpass", "cutoff": 600}}]},
}

def materials():
    return {
        "UI/Preview": {"format": 1, "shader": "lit", "color": [0.55, 0.78, 0.9, 1]},
        "UI/ErrorModel": {"format": 1, "shader": "lit", "color": [0.9, 0.3, 0.75, 1]},
    }

def main():
    doc = scene()
    write(os.path.join(ROOT, "assets/scenes/Gameplay.scene.json"), doc)
    write(os.path.join(RES, "Camera/GameplayCamera.template.json"), camera_template())
    write(os.path.join(RES, "Camera/SpawnEffect.template.json"), spawn_effect_template())
    write(os.path.join(RES, "UI/ErrorModel.template.json"), error_model_template())
    for path, mat in materials().items():
        write(os.path.join(RES, path + ".material.json"), mat)
    for name, recipe in SOUNDS.items():
        write(os.path.join(RES, "Sounds", name + ".sound.json"), recipe)
    icons.write_all(RES)
    panels = os.path.join(RES, "UI/Panels")
    if os.path.isdir(panels):
        for f in os.listdir(panels):    # sizes that are no longer used
            os.remove(os.path.join(panels, f))
    for key, style in SPRITES.items():
        path = os.path.join(RES, "UI", key + ".png")
        if style[0] == "fill":
            icons.panel(path, style[1], style[2], style[3])
        else:
            icons.panel_outline(path, style[1], style[2], style[3], style[4])
    if MISSING_CAPTIONS:
        print("gameplay_gen: no menu line for", ", ".join(sorted(set(MISSING_CAPTIONS))), "- shown in English")

if __name__ == "__main__":
    main()
