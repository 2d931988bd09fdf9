"""The race car's behaviour, attached by the engine to every entity of the "Racecar"
template: a looping engine sound whose pitch follows the car's speed, and a push away from
whatever it collides with. It works through the environment's RunExtentions and its entity's
CollidedWithEntity. Terminate drops the entity and its subscription, breaking the cycle
entity -> container -> extension -> entity."""
import math

import kvx

from .init_module import game_engine, load_data_file


def pitch_for_inertia(inertia):
    pitch = round(inertia * 160.0 + 6000.0)  # halves to even, as the C++ game rounds
    return min(pitch, 2**31 - 1) if math.isfinite(inertia) else 2**31 - 1


def bounce_speed(inertia):
    return inertia + 4 if inertia > 0.5 else 1


class CarAIClass:
    EngineSound = None

    def __init__(self):
        self._world = None
        self._entity_events = None
        self._entity = None
        self._body = None

    def SetParent(self, parent):
        if not isinstance(parent, kvx.EntityInstanceClass):
            raise kvx.Error(13, "CarAIClass is attached to an entity instance")
        self._world = game_engine().Environment.RunExtentions.subscribe(self._on_run_extentions)
        self._entity_events = parent.CollidedWithEntity.subscribe(self._on_collision)
        self._entity = parent
        self._body = parent.Body
        sound = kvx.SoundBaseClass()
        sound.ImportWAVSound(load_data_file("TankSound.Wav"))
        self.EngineSound = sound.CreateInstance(self._body)
        self.EngineSound.Play(True)

    def Terminate(self):
        if self._entity_events is not None:
            self._entity_events.cancel()
        self._entity_events = None
        self._entity = None

    def _on_run_extentions(self):
        if self.EngineSound is not None and self._body is not None:
            self.EngineSound.Pitch = pitch_for_inertia(self._body.Inertia)

    def _on_collision(self, other):
        if self._body is None or other is None:
            return
        away = kvx.Orientation3DClass()
        away.LookFromPointToPoint(self._body.Position, other.Body.Position)
        push = away.CreateVector(-bounce_speed(self._body.Inertia))
        push.Z = 0
        self._body.ApplyForceVector(push, 999)


class OurFunctionsClass:
    """The game's factory: the engine asks it for extensions by name."""

    def CreateExtentionInstance(self, name):
        return CarAIClass() if name == "CarAIClass" else None
