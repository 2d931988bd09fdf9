"""World construction: the templates, settings and camera, the lights, the terrain from the
height map, the car and the trees, and the downward ray that puts things on the ground.
Also the game-wide state the modules and the car's extension share."""
import math
import os
import struct
import time

import kvx

from .terrain_rules import (CELL_SIZE, GRID_SIDE, TREE_LINE, ground_alignment, terrain_height,
                            terrain_texture)

LT_AMBIENT, LT_DIRECTIONAL = 0, 3
# How far east of car 1 car 2 starts: their boxes (80 across) well apart.
SECOND_CAR_OFFSET = 200.0


class DataFileError(Exception):
    """A data file of the game that is missing or that the engine could not take."""

    def __init__(self, file, fault):
        super().__init__(f"{file}: {fault}")
        self.file = file


class _State:
    engine = None
    folder = "."


def game_engine():
    return _State.engine


def set_game_engine(engine):
    _State.engine = engine


def set_game_folder(folder):
    _State.folder = folder


def f32(x):
    """x rounded to single precision, as the C++ game's float arithmetic rounds."""
    return struct.unpack("f", struct.pack("f", x))[0]


def load_data_file(name):
    path = os.path.join(_State.folder, name)
    if not os.path.isfile(path):
        raise DataFileError(name, f"is missing (looked for {path})")
    try:
        return kvx.Globals.LoadPCKFile(path)
    except kvx.Error as e:
        raise DataFileError(name, "cannot be read: " + e.description) from e


def _with_data_file(name, what, action):
    try:
        action(load_data_file(name))
    except kvx.Error as e:
        raise DataFileError(name, f"{what}: {e.description}") from e


def time_of_day_seed():
    """The seed a game takes when none is given: the time of day in whole seconds."""
    t = time.localtime()
    return float(t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec)


def _set_instance_properties(base, is_car):
    # Property 1: the entity is a car and is probed every cycle; 2: the ground height under it.
    base.InstanceProperties.Amount = 2
    base.InstanceProperties.Property[1] = is_car


def _make_template(name, model_file, scale):
    base = kvx.EntityBaseClass()
    base.Name = name
    model = base.VisualSet.CreateNewState().CreateNewFrame().Model
    _with_data_file(model_file, "is not a model the engine can read",
                    lambda f: model.ImportXModel(f, False, kvx.ByRef(scale)))
    return base


def _create_templates(world):
    car = _make_template("Racecar", "Racecar.x", 25.0)
    car.Body.BodyRect.SetProperties(-40, 40, -40, 40, -40, 40)
    car.Body.BodyForceVector.Z = -60
    car.Body.BodyForceFactor = 0.06
    car.TriggersCollisions = True
    car.InstanceExtentionName = "CarAIClass"
    _set_instance_properties(car, True)
    world.EntityBaseGroup.Add(car)

    tree = _make_template("Tree", "Tree.x", 3.0)
    tree.Body.BodyRect.SetProperties(-40, 40, -40, 40, -40, 50)
    tree.Body.Immobile = True
    tree.TriggersCollisions = True
    _set_instance_properties(tree, False)
    world.EntityBaseGroup.Add(tree)


def _create_light(world, kind, pitch, yaw, z, level):
    light = world.CreateLight()
    light.LightType = kind
    light.Body.Orientation.Pitch = pitch
    light.Body.Orientation.Yaw = yaw
    light.Body.Position.Z = z
    light.Red = light.Green = light.Blue = level


def _load_image(name):
    image = kvx.ImageClass()
    _with_data_file(name, "is not a picture the engine can read", image.ImportBitmapFile)
    return image


def _build_terrain(world):
    heights = _load_image("Map.Bmp")
    if heights.Width < GRID_SIDE or heights.Height < GRID_SIDE:
        raise DataFileError("Map.Bmp", f"is {heights.Width} x {heights.Height} pixels; the terrain needs at "
                                       f"least {GRID_SIDE} x {GRID_SIDE}")
    terrain = kvx.ModelClass()
    for name in ("Rock.Bmp", "Grass.Bmp"):
        texture = _load_image(name)
        texture.LockTexture()
        terrain.TextureGroup.Add(texture)

    grid = {}
    for c in range(GRID_SIDE):
        for r in range(GRID_SIDE):
            v = kvx.VertexClass()
            u1 = kvx.Random.Next()
            u2 = kvx.Random.Next()
            v.X = c * CELL_SIZE + u1 * 500 - 250
            v.Y = r * CELL_SIZE + u2 * 500 - 250
            v.Z = terrain_height(heights.GetImagePixel(c, r).Red)
            grid[c, r] = v

    # Two triangles per cell, each added last corner first so that the faces look up (see
    # docs/design/racedemo.md); (dc, dr, u, v) per corner.
    triangles = (((0, 1, 0, 3), (1, 0, 3, 0), (0, 0, 0, 0)),
                 ((1, 1, 3, 0), (1, 0, 0, 3), (0, 1, 0, 0)))
    for c in range(GRID_SIDE - 1):
        for r in range(GRID_SIDE - 1):
            for tri in triangles:
                polygon = kvx.PolygonClass()
                total = 0.0
                for dc, dr, u, w in tri:
                    v = grid[c + dc, r + dr]
                    v.U = u
                    v.V = w
                    polygon.VertexGroup.Add(v)
                    total += v.Z
                polygon.TextureIndex = terrain_texture(total / 3)
                polygon.Color.SetProperties(1, 1, 1, 0)
                polygon.Brightness = 0.7
                terrain.AddPolygon(polygon)

    box = world.EnvironmentBoundaries
    box.Right = (GRID_SIDE - 1) * CELL_SIZE
    box.Bottom = (GRID_SIDE - 1) * CELL_SIZE
    box.Ceiling = 6912
    world.SetMapModel(terrain)
    world.ApplyEnvironmentalChanges()
    return terrain


def _place_entities(world, players):
    box = world.EnvironmentBoundaries
    car = world.CreateEntity(None, world.EntityBaseGroup.StoredObjects[1])
    car.Body.Position.X = box.Right // 2
    car.Body.Position.Y = box.Bottom // 2
    car.Body.Position.Z = box.Ceiling - 20
    ground_snap(world, car)
    if players > 1:
        # Made before the trees, so it is entity 2.
        second = world.CreateEntity(None, world.EntityBaseGroup.StoredObjects[1])
        second.Body.Position.X = f32(car.Body.Position.X + SECOND_CAR_OFFSET)
        second.Body.Position.Y = car.Body.Position.Y
        second.Body.Position.Z = box.Ceiling - 20
        ground_snap(world, second)

    tree_base = world.EntityBaseGroup.StoredObjects[2]
    max_draws = 200000
    right, bottom = box.Right, box.Bottom
    for _ in range(75):
        tree = world.CreateEntity(None, tree_base)
        body = tree.Body
        draws = 0
        while True:
            draws += 1
            if draws > max_draws:
                raise DataFileError("Map.Bmp", "has no ground under 200 where the trees could stand")
            # The C++ game multiplies in single precision: a single times the box side.
            body.Position.X = math.floor(f32(kvx.Random.Next() * right))
            body.Position.Y = math.floor(f32(kvx.Random.Next() * bottom))
            tree.Properties.Property[2] = kvx.Empty
            ground_snap(world, tree)
            height = tree.Properties.Property[2]
            on_ground = height is not kvx.Empty and f32(height) == body.Position.Z
            if on_ground and body.Position.Z < TREE_LINE:
                break
        body.Run()


def following_camera(world):
    return world.Camera[1]


def cast_ray_down(world, x, y, hidden):
    """The ray straight down from under the ceiling at (x, y); `hidden` (or None) it does not see."""
    ray = kvx.RayClass()
    ray.Body.Orientation.Pitch = 180
    ray.Body.Orientation.Yaw = 90
    ray.Body.Position.X = x
    ray.Body.Position.Y = y
    ray.Body.Position.Z = world.EnvironmentBoundaries.Ceiling - 1
    ray.SourceEntity = hidden
    ray.Update(kvx.ByRef(True))
    return ray


def cast_ground_ray(world, entity):
    """The ray straight down from under the ceiling onto the entity, which it does not see."""
    return cast_ray_down(world, entity.Body.Position.X, entity.Body.Position.Y, entity)


def ground_snap(world, entity):
    """Puts the entity on the ground under it, lying on it; best effort, errors swallowed."""
    try:
        hit = cast_ground_ray(world, entity).Intersected
        if not hit.IntersectsAnything:
            return
        body = entity.Body
        body.Position.Z = hit.IntersectionPoint.Z
        body.Orientation.EqualOrientation(ground_alignment(hit.IntersectionOrientation, body.Orientation))
        entity.Properties.Property[2] = kvx.Single(hit.IntersectionPoint.Z)  # a single, as the C++ game stores it
    except kvx.Error:
        pass


def build_world(seed, players=1):
    """The world, in the order the game builds it (the devices must be open)."""
    engine = game_engine()
    world = engine.Environment
    engine.SetRandomizeSeed(seed)
    _create_templates(world)

    world.ApplyEnvironmentalChanges()
    world.UseCollisionDetection = True
    world.CreateCamera().SetMaxDepth(99999)

    _create_light(world, LT_AMBIENT, 90, 0, 100, 100)
    _create_light(world, LT_DIRECTIONAL, 90, 0, 500, 255)
    _create_light(world, LT_DIRECTIONAL, 135, 135, 500, 255)

    terrain = _build_terrain(world)
    _place_entities(world, players)

    camera = following_camera(world)
    camera.FollowBody = world.Entity[1].Body
    camera.FollowRelativeOrientation.Pitch = 5
    camera.FollowRelativePosition.SetProperties(0, -200, 50)
    camera.FollowDivFactor = 0.7
    return terrain
