"""The rules the terrain is built by and things are laid on the ground with."""
import kvx

GRID_SIDE = 21
CELL_SIZE = 2000
ROCK_TEXTURE, GRASS_TEXTURE = 1, 2
TREE_LINE = 200.0
# Each vertex stands up to this far from its grid point along X and along Y, so the ground
# is sure to cover the world box only this far inside its sides.
VERTEX_JITTER = 250


def terrain_height(red):
    return 10 * red


def terrain_texture(mean_height):
    return ROCK_TEXTURE if mean_height > 500 else GRASS_TEXTURE


def surface_tilt(normal):
    """The ray's surface normal (up reads pitch 180) as the tilt GetOrientationFlatAgainst wants."""
    tilt = kvx.Orientation3DClass()
    tilt.Pitch = 270 - normal.Pitch
    tilt.Yaw = 360 - normal.Yaw
    return tilt


def ground_alignment(normal, heading):
    return surface_tilt(normal).GetOrientationFlatAgainst(heading)
