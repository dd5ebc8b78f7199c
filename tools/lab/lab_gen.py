#!/usr/bin/env python3
# Generates assets/scenes/Lab.scene.json and assets/resources/Maps/Lab/*.json.
import json, math, os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # the repository
RES = os.path.join(ROOT, "assets/resources/Maps/Lab")
os.makedirs(RES, exist_ok=True)

def write(path, doc, compact_objects=False):
    with open(path, "w") as f:
        if compact_objects:
            f.write('{\n  "format": 1,\n  "objects": [\n')
            objs = doc["objects"]
            for i, o in enumerate(objs):
                f.write("    " + json.dumps(o, separators=(", ", ": ")) + ("," if i + 1 < len(objs) else "") + "\n")
            f.write("  ]\n}\n")
        else:
            json.dump(doc, f, indent=2)
            f.write("\n")

def r(v):
    return round(v, 3)

# ---------------------------------------------------------------- materials
MATS = {
    "Concrete": ("lit", [0.58, 0.58, 0.6]),
    "ConcreteDark": ("lit", [0.36, 0.37, 0.4]),
    "Roof": ("lit", [0.5, 0.5, 0.52]),
    "Ground": ("lit", [0.22, 0.24, 0.2]),
    "Ramp": ("lit", [0.86, 0.72, 0.2]),
    "Hazard": ("lit", [0.95, 0.78, 0.1]),
    "CellFloor": ("lit", [0.32, 0.12, 0.12]),
    "CellWall": ("lit", [0.55, 0.16, 0.14]),
    "CellGlass": ("transparent", [0.6, 0.85, 1.0, 0.28]),
    "LobbyFloor": ("lit", [0.2, 0.26, 0.4]),
    "LobbyWall": ("lit", [0.3, 0.45, 0.75]),
    "StorageFloor": ("lit", [0.42, 0.36, 0.28]),
    "StorageWall": ("lit", [0.62, 0.5, 0.32]),
    "ChemFloor": ("lit", [0.78, 0.82, 0.78]),
    "ChemWall": ("lit", [0.3, 0.68, 0.36]),
    "OfficeFloor": ("lit", [0.5, 0.36, 0.24]),
    "OfficeWall": ("lit", [0.86, 0.8, 0.64]),
    "CafeFloor": ("lit", [0.85, 0.8, 0.7]),
    "CafeWall": ("lit", [0.95, 0.52, 0.16]),
    "ServerFloor": ("lit", [0.16, 0.18, 0.24]),
    "ServerWall": ("lit", [0.16, 0.22, 0.42]),
    "BioFloor": ("lit", [0.7, 0.8, 0.8]),
    "BioWall": ("lit", [0.2, 0.62, 0.64]),
    "MedFloor": ("lit", [0.88, 0.9, 0.92]),
    "MedWall": ("lit", [0.96, 0.96, 0.98]),
    "MedCross": ("lit", [0.85, 0.12, 0.14]),
    "StairFloor": ("lit", [0.45, 0.46, 0.48]),
    "StairWall": ("lit", [0.42, 0.52, 0.6]),
    "Wood": ("lit", [0.62, 0.42, 0.22]),
    "WoodDark": ("lit", [0.4, 0.26, 0.13]),
    "Metal": ("lit", [0.66, 0.68, 0.72]),
    "MetalDark": ("lit", [0.22, 0.23, 0.26]),
    "BarrelBlue": ("lit", [0.15, 0.35, 0.7]),
    "BarrelRed": ("lit", [0.75, 0.16, 0.12]),
    "Screen": ("unlit", [0.35, 0.85, 1.0]),
    "ScreenGreen": ("unlit", [0.4, 1.0, 0.5]),
    "Lamp": ("unlit", [1.0, 0.97, 0.85]),
    "WarningLamp": ("unlit", [1.0, 0.25, 0.15]),
    "Bench": ("lit", [0.9, 0.9, 0.92]),
    "Black": ("lit", [0.08, 0.08, 0.09]),
    "Leaves": ("lit", [0.22, 0.55, 0.22]),
    "Section": ("lit", [0.16, 0.17, 0.2]),
    "Ceiling": ("unlit", [0.6, 0.61, 0.64]),
}
for name, (shader, col) in MATS.items():
    c = list(col) + ([1] if len(col) == 3 else [])
    write(os.path.join(RES, name + ".material.json"), {"format": 1, "shader": shader, "color": c})
write(os.path.join(RES, "Sky.material.json"), {
    "format": 1, "shader": "sky", "color": [0.1, 0.16, 0.3, 1],
    "colors": {"_HorizonColor": [0.36, 0.42, 0.52, 1], "_GroundColor": [0.16, 0.16, 0.17, 1]},
    "floats": {"_Rotation": 0}})

M = lambda n: "Maps/Lab/" + n

# ---------------------------------------------------------------- templates
def cube(name, pos, scale, mat, mesh="builtin:Cube", rot=None):
    o = {"name": name, "position": [r(p) for p in pos], "scale": [r(s) for s in scale],
         "components": [{"type": "MeshFilter", "mesh": mesh},
                        {"type": "MeshRenderer", "materials": [M(mat)]}]}
    if rot:
        o["rotation"] = rot
    return o

def tpl(name, obj, title=None):
    obj = dict(obj)
    # The file is the template's path; the title, when given, is what the player reads
    # in the catalogue (and the key of its picture and description).
    obj["name"] = title or name
    write(os.path.join(RES, name + ".template.json"), {"format": 1, "object": obj})

# Static map pieces: a unit cube scaled by the instance, drawn and solid.
for piece, layer, mat in (("LabSlab", "Floor", "Concrete"), ("LabWall", "Walls", "Concrete")):
    tpl(piece, {"layer": layer, "components": [
        {"type": "MeshFilter", "mesh": "builtin:Cube"},
        {"type": "MeshRenderer", "materials": [M(mat)]},
        {"type": "MeshCollider", "shape": "Box", "size": [1, 1, 1]}]})
# Unseen and passed by rays (taps, drags and shots reach what is behind it), but
# solid to loose things: the shell round the building.
tpl("LabPane", {"layer": "Ignore Raycast", "components": [
    {"type": "MeshCollider", "shape": "Box", "size": [1, 1, 1]}]})
# Drawn only: stripes, signs, lamps, the roof.
tpl("LabTrim", {"components": [
    {"type": "MeshFilter", "mesh": "builtin:Cube"},
    {"type": "MeshRenderer", "materials": [M("Hazard")], "castShadows": False}]})

# Movable props, with the names the catalogue shows.
PROP_TITLES = {"LabCrate": "Wooden crate", "LabBarrelBlue": "Blue barrel", "LabBarrelRed": "Red barrel",
               "LabChair": "Office chair", "LabMonitor": "Monitor", "LabCanister": "Gas canister",
               "LabPlant": "Potted plant"}

def prop(name, mass, colliders, children, extra=None):
    comps = [{"type": "Rigidbody", "mass": mass, "angularDrag": 0.5}]
    for c in colliders:
        comps.append(c)
    o = {"tag": "Interactable", "layer": "Props", "components": comps, "children": children}
    tpl(name, o, PROP_TITLES[name])

prop("LabCrate", 8, [{"type": "BoxCollider", "size": [4, 4, 4], "center": [0, 2, 0]}], [
    cube("Box", [0, 2, 0], [4, 4, 4], "Wood"),
    cube("Band low", [0, 0.6, 0], [4.12, 0.5, 4.12], "WoodDark"),
    cube("Band high", [0, 3.4, 0], [4.12, 0.5, 4.12], "WoodDark"),
])
for colour in ("Blue", "Red"):
    prop("LabBarrel" + colour, 10, [{"type": "BoxCollider", "size": [3, 4.4, 3], "center": [0, 2.2, 0]}], [
        cube("Drum", [0, 2.2, 0], [3, 2.2, 3], "Barrel" + colour, "builtin:Cylinder"),
        cube("Ring low", [0, 1.2, 0], [3.12, 0.1, 3.12], "MetalDark", "builtin:Cylinder"),
        cube("Ring high", [0, 3.2, 0], [3.12, 0.1, 3.12], "MetalDark", "builtin:Cylinder"),
    ])
prop("LabChair", 3, [{"type": "BoxCollider", "size": [2.8, 2.8, 2.8], "center": [0, 1.4, 0]},
                     {"type": "BoxCollider", "size": [2.8, 3, 0.4], "center": [0, 4.3, -1.2]}], [
    cube("Seat", [0, 2.6, 0], [2.8, 0.4, 2.8], "MetalDark"),
    cube("Back", [0, 4.3, -1.2], [2.8, 3, 0.4], "BarrelBlue"),
    cube("Leg FL", [-1.2, 1.2, 1.2], [0.3, 2.4, 0.3], "Metal"),
    cube("Leg FR", [1.2, 1.2, 1.2], [0.3, 2.4, 0.3], "Metal"),
    cube("Leg BL", [-1.2, 1.2, -1.2], [0.3, 2.4, 0.3], "Metal"),
    cube("Leg BR", [1.2, 1.2, -1.2], [0.3, 2.4, 0.3], "Metal"),
])
prop("LabMonitor", 2, [{"type": "BoxCollider", "size": [3.2, 2.8, 1.2], "center": [0, 1.4, 0]}], [
    cube("Foot", [0, 0.1, 0], [1.6, 0.2, 1.0], "MetalDark"),
    cube("Neck", [0, 0.6, 0], [0.3, 1.0, 0.3], "MetalDark"),
    cube("Case", [0, 1.8, 0], [3.2, 2.0, 0.3], "Black"),
    cube("Screen", [0, 1.8, -0.17], [2.9, 1.7, 0.05], "Screen"),
])
prop("LabCanister", 1, [{"type": "BoxCollider", "size": [1.2, 2.4, 1.2], "center": [0, 1.2, 0]}], [
    cube("Body", [0, 1.1, 0], [1.2, 1.1, 1.2], "ChemWall", "builtin:Cylinder"),
    cube("Cap", [0, 2.3, 0], [0.6, 0.1, 0.6], "Metal", "builtin:Cylinder"),
])

prop("LabPlant", 4, [{"type": "BoxCollider", "size": [2.4, 6, 2.4], "center": [0, 3, 0]}], [
    cube("Pot", [0, 1.0, 0], [2.2, 1.0, 2.2], "WoodDark", "builtin:Cylinder"),
    cube("Leaves", [0, 4.0, 0], [3.4, 4.0, 3.4], "Leaves", "builtin:Sphere"),
    cube("Top", [0.4, 5.6, 0.2], [2.0, 1.8, 2.0], "Leaves", "builtin:Sphere"),
])

# Static furniture: solid, part of the map (walkers go round it).
def furniture(name, size, children, layer="Props"):
    tpl(name, {"layer": layer, "components": [
        {"type": "BoxCollider", "size": size, "center": [0, size[1] / 2, 0]}], "children": children})

furniture("LabBench", [14, 3.6, 5], [
    cube("Top", [0, 3.4, 0], [14, 0.4, 5], "Bench"),
    cube("Cabinet", [0, 1.6, 0], [13.4, 3.2, 4.4], "Metal"),
])
furniture("LabTable", [9, 3.4, 5], [
    cube("Top", [0, 3.2, 0], [9, 0.4, 5], "Wood"),
    cube("Leg L", [-4, 1.5, 0], [0.5, 3.0, 4], "MetalDark"),
    cube("Leg R", [4, 1.5, 0], [0.5, 3.0, 4], "MetalDark"),
])
furniture("LabDesk", [10, 3.6, 5], [
    cube("Top", [0, 3.4, 0], [10, 0.4, 5], "WoodDark"),
    cube("Drawers", [3.5, 1.6, 0], [3, 3.2, 4.6], "Wood"),
    cube("Leg", [-4.6, 1.6, 0], [0.4, 3.2, 4.6], "Wood"),
])
furniture("LabServerRack", [5, 13, 4], [
    cube("Cabinet", [0, 6.5, 0], [5, 13, 4], "Black"),
    cube("Lights A", [0, 9, -2.02], [4, 0.4, 0.05], "ScreenGreen"),
    cube("Lights B", [0, 6, -2.02], [4, 0.4, 0.05], "Screen"),
    cube("Lights C", [0, 3, -2.02], [4, 0.4, 0.05], "ScreenGreen"),
])
furniture("LabShelf", [10, 12, 3], [
    cube("Side L", [-4.8, 6, 0], [0.4, 12, 3], "MetalDark"),
    cube("Side R", [4.8, 6, 0], [0.4, 12, 3], "MetalDark"),
    cube("Board 1", [0, 0.6, 0], [10, 0.3, 3], "Metal"),
    cube("Board 2", [0, 4.4, 0], [10, 0.3, 3], "Metal"),
    cube("Board 3", [0, 8.2, 0], [10, 0.3, 3], "Metal"),
    cube("Board 4", [0, 11.8, 0], [10, 0.3, 3], "Metal"),
])
furniture("LabBed", [5, 3, 10], [
    cube("Frame", [0, 1.2, 0], [5, 2.4, 10], "Metal"),
    cube("Mattress", [0, 2.7, 0], [4.6, 0.6, 9.6], "MedWall"),
    cube("Pillow", [0, 3.1, 3.8], [3.6, 0.5, 1.6], "Bench"),
])
furniture("LabCounter", [24, 4.5, 5], [
    cube("Body", [0, 2.1, 0], [24, 4.2, 5], "CafeWall"),
    cube("Top", [0, 4.35, 0], [24.4, 0.3, 5.4], "Bench"),
])


import sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import signs as signpng
SIGN_DIR = os.path.join(RES, "Signs")
os.makedirs(SIGN_DIR, exist_ok=True)

def band(wall_mat):
    shader, col = MATS[wall_mat]
    name = wall_mat + "Band"
    write(os.path.join(RES, name + ".material.json"),
          {"format": 1, "shader": "lit", "color": [r(c * 0.62) for c in col[:3]] + [1]})
    return name

# room -> (text, plate colour, ink colour)
ROOM_SIGN = {
    "Containment Cell": ("CONTAINMENT", (245, 200, 30), (25, 20, 10)),
    "Security Lobby": ("SECURITY", (40, 70, 140), (235, 240, 250)),
    "Storage": ("STORAGE", (120, 90, 50), (250, 235, 200)),
    "Chemistry Lab": ("CHEMISTRY LAB", (60, 160, 80), (245, 250, 245)),
    "Offices": ("OFFICES", (95, 62, 36), (250, 238, 210)),
    "Cafeteria": ("CAFETERIA", (245, 135, 40), (40, 25, 10)),
    "Server Room": ("SERVER ROOM", (30, 45, 90), (120, 230, 255)),
    "Biology Lab": ("BIOLOGY LAB", (40, 150, 155), (245, 255, 255)),
    "Medical Bay": ("MEDICAL BAY", (245, 245, 250), (200, 30, 35)),
    "Stairs 0": ("LEVEL 1", (80, 82, 90), (250, 210, 40)),
    "Stairs 1": ("LEVEL 2", (80, 82, 90), (250, 210, 40)),
    "Stairs 2": ("LEVEL 3", (80, 82, 90), (250, 210, 40)),
}

def sign_on_wall(name, pos, look, height=2.6):
    text, plate, ink = look
    key = "".join(w.capitalize() for w in text.split())
    aspect = signpng.sign(os.path.join(SIGN_DIR, key + ".png"), text, plate, ink)
    write(os.path.join(SIGN_DIR, key + ".material.json"),
          {"format": 1, "shader": "unlit", "color": [0.92, 0.92, 0.92, 1], "mainTexture": "Maps/Lab/Signs/" + key,
           "mainTextureScale": [1, -1], "mainTextureOffset": [0, 1]})
    add({"name": f"{name} sign", "position": [r(p) for p in pos], "scale": [r(height * aspect), height, 1],
         "components": [{"type": "MeshFilter", "mesh": "builtin:Quad"},
                        {"type": "MeshRenderer", "materials": ["Maps/Lab/Signs/" + key], "castShadows": False}]})

# ---------------------------------------------------------------- the building
FLOORS = [-27.0, -9.0, 9.0]      # walkable tops of the three storeys
STOREY = 18.0
SLAB = 2.0
WALL_H = STOREY - SLAB           # floor top to the slab above
Z0, Z1 = 30.0, 80.0              # front edge, back wall's inner face
ROOMS = [(-100.0, -50.0), (-50.0, 0.0), (0.0, 50.0)]
SX0, SX1 = 50.0, 105.0           # stairwell
DOOR_W, DOOR_H = 10.0, 14.0

objs = []

def add(o):
    objs.append(o)
    return o

def piece(kind, name, lo, hi, mat, extra=None):
    c = [(a + b) / 2 for a, b in zip(lo, hi)]
    s = [b - a for a, b in zip(lo, hi)]
    o = {"template": "Maps/Lab/Lab" + kind, "name": name, "position": [r(v) for v in c], "scale": [r(v) for v in s],
         "components": [{"type": "MeshRenderer", "materials": [M(mat)]}]}
    if extra:
        o.update(extra)
    return add(o)

def inst(template, name, pos, yaw=0, extra=None):
    o = {"template": template, "name": name, "position": [r(v) for v in pos]}
    if yaw:
        o["rotation"] = [0, yaw, 0]
    if extra:
        o.update(extra)
    return add(o)

# The map's framing camera stays off: a scene that shows the map brings its own (the
# gameplay camera, LabDemo's viewer), and two main cameras would fight over the screen.
add({"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, 0], "components": [
    {"type": "Camera", "enabled": False, "fieldOfView": 60, "farClipPlane": 500, "backgroundColor": [0.05, 0.07, 0.12, 1]},
    {"type": "PostProcessVolume", "bloom": True, "bloomIntensity": 0.8, "bloomThreshold": 0.9}]})
add({"name": "Key light", "rotation": [40, 6, 0], "components": [
    {"type": "Light", "color": [1, 0.97, 0.9], "intensity": 0.75}]})
add({"name": "Environment", "components": [
    {"type": "RenderSettings", "fog": True, "fogMode": "Exponential", "fogDensity": 0.0025,
     "fogColor": [0.3, 0.35, 0.44], "ambientLight": [0.58, 0.58, 0.62], "skybox": M("Sky")}]})
add({"name": "Lab", "components": [{"type": "NavMeshSurface"}, {"type": "PointOfInterest"}]})

# Room looks and names by storey, left to right.
ROOM_LOOK = [
    [("Containment Cell", "CellFloor", "CellWall"), ("Security Lobby", "LobbyFloor", "LobbyWall"),
     ("Storage", "StorageFloor", "StorageWall")],
    [("Chemistry Lab", "ChemFloor", "ChemWall"), ("Offices", "OfficeFloor", "OfficeWall"),
     ("Cafeteria", "CafeFloor", "CafeWall")],
    [("Server Room", "ServerFloor", "ServerWall"), ("Biology Lab", "BioFloor", "BioWall"),
     ("Medical Bay", "MedFloor", "MedWall")],
]

# Ground under the building and the roof over it.
add({"template": "Maps/Lab/LabTrim", "name": "Ground", "position": [0, FLOORS[0] - 4.5, 150], "scale": [800, 1, 400],
     "components": [{"type": "MeshRenderer", "materials": [M("Ground")]}]})
piece("Slab", "Foundation", (-102, FLOORS[0] - 4, Z0), (SX1 + 2, FLOORS[0] - SLAB, Z1 + 2), "ConcreteDark")
roof_y = FLOORS[2] + STOREY
add({"template": "Maps/Lab/LabTrim", "name": "Roof", "position": [r((-102 + SX1 + 2) / 2), r(roof_y - SLAB / 2), r((Z0 + Z1 + 2) / 2)],
     "scale": [r(SX1 + 2 + 102), SLAB, r(Z1 + 2 - Z0)], "components": [{"type": "MeshRenderer", "materials": [M("Roof")]}]})
# The front stays open to the camera and the roof is drawn only; an unseen shell
# of panes round the outer walls, across the front and over the top keeps what
# is shoved, squeezed or thrown about inside the building. The panes are thick:
# a prop a walker crushes against one is pushed back, not through.
SHELL = 4.0
BX0, BX1, BZ0, BZ1 = -102.0, SX1 + 2, Z0, Z1 + 2  # the building's outer faces
for name, lo, hi in (("front", (BX0 - SHELL, FLOORS[0] - 4, BZ0 - SHELL), (BX1 + SHELL, roof_y, BZ0)),
                     ("back", (BX0 - SHELL, FLOORS[0] - 4, BZ1), (BX1 + SHELL, roof_y, BZ1 + SHELL)),
                     ("west", (BX0 - SHELL, FLOORS[0] - 4, BZ0), (BX0, roof_y, BZ1)),
                     ("east", (BX1, FLOORS[0] - 4, BZ0), (BX1 + SHELL, roof_y, BZ1)),
                     ("top", (BX0 - SHELL, roof_y - SLAB, BZ0 - SHELL), (BX1 + SHELL, roof_y, BZ1 + SHELL))):
    c = [(a + b) / 2 for a, b in zip(lo, hi)]
    add({"template": "Maps/Lab/LabPane", "name": f"Shell {name}", "position": [r(v) for v in c],
         "scale": [r(b - a) for a, b in zip(lo, hi)]})
# Back wall per room, one piece from the foundation to the roof per column.
for si, fy in enumerate(FLOORS):
    for ri, (x0, x1) in enumerate(ROOMS):
        name, fmat, wmat = ROOM_LOOK[si][ri]
        piece("Slab", f"{name} floor", (x0, fy - SLAB, Z0), (x1, fy, Z1), fmat)
        piece("Wall", f"{name} back wall", (x0, fy, Z1), (x1, fy + WALL_H, Z1 + 2), wmat)
        # A darker band at eye height and the room's sign above it.
        add({"template": "Maps/Lab/LabTrim", "name": f"{name} band", "position": [r((x0 + x1) / 2), fy + 8.4, Z1 - 0.1],
             "scale": [x1 - x0 - 2, 1.0, 0.2], "components": [{"type": "MeshRenderer", "materials": [M(band(wmat))]}]})
        sign_on_wall(name, ((x0 + x1) / 2, fy + 11.2, Z1 - 0.15), ROOM_SIGN[name], 3.6)
        add({"template": "Maps/Lab/LabTrim", "name": f"{name} lamp", "position": [r((x0 + x1) / 2), fy + WALL_H - 0.4, (Z0 + Z1) / 2],
             "scale": [20, 0.5, 2], "components": [{"type": "MeshRenderer", "materials": [M("Lamp")]}]})
    piece("Wall", f"Stairwell back wall {si}", (SX0, fy, Z1), (SX1, fy + WALL_H, Z1 + 2), "StairWall")
    sign_on_wall(f"Stairs {si}", (SX1 - 8, fy + 11.2, Z1 - 0.15), ROOM_SIGN[f"Stairs {si}"], 3.0)

# Side walls: the outer ones are whole, the partitions have a doorway per storey.
DOORS = {  # x of the wall -> doorway z start per storey
    -50.0: [50, 50, 50],
    0.0: [50, 50, 50],
    50.0: [38, 49, 60],
}
def wall_mat(si, x_centre):
    for ri, (x0, x1) in enumerate(ROOMS):
        if x0 < x_centre < x1:
            return ROOM_LOOK[si][ri][2]
    return "StairWall"

def section(name, lo, hi):
    # The cut face of a wall or slab towards the camera, dark so the cutaway reads.
    add({"template": "Maps/Lab/LabTrim", "name": name, "position": [r((lo[0] + hi[0]) / 2), r((lo[1] + hi[1]) / 2), Z0 - 0.06],
         "scale": [r(hi[0] - lo[0] + 0.02), r(hi[1] - lo[1] + 0.02), 0.1], "components": [{"type": "MeshRenderer", "materials": [M("Section")]}]})

for si, fy in enumerate(FLOORS):
    piece("Wall", f"West wall {si}", (-102, fy, Z0), (-100, fy + WALL_H, Z1 + 2), ROOM_LOOK[si][0][2])
    piece("Wall", f"East wall {si}", (SX1, fy, Z0), (SX1 + 2, fy + WALL_H, Z1 + 2), "StairWall")
    section(f"West wall {si} section", (-102, fy), (-100, fy + WALL_H))
    section(f"East wall {si} section", (SX1, fy), (SX1 + 2, fy + WALL_H))
    for wx, starts in DOORS.items():
        dz = starts[si]
        # Each half of a partition wears the colour of the room it faces.
        for half, (lo_x, hi_x) in (("w", (wx - 1, wx)), ("e", (wx, wx + 1))):
            mat = wall_mat(si, wx - 10 if half == "w" else wx + 10)
            piece("Wall", f"Partition {wx:g} storey {si} front {half}", (lo_x, fy, Z0), (hi_x, fy + WALL_H, dz), mat)
            piece("Wall", f"Partition {wx:g} storey {si} back {half}", (lo_x, fy, dz + DOOR_W), (hi_x, fy + WALL_H, Z1), mat)
            piece("Wall", f"Partition {wx:g} storey {si} lintel {half}", (lo_x, fy + DOOR_H, dz), (hi_x, fy + WALL_H, dz + DOOR_W), mat)
        section(f"Partition {wx:g} storey {si} section", (wx - 1, fy), (wx + 1, fy + WALL_H))
        # Door frame strips so doorways read from afar.
        for side, zz in (("a", dz), ("b", dz + DOOR_W)):
            add({"template": "Maps/Lab/LabTrim", "name": f"Door frame {wx:g} {si} {side}", "position": [wx, fy + DOOR_H / 2, zz],
                 "scale": [2.3, DOOR_H, 0.6], "components": [{"type": "MeshRenderer", "materials": [M("Hazard")]}]})
        add({"template": "Maps/Lab/LabTrim", "name": f"Door head {wx:g} {si}", "position": [wx, fy + DOOR_H + 0.3, dz + DOOR_W / 2],
             "scale": [2.3, 0.6, DOOR_W + 0.6], "components": [{"type": "MeshRenderer", "materials": [M("Hazard")]}]})
    # Ceiling under the slab above: evenly lit so the rooms do not look like caves.
    add({"template": "Maps/Lab/LabTrim", "name": f"Ceiling {si}", "position": [r((-100 + SX1) / 2), fy + WALL_H - 0.06, (Z0 + Z1) / 2],
         "scale": [r(SX1 + 100), 0.1, Z1 - Z0], "components": [{"type": "MeshRenderer", "materials": [M("Ceiling")]}]})
    section(f"Slab {si} section", (-102, fy - SLAB), (SX1 + 2, fy))
section("Roof section", (-102, FLOORS[2] + WALL_H), (SX1 + 2, FLOORS[2] + STOREY))
section("Foundation section", (-102, FLOORS[0] - 4), (SX1 + 2, FLOORS[0] - SLAB))

# Stairwell floors and ramps (see the notes in the report): ramp A joins storeys 0
# and 1 along the back, ramp B storeys 1 and 2 along the front.
RA_Z = (62.0, 78.0); RA_X = (60.0, 92.0)
RB_Z = (32.0, 48.0); RB_X = (63.0, 95.0)
piece("Slab", "Stairwell floor 0", (SX0, FLOORS[0] - SLAB, Z0), (SX1, FLOORS[0], Z1), "StairFloor")
piece("Slab", "Stairwell floor 1", (SX0, FLOORS[1] - SLAB, Z0), (SX1, FLOORS[1], 60), "StairFloor")
piece("Slab", "Stairwell landing 1", (RA_X[1], FLOORS[1] - SLAB, 60), (SX1, FLOORS[1], Z1), "StairFloor")
piece("Slab", "Stairwell floor 2", (SX0, FLOORS[2] - SLAB, 50), (SX1, FLOORS[2], Z1), "StairFloor")
piece("Slab", "Stairwell landing 2", (SX0, FLOORS[2] - SLAB, Z0), (RB_X[0], FLOORS[2], 50), "StairFloor")

def ramp(name, x_low, x_high, z, y_low):
    length = abs(x_high - x_low)
    width = z[1] - z[0]
    yaw = 90 if x_high > x_low else -90
    cx, cz, cy = (x_low + x_high) / 2, (z[0] + z[1]) / 2, y_low + STOREY / 2
    pitch = -math.degrees(math.atan2(STOREY, length))
    slant = math.hypot(STOREY, length)
    t = 0.8
    add({"name": name, "layer": "Floor", "position": [r(cx), r(cy), r(cz)], "rotation": [0, yaw, 0],
         "components": [{"type": "MeshCollider", "shape": "Ramp", "size": [width, STOREY, length]}],
         "children": [
             cube("Surface", [0, r(-t / 2 * math.cos(math.radians(pitch))), 0], [width, t, r(slant)], "Ramp", rot=[r(pitch), 0, 0]),
             # The wedge's tall end, seen from below.
             cube("Riser", [0, 0, r(length / 2 - 0.5)], [width, STOREY, 1], "StairWall"),
             cube("Rail", [r(-width / 2), 2, 0], [0.4, 1.0, r(slant)], "Hazard", rot=[r(pitch), 0, 0]),
         ]})

ramp("Ramp A", RA_X[0], RA_X[1], RA_Z, FLOORS[0])
ramp("Ramp B", RB_X[1], RB_X[0], RB_Z, FLOORS[1])

# ---------------------------------------------------------------- rooms
def F(si):
    return FLOORS[si]

# Storey 0 -------------------------------------------------------------
# Containment cell: a glass-fronted cell along the back of the room.
fy = F(0)
piece("Wall", "Cell side west", (-92, fy, 58), (-91, fy + WALL_H, Z1), "CellWall")
piece("Wall", "Cell side east", (-59, fy, 58), (-58, fy + WALL_H, Z1), "CellWall")
piece("Wall", "Cell front west", (-91, fy, 58), (-80, fy + WALL_H, 59), "CellWall")
piece("Wall", "Cell front east", (-70, fy, 58), (-59, fy + WALL_H, 59), "CellWall")
piece("Wall", "Cell lintel", (-80, fy + DOOR_H, 58), (-70, fy + WALL_H, 59), "CellWall")
add({"template": "Maps/Lab/LabTrim", "name": "Cell glass", "position": [-85.5, fy + 8, 57.8], "scale": [11, 10, 0.3],
     "components": [{"type": "MeshRenderer", "materials": [M("CellGlass")]}]})
add({"template": "Maps/Lab/LabTrim", "name": "Cell warning lamp", "position": [-75, fy + 15, 58.4], "scale": [3, 1, 0.6],
     "components": [{"type": "MeshRenderer", "materials": [M("WarningLamp")]}]})
add({"template": "Maps/Lab/LabTrim", "name": "Cell floor stripe", "position": [-75, fy + 0.05, 55], "scale": [34, 0.1, 1.5],
     "components": [{"type": "MeshRenderer", "materials": [M("Hazard")]}]})
inst("Maps/Lab/LabBed", "Cell bed", (-86, fy, 69))
inst("Maps/Lab/LabDesk", "Guard desk", (-75, fy, 40))
inst("Maps/Lab/LabMonitor", "Guard monitor", (-77, fy + 3.6, 40.5), 180)
inst("Maps/Lab/LabChair", "Guard chair", (-75, fy, 35), 180)

# Security lobby: a reception counter and benches.
fy = F(0)
inst("Maps/Lab/LabCounter", "Reception counter", (-25, fy, 66))
inst("Maps/Lab/LabMonitor", "Reception monitor A", (-30, fy + 4.5, 66), 180)
inst("Maps/Lab/LabMonitor", "Reception monitor B", (-20, fy + 4.5, 66), 180)
inst("Maps/Lab/LabChair", "Lobby chair A", (-40, fy, 40), 180)
inst("Maps/Lab/LabChair", "Lobby chair B", (-35, fy, 40), 180)
inst("Maps/Lab/LabBarrelBlue", "Lobby bin", (-8, fy, 38))
inst("Maps/Lab/LabPlant", "Lobby plant", (-46, fy, 76))
inst("Maps/Lab/LabPlant", "Cafeteria plant", (48, F(1), 54))

# Storage: shelves and stacks of crates and barrels.
fy = F(0)
inst("Maps/Lab/LabShelf", "Storage shelf A", (12, fy, 76))
inst("Maps/Lab/LabShelf", "Storage shelf B", (26, fy, 76))
inst("Maps/Lab/LabCrate", "Storage crate A", (40, fy, 70))
inst("Maps/Lab/LabCrate", "Storage crate B", (40, fy + 4, 70))
inst("Maps/Lab/LabCrate", "Storage crate C", (44.5, fy, 70), 10)
inst("Maps/Lab/LabCrate", "Storage crate D", (8, fy, 42), 25)
inst("Maps/Lab/LabBarrelRed", "Storage barrel A", (36, fy, 40))
inst("Maps/Lab/LabBarrelRed", "Storage barrel B", (40, fy, 38))
inst("Maps/Lab/LabBarrelBlue", "Storage barrel C", (44, fy, 41))

# Storey 1 -------------------------------------------------------------
fy = F(1)
inst("Maps/Lab/LabBench", "Chemistry bench A", (-85, fy, 72))
inst("Maps/Lab/LabBench", "Chemistry bench B", (-65, fy, 72))
inst("Maps/Lab/LabBench", "Chemistry bench C", (-75, fy, 42))
for i, x in enumerate((-89, -86, -83, -68, -64)):
    inst("Maps/Lab/LabCanister", f"Canister {i}", (x, fy + 3.6, 72 + (i % 2)))
inst("Maps/Lab/LabMonitor", "Chemistry monitor", (-75, fy + 3.6, 42.5), 180)
inst("Maps/Lab/LabChair", "Chemistry chair", (-75, fy, 37.5), 180)

fy = F(1)
for i, (x, z) in enumerate(((-38, 70), (-14, 70), (-38, 42), (-14, 42))):
    inst("Maps/Lab/LabDesk", f"Office desk {i}", (x, fy, z))
    inst("Maps/Lab/LabMonitor", f"Office monitor {i}", (x - 1, fy + 3.6, z + 0.5), 180)
    inst("Maps/Lab/LabChair", f"Office chair {i}", (x, fy, z - 5), 180)
inst("Maps/Lab/LabShelf", "Office files", (-44, fy, 77.5))
inst("Maps/Lab/LabPlant", "Office plant A", (-25, fy, 76))
inst("Maps/Lab/LabPlant", "Office plant B", (-4, fy, 56))

fy = F(1)
inst("Maps/Lab/LabCounter", "Cafeteria counter", (25, fy, 76))
for i, (x, z) in enumerate(((12, 60), (36, 60), (12, 42), (36, 42))):
    inst("Maps/Lab/LabTable", f"Cafeteria table {i}", (x, fy, z))
    inst("Maps/Lab/LabChair", f"Cafeteria chair {i}a", (x - 2.5, fy, z - 4.5), 180)
    inst("Maps/Lab/LabChair", f"Cafeteria chair {i}b", (x + 2.5, fy, z + 4.5))

# Storey 2 -------------------------------------------------------------
fy = F(2)
for i, x in enumerate((-94, -88, -82, -76, -70, -64)):
    inst("Maps/Lab/LabServerRack", f"Server rack {i}", (x + 1.5, fy, 76.5))
inst("Maps/Lab/LabDesk", "Server desk", (-75, fy, 42))
inst("Maps/Lab/LabMonitor", "Server monitor A", (-78, fy + 3.6, 42.5), 180)
inst("Maps/Lab/LabMonitor", "Server monitor B", (-74, fy + 3.6, 42.5), 180)
inst("Maps/Lab/LabChair", "Server chair", (-76, fy, 37.5), 180)
inst("Maps/Lab/LabCrate", "Server spare parts", (-94, fy, 40), 15)

fy = F(2)
inst("Maps/Lab/LabBench", "Biology bench A", (-35, fy, 72))
inst("Maps/Lab/LabBench", "Biology bench B", (-15, fy, 72))
inst("Maps/Lab/LabBench", "Biology bench C", (-25, fy, 42))
for i, x in enumerate((-39, -35, -12)):
    inst("Maps/Lab/LabCanister", f"Sample {i}", (x, fy + 3.6, 72))
inst("Maps/Lab/LabMonitor", "Biology monitor", (-25, fy + 3.6, 42.5), 180)
inst("Maps/Lab/LabBarrelBlue", "Biology drum", (-4, fy, 76))

fy = F(2)
for i, x in enumerate((10, 22, 34)):
    inst("Maps/Lab/LabBed", f"Medical bed {i}", (x, fy, 72))
add({"template": "Maps/Lab/LabTrim", "name": "Red cross bar", "position": [46, fy + 9, Z1 - 0.2], "scale": [5, 1.5, 0.3],
     "components": [{"type": "MeshRenderer", "materials": [M("MedCross")]}]})
add({"template": "Maps/Lab/LabTrim", "name": "Red cross post", "position": [46, fy + 9, Z1 - 0.2], "scale": [1.5, 5, 0.3],
     "components": [{"type": "MeshRenderer", "materials": [M("MedCross")]}]})
inst("Maps/Lab/LabShelf", "Medicine shelf", (40, fy, 40), 90)
inst("Maps/Lab/LabChair", "Medical chair", (14, fy, 60), 30)

# Stairwell: a hazard crate and barrel for colour.
inst("Maps/Lab/LabBarrelRed", "Stairwell barrel", (100, F(0), 36))
inst("Maps/Lab/LabCrate", "Stairwell crate", (100, F(2), 74), 20)

# ---------------------------------------------------------------- doors and items
# Only the cell is shut: doors open for key cards, and the other doorways stay
# open so people can roam the whole building.
inst("Doors/Door", "Cell door", (-75, F(0), 58.5))
for i, (x, si, z) in enumerate(((20, 2, 40), (28, 2, 42), (-45, 0, 34), (44, 1, 34))):
    inst("Tools/Medkit", f"Medkit {i}", (x, F(si), z), 20 * i)
for i, (x, si, z) in enumerate(((-6, 0, 46), (30, 0, 46), (-92, 2, 48))):
    inst("Tools/AmmoBox", f"Ammunition {i}", (x, F(si), z), 35 * i)
add({"template": "Weapons/Pistol", "name": "Guard pistol", "position": [-71, F(0) + 3.6 + 0.7, 40], "rotation": [0, 70, 0]})
add({"template": "Weapons/Pistol", "name": "Lobby pistol", "position": [-30, F(0) + 0.7, 36], "rotation": [0, 200, 0]})
add({"template": "Weapons/Shotgun", "name": "Storage shotgun", "position": [18, F(0) + 0.6, 36], "rotation": [0, 30, 90]})
add({"template": "Weapons/Rifle", "name": "Armoury rifle", "position": [-28, F(0) + 0.6, 74], "rotation": [0, 80, 90]})

# ---------------------------------------------------------------- markers
SPAWNS = [
    # storey, room name, points
    (0, "Containment Cell", [(-85, 50), (-64, 48)]),
    (0, "Security Lobby", [(-40, 52), (-12, 50)]),
    (0, "Storage", [(18, 55), (34, 62)]),
    (0, "Stairwell", [(78, 40)]),
    (1, "Chemistry Lab", [(-90, 55), (-62, 55)]),
    (1, "Offices", [(-26, 56), (-6, 34)]),
    (1, "Cafeteria", [(24, 51), (46, 33)]),
    (1, "Stairwell", [(80, 54)]),
    (2, "Server Room", [(-88, 55), (-62, 60)]),
    (2, "Biology Lab", [(-40, 55), (-10, 56)]),
    (2, "Medical Bay", [(16, 52), (30, 36)]),
    (2, "Stairwell", [(80, 68)]),
]
for si, room, pts in SPAWNS:
    for i, (x, z) in enumerate(pts):
        add({"name": f"Spawn {room} {si}.{i}", "tag": "RaycastSpawner", "position": [x, F(si), z]})

# ---------------------------------------------------------------- rooms as volumes
# One box per room, named in one word, from the slab under the floor to the slab
# above, split at the partitions' centre lines; the stairwell is one room over all
# three storeys. The headless report counts the people in each.
ROOM_NAMES = [["Containment", "Lobby", "Storage"], ["Chemistry", "Offices", "Cafeteria"],
              ["Servers", "Biology", "Medical"]]

def room_volume(name, lo, hi):
    add({"name": name, "position": [r((a + b) / 2) for a, b in zip(lo, hi)],
         "components": [{"type": "RoomVolume", "size": [r(b - a) for a, b in zip(lo, hi)]}]})

for si, fy in enumerate(FLOORS):
    for ri, (x0, x1) in enumerate(ROOMS):
        room_volume(ROOM_NAMES[si][ri], (x0, fy - SLAB, Z0), (x1, fy + WALL_H, Z1))
room_volume("Stairwell", (SX0, FLOORS[0] - SLAB, Z0), (SX1, FLOORS[2] + WALL_H, Z1))

# The building is laid out above with the middle room at x -50..0; shift it so the
# camera at the origin faces the middle of that room.
XO = 25.0
for o in objs:
    if "position" in o and o.get("name") not in ("Main Camera", "Key light"):
        o["position"][0] = r(o["position"][0] + XO)
write(os.path.join(ROOT, "assets/scenes/Lab.scene.json"), {"format": 1, "objects": objs}, compact_objects=True)

# A copy with the camera pulled back and people about, for the map's picture only.
if os.environ.get("LAB_PICTURE"):
    import copy
    pic = copy.deepcopy(objs)
    pic[0]["position"] = [27, -2, -88]
    pic[0]["components"][0]["enabled"] = True
    people = [("People/D-class", (-62, -27, 50), 160), ("People/Security", (-50, -27, 40), 200),
              ("People/Scientist", (-8, -27, 50), 180), ("People/Security", (6, -27, 45), 150),
              ("People/D-class", (52, -27, 52), 200), ("People/D-class", (100, -27, 45), 180),
              ("People/Scientist", (-70, -9, 52), 180), ("People/Scientist", (-48, -9, 56), 200),
              ("People/Scientist", (-5, -9, 40), 160), ("People/D-class", (55, -9, 50), 190),
              ("People/D-class", (44, -9, 40), 170), ("People/MTF", (110, -9, 54), 180),
              ("People/Scientist", (-60, 9, 50), 180), ("People/Chaos", (-12, 9, 55), 200),
              ("People/MTF", (-2, 9, 50), 160), ("People/Scientist", (45, 9, 50), 180),
              ("People/D-class", (60, 9, 45), 200), ("People/Aggressive", (100, 9, 64), 180)]
    for i, (t, p, yaw) in enumerate(people):
        pic.append({"template": t, "name": f"Person {i}", "position": list(p), "rotation": [0, yaw, 0]})
    write(os.path.join(ROOT, "assets/scenes/LabPicture.scene.json"), {"format": 1, "objects": pic}, compact_objects=True)
print(len(objs), "objects")
