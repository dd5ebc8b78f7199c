#!/usr/bin/env python3
# Generates the gameplay scene, assets/scenes/Gameplay.scene.json, with what it
# needs: the camera template and its spawn puff (assets/resources/Camera), the
# interface pictures, panel sprites and materials (assets/resources/UI) and the
# click sounds. The layout is worked out here; edit this file, not the JSON.
#
# The interface canvas is in dp (1/160 inch, times the player's interface scale),
# so a 48-unit button is a 48 dp touch target on every screen. Panels carry a
# DockPanel and the canvas's DockLayout places them each frame inside the safe area:
#   left column   the saved creature, its inventory and skills (each folds to a
#                 tab), the manual-control button and the view settings' gear
#   right column  the catalogue (categories, slots, scrolling, the choice and its
#                 clear button) and its recent choices; in portrait these form a
#                 sheet along the bottom
#   the middle    the manual-control window (lower left), the chosen entry
#                 (bottom centre), the description and the view settings
# Panels that do not fit fold away, the least recently opened first.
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
# Sizes in dp. Text is never under 16 dp, so it stays at 12 dp or more at the
# smallest interface scale (75 %); every button is at least 48 dp each way.
FONT = 16
SMALL = 16
TITLE = 18
BTN = 48
TAB_W = 150
PAD = 8
RADIUS = 10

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
    "close": "Close", "description": "Description", "creature": "Creature", "view settings": "View",
    "interface scale": "Interface", "frame time": "Frame time", "pan glide": "Pan glide",
}
MENU_KEYS = {
    "catalogue": "catalogue", "prop": "props", "npc": "people", "obx": "obx", "weapons": "weapons",
    "tools": "tools", "maps": "maps", "recent": "recent", "clear": "clear", "inventory": "inventory",
    "skills": "skills", "manual": "manual control", "tutor": "placing hint", "close": "close",
    "description": "description", "creature": "creature", "view settings": "view settings",
    "interface scale": "interface scale", "frame time": "frame time", "pan glide": "pan glide",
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

# Drawn at twice their size in dp, as phones show a dp as two to three pixels.
def panel_sprite(w, h, rad=RADIUS):
    w, h, rad = int(2 * w), int(2 * h), 2 * rad
    key = f"Panels/Round{w}x{h}r{rad}"
    SPRITES[key] = ("fill", w, h, rad)
    return "UI/" + key

def outline_sprite(w, h, rad=RADIUS, width=2):
    w, h, rad, width = int(2 * w), int(2 * h), 2 * rad, 2 * width
    key = f"Panels/Edge{w}x{h}r{rad}"
    SPRITES[key] = ("edge", w, h, rad, width)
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
           align="MiddleCenter", literal_caption=None):
    kids = []
    if caption or literal_caption:
        kids.append(label("Label", stretch(4), caption, literal=literal_caption, size=size, align=align, wrap=False))
    kids.extend(children)
    return node(name, [placement, image(colour, panel_sprite(w, h, 12), True),
                       {"type": "Button", "colors": BUTTON_COLORS, "onClick": {"calls": calls}}, *extra], kids)

def panel(name, placement, w, h, children, extra=(), active=True, colour=PANEL, edge=True):
    kids = []
    if edge:
        kids.append(node("Edge", [stretch(), image([ACCENT[0], ACCENT[1], ACCENT[2], 0.35], outline_sprite(w, h, RADIUS, 1))]))
    kids.extend(children)
    return node(name, [placement, image(colour, panel_sprite(w, h), True), *extra], kids, active=active)

def title(key, w, y=PAD - 4):
    return label("Title", tl(PAD, y, w - 2 * PAD, 40), key, size=TITLE, colour=ACCENT)

# ---------------------------------------------------------------- docking
CANVAS = "HUD"

def dock(edge, order, foldable=False, tab=None, anchor=None, stretch_in_sheet=True, sheet_in_portrait=False):
    c = {"type": "DockPanel", "edge": edge, "order": order, "foldable": foldable}
    if sheet_in_portrait:
        c["sheetInPortrait"] = True
    if tab:
        c["tab"] = tab
    if anchor:
        c["anchor"] = anchor
    if not stretch_in_sheet:
        c["stretchInSheet"] = False
    return c

def at(w, h):
    # A docked panel: the layout moves it; the size is its own (or its stack's).
    return rt([0, 0], [0, 0], [0, 0], (0, 0), (w, h))

def cross_button(name, placement, calls):
    return button(name, placement, BTN, BTN, calls, children=[node("Icon", [stretch(12), image(TEXT, "UI/Cross")])])

def fold_button(panel_path, tab_path=None):
    calls = [show(panel_path, False)] + ([show(tab_path, True)] if tab_path else []) + [sound(SOUND_CLICK)]
    return button("Fold", tr(PAD, PAD, BTN, BTN), BTN, BTN, calls,
                  children=[node("Icon", [stretch(12), image(TEXT, "UI/Fold")])])

def tab_button(name, panel_path, key, edge, order, w=TAB_W):
    # What a folded panel leaves at its edge: one tap opens it again.
    path = f"{CANVAS}/{name}"
    return button(name, at(w, BTN), w, BTN, [show(panel_path, True), show(path, False), sound(SOUND_CLICK)], key,
                  colour=BUTTON_ACCENT, extra=[dock(edge, order, stretch_in_sheet=False)]) | {"active": False}

def header(key, w, buttons_w):
    return label("Title", tl(PAD, PAD, w - 2 * PAD - buttons_w, BTN), key, size=TITLE, colour=ACCENT, wrap=False)

# ---------------------------------------------------------------- left column
LEFT_W = 240
CREATURE = f"{CANVAS}/Creature"
INVENTORY = f"{CANVAS}/Inventory"
SKILLS = f"{CANVAS}/Skills"

def creature_panel():
    h = PAD + BTN + 4 + 104 + PAD
    info = node("Information", [tl(PAD, PAD + BTN + 4, LEFT_W - 2 * PAD, 104),
                                text("Select random man", align="UpperLeft", colour=TEXT), {"type": "Infos"}])
    # Forgets the saved creature, so the next creature touched is saved instead.
    forget = cross_button("Forget", tr(PAD + BTN + 4, PAD, BTN, BTN),
                          [call(CAMERA, "CamMove_v2", "ClearReservedObj"), sound(SOUND_CLICK)])
    return panel("Creature", at(LEFT_W, h), LEFT_W, h,
                 [header("creature", LEFT_W, 2 * BTN + 4), forget, fold_button(CREATURE, CREATURE + " tab"), info],
                 extra=[dock("Left", 0, True, CREATURE + " tab")])

def inventory_panel():
    size, cols = 40, 5
    gap = (LEFT_W - 2 * PAD - cols * size) / (cols - 1)
    top = PAD + BTN + 4
    h = top + 2 * size + 6 + PAD
    slots = []
    for i in range(10):
        cx, cy = i % cols, i // cols
        slots.append(node(f"Slot {i}", [tl(PAD + cx * (size + gap), top + cy * (size + 6), size, size),
                                         image([1, 1, 1, 1], "UI/Icons/Item")]))
    # Item_slots takes its ten images from its children 0..9. An item without an icon
    # of its own keeps the parcel the slot starts with.
    grid = node("Slots", [stretch(),
                          {"type": "Item_slots", "_sourca": ["UI/Icons/KeyCard", "UI/Icons/Money",
                                                             "UI/Icons/Cigarette", "UI/Icons/Beer"]}], slots)
    refresh = button("Refresh", tr(PAD + BTN + 4, PAD, BTN, BTN), BTN, BTN,
                     [call(f"{INVENTORY}/Slots", "Item_slots", "SlotsUpdate"), sound(SOUND_CLICK)],
                     children=[node("Icon", [stretch(10), image(TEXT_DIM, "UI/Refresh")])])
    return panel("Inventory", at(LEFT_W, h), LEFT_W, h,
                 [header("inventory", LEFT_W, 2 * BTN + 4), grid, refresh, fold_button(INVENTORY, INVENTORY + " tab")],
                 extra=[dock("Left", 1, True, INVENTORY + " tab")])

def skills_panel():
    rows, rh = 3, BTN
    top = PAD + BTN + 4
    h = top + rows * rh + (rows - 1) * 6 + PAD
    items = []
    for i in range(rows):
        items.append(button(f"Skill {i}", tl(0, i * (rh + 6), LEFT_W - 2 * PAD, rh), LEFT_W - 2 * PAD, rh, [],
                            colour=BUTTON_ACCENT,
                            children=[node("Label", [stretch(4), text("", align="MiddleCenter", wrap=False)])]))
    lst = node("Rows", [tl(PAD, top, LEFT_W - 2 * PAD, rows * rh + (rows - 1) * 6), {"type": "SkillsList"}], items)
    return panel("Skills", at(LEFT_W, h), LEFT_W, h,
                 [header("skills", LEFT_W, BTN), lst, fold_button(SKILLS, SKILLS + " tab")],
                 extra=[dock("Left", 2, True, SKILLS + " tab")])

MANUAL = f"{CANVAS}/Manual control"
SETTINGS = f"{CANVAS}/View settings"

def actions_row():
    # The manual-control window's opener and the view settings' gear.
    manual = button("Manual", tl(0, 0, LEFT_W - BTN - 6, BTN), LEFT_W - BTN - 6, BTN,
                    [show(MANUAL, True), call(f"{INVENTORY}/Slots", "Item_slots", "SlotsUpdate"), sound(SOUND_CLICK)],
                    "manual", colour=BUTTON_ACCENT)
    gear = button("Settings", tr(0, 0, BTN, BTN), BTN, BTN, [show(SETTINGS, True), sound(SOUND_CLICK)],
                  children=[node("Icon", [stretch(9), image(TEXT, "UI/Gear")])])
    return node("Actions", [at(LEFT_W, BTN), dock("Left", 3)], [manual, gear])

def manual_window():
    w, stick = LEFT_W, 150
    h = PAD + BTN + 4 + stick + PAD
    joystick = node("Joystick", [bl((w - stick) / 2, PAD, stick, stick), image([1, 1, 1, 0.9], "UI/JoystickBase", True),
                                 {"type": "Joystick", "handleRange": 1, "deadZone": 0.05},
                                 {"type": "Movement_joystick"}],
                    [node("Knob", [rt([0.5, 0.5], [0.5, 0.5], [0.5, 0.5], (0, 0), (68, 68)),
                                   image(ACCENT, "UI/JoystickKnob")])])
    close = cross_button("Close", tr(PAD, PAD, BTN, BTN), [show(MANUAL, False), sound(SOUND_CLICK)])
    # The stick shows only while the saved creature can walk.
    return panel("Manual control", at(w, h), w, h, [header("manual", w, BTN), joystick, close],
                 extra=[dock("Free", 0, True, anchor=[0, 0]),
                        {"type": "CamV2SpawnLocker", "lockerMode": "Manual_movement"},
                        {"type": "EnableJoystickBySavedObj", "joystick": f"{MANUAL}/Joystick"}],
                 active=False)

# ---------------------------------------------------------------- right column
RIGHT_W = 288
CAT = f"{CANVAS}/Catalogue"
RECENT_PANEL = f"{CANVAS}/Recent"
DETAILS = f"{CANVAS}/Chosen"
ABOUT = f"{CANVAS}/Description"
PREVIEW = "Preview"
SLOT_COLS, SLOTS = 2, 4
RECENT = 6
LISTS_OBJ = "Catalogue"

def refresh_chosen():
    # Re-enabling the chosen-entry panel loads the picture of the new choice; an open
    # description belongs to the old one and closes.
    return [show(DETAILS, False), show(DETAILS, True), show(ABOUT, False), show(PREVIEW, True),
            call(f"{PREVIEW}/Model", "ViewModel", "CheckBroObject")]

def section(name, h, children, extra=()):
    # A row of a stacked panel: the stack gives it the panel's width.
    return node(name, [tl(0, 0, 100, h), *extra], children)

def catalogue_panel():
    # Sections stacked top to bottom across the panel's width: a column at the
    # right edge in landscape, the bottom sheet in portrait.
    w = RIGHT_W
    kids = [section("Header", BTN, [
        label("Title", rt([0, 0], [1, 1], [0, 0], (0, 0), (-(BTN + 6 + 90 + 6), 0)), "catalogue",
              size=TITLE, colour=ACCENT, wrap=False),
        button("Recent", tr(BTN + 6, 0, 90, BTN), 90, BTN, [show(RECENT_PANEL, True), sound(SOUND_CLICK)], "recent"),
        button("Fold", tr(0, 0, BTN, BTN), BTN, BTN,
               [show(CAT, False), show(f"{CANVAS}/Open catalogue", True), sound(SOUND_CLICK)],
               children=[node("Icon", [stretch(12), image(TEXT, "UI/Fold")])]),
    ])]
    modes = [("Prop", "prop", "SetProp_MODE"), ("NPC", "npc", "SetNPC_MODE"), ("OBX", "obx", "SetOBX_MODE"),
             ("Weapons", "weapons", "SetWEAPONS_MODE"), ("Tools", "tools", "SetTOOLS_MODE"),
             ("Maps", "maps", "SetMAPS_MODE")]
    cats = []
    for name, key, method in modes:
        cats.append(button(name, tl(0, 0, 84, BTN), 84, BTN,
                           [call(f"{CAT}/Categories", "SetArrayMode_HUD", method), sound(SOUND_CLICK)], key,
                           colour=BUTTON_ACCENT))
    kids.append(section("Categories", 2 * BTN + 6, cats,
                        [{"type": "SetArrayMode_HUD"},
                         {"type": "GridLayout", "cellMinSize": [84, BTN], "spacing": 6, "maxColumns": 3}]))
    # A slot is its entry's picture, as large as the side column's height allows
    # (two rows of slots must leave the rest of the catalogue room on a phone held
    # sideways, 427 dp high less a gesture bar), with the name in a line under it;
    # the name's box reaches 2 dp into the picture's, its letters do not.
    pic, name_h = 44, 18
    sh = pic + name_h - 2
    gap = 4
    slots = []
    for i in range(SLOTS):
        path = f"{CAT}/Slots/Slot {i}"
        calls = [call(path, "Instance_BTN", "OnClick")] + refresh_chosen() + [
            call(LISTS_OBJ, "SPAWN_lists", "SelectObject", i), sound(SOUND_CHOOSE)]
        # The label must be the first child (the slot and its picture read it).
        slots.append(node(f"Slot {i}", [tl(0, 0, 130, sh), image(SLOT_BACK, panel_sprite(130, sh, 10), True),
                                         {"type": "Button", "colors": BUTTON_COLORS, "onClick": {"calls": calls}},
                                         {"type": "Instance_BTN", "SlotID": i}],
                          [node("Label", [rt([0, 0], [1, 0], [0.5, 0], (0, 0), (-6, name_h)),
                                          text("Empty ID", size=FONT, align="MiddleCenter", wrap=False)]),
                           node("Picture", [rt([0.5, 1], [0.5, 1], [0.5, 1], (0, 0), (pic, pic)), image([1, 1, 1, 1]),
                                            {"type": "LocalPictureLoadBTNInst"}])]))
    # Two by two in the side column; one row of four across the portrait sheet.
    kids.append(section("Slots", 2 * sh + gap, slots,
                        [{"type": "GridLayout", "cellMinSize": [90, sh], "spacing": gap, "maxColumns": SLOTS}]))
    scroll = [
        button("Up", tl(0, 0, 72, BTN), 72, BTN, [call(f"{CAT}/Scroll/Up", "BTN_UpToDown", "ArraySetUp")],
               extra=[{"type": "BTN_UpToDown", "whatSoundPlayByCameraMain": SOUND_SCROLL,
                       "offsetScale": SLOT_COLS, "delaySpeed": 60}],
               children=[node("Icon", [stretch(10), image(TEXT, "UI/ArrowUp")])]),
        button("Down", tr(0, 0, 72, BTN), 72, BTN, [call(f"{CAT}/Scroll/Down", "BTN_UpToDown", "ArraySetDown")],
               extra=[{"type": "BTN_UpToDown", "whatSoundPlayByCameraMain": SOUND_SCROLL,
                       "offsetScale": SLOT_COLS, "delaySpeed": 60}],
               children=[node("Icon", [stretch(10), image(TEXT, "UI/ArrowDown")])]),
        node("Offset", [rt([0, 0], [1, 1], [0.5, 0.5], (0, 0), (-2 * 78, 0)),
                        text("Offset : 0", align="MiddleCenter", colour=TEXT_DIM, wrap=False), {"type": "ListNumb_UI"}]),
    ]
    kids.append(section("Scroll", BTN, scroll))
    # The choice and its clear button.
    choice = [
        node("Choice", [rt([0, 0], [1, 1], [0, 0.5], (0, 0), (-(96 + 6), 0)),
                        text("//[ Object ]\\\\", align="MiddleLeft", colour=ACCENT, wrap=False),
                        {"type": "SelectedObj_texter", "textTutor": f"{DETAILS}/Hint"},
                        {"type": "text_canspawn", "texterUI_lockerTouch": f"{DETAILS}/Hint"}]),
        button("Clear", tr(0, 0, 96, BTN), 96, BTN,
               [call(LISTS_OBJ, "SPAWN_lists", "EraseSelectedObj"), show(DETAILS, False), show(PREVIEW, False),
                show(ABOUT, False), sound(SOUND_CLICK)], "clear", colour=BUTTON_WARN,
               extra=[{"type": "SelectObjButtonEraser"}]),
    ]
    kids.append(section("Chosen row", BTN, choice))
    return panel("Catalogue", at(w, 400), w, 400, kids,
                 extra=[{"type": "StackLayout", "padding": 6, "spacing": 2},
                        dock("Right", 0, True, f"{CANVAS}/Open catalogue")])

def recent_panel():
    w = RIGHT_W
    items = []
    for i in range(RECENT):
        calls = [call(LISTS_OBJ, "SPAWN_lists", "SelectByLastObjectList", i)] + refresh_chosen() + [sound(SOUND_CHOOSE)]
        items.append(node(f"Recent {i}", [tl(0, 0, 120, BTN), image(BUTTON, panel_sprite(120, BTN, 10), True),
                                           {"type": "Button", "colors": BUTTON_COLORS, "onClick": {"calls": calls}}],
                          [node("Label", [stretch(4), text("", align="MiddleCenter", colour=TEXT_DIM, wrap=False)])]))
    head = section("Header", BTN, [
        label("Title", rt([0, 0], [1, 1], [0, 0], (0, 0), (-(BTN + 6), 0)), "recent", size=TITLE, colour=ACCENT,
              wrap=False),
        button("Fold", tr(0, 0, BTN, BTN), BTN, BTN, [show(RECENT_PANEL, False), sound(SOUND_CLICK)],
               children=[node("Icon", [stretch(12), image(TEXT, "UI/Fold")])])])
    lst = section("Recent", 3 * BTN + 12, items,
                  [{"type": "LastObjectsList", "buttons": [f"{RECENT_PANEL}/Recent/Recent {i}" for i in range(RECENT)]},
                   {"type": "GridLayout", "cellMinSize": [120, BTN], "spacing": 6, "maxColumns": 3}])
    return panel("Recent", at(w, 220), w, 220, [head, lst],
                 extra=[{"type": "StackLayout", "padding": PAD, "spacing": 6}, dock("Right", 1, True)], active=False)

# ---------------------------------------------------------------- chosen entry
PREVIEW_SIZE = 120

def chosen_panel():
    w, h = 360, PAD + PREVIEW_SIZE + PAD
    x = PAD + PREVIEW_SIZE + 8
    inner = w - x - PAD
    # The interface is drawn over the cameras, so the frame is hollow; the preview
    # camera's viewport follows it.
    frame = node("Preview frame", [tl(PAD, PAD, PREVIEW_SIZE, PREVIEW_SIZE),
                                   image(ACCENT, outline_sprite(PREVIEW_SIZE, PREVIEW_SIZE, 8, 2)),
                                   {"type": "PreviewViewport", "camera": PREVIEW}])
    kids = [
        frame,
        node("Picture", [tl(x, PAD, 48, 48), image([1, 1, 1, 1], "UI/Unknown"), {"type": "ReadPictureObject"}]),
        label("Hint", tl(x + 56, PAD, inner - 56, 66), "tutor", size=SMALL, colour=TEXT_DIM, align="UpperLeft"),
        button("Read", tl(x, h - PAD - BTN, inner, BTN), inner, BTN,
               [show(ABOUT, True), sound(SOUND_CLICK)], "description", colour=BUTTON_ACCENT),
    ]
    return panel("Chosen", at(w, h), w, h, kids, extra=[dock("Free", 1, True, anchor=[0.5, 0])], active=False)

def description_window():
    # A window over the middle of the view: opening it reads the description of the
    # current choice in the current language; the world waits while it is open.
    w, h = 360, 260
    inner = w - 2 * PAD
    kids = [header("description", w, BTN),
            cross_button("Close", tr(PAD, PAD, BTN, BTN), [show(ABOUT, False), sound(SOUND_CLICK)]),
            node("Text", [tl(PAD, PAD + BTN + 4, inner, h - BTN - 4 - 2 * PAD), text("", size=SMALL, align="UpperLeft", colour=TEXT),
                          {"type": "Localizator_OBX", "LocalizatorMode": "descriptions"}])]
    return panel("Description", at(w, h), w, h, kids,
                 extra=[dock("Free", 2, True, anchor=[0.5, 0.5]), {"type": "CamV2SpawnLocker", "lockerMode": "Default"}],
                 active=False)

def settings_window():
    # Interface scale in steps, and the two view switches.
    w = 300
    rows = [("Scale", "interface scale"), ("Frame time", "frame time"), ("Pan glide", "pan glide")]
    kids = [header("view settings", w, BTN),
            cross_button("Close", tr(PAD, PAD, BTN, BTN), [show(SETTINGS, False), sound(SOUND_CLICK)])]
    y = PAD + BTN + 6
    for name, key in rows:
        row = [label("Name", tl(0, 0, 110, BTN), key, colour=TEXT, wrap=False)]
        if name == "Scale":
            row.append(button("Smaller", tl(112, 0, BTN, BTN), BTN, BTN,
                              [call(CANVAS, "ViewSettings", "ScaleDown"), sound(SOUND_CLICK)], literal_caption="-"))
            row.append(node("Value", [tl(112 + BTN, 0, w - 2 * PAD - 112 - 2 * BTN, BTN),
                                      text("100 %", align="MiddleCenter", wrap=True, size=SMALL)]))
            row.append(button("Larger", tr(0, 0, BTN, BTN), BTN, BTN,
                              [call(CANVAS, "ViewSettings", "ScaleUp"), sound(SOUND_CLICK)], literal_caption="+"))
        else:
            method = "ToggleFrameTime" if name == "Frame time" else "TogglePanGlide"
            row.append(button("Switch", tr(0, 0, 96, BTN), 96, BTN,
                              [call(CANVAS, "ViewSettings", method), sound(SOUND_CLICK)], colour=BUTTON_ACCENT,
                              children=[node("Value", [stretch(4), text("Off", align="MiddleCenter", wrap=False)])]))
        kids.append(node(name, [tl(PAD, y, w - 2 * PAD, BTN)], row))
        y += BTN + 6
        if name == "Scale":
            # Says so when the screen holds the scale lower than asked.
            kids.append(node("Scale note", [tl(PAD, y, w - 2 * PAD, 40),
                                            text("", size=SMALL, align="UpperLeft", colour=TEXT_DIM)]))
            y += 40 + 6
    h = y - 6 + PAD
    return panel("View settings", at(w, h), w, h, kids, extra=[dock("Free", 3, True, anchor=[0.5, 0.5])],
                 active=False)

# ---------------------------------------------------------------- pointer layer
def overlay():
    marker = node("Touch marker", [rt([0.5, 0.5], [0.5, 0.5], [0.5, 0.5], (0, 0), (48, 48)),
                                   image([1, 1, 1, 0], "UI/TouchMarker"),
                                   {"type": "Cursor2", "idOfTouch": 0, "ThisCamera": CAMERA,
                                    "CanvasRect": f"{CANVAS}/Overlay"}],
                  [node("Mode", [rt([0.5, 0], [0.5, 0], [0.5, 1], (0, -4), (200, 24)),
                                 text("", size=SMALL, align="UpperCenter", wrap=False)])])
    pointer = node("Pointer", [rt([0.5, 0.5], [0.5, 0.5], [0, 1], (0, 0), (24, 24)),
                               image([1, 1, 1, 0.9], "UI/Pointer"),
                               {"type": "Cursor_move", "m_ParentRect": f"{CANVAS}/Overlay", "m_Camera": CAMERA,
                                "m_ImageRect": f"{CANVAS}/Overlay/Pointer",
                                "m_Sprite": ["UI/Pointer", "UI/PointerAim"]}])
    return node("Overlay", [stretch()], [marker, pointer])

# ---------------------------------------------------------------- time controls
# On the interface's canvas, docked in its free middle: the time bar as near the top
# centre as there is room, the frame-time read-out in the bottom left corner.
# TimeBar and FrameTimeReadout size both in dp at run time (a canvas unit is a dp).
TIME = CANVAS
TIME_BAR = f"{TIME}/Time bar"
SPEED_LABELS = ["\u00bc\u00d7", "\u00bd\u00d7", "1\u00d7", "2\u00d7", "4\u00d7"]   # 1/4x 1/2x 1x 2x 4x

def time_controls():
    dp = 1
    bw, bh, gap, pad = 56 * dp, 48 * dp, 4 * dp, 6 * dp
    def slot(i):
        return rt([0, 0.5], [0, 0.5], [0, 0.5], (pad + i * (bw + gap), 0), (bw, bh))
    centre = lambda size: rt([0.5, 0.5], [0.5, 0.5], [0.5, 0.5], (0, 0), (size, size))
    pause_icon = node("Pause icon", [centre(24 * dp)], [
        node("Left", [rt([0.18, 0.05], [0.4, 0.95], [0.5, 0.5], (0, 0), (0, 0)), image(TEXT)]),
        node("Right", [rt([0.6, 0.05], [0.82, 0.95], [0.5, 0.5], (0, 0), (0, 0)), image(TEXT)])])
    play_icon = node("Play icon", [centre(24 * dp), image(TEXT, "UI/ArrowUp")], active=False,
                     rotation=[0, 0, -90])
    buttons = [button("Pause", slot(0), bw, bh, [call(TIME_BAR, "TimeBar", "Pause"), sound(0)],
                      children=[pause_icon, play_icon])]
    for i, caption in enumerate(SPEED_LABELS):
        buttons.append(button(f"Speed {i}", slot(i + 1), bw, bh,
                              [call(TIME_BAR, "TimeBar", "SetSpeed", i), sound(0)],
                              children=[label("Label", stretch(4), literal=caption, size=20 * dp,
                                              align="MiddleCenter", wrap=False)]))
    n = len(buttons)
    bar_w, bar_h = 2 * pad + n * bw + (n - 1) * gap, 2 * pad + bh
    # In portrait the bar sits on top of the bottom sheet, under the thumb.
    bar = node("Time bar", [at(bar_w, bar_h), dock("Free", -2, anchor=[0.5, 1], stretch_in_sheet=False,
                                                  sheet_in_portrait=True),
                            image(PANEL, panel_sprite(bar_w, bar_h, 12), True),
                            {"type": "TimeBar", "buttons": [f"{TIME_BAR}/{b['name']}" for b in buttons],
                             "pauseIcon": f"{TIME_BAR}/Pause/Pause icon", "playIcon": f"{TIME_BAR}/Pause/Play icon",
                             "buttonColor": BUTTON, "chosenColor": BUTTON_ACCENT, "pausedColor": PAUSED}],
               buttons)
    fw, fh = (10 * 16 + 12) * dp, (2.6 * 16 + 12) * dp
    readout_panel = node("Panel", [stretch(), image(PANEL, panel_sprite(fw, fh, 12))],
                         [node("Label", [stretch(6 * dp), text("", size=16 * dp, align="MiddleLeft", wrap=False)])],
                         active=False)
    readout = node("Frame time", [at(fw, fh), dock("Free", -1, anchor=[0, 0]),
                                  {"type": "FrameTimeReadout", "panel": f"{TIME}/Frame time/Panel",
                                   "label": f"{TIME}/Frame time/Panel/Label"}], [readout_panel])
    return [bar, readout]

# ---------------------------------------------------------------- saved-creature marker
MARKER = "Marker HUD"
FIND = BTN  # the find button's side in dp

def find_button():
    # Docked as near the top left of the view as there is room, beside the saved
    # creature's panels; shown by SavedMarker while something is saved.
    find = button("Find", at(FIND, FIND), FIND, FIND, [call(CAMERA, "CamMove_v2", "FindSaved"), sound(SOUND_CLICK)],
                  extra=[dock("Free", -1, anchor=[0, 1])],
                  children=[node("Icon", [stretch(10), image(TEXT, "UI/Find")])])
    find["active"] = False
    return find

def marker_hud():
    # Its own canvas above the HUD: the edge arrow towards the saved creature, placed
    # by SavedMarker inside the open part of the view; the find button is the HUD's.
    arrow = node("Arrow", [rt([0, 0], [0, 0], [0.5, 0.5], (0, 0), (72, 72)), image([1, 1, 1, 1], "UI/EdgeArrow")],
                 active=False)
    return node(MARKER, [{"type": "Canvas", "referenceResolution": [1920, 1080], "matchWidthOrHeight": 1,
                          "sortingOrder": 11},
                         {"type": "SavedMarker", "arrow": f"{MARKER}/Hints/Arrow", "findButton": f"{CANVAS}/Find"}],
                [node("Hints", [stretch()], [arrow])])

# ---------------------------------------------------------------- the scene
def hud():
    kids = [creature_panel(), tab_button("Creature tab", CREATURE, "creature", "Left", 0),
            inventory_panel(), tab_button("Inventory tab", INVENTORY, "inventory", "Left", 1),
            skills_panel(), tab_button("Skills tab", SKILLS, "skills", "Left", 2),
            find_button(), actions_row(), manual_window(),
            catalogue_panel(), tab_button("Open catalogue", CAT, "catalogue", "Right", 0, w=160),
            recent_panel(), chosen_panel(), description_window(), settings_window(), *time_controls(), overlay()]
    # Canvas units are dp: sizes hold on every screen; the layout docks the panels.
    return node(CANVAS, [{"type": "Canvas", "scaleMode": "ConstantPhysicalSize", "minimumSize": [700, 420],
                          "sortingOrder": 10},
                         {"type": "DockLayout", "margin": PAD, "spacing": PAD},
                         {"type": "ViewSettings", "scaleLabel": f"{SETTINGS}/Scale/Value", "scaleNote": f"{SETTINGS}/Scale note",
                          "frameTimeLabel": f"{SETTINGS}/Frame time/Switch/Value",
                          "panGlideLabel": f"{SETTINGS}/Pan glide/Switch/Value"}], kids)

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
                           "rect": [0, 0, 0.1, 0.1], "clearFlags": "SolidColor", "backgroundColor": PANEL_SOLID,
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
        marker_hud(),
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
